// Values through hand-built trees: assignment, declarations, returns across
// the pool rewind, components, members, queries, interrupts and the nesting
// limit.
#include <climits>
#include <cstring>
#include <functional>

#include "core/limits.h"
#include "script/global_sets.h"
#include "script/temporaries.h"
#include "interp_test_support.h"
#include "tests/script/fast_forms_support.h"

namespace {

CodeNode* ret(CodeNode* v) { return node(nodeKindReturn, nullptr, v); }
CodeNode* component(CodeNode* a, uint16_t k, uint8_t flags = 0) {
    return node(nodeKindComponent, nullptr, a, nullptr, k, flags);
}
CodeNode* query(CodeNode* a, uint16_t id) { return node(nodeKindQuery, nullptr, a, nullptr, id); }
CodeNode* memberOf(CodeNode* target, CodeNode* name) { return node(nodeKindMember, target, name); }
CodeNode* self() { return node(nodeKindSelf); }

class InterpreterValuesTest : public InterpTest {};

TEST_F(InterpreterValuesTest, AssignmentKeepsTheTargetType) {
    ExprRunner run;
    run.eval(keep(declareLocal(0, typeInteger)));
    CodeNode* a = keep(assign(local(0), cFloat(2.9f)));
    EXPECT_EQ(a->handler, installedForm(nodeAssignLocal));
    Value result = run.eval(a);
    EXPECT_EQ(renderValue(result), "2");
    EXPECT_EQ(result.payload, run.frame.locals.data[0].payload);  // the value is the variable

    // A general target (not a local node) takes the same path.
    FakeObject& o = fakeObject(atomIntern("hero"), {{"hp", typeFloat}});
    ExprRunner onObject(4, o.handle);
    CodeNode* b = keep(assign(selfMember("hp"), cInt(3)));
    EXPECT_EQ(b->handler, nodeAssign);
    onObject.eval(b);
    EXPECT_EQ(renderValue(member(o, "hp")), "f3");
}

// "x = x + e" and "x = x - e" keep the target type and the integer rules
// whatever e is; the value is the variable.
TEST_F(InterpreterValuesTest, AssignmentStepsALocal) {
    struct Case {
        uint32_t type;
        int32_t start;
        uint16_t op;
        CodeNode* (*step)();
        const char* after;
    } cases[] = {
        {typeInteger, 5, opIdAdd, [] { return cInt(3); }, "8"},
        {typeInteger, 5, opIdSub, [] { return node(nodeKindBinary, nullptr, local(1), cInt(2), opIdMul); }, "-9"},
        {typeInteger, INT_MAX, opIdAdd, [] { return cInt(1); }, "-2147483648"},
        {typeInteger, INT_MIN, opIdSub, [] { return local(1); }, "2147483641"},
        {typeInteger, 5, opIdAdd, [] { return cFloat(2.9f); }, "7"},
        {typeInteger, 5, opIdSub, [] { return cFloat(2.9f); }, "3"},
        {typeFloat, 5, opIdAdd, [] { return cInt(3); }, "f8"},
        {typeFloat, 5, opIdSub, [] { return local(1); }, "f-2"},
    };
    for (const Case& c : cases) {
        ExprRunner run;
        run.eval(keep(declareLocal(0, c.type)));
        run.eval(keep(declareLocal(1, typeInteger)));
        *valueIntegerCell(run.frame.locals.data[1]) = 7;
        Value x = run.frame.locals.data[0];
        if (c.type == typeInteger)
            *valueIntegerCell(x) = c.start;
        else
            *valueFloatCell(x) = float(c.start);
        SCOPED_TRACE(renderValue(x) + " op " + std::to_string(c.op));
        Value result = run.eval(keep(assign(local(0), node(nodeKindBinary, nullptr, local(0), c.step(), c.op))));
        EXPECT_EQ(result.payload, x.payload);
        EXPECT_EQ(renderValue(x), c.after);
    }
}

// Float arithmetic on locals assigned to a FLOAT local: the left operand
// decides the type, an INTEGER on the right reads as a float, one on the left
// makes the whole an INTEGER; the same node again with other operand types.
TEST_F(InterpreterValuesTest, FloatExpressionsIntoAFloatLocal) {
    auto bin = [](uint16_t op, CodeNode* a, CodeNode* b) { return node(nodeKindBinary, nullptr, a, b, op); };
    // x = (a * b + c) / d - 1
    CodeNode* expression = keep(assign(
        local(0),
        bin(opIdSub, bin(opIdDiv, bin(opIdAdd, bin(opIdMul, local(1), local(2)), local(3)), local(4)), cInt(1))));
    CodeNode* step = keep(assign(local(0), bin(opIdAdd, local(0), bin(opIdMul, local(1), local(2)))));
    struct Case {
        Value a, b, c, d;
        const char* x;     // after the expression
        const char* step;  // then after x = x + a * b
    } cases[] = {
        {tempFloat(1.5f), tempFloat(2), tempFloat(1), tempFloat(2), "f1", "f4"},
        {tempFloat(1.5f), tempInteger(3), tempInteger(1), tempFloat(0.5f), "f10", "f14.5"},
        {tempFloat(1), tempFloat(1), tempFloat(-1), tempFloat(0), "fnan", "fnan"},
        {tempFloat(1), tempFloat(2), tempFloat(0), tempFloat(0), "finf", "finf"},
        {tempInteger(7), tempFloat(2.5f), tempInteger(1), tempInteger(2), "f6", "f20"},
        {tempFloat(2), tempFloat(3), tempAtom(atomIntern("a")), tempFloat(1), "f6", "f12"},
    };
    ExprRunner run(5);
    run.eval(keep(declareLocal(0, typeFloat)));
    for (const Case& c : cases) {
        run.frame.locals.data[1] = c.a;
        run.frame.locals.data[2] = c.b;
        run.frame.locals.data[3] = c.c;
        run.frame.locals.data[4] = c.d;
        SCOPED_TRACE(renderValue(c.a) + " " + renderValue(c.b) + " " + renderValue(c.c) + " " + renderValue(c.d));
        run.eval(expression);
        EXPECT_EQ(renderValue(run.frame.locals.data[0]), c.x);
        run.eval(step);
        EXPECT_EQ(renderValue(run.frame.locals.data[0]), c.step);
    }
}

TEST_F(InterpreterValuesTest, MultipleAssignment) {
    ExprRunner run;
    CodeNode* decls = keep(chain({declareLocal(0, typeInteger), declareLocal(1, typeFloat), declareLocal(2, typeInteger)}));
    for (CodeNode* d = decls; d; d = d->next) run.eval(d);
    CodeNode* targets = list(chain({local(0), local(1), local(2)}));
    run.eval(keep(node(nodeKindAssignEach, nullptr, targets, cInts({4, 5}))));
    EXPECT_EQ(run.text(keep(list(chain({local(0), local(1), local(2)})))), "[4,f5,4]");

    // No source elements: every target is cleared in place.
    run.eval(keep(node(nodeKindAssignEach, nullptr, list(chain({local(0), local(1)})), cInts({}))));
    EXPECT_EQ(run.text(keep(list(chain({local(0), local(1), local(2)})))), "[0,f0,4]");
}

// Declared locals and members start at zero, whatever the pools held before.
TEST_F(InterpreterValuesTest, DeclaredLocalsAndMembersAreZeroed) {
    tempMark();
    for (int i = 0; i < 64; i++) memset(tempVector(0, 0, 0, 0).payload, 0xAB, 16);
    tempRewind();
    FakeObject& o = fakeObject(atomIntern("hero"), {});
    CodeNode* declareMember = node(nodeKindDeclareMember, nullptr, nullptr, nullptr, typeFloat);
    declareMember->value = moduleConstAtom(harness.module, atomIntern("speed"));
    CodeNode* body = keep(chain({
        declareLocal(0, typeInteger), declareLocal(1, typeVector), declareLocal(2, typeReference),
        declareLocal(3, typeIntegers),
        probe(list(chain({local(0), local(1), local(2), local(3)}))),
        probe(declareMember),
    }));
    runBranch(body, 4, o.handle);
    EXPECT_EQ(harness.probes, (std::vector<std::string>{"[0,(0,0,0,0),null,[]]", "f0"}));
    EXPECT_EQ(renderValue(member(o, "speed")), "f0");
}

TEST_F(InterpreterValuesTest, MemberDeclarations) {
    FakeObject& a = fakeObject(atomIntern("hero"), {{"hp", typeInteger}});
    FakeObject& b = fakeObject(atomIntern("hero"), {});
    ExprRunner run(4, a.handle);
    auto declare = [&](CodeNode* target, CodeNode* names, const char* inlineName, uint32_t type) {
        CodeNode* d = node(nodeKindDeclareMember, target, names, nullptr, uint16_t(type));
        if (inlineName) d->value = moduleConstAtom(harness.module, atomIntern(inlineName));
        return run.text(keep(d));
    };
    *valueIntegerCell(member(a, "hp")) = 12;
    EXPECT_EQ(declare(nullptr, nullptr, "hp", typeFloat), "12");  // an existing member keeps its type
    EXPECT_EQ(declare(nullptr, nullptr, "ghost", typeNone), "none");
    EXPECT_EQ(variableSetFind(&a.members, atomIntern("ghost")), -1);  // type none appends nothing
    EXPECT_EQ(declare(constant(tempHandle(typeReference, b.handle)), nullptr, "mana", typeInteger), "0");
    EXPECT_EQ(renderValue(member(b, "mana")), "0");
    // Several targets and names: every missing member is made, the value is none.
    Value both = tempHandles(typeReferences, {a.handle, b.handle, 0});
    Value names = tempAtoms({atomIntern("x"), atomIntern("mana")});
    EXPECT_EQ(declare(constant(both), constant(names), nullptr, typeVector), "none");
    EXPECT_EQ(renderValue(member(a, "x")), "(0,0,0,0)");
    EXPECT_EQ(renderValue(member(b, "x")), "(0,0,0,0)");
    EXPECT_EQ(renderValue(member(b, "mana")), "0");
    // A null target or the empty name declares nothing.
    EXPECT_EQ(declare(constant(tempHandle(typeReference, 0)), nullptr, "y", typeInteger), "none");
    EXPECT_EQ(declare(constant(tempHandle(typeReference, b.handle)), cAtom(""), nullptr, typeInteger), "none");
}

// A branch returning what another branch returned: the callee's result lives
// above the caller's mark in the return values, where the caller's rewind
// would otherwise empty it before the copy.
TEST_F(InterpreterValuesTest, ReturnValuesSurviveThePoolRewind) {
    struct Case {
        const char* name;
        std::function<CodeNode*()> value;
        const char* expected;
    };
    const Case cases[] = {
        {"integers", [] { return cInts({1, 2, 3}); }, "[1,2,3]"},
        {"vector", [] { return cVector({1, 2, 3, 4}); }, "(1,2,3,4)"},
        {"integer", [] { return cInt(-7); }, "-7"},
        {"a list of values", [] { return list(chain({cInt(5), cAtom("a")})); }, "[5,'a']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callees = {keep(chain({declareLocal(0, typeNone), ret(c.value())}))};
        // The inner result is returned directly, and also after the caller
        // has made more return values of its own.
        callees.push_back(keep(chain({ret(callee(0))})));
        callees.push_back(keep(chain({callee(0), callee(0), ret(callee(1))})));
        EXPECT_EQ(renderValue(runBranch(keep(ret(callee(1))))), c.expected);
        EXPECT_EQ(renderValue(runBranch(keep(ret(callee(2))))), c.expected);
        tempReset();
    }
    EXPECT_EQ(scriptReturnValues.scalarPool->marks.count, 0);
    EXPECT_EQ(scriptTemporaries.scalarPool->marks.count, 0);
}

// A value whose cell is a field of the running frame is copied, not kept as
// a pointer, when it is stored in longer-lived storage.
TEST_F(InterpreterValuesTest, StackFieldValuesAreMaterialisedWhenStored) {
    FakeObject& o = fakeObject(atomIntern("hero"), {{"list", typeArray}});
    CodeNode* body = keep(chain({
        assign(selfMember("list"), self()),
        declareLocal(0, typeArray),
        assign(local(0), node(nodeKindCalledName)),
        ret(local(0)),
    }));
    CallRecord record{};
    record.calledName = atomIntern("update");
    Value result = runBranch(body, 4, o.handle, &record);
    const SharedArray<Value>* stored = valueValuesCell(member(o, "list"));
    ASSERT_EQ(stored->count, 1);
    EXPECT_EQ(renderValue(stored->data[0]), renderHandle(o.handle));
    EXPECT_NE(variableSetOwningCell(stored->data[0].payload), nullptr);
    ASSERT_EQ(result.type, typeArray);
    const SharedArray<Value>* returned = valueValuesCell(result);
    ASSERT_EQ(returned->count, 1);
    EXPECT_NE(returned->data[0].payload, &record.calledName);
    EXPECT_EQ(renderValue(returned->data[0]), "'update'");
}

TEST_F(InterpreterValuesTest, Components) {
    ExprRunner run;
    run.eval(keep(declareLocal(0, typeVector)));
    run.eval(keep(assign(component(local(0), 1), cFloat(5.5f))));  // a component is assignable
    Value vectors = tempVectors({{1, 2, 3, 4}, {5, 6, 7, 8}});
    Value mixed = tempList({tempVector(9, 8, 7, 6), tempInteger(1)});
    struct Case {
        CodeNode* n;
        const char* expected;
    };
    const Case cases[] = {
        {component(local(0), 1), "f5.5"},
        {component(local(0), 3), "f0"},
        {component(local(0), 4), "none"},  // only four components
        {component(cInts({4, 5}), 1), "5"},
        {component(cInts({4, 5}), 3), "none"},
        {component(constant(vectors), 2), "[f3,f7]"},
        {component(constant(vectors), 2, nodeFlagBracket), "[f3,f7]"},
        {component(constant(mixed), 0), "[f9,f0]"},
        {component(constant(mixed), 0, nodeFlagBracket), "[f9,none]"},
        {component(cAtom("a"), 0), "none"},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(run.text(keep(cases[i].n)), cases[i].expected) << "case " << i;
    // Views write through to the vectors.
    Value views = run.eval(keep(component(constant(vectors), 3, nodeFlagBracket)));
    EXPECT_EQ(views.type, typeArray);
    *valueFloatCell(valueValuesCell(views)->data[1]) = -1;
    EXPECT_EQ(renderValue(vectors), "[(1,2,3,4),(5,6,7,-1)]");
}

// A component view into an array stays readable after the array is freed:
// the view holds the block it points into until the temporaries are reset.
TEST_F(InterpreterValuesTest, ComponentViewsOutliveTheirArray) {
    ExprRunner run;
    Value ints = variableSetAdd(&scriptGlobals, atomIntern("cv_ints"), typeIntegers);
    valueAssign(ints, tempInts({4, 5, 6}));
    Value vecs = variableSetAdd(&scriptGlobals, atomIntern("cv_vecs"), typeVectors);
    valueAssign(vecs, tempVectors({{1, 2, 3, 4}, {5, 6, 7, 8}}));
    Value element = run.eval(keep(component(constant(ints), 1)));
    Value views = run.eval(keep(component(constant(vecs), 2, nodeFlagBracket)));
    valueClear(ints);
    valueClear(vecs);
    EXPECT_EQ(renderValue(element), "5");
    EXPECT_EQ(renderValue(views), "[f3,f7]");
}

TEST_F(InterpreterValuesTest, MemberReads) {
    FakeObject& a = fakeObject(atomIntern("hero"), {{"hp", typeInteger}, {"mp", typeInteger}});
    FakeObject& b = fakeObject(atomIntern("hero"), {{"mp", typeInteger}});
    *valueIntegerCell(member(a, "hp")) = 1;
    *valueIntegerCell(member(a, "mp")) = 2;
    *valueIntegerCell(member(b, "mp")) = 3;
    ExprRunner run(4, a.handle);
    Value refs = tempHandles(typeReferences, {a.handle, 0, b.handle});
    Value names = tempAtoms({atomIntern("mp"), atomIntern("hp")});
    struct Case {
        CodeNode* n;
        const char* expected;
    };
    const Case cases[] = {
        {selfMember("mp"), "2"},
        {selfMember("zz"), "none"},
        {memberOf(nullptr, cAtom("hp")), "1"},
        {memberOf(constant(tempHandle(typeReference, b.handle)), cAtom("mp")), "3"},
        {memberOf(constant(tempHandle(typeReference, b.handle)), cAtom("hp")), "none"},
        {memberOf(constant(tempHandle(typeReference, 0)), cAtom("hp")), "none"},
        {memberOf(constant(refs), cAtom("mp")), "[2,none,3]"},
        {memberOf(nullptr, constant(names)), "[2,1]"},
        {memberOf(constant(refs), constant(names)), "[2,1,none,none,3,none]"},
        {memberOf(constant(tempHandle(typeReference, 0)), constant(names)), "none"},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(run.text(keep(cases[i].n)), cases[i].expected) << "case " << i;
    // The slot cache follows the object: the same node on objects of
    // different layouts still finds the right member.
    CodeNode* read = keep(memberOf(local(0), cAtom("mp")));
    run.eval(keep(declareLocal(0, typeReference)));
    for (uint32_t h : {a.handle, b.handle, a.handle}) {
        *valueHandleCell(run.frame.locals.data[0]) = h;
        EXPECT_EQ(run.text(read), h == a.handle ? "2" : "3");
    }
    // A member read is assignable.
    run.eval(keep(assign(selfMember("hp"), cInt(40))));
    EXPECT_EQ(renderValue(member(a, "hp")), "40");
}

TEST_F(InterpreterValuesTest, Queries) {
    FakeObject& o = fakeObject(atomIntern("hero"), {{"hp", typeInteger}, {"pos", typeVector}});
    o.info = {atomIntern("hero"), atomIntern("MAIN:hero"), atomIntern("MAIN"), atomIntern("object"), 3};
    Value ref = tempHandle(typeReference, o.handle);
    Value nullRef = tempHandle(typeReference, 0);
    ExprRunner run(4, o.handle);
    struct Case {
        CodeNode* n;
        const char* expected;
    };
    const Case cases[] = {
        {query(cInts({1}), 0), "'INTEGERS'"},
        {query(cNone(), 0), "''"},
        {query(constant(ref), 1), "'hero'"},
        {query(constant(nullRef), 1), "''"},
        {query(constant(ref), 2), "3"},
        {query(constant(nullRef), 2), "-1"},
        {query(constant(ref), 3), "'object'"},
        {query(constant(ref), 4), "['hp','pos']"},
        {query(constant(nullRef), 4), "none"},
        {query(constant(ref), 5), "[0,(0,0,0,0)]"},
        {query(constant(ref), 6), "[]"},
        {query(constant(nullRef), 6), "none"},
        {query(constant(ref), 7), "'MAIN'"},
        {query(constant(ref), 8), "'MAIN:hero'"},
        {query(constant(nullRef), 8), "none"},
        {query(constant(ref), 9), "none"},
        {query(constant(ref), 10), "none"},
        {query(self(), 1), "'hero'"},
        {query(constant(tempHandle(typeInstance, 0)), 3), "none"},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(run.text(keep(cases[i].n)), cases[i].expected) << "case " << i;
}

TEST_F(InterpreterValuesTest, TheRunningCall) {
    FakeObject& o = fakeObject(atomIntern("hero"), {});
    FakeObject& caller = fakeObject(atomIntern("hero"), {});
    ExprRunner run(4, o.handle);
    run.record.calledName = atomIntern("hit");
    run.record.caller = caller.handle;
    run.record.args = *tempValueArray(2);
    run.record.args.data[0] = tempInteger(7);
    EXPECT_EQ(run.text(keep(node(nodeKindCalledName))), "'hit'");
    EXPECT_EQ(run.text(keep(self())), renderHandle(o.handle));
    EXPECT_EQ(run.text(keep(node(nodeKindSelf, nullptr, nullptr, nullptr, 0, nodeFlagCaller))),
              renderHandle(caller.handle));
    EXPECT_EQ(run.text(keep(node(nodeKindArguments))), "[7,none]");
    // The argument array's elements alias the arguments; replacing the array
    // as a whole leaves the call's own argument block alone.
    run.eval(keep(node(nodeKindAssignEach, nullptr, node(nodeKindArguments), cInt(9))));
    EXPECT_EQ(renderValue(run.record.args.data[0]), "9");
    const Value* argBlock = run.record.args.data;
    run.eval(keep(assign(node(nodeKindArguments), cInts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}))));
    EXPECT_EQ(run.record.args.data, argBlock);
    EXPECT_EQ(run.record.args.count, 2);
    EXPECT_EQ(run.text(keep(node(nodeKindArguments))), "[9,none]");

    // Interrupts set and clear the stop flag of the call.
    struct Case {
        uint8_t kind;
        int32_t value;
        int32_t stop;
    };
    const Case cases[] = {
        {nodeKindInterruptNZ, 1, 1}, {nodeKindInterruptZ, 1, 0}, {nodeKindInterruptZ, 0, 1},
        {nodeKindInterruptNZ, 0, 0}, {nodeKindInterrupt, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.text(keep(node(c.kind, nullptr, cInt(c.value)))), std::to_string(c.value));
        EXPECT_EQ(run.record.stop, c.stop);
    }
}

// Endless script recursion ends at the nesting limit: the innermost call
// yields none and every level unwinds normally.
TEST_F(InterpreterValuesTest, RecursionStopsAtTheNestingLimit) {
    interpreter.stackBudget = size_t(6) << 20;  // room for the limit in every build
    deepestCall = 0;
    callees = {keep(chain({probe(cInt(1)), ret(callee(0))}))};
    harness.probes.reserve(kMaxCallDepth + 1);
    Value result = runBranch(keep(ret(callee(0))));
    EXPECT_EQ(result.type, typeNone);
    EXPECT_EQ(deepestCall, kMaxCallDepth);
    EXPECT_EQ(harness.probes.size(), size_t(kMaxCallDepth) - 1);
    EXPECT_EQ(interpreter.callDepth, 0);
    EXPECT_EQ(scriptReturnValues.scalarPool->marks.count, 0);
    EXPECT_EQ(scriptTemporaries.scalarPool->marks.count, 0);

    // With less native stack to spare the runs stop earlier, just as cleanly.
    interpreter.stackBudget = 64 << 10;
    deepestCall = 0;
    harness.probes.clear();
    EXPECT_EQ(runBranch(keep(ret(callee(0)))).type, typeNone);
    EXPECT_GT(deepestCall, 4);
    EXPECT_LT(deepestCall, kMaxCallDepth);
    EXPECT_EQ(interpreter.callDepth, 0);
    interpreter.stackBudget = 0;
}

}  // namespace
