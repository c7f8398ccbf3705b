#pragma once
// Compiled script code: trees of code nodes. Every node carries the handler
// that runs it; running a node calls its handler, which runs its children.
#include <cstdint>
#include <vector>

#include "script/hooks.h"
#include "script/value.h"

struct CodeNode;
struct ExecFrame;
struct ScriptModule;
struct Branch;
struct VariableSet;
struct ArgumentSteps;

// Fills or replaces the output and returns the node's value, normally the
// output itself; the result may alias a variable's cell so that the caller
// can assign through it.
using NodeHandler = Value* (*)(Value* out, ExecFrame* frame, CodeNode* node);
// A node's integer path (script/integer_path.h): its value as an INTEGER
// read from locals and constants alone, or not ok, having changed nothing.
// The flag sits in a word of its own, so both come back in two registers
// without packing.
struct IntPathResult {
    int32_t value;
    alignas(8) bool ok;
};
using IntPathHandler = IntPathResult (*)(ExecFrame* frame, CodeNode* node);
// The same for a FLOAT (script/float_path.h): the value comes back in a
// float register, the flag in a word of its own beside it.
struct FloatPathResult {
    float value;
    alignas(8) bool ok;
};
using FloatPathHandler = FloatPathResult (*)(ExecFrame* frame, CodeNode* node);

enum CodeNodeKind : uint8_t {
    nodeKindConstant = 0,
    nodeKindGlobal = 1,
    nodeKindLocal = 2,
    nodeKindAssign = 3,
    nodeKindAssignEach = 4,
    nodeKindCall = 5,
    nodeKindBuiltin = 6,
    nodeKindSwitch = 7,
    nodeKindDeclareMember = 8,
    nodeKindDeclareLocal = 9,
    nodeKindIf = 10,
    nodeKindWhile = 11,
    nodeKindFor = 12,
    nodeKindReturn = 13,
    nodeKindUnary = 14,
    nodeKindBinary = 15,
    nodeKindComponent = 16,
    nodeKindQuery = 17,
    nodeKindMember = 18,
    nodeKindSelfMember = 19,
    nodeKindSelf = 20,
    nodeKindArguments = 21,
    nodeKindCalledName = 22,
    nodeKindModuleCall = 23,
    nodeKindInterrupt = 24,
    nodeKindInterruptZ = 25,
    nodeKindInterruptNZ = 26,
    nodeKindConstruct = 27,
    nodeKindContinue = 28,
    nodeKindBreak = 29,
};
constexpr int32_t nodeKindCount = 30;

enum CodeNodeFlag : uint8_t {
    nodeFlagSuper = 0x01,     // call on self: start one module further down the chain
    nodeFlagCaller = 0x02,    // self node: the caller instead of self
    nodeFlagEach = 0x04,      // element-wise call
    nodeFlagBracket = 0x08,   // written in brackets: collect, iterate or give views
    nodeFlagStored = 0x10,    // the value lives in storage
    nodeFlagModeLoop = 0x20,  // element-wise call in mode loop
    nodeFlagModeLast = 0x40,  // element-wise call in mode last
    nodeFlagRepeat = 0x80,    // element-wise call led by a repeat count
};

// Loop modes of a for node (its word).
enum ForMode : uint16_t { forModeElements = 0, forModeRange = 1, forModeSequence = 2 };

// How a node is read as a call's argument, marked when it is bound: a local
// or a constant in place, a local plus or minus an INTEGER or a FLOAT constant, or
// arithmetic on its integer or float path into the temporary its handler
// would make; anything else runs its handler. A return reads arithmetic
// marked so without the temporary (returnArithmeticKeep).
enum ArgumentForm : uint8_t {
    argumentGeneral,
    argumentLocal,
    argumentStep,         // the constant a global's, whose cell is checked each time
    argumentStepLiteral,  // the constant a literal INTEGER
    argumentFloatStep,
    argumentArithmetic,
    argumentConstant      // a constant's own Value, as its handler gives it
};
struct CodeNode {
    // Condition of if and while, target of a call or member read, loop
    // variable of for, target of a member declaration, first operand of a slice.
    CodeNode* link;
    CodeNode* childA;
    CodeNode* childB;
    int32_t slot;    // local slot, cached member slot or call-site cache
    uint8_t kind;    // CodeNodeKind
    uint8_t flags;   // CodeNodeFlag bits
    uint16_t word;   // operator, type, query or component id, argument count, loop mode
    Value value;     // constant, a global's own Value, or a name as an ATOM
    NodeHandler handler;
    CodeNode* next;  // next sibling: statements, arguments, operands
    // Chosen with the handler; null where the value may not be an integer
    // (a float) read without effects.
    IntPathHandler intPath;
    FloatPathHandler floatPath;
    // What only one kind keeps; a node changes kind through codeNodeKindSet.
    union {
        // Kind 6: the bound built-in. Kept out of link, so code walks never
        // take a function for a node.
        BuiltinHandler builtin;
        // Kind 23, module-call caches: hints checked against names on every
        // use, never freed or copied as code.
        struct {
            ScriptModule* cachedModule;
            Branch* cachedBranch;
        };
        // Kind 5, a direct call site: how each argument is bound
        // (script/calls.cpp), owned by the node and freed with it, never
        // shared by a copy; and the parameter types' list (Branch::signature)
        // it was worked out for, 0 for none.
        struct {
            ArgumentSteps* plan;
            uint32_t planSignature;
        };
        // Kind 15, the integer path of "/" and "%" by a constant: the
        // divisor's reciprocal, with the divisor it was made for (0: none yet).
        struct {
            uint64_t divisorReciprocal;
            int32_t divisorCached;
        };
    };
    // Where the node was compiled, for diagnostics: a source line from 1;
    // 0 for code loaded compiled.
    int32_t sourceLine;
    // Where the node was compiled from (script/run_site.h): 0 for code
    // loaded compiled or made at run time.
    uint32_t sourceOrigin;
    // A call on self by a constant name, not a super call: 1 once bound.
    uint8_t selfByConstant;
    // 1 once the checks made when the game is bound named this call as
    // answered by nothing, so the call does not name it again.
    uint8_t namedAtBind;
    // How the node is read as a call's argument (ArgumentForm).
    uint8_t argumentForm;
    // 1 for a statement: nothing reads the value it hands out.
    uint8_t resultUnread;
    // 1 when the node's paths read an element: a position out of range makes
    // them fail now and then, so a failure does not drop them.
    uint8_t pathKept;
    // A direct call site: 1 once its calls go the general way for good (its
    // generic handler is bound then).
    uint8_t callGeneral;
};
// Nodes are many: what one kind alone keeps shares its room with the others'.
static_assert(sizeof(CodeNode) <= 128, "a code node fits in 128 bytes");

// A zeroed node of the kind, handler nodeNone until bound.
CodeNode* codeNodeNew(uint8_t kind);

// Nodes made in bulk (a packed module section) come from slabs instead of
// one heap block each. A slab goes back to the heap once the pool is closed
// and the last of its nodes has been freed; freed nodes are not reused. The
// freeing functions below take pooled and heap nodes alike.
struct CodeNodeSlab;
struct CodeNodePool {
    CodeNodeSlab* filling = nullptr;  // the slab handing out nodes
    int32_t nextNodes = 0;            // size of the next slab, in nodes
};
// codeNodeNew from the pool's slabs.
CodeNode* codeNodeNewPooled(CodeNodePool* pool, uint8_t kind);
// Ends the pool's handing out; the nodes stay until they are freed.
void codeNodePoolClose(CodeNodePool* pool);
// Slabs not given back yet (for leak checks in tests).
int32_t codeNodeSlabCount();
// A direct call site's plan freed and forgotten; nothing for other kinds.
void codeNodePlanDrop(CodeNode* node);
// Gives an unbound node another kind: what only its old kind kept goes (a
// call's plan is freed), and what only the new one keeps starts empty.
void codeNodeKindSet(CodeNode* node, uint8_t kind);
// Binds the handler by kind, operator id and operands; for calls also stores
// the argument count. Anything out of range binds to nodeNone.
void codeNodeBind(CodeNode* node);
// Marks the statements of a branch body, and of the if, while and for
// bodies in it, as nodes whose value nobody reads, and binds them again:
// an assignment among them may then skip holding on to its result.
void codeStatementsBind(CodeNode* first);
// Frees the node's sibling chain, link, child A and child B, depth first.
void codeNodeFreeTree(CodeNode* node);
// The same, then the node itself.
void codeNodeFree(CodeNode* node);
// Deep copy for an object: self-member reads whose name the binding set holds
// (with a type) become constant nodes on the member's cell.
CodeNode* codeTreeCopy(const VariableSet* binding, const CodeNode* node);
// Number of nodes in a sibling chain.
int32_t codeNodeChainLength(const CodeNode* first);

// Calls visit on every node of a tree, its siblings included, parents
// before children, without deep recursion.
template <typename Visit>
void codeTreeVisit(const CodeNode* root, Visit visit) {
    std::vector<const CodeNode*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        const CodeNode* node = pending.back();
        pending.pop_back();
        visit(node);
        for (const CodeNode* child : {node->next, node->childB, node->childA, node->link})
            if (child) pending.push_back(child);
    }
}
