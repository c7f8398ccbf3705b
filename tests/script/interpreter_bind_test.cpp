// Binding: every node gets a handler that can run it. Nodes come from packed
// files as well as from the compiler, so ids, types and operands out of range
// bind to the handler that yields none.
#include <functional>

#include "interp_test_support.h"
#include "tests/script/fast_forms_support.h"

namespace {

// Builds small trees by hand, binds each one, and compares the handler that binding chose with the
// expected one. The choice rests on kind, operator or type id, operands, flags and the built-in,
// so these must be in place before a node is bound. Two further tests look at the argument count
// that binding stores in a call and at what nodes that cannot run yield when they are run.
void someBuiltin(CallRecord*) {}

// One row of the table. build makes its tree when the test runs, not while the static table is
// initialised, and expected is passed through installedForm before it is compared.
struct BindCase {
    const char* name;
    std::function<CodeNode*()> build;
    NodeHandler expected;
};

// The built-in is stored before binding because binding looks at it: someBuiltin gives
// nodeCallBuiltin, nullptr on the same kind gives nodeNone.
CodeNode* withBuiltin(CodeNode* n, BuiltinHandler h) {
    n->builtin = h;
    return bound(n);
}
// Kind 0 is only a start; the field is overwritten before binding sees the node. As a uint8_t, 255
// is the largest kind possible.
CodeNode* withKind(uint8_t kind) {
    CodeNode* n = codeNodeNew(0);
    n->kind = kind;
    return bound(n);
}

// Many rows change one input to move the result. opIdAdd with operands 1 and 2 binds to
// operatorHandlers[opIdAdd], and without the right operand to nodeNone. A declared INTEGER set
// from a constant takes the leaf form, set from a sum the plain declared form, while a declared
// REFERENCE falls back to nodeAssign.
const BindCase bindCases[] = {
    {"unary operator", [] { return unary(opIdSin, cInt(1)); }, opSin},
    {"unary operator without operand", [] { return node(nodeKindUnary, nullptr, nullptr, nullptr, opIdSin); },
     nodeNone},
    {"binary id on a unary node", [] { return unary(opIdAdd, cInt(1)); }, nodeNone},
    {"unary id past the table", [] { return unary(9000, cInt(1)); }, nodeNone},
    {"binary operator", [] { return node(nodeKindBinary, nullptr, cInt(1), cInt(2), opIdAdd); },
     operatorHandlers[opIdAdd]},
    {"binary operator without right operand", [] { return node(nodeKindBinary, nullptr, cInt(1), nullptr, opIdAdd); },
     nodeNone},
    {"unary id on a binary node", [] { return node(nodeKindBinary, nullptr, cInt(1), cInt(2), opIdSin); }, nodeNone},
    {"assignment id on a binary node",
     [] { return node(nodeKindBinary, nullptr, cInt(1), cInt(2), opIdAssign); }, nodeNone},
    {"binary id past the table", [] { return node(nodeKindBinary, nullptr, cInt(1), cInt(2), 74); }, nodeNone},
    {"operation without a spelling", [] { return node(nodeKindBinary, nullptr, cInt(1), cInt(2), 65); }, nodeNone},
    {"slice without its first operand", [] { return node(nodeKindBinary, nullptr, cInt(1), cInt(2), opIdSlice); },
     nodeNone},
    {"slice", [] { return node(nodeKindBinary, cInt(0), cInt(1), cInt(2), opIdSliceSeqRefs); },
     operatorHandlers[opIdSliceSeqRefs]},
    {"kind past the table", [] { return withKind(30); }, nodeNone},
    {"kind 255", [] { return withKind(255); }, nodeNone},
    {"constructor", [] { return node(nodeKindConstruct, nullptr, nullptr, cInt(1), typeIntegers); },
     constructorHandlers[typeIntegers]},
    {"constructor without operand", [] { return node(nodeKindConstruct, nullptr, nullptr, nullptr, typeIntegers); },
     nodeNone},
    {"constructor of an unknown type", [] { return node(nodeKindConstruct, nullptr, nullptr, cInt(1), 14); }, nodeNone},
    {"built-in call", [] { return withBuiltin(codeNodeNew(nodeKindBuiltin), someBuiltin); }, nodeCallBuiltin},
    {"element-wise built-in call",
     [] {
         CodeNode* n = codeNodeNew(nodeKindBuiltin);
         // Set before withBuiltin binds the node, since this flag is what turns nodeCallBuiltin
         // into nodeCallBuiltinEach.
         n->flags = nodeFlagEach;
         return withBuiltin(n, someBuiltin);
     },
     nodeCallBuiltinEach},
    {"built-in call the program does not register", [] { return withBuiltin(codeNodeNew(nodeKindBuiltin), nullptr); },
     nodeNone},
    {"call on self", [] { return node(nodeKindCall); }, nodeCallSelf},
    {"call on plain self", [] { return node(nodeKindCall, node(nodeKindSelf)); }, nodeCallSelf},
    {"call on the caller",
     [] { return node(nodeKindCall, node(nodeKindSelf, nullptr, nullptr, nullptr, 0, nodeFlagCaller)); },
     nodeCallOther},
    {"call on another object", [] { return node(nodeKindCall, local(0)); }, nodeCallOther},
    {"element-wise call on self", [] { return node(nodeKindCall, nullptr, nullptr, nullptr, 0, nodeFlagEach); },
     nodeCallSelfEach},
    {"element-wise call on another object",
     [] { return node(nodeKindCall, local(0), nullptr, nullptr, 0, nodeFlagEach); }, nodeCallOtherEach},
    {"module call", [] { return node(nodeKindModuleCall); }, nodeCallModule},
    {"element-wise module call", [] { return node(nodeKindModuleCall, nullptr, nullptr, nullptr, 0, nodeFlagEach); },
     nodeCallModuleEach},
    {"assignment to a local", [] { return assign(local(0), cInt(1)); }, nodeAssignLocal},
    {"assignment to a member", [] { return assign(selfMember("hp"), cInt(1)); }, nodeAssign},
    {"INTEGER declared with a value", [] { return assign(declareLocal(0, typeInteger), cInt(1)); },
     nodeAssignDeclaredIntegerLeaf},
    {"FLOAT declared with a local", [] { return assign(declareLocal(0, typeFloat), local(1)); },
     nodeAssignDeclaredFloatLeaf},
    {"INTEGER declared with a sum",
     [] { return assign(declareLocal(0, typeInteger), node(nodeKindBinary, nullptr, local(1), cInt(1), opIdAdd)); },
     nodeAssignDeclaredInteger},
    {"FLOAT declared with a sum",
     [] { return assign(declareLocal(0, typeFloat), node(nodeKindBinary, nullptr, local(1), cInt(1), opIdAdd)); },
     nodeAssignDeclaredFloat},
    {"REFERENCE declared with a value", [] { return assign(declareLocal(0, typeReference), cInt(1)); }, nodeAssign},
    {"assignment without source", [] { return node(nodeKindAssign, nullptr, local(0)); }, nodeNone},
    {"multiple assignment without targets", [] { return node(nodeKindAssignEach, nullptr, nullptr, cInt(1)); },
     nodeNone},
    {"local declaration of an unknown type", [] { return declareLocal(0, 14); }, nodeNone},
    {"member declaration of an unknown type", [] { return node(nodeKindDeclareMember, nullptr, nullptr, nullptr, 99); },
     nodeNone},
    {"if without condition", [] { return node(nodeKindIf, nullptr, cInt(1)); }, nodeNone},
    {"for without variable", [] { return node(nodeKindFor, nullptr, nullptr, cInt(1), forModeRange); }, nodeNone},
    {"for of an unknown mode", [] { return node(nodeKindFor, local(0), nullptr, cInt(1), 3); }, nodeNone},
    {"component without operand", [] { return node(nodeKindComponent); }, nodeNone},
    {"query without operand", [] { return node(nodeKindQuery); }, nodeNone},
    {"while without anything", [] { return node(nodeKindWhile); }, nodeWhile},
    {"break", [] { return node(nodeKindBreak); }, nodeBreak},
    {"continue", [] { return node(nodeKindContinue); }, nodeContinue},
};

class InterpreterBindTest : public InterpTest {};

TEST_F(InterpreterBindTest, HandlersByKindIdAndOperands) {
    for (const BindCase& c : bindCases) {
        SCOPED_TRACE(c.name);
        CodeNode* n = keep(c.build());
        EXPECT_EQ(n->handler, installedForm(c.expected));
    }
}

TEST_F(InterpreterBindTest, CallsCountTheirArguments) {
    CodeNode* call = codeNodeNew(nodeKindModuleCall);
    // The arguments hang on childB, linked through next, and must be complete before binding
    // counts them into word: three constants give 3.
    call->childB = chain({cInt(1), cInt(2), cInt(3)});
    keep(bound(call));
    EXPECT_EQ(call->word, 3);
    // More arguments than the count can hold: the call is never made.
    CodeNode* huge = keep(codeNodeNew(nodeKindBuiltin));
    // With a built-in set, a missing one cannot be the reason for nodeNone; only the argument
    // count is left.
    huge->builtin = someBuiltin;
    // tail points at the link to fill next, first childB and then the next field of the node just
    // added, so an append needs no walk along the list.
    CodeNode** tail = &huge->childB;
    // 0x10000 is 65536, one more than 16 bits can hold; cut to 16 bits the count would read 0,
    // like a call without arguments.
    for (int i = 0; i < 0x10000; i++) {
        *tail = codeNodeNew(nodeKindConstant);
        tail = &(*tail)->next;
    }
    codeNodeBind(huge);
    EXPECT_EQ(huge->handler, nodeNone);
}

// A node that cannot run yields none without evaluating its operands; local
// slots out of range read and declare nothing.
TEST_F(InterpreterBindTest, UnrunnableNodesYieldNone) {
    // Two locals make slots 0 and 1 valid, so local(2) below is the first past the end and
    // local(-1) lies before the start.
    ExprRunner run(2);
    EXPECT_EQ(run.text(keep(node(nodeKindBinary, nullptr, probe(cInt(1)), nullptr, opIdAdd))), "none");
    // probe would have logged the left operand had it been evaluated, so an empty log shows that
    // even an operand that is present is left alone.
    EXPECT_TRUE(harness.probes.empty());
    EXPECT_EQ(run.text(keep(local(2))), "none");
    EXPECT_EQ(run.text(keep(local(-1))), "none");
    EXPECT_EQ(run.text(keep(declareLocal(5, typeInteger))), "none");
    EXPECT_EQ(run.text(keep(assign(local(7), cInt(1)))), "none");
    EXPECT_EQ(run.text(keep(withKind(200))), "none");
}

}  // namespace
