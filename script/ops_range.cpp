// The integer range "..", object creation "new", the sharing assignment
// "<<", the logical operators and the sequence operator ";".
#include "script/script_messages.h"
#include "script/conversions.h"
#include "script/global_sets.h"
#include "script/instances.h"
#include "script/operators.h"
#include "script/name_args.h"
#include "script/ops_common.h"
#include "script/quiet_nodes.h"
#include "script/run_warnings.h"
#include "script/script_class.h"
#include "script/script_limits.h"
#include "script/script_object.h"
#include "script/temporaries.h"

// Both ends included, counting down when the right end is the smaller.
Value* opRange(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t a = valueAsInteger(opEval(node->childA, frame));
    int32_t b = valueAsInteger(opEval(node->childB, frame));
    int64_t count = (a <= b ? int64_t(b) - a : int64_t(a) - b) + 1;
    if (!scriptCountFits(count)) count = 0;
    Value result = opTempArray(typeIntegers, int32_t(count));
    int32_t* to = opTempData<int32_t>(result);
    int64_t step = a <= b ? 1 : -1;
    for (int64_t i = 0; i < count; i++) to[i] = int32_t(a + i * step);
    *out = result;
    return out;
}

// ---- "new" ----

// A new instance of the class the name finds, made with its member
// initialisation and its "new" branches; 0 for no class, or a base type
// without a native object, which are named at the node's site (given one).
static uint32_t newInstanceNamed(Atom name, const CodeNode* node) {
    ClassEntry* entry = name ? classFind(name) : nullptr;
    if (!entry) {
        DiagSite site{nullptr, 0};
        if (name && node && node->childA && nameGivenSite(node->childA, name, &site)) {
            if (site.file) diagWarning(site.file, site.line, ScriptMsg::newOfNoClass, atomName(name), classNearest(name));
        } else if (name && node) {
            runWarnAt(node, ScriptMsg::newOfNoClass, atomName(name), classNearest(name));
        }
        return 0;
    }
    instanceState.refusedBase = 0;
    uint32_t made = scriptObjectHandle(instanceGetOrCreate(entry, classEntryNextIndex(entry), true));
    if (!made && instanceState.refusedBase && node)
        runWarnAt(node, ScriptMsg::newNotInstantiable, atomName(name), atomName(instanceState.refusedBase));
    return made;
}

// Of a live REFERENCE: the plain name of its class, found in the current zone.
static uint32_t newInstanceLike(uint32_t reference) {
    return handleLive(reference) ? newInstanceNamed(referenceClassName(reference), nullptr) : 0;
}

// One new instance per element, in element order. The "new" branches run
// while the operand is walked and may change or free its array, so the walk
// reads a held share of the block, and the result is built in a block of
// its own before a temporary takes it over.
static Value newInstances(Value a, const CodeNode* node) {
    HeldArray source(a);
    SharedArray<uint32_t> made;
    arrayInit(made, source.count);
    for (int32_t i = 0; i < source.count; i++) {
        uint32_t element = source.as<uint32_t>()[i];
        made.data[i] = a.type == typeAtoms ? newInstanceNamed(Atom(element), node) : newInstanceLike(element);
    }
    Value result = tempReferencesFrom(&made);
    arrayRelease(made);
    return result;
}

Value* opNew(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    if (valueHasCell(a) && (a.type == typeAtoms || a.type == typeReferences)) {
        *out = newInstances(a, node);
        return out;
    }
    uint32_t made = 0;
    if (valueHasCell(a) && a.type == typeAtom) made = newInstanceNamed(*valueAtomCell(a), node);
    if (valueHasCell(a) && a.type == typeReference) made = newInstanceLike(*valueHandleCell(a));
    Value result = tempReference();
    *valueHandleCell(result) = made;
    *out = result;
    return out;
}

// ---- "<<" ----

static bool cellOutlives(const VariableSet* owner, const void* cell) {
    return variableSetOwnsCell(owner, cell) || (scriptGlobals.scalarPool && variableSetOwnsCell(&scriptGlobals, cell)) ||
           (scriptConstants.scalarPool && variableSetOwnsCell(&scriptConstants, cell));
}

// An ARRAY that now shares the right's elements may hold cells that die
// before its own cell does (views into temporaries, members of another
// object); only then does it get copies of its own, which ends the sharing.
static void keepElementsAlive(Value a) {
    VariableSet* owner = variableSetOwningCell(a.payload);
    if (owner == &scriptTemporaries) return;
    if (!owner) owner = &scriptGlobals;
    SharedArray<Value>* values = valueValuesCell(a);
    for (int32_t i = 0; i < opCellCount(valueArrayCell(a)); i++) {
        Value e = values->data[i];
        if (valueHasCell(e) && !cellOutlives(owner, e.payload)) {
            valueDetachElements(owner, values);
            return;
        }
    }
}

// Arrays share the right's block (converted first when its type differs);
// scalars are copied or converted into the left's cell.
Value* opTransfer(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    Value b = opEval(node->childB, frame);
    *out = a;
    if (!valueTypeValid(a.type) || !a.payload) return out;
    if (valueIsArrayType(a.type)) {
        ArrayCell* source = opArrayAs(a.type, b);
        ArrayCell* dest = valueArrayCell(a);
        if (dest->data != source->data) arrayCellShare(dest, source);
        if (a.type == typeArray) keepElementsAlive(a);
    } else if (a.type == b.type) {
        valueCopyByType(a, b);
    } else {
        valueAssignConvert(a, b);
    }
    return out;
}

// ---- logic ----

static bool evalTruth(CodeNode* child, ExecFrame* frame) {
    Value v = opEval(child, frame);
    return valueTruth(&v);
}

// "and", "or", "xor" and the unnamed "and not" evaluate both sides.
Value* opAnd(Value* out, ExecFrame* frame, CodeNode* node) {
    bool a = evalTruth(node->childA, frame);
    bool b = evalTruth(node->childB, frame);
    *out = tempInteger(a && b);
    return out;
}

Value* opAndNot(Value* out, ExecFrame* frame, CodeNode* node) {
    bool a = evalTruth(node->childA, frame);
    bool b = evalTruth(node->childB, frame);
    *out = tempInteger(a && !b);
    return out;
}

Value* opOr(Value* out, ExecFrame* frame, CodeNode* node) {
    bool a = evalTruth(node->childA, frame);
    bool b = evalTruth(node->childB, frame);
    *out = tempInteger(a || b);
    return out;
}

// The right operand is quiet (script/quiet_nodes.h): where the left
// decides, running it would change nothing the script can see.
template <uint16_t op>
static Value* opLogicQuietRight(Value* out, ExecFrame* frame, CodeNode* node) {
    int32_t a = evalTruth(node->childA, frame);
    int32_t b = logicLeftDecides<op>(a) ? 0 : evalTruth(node->childB, frame);
    *out = tempInteger(integerRule<op>(a, b));
    return out;
}

constinit const std::array<NodeHandler, operatorCount> quietRightForms =
    operatorTableOf<NodeHandler>([]<uint16_t op>() -> NodeHandler {
        if constexpr (operatorHas(op, formQuietRight)) return opLogicQuietRight<op>;
        else return nullptr;
    });

NodeHandler opLogicChoose(const CodeNode* node) {
    uint16_t op = node->word;
    if (node->kind != nodeKindBinary || op >= operatorCount || node->handler != operatorHandlers[op]) return nullptr;
    return quietRightForms[op] && quietNodeIs(node->childB) ? quietRightForms[op] : nullptr;
}

Value* opXor(Value* out, ExecFrame* frame, CodeNode* node) {
    bool a = evalTruth(node->childA, frame);
    bool b = evalTruth(node->childB, frame);
    *out = tempInteger(a != b);
    return out;
}

Value* opNot(Value* out, ExecFrame* frame, CodeNode* node) {
    *out = tempInteger(!evalTruth(node->childA, frame));
    return out;
}

// "andf" and "orf" stop at the left when it decides, and give the deciding
// operand itself.
Value* opAndThen(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    *out = valueTruth(&a) ? opEval(node->childB, frame) : a;
    return out;
}

Value* opOrElse(Value* out, ExecFrame* frame, CodeNode* node) {
    Value a = opEval(node->childA, frame);
    *out = valueTruth(&a) ? a : opEval(node->childB, frame);
    return out;
}

Value* opSemicolon(Value* out, ExecFrame* frame, CodeNode* node) {
    opEval(node->childA, frame);
    *out = opEval(node->childB, frame);
    return out;
}
