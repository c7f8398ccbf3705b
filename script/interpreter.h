#pragma once
// The tree interpreter: the execution frame and the handler of every node kind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/atoms.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/shared_array.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/integer_path.h"
#include "script/operators.h"
#include "script/return_values.h"
#include "script/script_limits.h"
#include "script/step_budget.h"
#include "script/value.h"
#include "script/variable_set.h"

struct CallRecord;
struct VariableSet;

// One per branch or eval run, on the runner's stack.
struct ExecFrame {
    // The statement loop of a branch stops as soon as any of these is set.
    uint8_t flagReturn;
    uint8_t flagBreak;
    uint8_t flagContinue;
    uint8_t flagResultKept;
    uint32_t self;               // REFERENCE handle of the object the code runs on
    // Local slots, parameters first. A branch run takes them from the run
    // stack (no managed block: never shared or released); an eval run holds
    // a share of its arguments.
    SharedArray<Value> locals;
    CallRecord* record;          // the running call
    uint8_t marked;              // 1 while a branch run's entry position below is live; record is then set
    BranchPoolsPosition entry;   // where the pools stood at entry (the array pools once noted)
};

struct InterpreterState {
    int32_t callDepth;    // nested branch and eval runs
    uintptr_t stackBase;  // frame address of the outermost run
    size_t stackBudget;   // native stack the nested runs may take; 0 until first measured
    uintptr_t stackLimit; // frame addresses below it are past the budget
    // The frame of the run at each depth, 1 to callDepth: a stop request
    // taken anywhere sets their return flags, so no caller goes on past the
    // statement it is in. Written at every entry, so never read stale.
    ExecFrame* frames[kMaxCallDepth + 1];
};

extern InterpreterState interpreter;

// Handler of every node kind, indexed by kind; calls, operators and
// constructors are chosen by codeNodeBind instead.
extern const NodeHandler nodeKindHandlers[nodeKindCount];

// Nesting of script runs. Enter fails once a stop was asked for, past
// kMaxCallDepth nested runs, or when the runs have taken half the native
// stack: the caller then runs nothing, so the call yields none instead of
// exhausting the stack. frame is the run's, noted at its depth; at is the
// code it runs, named when a stop is taken here. The outermost run, a stop
// and the limit go to the slow side.
bool interpCallEnterSlow(ExecFrame* frame, const CodeNode* at);
inline bool interpCallEnter(ExecFrame* frame, const CodeNode* at) {
#ifdef TOLMI_STEP_BUDGET
    if (!scriptStepTake(at)) return false;
#endif
    // One test for depth 0, the limit and a stop: 0 - 1 wraps to the
    // largest unsigned, and the bound is 0 while a stop is asked for.
    uint32_t depth = uint32_t(interpreter.callDepth);
    if (depth - 1u >= scriptCallBound.load(std::memory_order_relaxed)) [[unlikely]]
        return interpCallEnterSlow(frame, at);
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < interpreter.stackLimit) return scriptCallRefused();
    // The bound is never above scriptCallBoundClear; unsigned, so the index
    // needs no widening.
    if (depth >= uint32_t(kMaxCallDepth)) __builtin_unreachable();
    interpreter.callDepth = int32_t(depth + 1);
    interpreter.frames[depth + 1] = frame;
    return true;
}
// Sets the return flag of every running frame: each statement list then
// ends after the statement it is in, and every loop leaves.
void interpFramesStop();
inline void interpCallLeave() {
    if (interpreter.callDepth > 0) interpreter.callDepth--;
}

// Around a branch run: enter takes where the return values and temporaries
// stand (false past the nesting limit: nothing was taken, run nothing);
// leave rewinds the return values unless the result is kept, then the
// temporaries.
inline bool branchFrameEnter(ExecFrame* frame, const CodeNode* body) {
    if (!interpCallEnter(frame, body)) return false;
    frame->entry = branchPositionTake();
    frame->marked = 1;
    return true;
}
inline void branchFrameLeave(ExecFrame* frame) {
    branchPositionRewind(frame->entry, frame->flagResultKept != 0);
    frame->marked = 0;
    // The enter this pairs with counted the run.
    interpreter.callDepth--;
}

// Whether the slot is one of the frame's locals: one unsigned compare.
inline bool frameHasLocal(const ExecFrame* frame, int32_t slot) {
    return uint32_t(slot) < uint32_t(frame->locals.count);
}
// Evaluates a child node into a scratch output and returns its value.
inline Value* nodeEval(CodeNode* child, Value* scratch, ExecFrame* frame) {
    return child->handler(scratch, frame, child);
}
// The four flags read as one word.
static_assert(offsetof(ExecFrame, flagResultKept) == offsetof(ExecFrame, flagReturn) + 3, "frame flags side by side");
inline bool frameStopped(const ExecFrame* frame) {
    uint32_t flags;
    memcpy(&flags, &frame->flagReturn, sizeof(flags));
    return flags != 0;
}
// A returned value with a cell goes into the return values as the running
// call's result.
inline void returnValueKeep(ExecFrame* frame, Value v) {
    if (!valueHasCell(v)) return;
    // Only a branch run's own entry position may be rewound to; elsewhere
    // the value is simply copied into the return values.
    Value kept = frame->marked ? returnValueStoreAt(v, frame->entry) : variableSetAllocCopy(&scriptReturnValues, v);
    frame->flagResultKept = 1;
    if (frame->record) {
        frame->record->resultType = kept.type;
        frame->record->result = kept.payload;
    }
}
// An INTEGER result kept straight from its word where the return values
// have room at the run's entry, else from a temporary.
void returnIntegerKeepSlow(ExecFrame* frame, int32_t n);
inline void returnIntegerKeep(ExecFrame* frame, int32_t n) {
    Value kept;
    if (!frame->marked || !returnWordStoreQuick(typeInteger, uint32_t(n), frame->entry, &kept))
        return returnIntegerKeepSlow(frame, n);
    frame->flagResultKept = 1;
    frame->record->resultType = kept.type;
    frame->record->result = kept.payload;
}

// A returned arithmetic node: what its handler gives, with an INTEGER result
// kept without the temporary the handler would make.
void returnArithmeticKeep(ExecFrame* frame, CodeNode* e);

// A return statement: the value, when it has one, is kept as the result;
// the frame stops. The statement runners call it for return nodes without
// going through the handler.
inline void returnRun(ExecFrame* frame, CodeNode* node) {
    if (CodeNode* e = node->childA) {
        if (e->argumentForm == argumentArithmetic) {
            returnArithmeticKeep(frame, e);
        } else {
            Value sa;
            returnValueKeep(frame, *nodeEval(e, &sa, frame));
        }
    }
    frame->flagReturn = 1;
}
Value* nodeReturn(Value* out, ExecFrame* frame, CodeNode* node);

// A branch body: statements in order while every frame flag is clear.
// The frame starts with its flags clear.
inline void branchBodyRun(ExecFrame* frame, CodeNode* body) {
    Value scratch;
    for (CodeNode* s = body; s; s = s->next) {
        // A break or continue outside any loop sets its flag: the branch
        // ends like a bare return.
        if (s->handler == nodeReturn) {
            returnRun(frame, s);
            break;
        }
        s->handler(&scratch, frame, s);
        if (frameStopped(frame)) break;
    }
}

// Holds one share of an array value's block while code walks its data or
// views into it, so a body that resizes or frees the array cannot pull the
// storage away underneath.
struct ArrayPin {
    void* data = nullptr;
    explicit ArrayPin(Value v) {
        if (valueIsArrayType(v.type) && v.payload) {
            data = valueArrayCell(v)->data;
            if (data) memShare(data);
        }
    }
    ~ArrayPin() {
        if (data && memRelease(data)) memFree(data);
    }
    ArrayPin(const ArrayPin&) = delete;
    ArrayPin& operator=(const ArrayPin&) = delete;
};

// INTEGER by its value, everything else by valueToBool.
bool valueTruth(const Value* v);
// Loop bodies: false leaves the loop, true goes on with the next iteration.
bool statementListRun(CodeNode* first, ExecFrame* frame);

// The live instance behind the frame's self, or 0.
inline uint32_t frameSelf(const ExecFrame* frame) { return handleLive(frame->self); }

Value* nodeNone(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeBreak(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeContinue(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeConstant(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeLocal(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeAssign(Value* out, ExecFrame* frame, CodeNode* node);
// Assignment to a local: an INTEGER or a FLOAT from a path of its type, an
// ATOM, a REFERENCE or an INSTANCE from a value of its type read in place
// (valueReadInPlace); anything else as nodeAssign.
Value* nodeAssignLocal(Value* out, ExecFrame* frame, CodeNode* node);
// The same as a statement: its value is not read.
Value* nodeAssignLocalUnread(Value* out, ExecFrame* frame, CodeNode* node);
// "x = x + e" and "x = x - e" on an INTEGER or FLOAT local: a step in place.
Value* nodeAssignLocalAdd(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeAssignLocalSub(Value* out, ExecFrame* frame, CodeNode* node);
// By compound operator id (script/operator_table.h), "x op= e" on such a
// local, stepped in place by the rule of the operator it steps by when e has
// a path, anything else as the operator's handler (nodeCompoundLocal<op>);
// null for the other ids.
extern const std::array<NodeHandler, operatorCount> compoundLocalForms;
// Assignment to a subscript: INTEGERS and FLOATS elements written in place
// from a path, ATOMS, REFERENCES and INSTANCES ones from a value of their
// type read in place, where the element paths find the element.
Value* nodeAssignElement(Value* out, ExecFrame* frame, CodeNode* node);
// The same as a statement: the result is none, so the element needs no hold.
Value* nodeAssignElementUnread(Value* out, ExecFrame* frame, CodeNode* node);
// The same from an element that the element paths read: an ATOMS,
// REFERENCES or INSTANCES element takes the word of one of its type from
// cell to cell, as its value read in place would give it; an INTEGERS or
// FLOATS one turns the node to nodeAssignElementUnread.
Value* nodeAssignElementCopy(Value* out, ExecFrame* frame, CodeNode* node);
// The same where the array and the position are locals and the source a
// constant or a local.
Value* nodeAssignElementLocals(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeAssignEach(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeSwitch(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeDeclareMember(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeDeclareLocal(Value* out, ExecFrame* frame, CodeNode* node);
// "ATOM x = a[i]", "REFERENCE x = a[i]" or "INSTANCE x = a[i]" on a local:
// the new cell takes the element's word; anything else as nodeAssign.
Value* nodeAssignDeclared(Value* out, ExecFrame* frame, CodeNode* node);
// "INTEGER x = e" and "FLOAT x = e" on a local: the new cell takes the value
// of e's path of the declared type; anything else as nodeAssign.
Value* nodeAssignDeclaredInteger(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeAssignDeclaredFloat(Value* out, ExecFrame* frame, CodeNode* node);
// The same where e is a constant or a local: one of the declared type gives
// the new cell its word as it is.
Value* nodeAssignDeclaredIntegerLeaf(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeAssignDeclaredFloatLeaf(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeIf(Value* out, ExecFrame* frame, CodeNode* node);
// The handler of a bound if node: nodeIf, or for "if local <op> constant"
// with a lone return and no else, one that compares the two integers in place.
NodeHandler ifHandlerChoose(const CodeNode* node);
// The forms it chooses: an if whose then-list is a lone return and which has
// no else, with a condition on an integer path; and by comparison id, the
// same for a comparison of a local with a literal INTEGER
// (nodeIfCompareReturn<op>) and of two locals (nodeIfCompareLocalsReturn<op>),
// null for the other ids.
Value* nodeIfReturn(Value* out, ExecFrame* frame, CodeNode* node);
struct IfCompareForms {
    NodeHandler literal;
    NodeHandler locals;
};
extern const std::array<IfCompareForms, operatorCount> ifCompareForms;
Value* nodeWhile(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeFor(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeReturn(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeComponent(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeQuery(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeMember(Value* out, ExecFrame* frame, CodeNode* node);
// A member read `local.Name` by a constant name (chosen at binding): the
// member found as the member paths find it; anything else goes the way of
// nodeMember.
Value* nodeMemberOfLocal(Value* out, ExecFrame* frame, CodeNode* node);
// The same for `list[i].Name` on a REFERENCES element the element paths read.
Value* nodeMemberOfElement(Value* out, ExecFrame* frame, CodeNode* node);
// An assignment to a member read by a member path through a local or on
// the running object (chosen at binding): a FLOAT member takes a float
// path's value, an INTEGER one an integer path's, an ATOM, REFERENCE or
// INSTANCE member a value of its type read in place; anything else goes the
// way of nodeAssign.
Value* nodeAssignMember(Value* out, ExecFrame* frame, CodeNode* node);
// The same for a member read through a REFERENCES element.
Value* nodeAssignMemberOfElement(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeSelfMember(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeSelf(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeArguments(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCalledName(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeInterrupt(Value* out, ExecFrame* frame, CodeNode* node);

// Call and constructor nodes: built with the call machinery.
Value* nodeCallSelf(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallOther(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallSelfEach(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallOtherEach(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallBuiltin(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallBuiltinEach(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallModule(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallModuleEach(Value* out, ExecFrame* frame, CodeNode* node);
// Indexed by the constructed type id.
extern const NodeHandler constructorHandlers[valueTypeCount];
