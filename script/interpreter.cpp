#include "script/interpreter.h"

#include <sys/resource.h>

#include <cstddef>
#include <cstring>

#include "core/int_math.h"
#include "core/limits.h"
#include "script/call_record.h"
#include "script/calls.h"
#include "script/conversions.h"
#include "script/element_path.h"
#include "script/engine_kinds.h"
#include "script/float_path.h"
#include "script/global_sets.h"
#include "script/integer_path.h"
#include "script/member_path.h"
#include "script/object_services.h"
#include "script/run_warnings.h"
#include "script/operators.h"
#include "script/return_values.h"
#include "script/script_limits.h"
#include "script/variable_set.h"

InterpreterState interpreter = {};

static constexpr Value valueNone = {typeNone, nullptr};

static Value* setNone(Value* out) {
    *out = valueNone;
    return out;
}

// ---- nesting and branch bodies ----

// Half the soft stack limit, at most 256 MB; 4 MB when the limit is unknown.
static size_t stackBudgetMeasure() {
    rlimit limit = {};
    size_t bytes = size_t(8) << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) bytes = size_t(limit.rlim_cur);
    if (bytes > (size_t(512) << 20)) bytes = size_t(512) << 20;
    return bytes / 2;
}

// Frames differ in size between builds, so the depth alone cannot bound
// the native stack; the distance from the outermost run does.
static bool interpCallEnterOutermost(ExecFrame* frame) {
    interpreter.stackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (interpreter.stackBudget == 0) interpreter.stackBudget = stackBudgetMeasure();
    interpreter.stackLimit =
        interpreter.stackBudget < interpreter.stackBase ? interpreter.stackBase - interpreter.stackBudget : 0;
    interpreter.callDepth = 1;
    interpreter.frames[1] = frame;
    return true;
}

bool interpCallEnterSlow(ExecFrame* frame, const CodeNode* at) {
    if (scriptStopFlag.load(std::memory_order_relaxed) != scriptStopNone && !scriptStopTake(at)) return false;
    int32_t depth = interpreter.callDepth;
    if (depth == 0) return interpCallEnterOutermost(frame);
    if (depth >= kMaxCallDepth) return scriptCallRefused();
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < interpreter.stackLimit) return scriptCallRefused();
    interpreter.callDepth = depth + 1;
    interpreter.frames[depth + 1] = frame;
    return true;
}

void interpFramesStop() {
    for (int32_t depth = 1; depth <= interpreter.callDepth; depth++) interpreter.frames[depth]->flagReturn = 1;
}


// ---- helpers ----

bool valueTruth(const Value* v) {
    if (v->type == typeInteger && v->payload) return *valueIntegerCell(*v) != 0;
    return valueToBool(*v);
}

[[gnu::noinline]] static bool evalTruthGeneral(CodeNode* node, ExecFrame* frame) {
    Value scratch;
    return valueTruth(nodeEval(node, &scratch, frame));
}

static inline bool evalTruth(CodeNode* node, ExecFrame* frame) {
    int32_t n;
    if (intPathEval(node, frame, &n)) return n != 0;
    return evalTruthGeneral(node, frame);
}

static inline int32_t evalInteger(CodeNode* node, ExecFrame* frame) {
    if (!node) return 0;
    int32_t n;
    if (intPathEval(node, frame, &n)) return n;
    Value scratch;
    return valueAsInteger(*nodeEval(node, &scratch, frame));
}


// The node's inline name: an ATOM constant, or whatever the value converts to.
static Atom nodeName(const CodeNode* node) {
    if (node->value.type == typeAtom && node->value.payload) return *valueAtomCell(node->value);
    return valueToAtom(node->value);
}

// Same types copy through the table, others convert into the target's type.
static void assignInto(Value target, Value source) {
    if (target.payload == source.payload && target.type == source.type) return;
    // A number into a number of its type is a plain copy of the word.
    if (target.type == source.type && (target.type == typeInteger || target.type == typeFloat) && target.payload &&
        source.payload) {
        memcpy(target.payload, source.payload, 4);
        return;
    }
    valueAssign(target, source);
}

// An ATOM, REFERENCE or INSTANCE, one word, that the source holds, read in
// place (valueReadInPlace); false for anything else.
static inline bool wordReadInPlace(CodeNode* source, ExecFrame* frame, Value* v) {
    return valueReadInPlace(source, frame, v) && v->type >= typeAtom && v->type <= typeInstance && v->payload;
}

// A cell of one word, as a value of its type read in place assigns to it:
// the word copied. False, having changed nothing, for a target of another
// type or a source not read so.
static inline bool wordAssignInPlace(Value target, CodeNode* source, ExecFrame* frame) {
    if (target.type < typeAtom || target.type > typeInstance || !target.payload) return false;
    Value v;
    if (!wordReadInPlace(source, frame, &v) || v.type != target.type) return false;
    memcpy(target.payload, v.payload, 4);
    return true;
}

// Zeroes a fresh scalar cell: nothing stale shows through a new declaration.
static void zeroScalarCell(Value v) {
    if (v.payload && v.type > typeNone && v.type <= typeInstance)
        memset(v.payload, 0, size_t(valueSizeByType[v.type]));
}

// Member lookup with the node's cached slot: one compare when the slot still fits.
static int32_t memberIndex(const VariableSet* set, Atom name, int32_t* slot) {
    int32_t s = *slot;
    if (s >= 0 && s < set->names.count && set->names.data[s] == name) return s;
    int32_t found = variableSetFind(set, name);
    if (found >= 0) *slot = found;
    return found;
}

static Value memberValue(uint32_t object, Atom name, int32_t* slot) {
    VariableSet* set = objectServices.members(object);
    if (!set) return valueNone;
    int32_t i = memberIndex(set, name, slot);
    return i >= 0 ? set->values.data[i] : valueNone;
}

// A member read by the node: one its name constant does not find is named.
static Value memberValueNamed(CodeNode* node, Value target, uint32_t object, Atom name) {
    VariableSet* set = objectServices.members(object);
    if (!set) return valueNone;
    int32_t i = memberIndex(set, name, &node->slot);
    if (i >= 0) return set->values.data[i];
    if (!node->childA && node->link) runWarnNoMember(node, target, set, name);
    return valueNone;
}

// The existing member whatever its type, else a new zeroed one of the type
// (appended unless the type is none).
static Value memberDeclareIn(VariableSet* set, Atom name, uint32_t type) {
    int32_t i = variableSetFind(set, name);
    if (i >= 0) return set->values.data[i];
    Value v = variableSetAdd(set, name, type);
    zeroScalarCell(v);
    return v;
}

// A private share of an ARRAY's elements: stays valid whatever the loop body
// does to the array it came from.
struct ValuesSnapshot {
    SharedArray<Value> values;
    explicit ValuesSnapshot(const SharedArray<Value>* source) { arrayShareInit(values, *source); }
    ~ValuesSnapshot() { arrayRelease(values); }
    ValuesSnapshot(const ValuesSnapshot&) = delete;
    ValuesSnapshot& operator=(const ValuesSnapshot&) = delete;
};

// ---- plain values ----

Value* nodeNone(Value* out, ExecFrame*, CodeNode*) { return setNone(out); }

// Run as a branch's own statement, outside any loop: the flag ends the
// branch like a bare return.
Value* nodeBreak(Value* out, ExecFrame* frame, CodeNode*) {
    frame->flagBreak = 1;
    return setNone(out);
}
Value* nodeContinue(Value* out, ExecFrame* frame, CodeNode*) {
    frame->flagContinue = 1;
    return setNone(out);
}

Value* nodeConstant(Value* out, ExecFrame*, CodeNode* node) {
    *out = node->value;
    return out;
}

Value* nodeLocal(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->slot;
    if (!frameHasLocal(frame, slot)) return setNone(out);
    *out = frame->locals.data[slot];
    return out;
}

Value* nodeDeclareLocal(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->slot;
    if (!frameHasLocal(frame, slot)) return setNone(out);
    // The numbers, as a for loop's variable, take the inline makers.
    Value v;
    if (node->word == typeInteger) {
        v = tempInteger(0);
    } else if (node->word == typeFloat) {
        v = tempFloat(0.0f);
    } else {
        v = tempOfType(node->word);
        zeroScalarCell(v);
    }
    frame->locals.data[slot] = v;
    *out = v;
    return out;
}

// The declared local takes a fresh cell holding the path's number.
static inline Value* declaredStore(Value* out, ExecFrame* frame, int32_t slot, Value cell) {
    frame->locals.data[slot] = cell;
    *out = cell;
    return out;
}

// Kept out of line: the declaration's own path then needs no frame of its own.
[[gnu::noinline]] static Value* declaredAsAssignment(Value* out, ExecFrame* frame, CodeNode* node) {
    return nodeAssign(out, frame, node);
}

// An ATOM, a REFERENCE or an INSTANCE from an element of an array of its
// type: the fresh cell takes the element's word, as the copy would. The
// element paths run no script and change nothing, so the source is still
// read before the declaration takes the slot, and a slot outside the frame
// can leave the whole statement to the assignment.
Value* nodeAssignDeclared(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* declared = node->childA;
    Value container;
    ElementTarget element = elementTargetOf(node->childB, frame, &container);
    if (element.type == declared->word && frameHasLocal(frame, declared->slot)) {
        Value cell = tempOfType(declared->word);
        memcpy(cell.payload, element.cell, 4);
        return declaredStore(out, frame, declared->slot, cell);
    }
    return declaredAsAssignment(out, frame, node);
}

// ---- assignment ----

Value* nodeAssign(Value* out, ExecFrame* frame, CodeNode* node) {
    // An INTEGER cell held by a constant node (a member bound into an
    // object's copy of the code) takes an integer path's value in place.
    CodeNode* a = node->childA;
    IntPathHandler path = node->childB->intPath;
    if (path && a->handler == nodeConstant && a->value.type == typeInteger && a->value.payload) {
        IntPathResult r = path(frame, node->childB);
        if (r.ok) {
            *valueIntegerCell(a->value) = r.value;
            *out = a->value;
            return out;
        }
    }
    Value sb, sa;
    Value source = *nodeEval(node->childB, &sb, frame);
    Value target = *nodeEval(node->childA, &sa, frame);
    assignInto(target, source);
    *out = target;
    return out;
}

// The member cell an assignment writes, found as the member paths find it.
template <bool ofElement>
[[gnu::always_inline]] static inline Value assignedMember(ExecFrame* frame, CodeNode* member) {
    if constexpr (ofElement) return memberReadCellOfElement(frame, member);
    return memberReadCell(frame, member);
}

// An INTEGER member from an integer path, one of one word from a value of
// its type read in place, else as any assignment. The source is read first:
// a value of neither kind needs no member found.
template <bool ofElement>
[[gnu::noinline]] static Value* memberAssignOther(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* source = node->childB;
    int32_t n;
    Value v;
    if (intPathEval(source, frame, &n)) {
        Value target = assignedMember<ofElement>(frame, node->childA);
        if (target.type == typeInteger && target.payload) {
            *valueIntegerCell(target) = n;
            *out = target;
            return out;
        }
    } else if (wordReadInPlace(source, frame, &v)) {
        Value target = assignedMember<ofElement>(frame, node->childA);
        if (target.type == v.type && target.payload) {
            memcpy(target.payload, v.payload, 4);
            *out = target;
            return out;
        }
    }
    return nodeAssign(out, frame, node);
}

template <bool ofElement>
static inline Value* assignMember(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* source = node->childB;
    if (FloatPathHandler path = source->floatPath) {
        FloatPathResult r = path(frame, source);
        if (r.ok) {
            Value target = assignedMember<ofElement>(frame, node->childA);
            if (target.type == typeFloat && target.payload) {
                *valueFloatCell(target) = r.value;
                *out = target;
                return out;
            }
        }
    }
    return memberAssignOther<ofElement>(out, frame, node);
}

Value* nodeAssignMember(Value* out, ExecFrame* frame, CodeNode* node) { return assignMember<false>(out, frame, node); }

Value* nodeAssignMemberOfElement(Value* out, ExecFrame* frame, CodeNode* node) {
    return assignMember<true>(out, frame, node);
}

[[gnu::always_inline]] static inline Value* assignLocalValue(Value* out, ExecFrame* frame, CodeNode* node,
                                                              Value target) {
    Value sb;
    Value source = *nodeEval(node->childB, &sb, frame);
    assignInto(target, source);
    *out = target;
    return out;
}

// A FLOAT reads the right operand as a float, which runs no script, and its
// own cell after the operand, as the operator does.
[[gnu::noinline]] static Value* stepFloatLocal(Value* out, ExecFrame* frame, CodeNode* step, Value target) {
    CodeNode* operand = step->childB;
    Value sb;
    float r = valueAsFloat(*nodeEval(operand, &sb, frame));
    float* cell = valueFloatCell(target);
    *cell = step->word == opIdAdd ? floatRule<opIdAdd>(*cell, r) : floatRule<opIdSub>(*cell, r);
    *out = target;
    return out;
}

// A number local stepped in place by an operand read on a path: an INTEGER
// by its integer path, a FLOAT by its float path or its integer path read as
// a float, each by the operator's rule. False, having changed nothing, when
// the paths cannot take it. The paths run no script, so the cell read after
// the operand holds what the operator would read.
template <uint16_t op>
[[gnu::always_inline]] static inline bool localStepQuick(Value* out, ExecFrame* frame, Value target, CodeNode* operand) {
    if (!target.payload) return false;
    if (target.type == typeInteger) {
        // An INTEGER constant is read in place, as its path would read it.
        IntPathResult r;
        Value c = operand->value;
        if (operand->handler == nodeConstant && c.type == typeInteger && c.payload) {
            r = {*valueIntegerCell(c), true};
        } else {
            IntPathHandler path = operand->intPath;
            if (!path) return false;
            r = path(frame, operand);
            if (!r.ok) return false;
        }
        int32_t* cell = valueIntegerCell(target);
        *cell = integerRule<op>(*cell, r.value);
    } else if (target.type == typeFloat) {
        float r;
        if (!floatPathTry(operand, frame, &r)) {
            IntPathHandler path = operand->intPath;
            if (!path) return false;
            IntPathResult n = path(frame, operand);
            if (!n.ok) return false;
            r = numberAsFloat(n.value);
        }
        float* cell = valueFloatCell(target);
        *cell = floatRule<op>(*cell, r);
    } else {
        return false;
    }
    *out = target;
    return true;
}

// Any other source into a local whose slot is checked, out of line: the
// paths below then need no frame of their own.
[[gnu::noinline]] static Value* assignLocalGeneral(Value* out, ExecFrame* frame, CodeNode* node) {
    return assignLocalValue(out, frame, node, frame->locals.data[node->childA->slot]);
}

// A local of one word from a value of its type read in place, else as any
// assignment; out of line as the general way.
[[gnu::noinline]] static Value* assignLocalWord(Value* out, ExecFrame* frame, CodeNode* node) {
    Value target = frame->locals.data[node->childA->slot];
    if (wordAssignInPlace(target, node->childB, frame)) {
        *out = target;
        return out;
    }
    return assignLocalGeneral(out, frame, node);
}

// What a statement whose value nobody reads hands out: none, never written.
static Value unreadResult;

// The way out of line for a statement, into a scratch of its own.
template <NodeHandler way>
[[gnu::noinline]] static Value* assignLocalUnreadBy(ExecFrame* frame, CodeNode* node) {
    Value scratch;
    way(&scratch, frame, node);
    return &unreadResult;
}

// A statement keeps neither its output nor the output's address across the
// source's path: only the cell, the frame and the node.
template <bool resultRead>
static inline Value* assignLocal(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->childA->slot;
    if (!frameHasLocal(frame, slot)) return setNone(out);
    Value target = frame->locals.data[slot];
    CodeNode* source = node->childB;
    if (target.payload && target.type == typeInteger) {
        if (IntPathHandler path = source->intPath) {
            IntPathResult r = path(frame, source);
            if (r.ok) {
                *valueIntegerCell(target) = r.value;
                if (!resultRead) return &unreadResult;
                *out = target;
                return out;
            }
        }
    } else if (target.payload && target.type == typeFloat) {
        if (FloatPathHandler path = source->floatPath) {
            FloatPathResult r = path(frame, source);
            if (r.ok) {
                *valueFloatCell(target) = r.value;
                if (!resultRead) return &unreadResult;
                *out = target;
                return out;
            }
        }
    } else if (target.type >= typeAtom && target.type <= typeInstance) {
        if (!resultRead) return assignLocalUnreadBy<assignLocalWord>(frame, node);
        return assignLocalWord(out, frame, node);
    }
    if (!resultRead) return assignLocalUnreadBy<assignLocalGeneral>(frame, node);
    return assignLocalGeneral(out, frame, node);
}

Value* nodeAssignLocal(Value* out, ExecFrame* frame, CodeNode* node) { return assignLocal<true>(out, frame, node); }

Value* nodeAssignLocalUnread(Value* out, ExecFrame* frame, CodeNode* node) {
    return assignLocal<false>(out, frame, node);
}

// The other forms of a step on a local whose slot is checked: a FLOAT in
// place, anything else as any assignment.
[[gnu::noinline]] static Value* stepLocalOther(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->childA->slot;
    Value target = frame->locals.data[slot];
    CodeNode* step = node->childB;
    if (target.type == typeFloat && target.payload && step->childA->slot == slot &&
        step->handler == operatorHandlers[step->word])
        return stepFloatLocal(out, frame, step, target);
    return assignLocalValue(out, frame, node, target);
}

// A constant's Value or a local's, read without a call; false for any
// other operand.
[[gnu::always_inline]] static inline bool leafOperandOf(const CodeNode* operand, const ExecFrame* frame, Value* out) {
    if (operand->handler == nodeConstant) {
        *out = operand->value;
        return true;
    }
    if (operand->handler != nodeLocal || !frameHasLocal(frame, operand->slot)) return false;
    *out = frame->locals.data[operand->slot];
    return true;
}

// "INTEGER x = e" or "FLOAT x = e" on a local (type the declared one): the
// new cell takes the number of e's path of that type. The paths run no
// script and change nothing, so the slot may be checked first and a source
// without one leaves the whole statement to the assignment.
template <uint32_t type>
static inline Value* declaredFromPath(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->childA->slot;
    CodeNode* source = node->childB;
    if (frameHasLocal(frame, slot)) {
        if constexpr (type == typeInteger) {
            if (IntPathHandler path = source->intPath) {
                IntPathResult r = path(frame, source);
                if (r.ok) return declaredStore(out, frame, slot, tempInteger(r.value));
            }
        } else {
            if (FloatPathHandler path = source->floatPath) {
                FloatPathResult r = path(frame, source);
                if (r.ok) return declaredStore(out, frame, slot, tempFloat(r.value));
            }
        }
    }
    return declaredAsAssignment(out, frame, node);
}

template <uint32_t type>
[[gnu::noinline]] static Value* declaredFromPathOutOfLine(Value* out, ExecFrame* frame, CodeNode* node) {
    return declaredFromPath<type>(out, frame, node);
}

// The same from a constant or a local (chosen at binding): one of the
// declared type gives its word as it is without a call, so this side needs
// no frame of its own; anything else, and a cell that needs a new chunk, is
// left to the path.
template <uint32_t type>
static inline Value* declaredFromLeaf(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->childA->slot;
    Value leaf;
    if (frameHasLocal(frame, slot) && leafOperandOf(node->childB, frame, &leaf) && leaf.type == type &&
        leaf.payload) {
        if (void* cell = arenaAllocQuick(scriptTemporaries.scalarPool, int32_t(sizeof(int32_t)))) {
            memcpy(cell, leaf.payload, sizeof(int32_t));
            return declaredStore(out, frame, slot, Value{type, cell});
        }
    }
    return declaredFromPathOutOfLine<type>(out, frame, node);
}

Value* nodeAssignDeclaredInteger(Value* out, ExecFrame* frame, CodeNode* node) {
    return declaredFromPath<typeInteger>(out, frame, node);
}

Value* nodeAssignDeclaredFloat(Value* out, ExecFrame* frame, CodeNode* node) {
    return declaredFromPath<typeFloat>(out, frame, node);
}

Value* nodeAssignDeclaredIntegerLeaf(Value* out, ExecFrame* frame, CodeNode* node) {
    return declaredFromLeaf<typeInteger>(out, frame, node);
}

Value* nodeAssignDeclaredFloatLeaf(Value* out, ExecFrame* frame, CodeNode* node) {
    return declaredFromLeaf<typeFloat>(out, frame, node);
}

// A number local stepped by a constant or a local of its own type, the
// commonest step: it calls nothing, so the handlers taking it first need no
// frame of their own on this path. False, having changed nothing, for any
// other local or operand.
template <uint16_t op>
[[gnu::always_inline]] static inline bool localStepLeaf(Value* out, ExecFrame* frame, int32_t slot,
                                                        const CodeNode* operand) {
    if (!frameHasLocal(frame, slot)) return false;
    Value target = frame->locals.data[slot];
    Value by;
    if (!leafOperandOf(operand, frame, &by)) return false;
    if (!target.payload || !by.payload || by.type != target.type) return false;
    if (target.type == typeInteger) {
        int32_t* cell = valueIntegerCell(target);
        *cell = integerRule<op>(*cell, *valueIntegerCell(by));
    } else if (target.type == typeFloat) {
        // The FLOAT remainder calls out: left to the paths.
        if constexpr (op == opIdMod) return false;
        float* cell = valueFloatCell(target);
        *cell = floatRule<op>(*cell, *valueFloatCell(by));
    } else {
        return false;
    }
    *out = target;
    return true;
}

// The local on both sides is the same slot, as the binding checked.
template <bool add>
static inline Value* assignLocalStep(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->childA->slot;
    if (!frameHasLocal(frame, slot)) return setNone(out);
    CodeNode* step = node->childB;
    // The operator's own path would read the same local first: both are pure,
    // so a path that fails has changed nothing.
    if (step->handler == operatorHandlers[step->word] &&
        localStepQuick<add ? opIdAdd : opIdSub>(out, frame, frame->locals.data[slot], step->childB))
        return out;
    return stepLocalOther(out, frame, node);
}

template <uint16_t op>
[[gnu::noinline]] static Value* compoundLocalPaths(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t slot = node->childA->slot;
    if (frameHasLocal(frame, slot) && localStepQuick<op>(out, frame, frame->locals.data[slot], node->childB))
        return out;
    return operatorHandlers[node->word](out, frame, node);
}

// "x op= e" on a local, as the compound operator's own handler (the node's
// twin) would step it.
template <uint16_t op>
static Value* nodeCompoundLocal(Value* out, ExecFrame* frame, CodeNode* node) {
    if (localStepLeaf<op>(out, frame, node->childA->slot, node->childB)) return out;
    return compoundLocalPaths<op>(out, frame, node);
}

constinit const std::array<NodeHandler, operatorCount> compoundLocalForms =
    operatorTableOf<NodeHandler>([]<uint16_t op>() -> NodeHandler {
        if constexpr (operatorHas(op, formStepInPlace)) return nodeCompoundLocal<operatorStepsBy(op)>;
        else return nullptr;
    });

Value* nodeAssignLocalAdd(Value* out, ExecFrame* frame, CodeNode* node) { return assignLocalStep<true>(out, frame, node); }

Value* nodeAssignLocalSub(Value* out, ExecFrame* frame, CodeNode* node) { return assignLocalStep<false>(out, frame, node); }

static void pinInTemporaries(Value array);

// The element a path found takes the source's number; the result is the
// element's view, held as the subscript's own is, or none where nobody reads it.
template <bool resultRead>
static inline Value* elementWritten(Value* out, Value container, uint32_t type, void* cell) {
    if (!resultRead) return setNone(out);
    pinInTemporaries(container);
    *out = Value{type, cell};
    return out;
}

// The source's number into a target the paths could not find, as any
// assignment would take it.
static Value* elementAssignNumber(Value* out, ExecFrame* frame, CodeNode* node, Value source) {
    Value sa;
    Value target = *nodeEval(node->childA, &sa, frame);
    assignInto(target, source);
    *out = target;
    return out;
}

// A source number the element paths could not write in place: either
// path's number is assigned as any assignment would take it.
[[gnu::noinline]] static Value* elementAssignOther(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t n;
    if (intPathEval(node->childB, frame, &n)) return elementAssignNumber(out, frame, node, tempInteger(n));
    float f;
    if (floatPathTry(node->childB, frame, &f)) return elementAssignNumber(out, frame, node, tempFloat(f));
    return nodeAssign(out, frame, node);
}

// An ATOMS, REFERENCES or INSTANCES element the paths found, from a value
// of its type read in place; out of line, as the general way.
template <bool resultRead>
[[gnu::noinline]] static Value* elementAssignWord(Value* out, ExecFrame* frame, CodeNode* node, Value container,
                                                  ElementTarget target) {
    if (wordAssignInPlace(Value{target.type, target.cell}, node->childB, frame))
        return elementWritten<resultRead>(out, container, target.type, target.cell);
    return elementAssignOther(out, frame, node);
}

// An INTEGERS or FLOATS element written in place when the subscript has an
// element path of that type and the source a path of the element's type;
// an ATOMS, REFERENCES or INSTANCES one from a value of its type read in
// place. The element is found first, so the source is read on that path
// alone: at most one of a node's two paths answers, and neither runs script.
// The element is written in its array's block as the subscript's view would
// be, whoever else shares the block.
template <bool resultRead>
static inline Value* assignElement(Value* out, ExecFrame* frame, CodeNode* node) {
    Value container;
    ElementTarget target = elementTargetOf(node->childA, frame, &container);
    CodeNode* source = node->childB;
    if (target.type == typeFloat) {
        float f;
        if (floatPathTry(source, frame, &f)) {
            *static_cast<float*>(target.cell) = f;
            return elementWritten<resultRead>(out, container, typeFloat, target.cell);
        }
    } else if (target.type == typeInteger) {
        int32_t n;
        if (intPathEval(source, frame, &n)) {
            *static_cast<int32_t*>(target.cell) = n;
            return elementWritten<resultRead>(out, container, typeInteger, target.cell);
        }
    } else if (target.cell) {
        return elementAssignWord<resultRead>(out, frame, node, container, target);
    }
    return elementAssignOther(out, frame, node);
}

Value* nodeAssignElement(Value* out, ExecFrame* frame, CodeNode* node) { return assignElement<true>(out, frame, node); }

// An element of INTEGERS or FLOATS in a local, at a position in a local,
// taking a constant or a local of the element's type: the commonest store
// of a statement, found as the element paths find it but without a call, so
// the statement's handler makes no frame on it; the binding checked the
// nodes' kinds. False, having changed nothing, for anything else.
[[gnu::always_inline]] static inline bool elementStoreLeaf(ExecFrame* frame, CodeNode* node) {
    Value from;
    if (!leafOperandOf(node->childB, frame, &from)) return false;
    CodeNode* subscript = node->childA;
    CodeNode* array = subscript->childA;
    CodeNode* position = subscript->childB;
    if (!frameHasLocal(frame, array->slot) || !frameHasLocal(frame, position->slot)) return false;
    Value held = frame->locals.data[array->slot];
    Value at = frame->locals.data[position->slot];
    if (!from.payload || !held.payload || !at.payload || at.type != typeInteger) return false;
    // As for the paths, only a subscript with the path of its element type
    // is written through.
    if (held.type == typeIntegers) {
        if (from.type != typeInteger || !subscript->intPath) return false;
    } else if (held.type == typeFloats) {
        if (from.type != typeFloat || !subscript->floatPath) return false;
    } else {
        return false;
    }
    const ArrayCell* cell = valueArrayCell(held);
    int64_t i = elementPathIndex(cell, *valueIntegerCell(at));
    if (i < 0) return false;
    memcpy(static_cast<char*>(cell->data) + 4 * i, from.payload, 4);
    return true;
}

[[gnu::noinline]] static Value* assignElementUnreadPaths(Value* out, ExecFrame* frame, CodeNode* node) {
    return assignElement<false>(out, frame, node);
}

Value* nodeAssignElementUnread(Value* out, ExecFrame* frame, CodeNode* node) {
    return assignElement<false>(out, frame, node);
}

// A number element reads the source through its path, which costs less
// than finding its cell: the first one met gives the node the number form
// for good (either form sets every element type alike).
Value* nodeAssignElementCopy(Value* out, ExecFrame* frame, CodeNode* node) {
    Value container;
    ElementTarget target = elementTargetOf(node->childA, frame, &container);
    if (target.type == typeInteger || target.type == typeFloat) {
        node->handler = nodeAssignElementUnread;
    } else if (target.cell) {
        Value from;
        ElementTarget source = elementTargetOf(node->childB, frame, &from);
        if (source.type == target.type) {
            // The two may be one cell.
            uint32_t word;
            memcpy(&word, source.cell, 4);
            memcpy(target.cell, &word, 4);
            return setNone(out);
        }
    }
    return assignElementUnreadPaths(out, frame, node);
}

Value* nodeAssignElementLocals(Value* out, ExecFrame* frame, CodeNode* node) {
    if (elementStoreLeaf(frame, node)) return setNone(out);
    return assignElementUnreadPaths(out, frame, node);
}

Value* nodeAssignEach(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sb, sa;
    Value source = *nodeEval(node->childB, &sb, frame);
    Value targets = *nodeEval(node->childA, &sa, frame);
    ArrayPin pinSource(source), pinTargets(targets);
    ValuesSnapshot from(valueGetArray(source));
    ValuesSnapshot to(valueGetArray(targets));
    int32_t n = from.values.count;
    for (int32_t i = 0; i < to.values.count; i++) {
        Value t = to.values.data[i];
        if (n == 0)
            valueClear(t);
        else
            assignInto(t, from.values.data[i % n]);
    }
    *out = targets;
    return out;
}

// ---- control flow ----

Value* nodeSwitch(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* first = node->childB;
    if (!first) return setNone(out);
    int32_t index = evalInteger(first, frame);
    if (index < 0 || index >= 2147483647) return setNone(out);
    CodeNode* chosen = first->next;
    for (int32_t i = 0; chosen && i < index; i++) chosen = chosen->next;
    if (!chosen) return setNone(out);
    return nodeEval(chosen, out, frame);
}

// The then- or else-list of an if: break and continue set the frame's
// flags by their handlers and are left to the enclosing loop.
static void ifListRun(CodeNode* first, ExecFrame* frame) {
    Value scratch;
    for (CodeNode* s = first; s; s = s->next) {
        s->handler(&scratch, frame, s);
        if (frame->flagReturn | frame->flagBreak | frame->flagContinue) return;
    }
}

Value* nodeIf(Value* out, ExecFrame* frame, CodeNode* node) {
    ifListRun(evalTruth(node->link, frame) ? node->childA : node->childB, frame);
    return setNone(out);
}

// The then-list of nodeIfCompareReturn, its lone return; a local returned
// is read without its handler.
[[gnu::noinline]] static Value* ifReturnTakenGeneral(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* ret = node->childA;
    CodeNode* value = ret->childA;
    if (value && value->handler == nodeLocal) {
        int32_t at = value->slot;
        returnValueKeep(frame, frameHasLocal(frame, at) ? frame->locals.data[at] : valueNone);
        frame->flagReturn = 1;
    } else {
        returnRun(frame, ret);
    }
    return setNone(out);
}

// The same for a number local kept in one step, without a frame of its own.
static Value* ifReturnTaken(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* value = node->childA->childA;
    if (value && value->handler == nodeLocal && frame->marked) {
        int32_t at = value->slot;
        Value kept;
        if (frameHasLocal(frame, at) && returnNumberStoreQuick(frame->locals.data[at], frame->entry, &kept)) {
            frame->flagResultKept = 1;
            frame->record->resultType = kept.type;
            frame->record->result = kept.payload;
            frame->flagReturn = 1;
            return setNone(out);
        }
    }
    return ifReturnTakenGeneral(out, frame, node);
}

// Operands that are not two INTEGERs: the general test.
[[gnu::noinline]] static Value* ifReturnTested(Value* out, ExecFrame* frame, CodeNode* node) {
    if (evalTruth(node->link, frame)) return ifReturnTaken(out, frame, node);
    return setNone(out);
}

// "if local <op> constant" whose then-list is one return and which has no
// else, as in a recursion's base case: the two INTEGERs are compared where
// they lie, as the condition's integer path would.
template <uint16_t op>
static Value* nodeIfCompareReturn(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* condition = node->link;
    int32_t slot = condition->childA->slot;
    Value right = condition->childB->value;
    if (!condition->intPath || !frameHasLocal(frame, slot)) return ifReturnTested(out, frame, node);
    Value left = frame->locals.data[slot];
    if (left.type != typeInteger || !left.payload) return ifReturnTested(out, frame, node);
    if (compareRule<op>(*valueIntegerCell(left), *valueIntegerCell(right))) return ifReturnTaken(out, frame, node);
    return setNone(out);
}

// "if local <op> local" before such a return, as in tak's base case: two
// INTEGERs or two FLOATs are compared where they lie, as the condition's
// integer path would; any other pair takes the general test.
template <uint16_t op>
static Value* nodeIfCompareLocalsReturn(Value* out, ExecFrame* frame, CodeNode* node) {
    CodeNode* condition = node->link;
    uint32_t sa = uint32_t(condition->childA->slot), sb = uint32_t(condition->childB->slot);
    uint32_t count = uint32_t(frame->locals.count);
    if (!condition->intPath || sa >= count || sb >= count) return ifReturnTested(out, frame, node);
    Value a = frame->locals.data[sa], b = frame->locals.data[sb];
    if (!a.payload || !b.payload || a.type != b.type) return ifReturnTested(out, frame, node);
    bool holds;
    if (a.type == typeFloat) holds = compareRule<op>(*valueFloatCell(a), *valueFloatCell(b));
    else if (a.type == typeInteger) holds = compareRule<op>(*valueIntegerCell(a), *valueIntegerCell(b));
    else return ifReturnTested(out, frame, node);
    return holds ? ifReturnTaken(out, frame, node) : setNone(out);
}

// Any other condition with an integer path before such a return, as a
// comparison of two FLOAT parameters: the return keeps its number quickly.
Value* nodeIfReturn(Value* out, ExecFrame* frame, CodeNode* node) {
    if (evalTruth(node->link, frame)) return ifReturnTaken(out, frame, node);
    return setNone(out);
}

constinit const std::array<IfCompareForms, operatorCount> ifCompareForms =
    operatorTableOf<IfCompareForms>([]<uint16_t op>() -> IfCompareForms {
        if constexpr (operatorHas(op, formIfReturn)) return {nodeIfCompareReturn<op>, nodeIfCompareLocalsReturn<op>};
        else return {nullptr, nullptr};
    });

NodeHandler ifHandlerChoose(const CodeNode* node) {
    const CodeNode* condition = node->link;
    const CodeNode* then = node->childA;
    if (node->childB || !then || then->next || then->handler != nodeReturn) return nodeIf;
    uint16_t op = condition->word;
    if (condition->kind != nodeKindBinary || !operatorHas(op, formIfReturn) ||
        condition->handler != operatorHandlers[op] || !condition->intPath)
        return condition->intPath ? nodeIfReturn : nodeIf;
    const CodeNode* a = condition->childA;
    const CodeNode* b = condition->childB;
    if (a->handler == nodeLocal && b->handler == nodeLocal) return ifCompareForms[op].locals;
    // A literal INTEGER on the right: its type and cell never change.
    if (a->handler != nodeLocal || b->handler != nodeConstant || b->kind != nodeKindConstant || !b->intPath ||
        b->value.type != typeInteger || !b->value.payload)
        return nodeIfReturn;
    return ifCompareForms[op].literal;
}

// After a statement of a loop body stopped the frame: false leaves the
// loop, true ends the iteration, and none of the three goes on with the list.
enum class LoopStop { leave, next, none };
[[gnu::noinline]] static LoopStop loopStopTake(ExecFrame* frame) {
    if (frame->flagReturn) return LoopStop::leave;
    if (frame->flagBreak) {
        frame->flagBreak = 0;
        return LoopStop::leave;
    }
    if (frame->flagContinue) {
        frame->flagContinue = 0;
        return LoopStop::next;
    }
    return LoopStop::none;
}

// Inside the loops themselves, so an iteration makes no call of its own
// for the walk; break and continue act through the flags their handlers set.
[[gnu::always_inline]] static inline bool loopBodyRun(CodeNode* first, ExecFrame* frame) {
    if (!scriptStepTake(first)) return false;
    Value scratch;
    for (CodeNode* s = first; s; s = s->next) {
        s->handler(&scratch, frame, s);
        if (!frameStopped(frame)) continue;
        LoopStop stop = loopStopTake(frame);
        if (stop != LoopStop::none) return stop == LoopStop::next;
    }
    return true;
}

bool statementListRun(CodeNode* first, ExecFrame* frame) { return loopBodyRun(first, frame); }

static bool bodyIsOneStatement(const CodeNode* body) {
    return body && !body->next;
}

[[gnu::noinline]] static void loopRewindSlow(TempPosition* at) {
    if (at->epoch != transientEpoch) {
        *at = tempPosition();
        return;
    }
    poolRewindTo(scriptTemporaries.scalarPool, at->scalar);
    poolRewindTo(scriptTemporaries.arrayPool, at->array);
}

// Every iteration starts where the previous one was rewound to, so the
// position is taken again only after a reset made it stale. Commonly
// neither pool left the chunk it stood in: two stores then rewind both.
static inline void loopRewind(TempPosition* at) {
    ArenaChunk* scalar = at->scalar.chunk;
    ArenaChunk* array = at->array.chunk;
    if (at->epoch == transientEpoch && scriptTemporaries.scalarPool->current == scalar &&
        scriptTemporaries.arrayPool->current == array) [[likely]] {
        scalar->used = at->scalar.used;
        array->used = at->array.used;
        return;
    }
    loopRewindSlow(at);
}

// A while loop with its conditions known: the one before the body (pre)
// and the one after it (post) where the loop has them, so a pass tests
// neither for being there. The pass's temporaries, the conditions' too, are
// rewound before the next or on leaving.
template <bool pre, bool post>
static void whileLoop(ExecFrame* frame, CodeNode* node) {
    CodeNode* body = node->childA;
    TempPosition at = tempPosition();
    for (;;) {
        if (pre && !evalTruth(node->link, frame)) break;
        if (!loopBodyRun(body, frame)) break;
        if (post && !evalTruth(node->childB, frame)) break;
        loopRewind(&at);
    }
    loopRewind(&at);
}

Value* nodeWhile(Value* out, ExecFrame* frame, CodeNode* node) {
    if (node->link) {
        if (node->childB) whileLoop<true, true>(frame, node);
        else whileLoop<true, false>(frame, node);
    } else {
        if (node->childB) whileLoop<false, true>(frame, node);
        else whileLoop<false, false>(frame, node);
    }
    return setNone(out);
}

// One iteration of a for loop: the variable takes the value, then the body
// runs; its temporaries are rewound to where the loop began.
static bool forStep(ExecFrame* frame, CodeNode* node, Value variable, Value element, bool assign,
                    TempPosition* at) {
    if (assign) assignInto(variable, element);
    bool go = statementListRun(node->childA, frame);
    loopRewind(at);
    return go;
}

// An INTEGER variable takes the counter as a plain store. A body of one
// statement (a break or continue too) runs without the walk of the list, with
// the leaving paths out of the way.
static void forCountedIntegerOne(ExecFrame* frame, CodeNode* s, int32_t* cell, int32_t counter, int64_t count,
                                 int32_t step) {
    TempPosition at = tempPosition();
    Value scratch;
    for (int64_t i = count; i > 0; i--) {
        *cell = counter;
        if (!scriptStepTake(s)) break;
        s->handler(&scratch, frame, s);
        if (frameStopped(frame) && loopStopTake(frame) == LoopStop::leave) break;
        loopRewind(&at);
        counter = intAdd(counter, step);
    }
    loopRewind(&at);
}

static void forCountedInteger(ExecFrame* frame, CodeNode* body, int32_t* cell, int32_t counter, int64_t count,
                              int32_t step) {
    if (bodyIsOneStatement(body)) {
        forCountedIntegerOne(frame, body, cell, counter, count, step);
        return;
    }
    TempPosition at = tempPosition();
    for (int64_t i = count; i > 0; i--) {
        *cell = counter;
        if (!loopBodyRun(body, frame)) break;
        loopRewind(&at);
        counter = intAdd(counter, step);
    }
    loopRewind(&at);
}

static void forCounted(ExecFrame* frame, CodeNode* node, Value variable, int32_t start, int64_t count,
                       int32_t step) {
    if (variable.type == typeInteger && variable.payload) {
        forCountedInteger(frame, node->childA, valueIntegerCell(variable), start, count, step);
        return;
    }
    int32_t counter = start;
    TempPosition at = tempPosition();
    for (int64_t i = 0; i < count; i++) {
        // The counter lives here; the variable receives a copy of it.
        Value element = {typeInteger, &counter};
        if (!forStep(frame, node, variable, element, true, &at)) return;
        counter = intAdd(counter, step);
    }
}

static void forElements(ExecFrame* frame, CodeNode* node, Value variable, bool assign) {
    Value sc;
    Value collection = assign ? *nodeEval(node->childB, &sc, frame) : variable;
    ArrayPin pin(collection);
    ValuesSnapshot elements(valueGetArray(collection));
    TempPosition at = tempPosition();
    for (int32_t i = 0; i < elements.values.count; i++)
        if (!forStep(frame, node, variable, elements.values.data[i], assign, &at)) return;
}

Value* nodeFor(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sv;
    Value variable = *nodeEval(node->link, &sv, frame);
    CodeNode* operand = node->childB;
    switch (node->word) {
    case forModeRange: {
        int32_t from = evalInteger(operand, frame);
        int32_t to = evalInteger(operand ? operand->next : nullptr, frame);
        // Counted in 64 bits: a range over the whole integer line does not wrap.
        if (to < from)
            forCounted(frame, node, variable, from, int64_t(from) - to + 1, -1);
        else
            forCounted(frame, node, variable, from, int64_t(to) - from + 1, 1);
        break;
    }
    case forModeSequence: {
        int32_t start = evalInteger(operand, frame);
        int32_t count = evalInteger(operand ? operand->next : nullptr, frame);
        CodeNode* stepNode = operand && operand->next ? operand->next->next : nullptr;
        int32_t step = stepNode ? evalInteger(stepNode, frame) : 1;
        forCounted(frame, node, variable, start, count, step);
        break;
    }
    case forModeElements:
        // Without a range operand the loop walks the link's own value and
        // assigns nothing.
        forElements(frame, node, variable, operand != nullptr);
        break;
    default:
        break;
    }
    return setNone(out);
}

void returnIntegerKeepSlow(ExecFrame* frame, int32_t n) { returnValueKeep(frame, tempInteger(n)); }

// The handler's way, for a returned node with a float path or operands
// other than two INTEGERs.
[[gnu::noinline]] static void returnArithmeticGeneral(ExecFrame* frame, CodeNode* e) {
    Value sa;
    returnValueKeep(frame, *nodeEval(e, &sa, frame));
}
[[gnu::noinline]] static void returnArithmeticOfOperands(ExecFrame* frame, CodeNode* e, Value a, Value b) {
    Value out;
    returnValueKeep(frame, *arithmeticOfOperands(&out, e, a, b));
}

void returnArithmeticKeep(ExecFrame* frame, CodeNode* e) {
    // The integer path first, as the operator's handler tries it, also where
    // a float path stands beside it (operands whose type only the run tells).
    int32_t n;
    if (intPathTry(e, frame, &n)) return returnIntegerKeep(frame, n);
    if (e->floatPath) return returnArithmeticGeneral(frame, e);
    Value scratch;
    Value a = *nodeEval(e->childA, &scratch, frame);
    Value b = *nodeEval(e->childB, &scratch, frame);
    if (a.type != typeInteger || b.type != typeInteger || !a.payload || !b.payload)
        return returnArithmeticOfOperands(frame, e, a, b);
    returnIntegerKeep(frame, integerArithmetic(e, *valueIntegerCell(a), *valueIntegerCell(b)));
}

Value* nodeReturn(Value* out, ExecFrame* frame, CodeNode* node) {
    returnRun(frame, node);
    return setNone(out);
}

Value* nodeInterrupt(Value* out, ExecFrame* frame, CodeNode* node) {
    if (node->childA) {
        out = nodeEval(node->childA, out, frame);
    } else {
        setNone(out);
    }
    if (frame->record) {
        if (node->kind == nodeKindInterrupt)
            frame->record->stop = 1;
        else if (node->kind == nodeKindInterruptZ)
            frame->record->stop = valueTruth(out) ? 0 : 1;
        else
            frame->record->stop = valueTruth(out) ? 1 : 0;
    }
    return out;
}

// ---- components ----

// Component k (0 to 3) of a vector's cell, assignable.
static float* vectorComponent(Vector4* v, int32_t k) {
    switch (k) {
    case 0: return &v->x;
    case 1: return &v->y;
    case 2: return &v->z;
    default: return &v->w;
    }
}

static Value componentOfArray(const SharedArray<Value>* a, int32_t k, bool views) {
    ValuesSnapshot elements(a);
    int32_t n = elements.values.count;
    if (views) {
        Value result = tempArray(n);
        SharedArray<Value>* r = valueValuesCell(result);
        for (int32_t i = 0; i < n; i++) {
            Value e = elements.values.data[i];
            r->data[i] = e.type == typeVector && e.payload ? Value{typeFloat, vectorComponent(valueVectorCell(e), k)} : valueNone;
        }
        return result;
    }
    Value result = tempFloats();
    SharedArray<float>* r = valueTypedCell<float>(result);
    arrayPrepare(*r, n);
    for (int32_t i = 0; i < n; i++) {
        Value e = elements.values.data[i];
        r->data[i] = e.type == typeVector && e.payload ? *vectorComponent(valueVectorCell(e), k) : 0.0f;
    }
    return result;
}

// Element views point into the array's block: a temporary holding one more
// share keeps them readable until the temporaries are reset, even when the
// array is resized or freed meanwhile.
static void pinInTemporaries(Value array) {
    const ArrayCell* cell = valueArrayCell(array);
    if (cell->data) tempArrayFrom(array.type, cell);
}

static Value componentOfVectors(const SharedArray<Vector4>* a, int32_t k, bool views) {
    int32_t n = a->count;
    if (views) {
        Value result = tempArray(n);
        SharedArray<Value>* r = valueValuesCell(result);
        for (int32_t i = 0; i < n; i++) r->data[i] = Value{typeFloat, vectorComponent(&a->data[i], k)};
        return result;
    }
    Value result = tempFloats();
    SharedArray<float>* r = valueTypedCell<float>(result);
    arrayPrepare(*r, n);
    for (int32_t i = 0; i < n; i++) r->data[i] = *vectorComponent(&a->data[i], k);
    return result;
}

Value* nodeComponent(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sa;
    Value v = *nodeEval(node->childA, &sa, frame);
    int32_t k = node->word;
    bool views = (node->flags & nodeFlagBracket) != 0;
    if (!v.payload) return setNone(out);
    switch (v.type) {
    case typeVector:
        if (k > 3) return setNone(out);
        *out = Value{typeFloat, vectorComponent(valueVectorCell(v), k)};
        return out;
    case typeIntegers: {
        SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
        if (k >= a->count) return setNone(out);
        pinInTemporaries(v);
        *out = Value{typeInteger, a->data + k};
        return out;
    }
    case typeFloats: {
        SharedArray<float>* a = valueTypedCell<float>(v);
        if (k >= a->count) return setNone(out);
        pinInTemporaries(v);
        *out = Value{typeFloat, a->data + k};
        return out;
    }
    case typeVectors:
        if (k > 3) return setNone(out);
        if (views) pinInTemporaries(v);
        *out = componentOfVectors(valueTypedCell<Vector4>(v), k, views);
        return out;
    case typeArray:
        if (k > 3) return setNone(out);
        *out = componentOfArray(valueValuesCell(v), k, views);
        return out;
    default:
        return setNone(out);
    }
}

// ---- queries ----

enum QueryId : uint16_t {
    queryType = 0,
    queryName,
    queryReplica,
    queryClass,
    queryProps,
    queryArray,
    queryBranch,
    queryZone,
    queryFullName,
    queryOwner,
};

static Value queryScriptObject(uint32_t object, int32_t id) {
    ObjectClassInfo info = {};
    bool live = object && objectServices.classInfo(object, &info);
    switch (id) {
    case queryName:
        return tempAtom(live ? info.name : 0);
    case queryReplica:
        return tempInteger(live ? info.index : -1);
    case queryClass:
        return tempAtom(live ? info.baseType : 0);
    case queryProps: {
        VariableSet* set = live ? objectServices.members(object) : nullptr;
        if (!set) return valueNone;
        Value result = tempAtoms();
        arrayCopy(*valueTypedCell<Atom>(result), set->names);
        return result;
    }
    case queryArray: {
        VariableSet* set = live ? objectServices.members(object) : nullptr;
        if (!set) return valueNone;
        Value result = tempArray(set->values.count);
        SharedArray<Value>* r = valueValuesCell(result);
        for (int32_t i = 0; i < set->values.count; i++) r->data[i] = set->values.data[i];
        return result;
    }
    case queryBranch: {
        if (!live) return valueNone;
        Value result = tempAtoms();
        objectBranchNames(object, valueTypedCell<Atom>(result));
        return result;
    }
    case queryZone:
        return live ? tempAtom(info.zone) : valueNone;
    case queryFullName:
        return live ? tempAtom(info.qualifiedName) : valueNone;
    default:
        return valueNone;
    }
}

Value* nodeQuery(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sa;
    Value v = *nodeEval(node->childA, &sa, frame);
    int32_t id = node->word;
    if (id == queryType) {
        *out = tempAtom(valueTypeValid(v.type) ? valueTypeNameAt(int32_t(v.type)) : 0);
        return out;
    }
    if (id > queryOwner) return setNone(out);
    if (v.type == typeInstance || v.type == typeInstances) {
        *out = engineObjectQuery(valueToInstance(v), id);
        return out;
    }
    *out = queryScriptObject(valueAsReference(v), id);
    return out;
}

// ---- members ----

// Targets of a member read as handles: one for a scalar, each element of an array.
struct HandleList {
    SharedArray<uint32_t> handles;
    uint32_t single = 0;
    const uint32_t* data = nullptr;
    int32_t count = 0;
    ~HandleList() { arrayRelease(handles); }
};

// Each element of the target array when many, else the one target.
static void handleListFrom(HandleList* list, Value targets, bool many) {
    if (!many) {
        list->single = valueAsReference(targets);
        list->data = &list->single;
        list->count = 1;
        return;
    }
    arrayShareInit(list->handles, *valueGetReferences(targets));
    list->data = list->handles.data;
    list->count = list->handles.count;
}

// Names of a member read or declaration: each element of an array when
// many, else the one name.
struct NameList {
    SharedArray<Atom> names;
    Atom single = 0;
    const Atom* data = &single;
    int32_t count = 1;
    NameList(Value name, bool many) {
        if (!many) {
            single = valueAsAtom(name);
            return;
        }
        arrayShareInit(names, *valueGetAtoms(name));
        data = names.data;
        count = names.count;
    }
    ~NameList() { arrayRelease(names); }
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
};

static Value memberOfTargets(HandleList* targets, const Atom* names, int32_t nameCount, int32_t* slot) {
    int64_t n = int64_t(targets->count) * nameCount;
    if (!scriptCountFits(n)) return valueNone;
    Value result = tempArray(int32_t(n));
    SharedArray<Value>* r = valueValuesCell(result);
    int32_t k = 0;
    for (int32_t i = 0; i < targets->count; i++) {
        uint32_t object = handleLive(targets->data[i]);
        for (int32_t j = 0; j < nameCount; j++, k++)
            r->data[k] = object ? memberValue(object, names[j], slot) : valueNone;
    }
    return result;
}

Value* nodeMember(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sn, st;
    Value name = node->childA ? *nodeEval(node->childA, &sn, frame) : node->value;
    Value target = node->link ? *nodeEval(node->link, &st, frame) : Value{typeReference, &frame->self};
    bool manyNames = valueIsArrayType(name.type);
    bool manyTargets = node->link && valueIsArrayType(target.type);
    if (!manyNames && !manyTargets) {
        uint32_t object = valueAsReference(target);
        *out = object ? memberValueNamed(node, target, object, valueAsAtom(name)) : valueNone;
        // An engine object has no members: its state is read by its methods.
        if (!object && target.type == typeInstance && !node->childA && node->link && target.payload &&
            handleLive(*valueHandleCell(target)))
            runWarnNoMember(node, target, nullptr, valueAsAtom(name));
        return out;
    }
    NameList names(name, manyNames);
    HandleList targets;
    handleListFrom(&targets, target, manyTargets);
    if (!manyTargets && !targets.single)
        *out = valueNone;
    else
        *out = memberOfTargets(&targets, names.data, names.count, &node->slot);
    return out;
}

Value* nodeMemberOfLocal(Value* out, ExecFrame* frame, CodeNode* node) {
    // The set the instances' service would give, and the member at the
    // node's cached position when its name is still there; anything else
    // (no live instance, a member found by name, none) the generic read
    // finds, caches and names.
    Value t;
    if (pathOperands::localOf(node->link, frame, &t) && t.type == typeReference && t.payload &&
        objectServices.members == instanceMembersService) {
        const VariableSet* set = instanceMembers(*valueHandleCell(t));
        int32_t s = node->slot;
        if (set && s >= 0 && s < set->names.count && set->names.data[s] == memberPaths::memberName(node)) {
            *out = set->values.data[s];
            return out;
        }
    }
    return nodeMember(out, frame, node);
}

Value* nodeMemberOfElement(Value* out, ExecFrame* frame, CodeNode* node) {
    if (memberPaths::memberCellQuick<memberPaths::targetElement>(frame, node, out)) return out;
    return nodeMember(out, frame, node);
}

Value* nodeSelfMember(Value* out, ExecFrame* frame, CodeNode* node) {
    uint32_t self = frameSelf(frame);
    *out = self ? memberValue(self, nodeName(node), &node->slot) : valueNone;
    return out;
}

static Value declareOnSelf(ExecFrame* frame, CodeNode* node) {
    VariableSet* set = objectServices.members(frameSelf(frame));
    if (!set) return valueNone;
    return memberDeclareIn(set, nodeName(node), node->word);
}

Value* nodeDeclareMember(Value* out, ExecFrame* frame, CodeNode* node) {
    if (!node->link) {
        *out = declareOnSelf(frame, node);
        return out;
    }
    Value sn, st;
    Value nameValue = node->childA ? *nodeEval(node->childA, &sn, frame) : node->value;
    Value targetValue = *nodeEval(node->link, &st, frame);
    NameList names(nameValue, nameValue.type == typeAtoms);
    HandleList targets;
    handleListFrom(&targets, targetValue, targetValue.type == typeReferences);
    *out = valueNone;
    if (targets.count == 1 && names.count == 1) {
        VariableSet* set = objectServices.members(handleLive(targets.data[0]));
        if (set && names.data[0] != 0) *out = memberDeclareIn(set, names.data[0], node->word);
    } else {
        for (int32_t i = 0; i < targets.count; i++) {
            VariableSet* set = objectServices.members(handleLive(targets.data[i]));
            for (int32_t j = 0; set && j < names.count; j++) memberDeclareIn(set, names.data[j], node->word);
        }
    }
    return out;
}

// ---- the running call ----

Value* nodeSelf(Value* out, ExecFrame* frame, CodeNode* node) {
    if (node->flags & nodeFlagCaller) {
        if (!frame->record) return setNone(out);
        *out = Value{typeReference, &frame->record->caller};
        return out;
    }
    *out = Value{typeReference, &frame->self};
    return out;
}

// A temporary sharing the argument block: element i still aliases argument
// i, but a script that assigns or resizes the whole array changes its own
// copy, never the record's header, whose block the call's temporaries own.
Value* nodeArguments(Value* out, ExecFrame* frame, CodeNode*) {
    const CallRecord* record = frame->record;
    if (!record) return setNone(out);
    if (!record->argsOnStack) {
        *out = tempArrayFrom(typeArray, reinterpret_cast<const ArrayCell*>(&record->args));
        return out;
    }
    // Arguments on the run-slot stack have no block to share: a copy of the
    // values aliases the same cells.
    *out = tempArray(record->args.count);
    SharedArray<Value>* copy = valueValuesCell(*out);
    for (int32_t i = 0; i < copy->count; i++) copy->data[i] = record->args.data[i];
    return out;
}

Value* nodeCalledName(Value* out, ExecFrame* frame, CodeNode*) {
    if (!frame->record) return setNone(out);
    *out = Value{typeAtom, &frame->record->calledName};
    return out;
}

const NodeHandler nodeKindHandlers[nodeKindCount] = {
    nodeConstant,       // 0 constant
    nodeConstant,       // 1 global
    nodeLocal,          // 2 local
    nodeAssign,         // 3 assignment
    nodeAssignEach,     // 4 multiple assignment
    nodeCallSelf,       // 5 call by name
    nodeCallBuiltin,    // 6 built-in call
    nodeSwitch,         // 7 switch
    nodeDeclareMember,  // 8 member declaration
    nodeDeclareLocal,   // 9 local declaration
    nodeIf,             // 10 if
    nodeWhile,          // 11 while
    nodeFor,            // 12 for
    nodeReturn,         // 13 return
    nodeNone,           // 14 unary operator: from the operator table
    nodeNone,           // 15 binary operator: from the operator table
    nodeComponent,      // 16 component or element select
    nodeQuery,          // 17 query
    nodeMember,         // 18 member of an object
    nodeSelfMember,     // 19 member of self
    nodeSelf,           // 20 self or caller
    nodeArguments,      // 21 argument array
    nodeCalledName,     // 22 called name
    nodeCallModule,     // 23 module call
    nodeInterrupt,      // 24 interrupt
    nodeInterrupt,      // 25 interruptz
    nodeInterrupt,      // 26 interruptnz
    nodeNone,           // 27 type constructor: from the constructor table
    nodeContinue,       // 28 continue: sets the flag loops and if-lists act on
    nodeBreak,          // 29 break: sets the flag loops and if-lists act on
};
