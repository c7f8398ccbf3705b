// Subscripts and slices: single elements in place, gathers by a list of
// positions, runs of elements copied, and arrays of element views. Script
// positions are 1-based; index arithmetic is done in 64 bits, so no position
// a script can write wraps into range. Views and in-place elements keep one
// share of their array's block in the temporaries: they stay readable while
// the temporaries live, even if the array is resized or freed meanwhile.
#include "script/object_services.h"
#include "script/operators.h"
#include "script/ops_common.h"
#include "script/script_limits.h"

namespace {

// Takes 0-based positions in 64 bits. With a count of 3, script position 3 arrives as 2 and
// passes, position 4 arrives as 3 and fails, and position 0 arrives as -1 and fails.
bool inRange(int64_t i, int32_t count) { return i >= 0 && i < count; }

// Reads the handle cell without a test, so the caller must already know that the reference has a
// cell. An object that is no longer live gives null, which callers must check before counting
// members.
VariableSet* liveMembers(Value reference) {
    uint32_t object = handleLive(*valueHandleCell(reference));
    return object ? objectServices.members(object) : nullptr;
}

// Anything but 0, 1 or 2 ends at w, so the range check belongs to the caller; componentAt makes it
// against 4.
float* vectorComponent(Vector4* v, int64_t k) {
    switch (k) {
    case 0: return &v->x;
    case 1: return &v->y;
    case 2: return &v->z;
    default: return &v->w;
    }
}

// ---- single index (0-based) ----

void subscriptNothing(Value*, Value, const SubscriptIndex&) {}

// The result points at the component inside the vector's own cell, not at a copy: v[2] arrives as
// index 1 and gives the address of y. Out of range, *out keeps the none that opSubscript stored.
void componentAt(Value* out, Value container, const SubscriptIndex& at) {
    if (inRange(at.index, 4)) *out = Value{typeFloat, vectorComponent(valueVectorCell(container), at.index)};
}

// The handle is resolved here, after opSubscript has evaluated the index, so an object that the
// index expression freed is no longer found.
void memberAt(Value* out, Value container, const SubscriptIndex& at) {
    VariableSet* members = liveMembers(container);
    if (members && inRange(at.index, variableSetCount(members)))
        *out = variableSetValueAt(members, int32_t(at.index));
}

// The block holds Values, so the entry is copied out with its own type and payload. That copy does
// not point into the block, which is why no pin is taken, unlike in elementAt.
void valueElementAt(Value* out, Value container, const SubscriptIndex& at) {
    ArrayCell* cell = valueArrayCell(container);
    if (inRange(at.index, opCellCount(cell))) *out = static_cast<Value*>(cell->data)[at.index];
}

void elementAt(Value* out, Value container, const SubscriptIndex& at) {
    ArrayCell* cell = valueArrayCell(container);
    if (!inRange(at.index, opCellCount(cell))) return;
    // The result below points into the block, so the block needs a share that lasts beyond this
    // call. The range test comes first, so a miss pins nothing.
    opPinInTemporaries(container.type, cell);
    *out = valueArrayElement(container.type, cell->data, at.index);
}

void vectorAt(Value* out, Value container, const SubscriptIndex& at) { elementAt(out, container, at); }

// ---- index arrays (1-based positions) ----

// Copies of the addressed elements, the zero of the type out of range.
template <typename T>
void copiesGather(Value* out, Value container, const SubscriptIndex& at) {
    // Held before a temporary is taken for the result, because the container may itself be a
    // temporary.
    HeldArray source(container);
    Value result = opTempArray(container.type, at.count);
    T* to = opTempData<T>(result);
    for (int32_t j = 0; j < at.count; j++) {
        // Widened before the subtraction: the lowest 32-bit position minus 1 would overflow in 32
        // bits, but here it only fails inRange. Positions {2, 5} over {10, 20, 30} give {20, 0}.
        int64_t q = int64_t(at.positions[j]) - 1;
        to[j] = inRange(q, source.count) ? source.as<T>()[q] : T{};
    }
    *out = result;
}

// Serves the array types with 32-bit elements, whose bits are copied without being interpreted.
void wordsGather(Value* out, Value container, const SubscriptIndex& at) {
    copiesGather<uint32_t>(out, container, at);
}
void floatsGather(Value* out, Value container, const SubscriptIndex& at) { copiesGather<float>(out, container, at); }
void vectorsGather(Value* out, Value container, const SubscriptIndex& at) {
    copiesGather<Vector4>(out, container, at);
}

// Copies the Values and not what they point at, so the entries still address the array's own
// element cells. That is why opSubscriptRefs can use this for an ARRAY too. Positions out of range
// are not written and keep what opTempValues put there.
void valuesGather(Value* out, Value container, const SubscriptIndex& at) {
    HeldArray source(container);
    Value result = opTempValues(at.count);
    Value* to = valueValuesCell(result)->data;
    for (int32_t j = 0; j < at.count; j++) {
        int64_t q = int64_t(at.positions[j]) - 1;
        if (inRange(q, source.count)) to[j] = source.as<Value>()[q];
    }
    *out = result;
}

void membersGather(Value* out, Value container, const SubscriptIndex& at) {
    VariableSet* members = liveMembers(container);
    // An object that is not live leaves *out as none, whereas a live one gives an array with an
    // entry for each position, even if all of them miss.
    if (!members) return;
    int32_t n = variableSetCount(members);
    Value result = opTempValues(at.count);
    Value* to = valueValuesCell(result)->data;
    for (int32_t j = 0; j < at.count; j++) {
        int64_t q = int64_t(at.positions[j]) - 1;
        if (inRange(q, n)) to[j] = variableSetValueAt(members, int32_t(q));
    }
    *out = result;
}

// Views of the addressed elements in place, none out of range.
void viewsGather(Value* out, Value container, const SubscriptIndex& at) {
    ArrayCell* cell = valueArrayCell(container);
    int32_t n = opCellCount(cell);
    // One pin covers all the views made below, since they point into this one block.
    opPinInTemporaries(container.type, cell);
    Value result = opTempValues(at.count);
    Value* to = valueValuesCell(result)->data;
    for (int32_t j = 0; j < at.count; j++) {
        int64_t q = int64_t(at.positions[j]) - 1;
        if (inRange(q, n)) to[j] = valueArrayElement(container.type, cell->data, q);
    }
    *out = result;
}

}  // namespace

// The first index is 0 for an index array and 1 for a single index; the second is the container's
// type, so the columns must follow the numbering of the value types. A single vector takes a
// single index only: its column in the first row is subscriptNothing, which leaves none.
const SubscriptHandler subscriptHandlers[2][valueTypeCount] = {
    {subscriptNothing, subscriptNothing, subscriptNothing, subscriptNothing, subscriptNothing, membersGather,
     subscriptNothing, valuesGather, wordsGather, floatsGather, vectorsGather, wordsGather, wordsGather, wordsGather},
    {subscriptNothing, subscriptNothing, subscriptNothing, componentAt, subscriptNothing, memberAt, subscriptNothing,
     valueElementAt, elementAt, elementAt, vectorAt, elementAt, elementAt, elementAt},
};

// x[i] and x[index array]: a container of type none gives none without
// evaluating the index.
Value* opSubscript(Value* out, ExecFrame* frame, CodeNode* node) {
    Value container = opEval(node->childA, frame);
    if (!valueHasCell(container)) return opSetNone(out);
    Value index = opEval(node->childB, frame);
    *out = opNone;
    // From here on *out is none, and the handlers write it only when they have something to give.
    if (!opIsArray(index)) {
        // x[1] becomes index 0 and x[0] becomes -1, which no handler accepts. The null list and
        // zero count are not read by the handlers of this row.
        SubscriptIndex at = {int64_t(valueAsInteger(index)) - 1, nullptr, 0};
        subscriptHandlers[1][container.type](out, container, at);
        return out;
    }
    // The handlers read the list through a raw pointer while taking temporaries for their result,
    // so this share must stay in scope until the handler returns.
    HeldArray positions(opArrayAs(typeIntegers, index));
    SubscriptIndex at = {0, positions.as<int32_t>(), positions.count};
    subscriptHandlers[0][container.type](out, container, at);
    return out;
}

// [ x[i] ]: an ARRAY of views, one per position (a single index counts as a
// list of one).
Value* opSubscriptRefs(Value* out, ExecFrame* frame, CodeNode* node) {
    Value container = opEval(node->childA, frame);
    if (!valueHasCell(container)) return opSetNone(out);
    Value index = opEval(node->childB, frame);
    *out = opNone;
    HeldArray positions(opArrayAs(typeIntegers, index));
    SubscriptIndex at = {0, positions.as<int32_t>(), positions.count};
    // ARRAY has to be tested before valueIsArrayType, which is true for it as well and would send
    // it to viewsGather. ARRAY entries and object members are already Values that point at cells,
    // so the plain gathers serve as views. Other types, such as a single vector, stay none.
    if (container.type == typeArray)
        valuesGather(out, container, at);
    else if (container.type == typeReference)
        membersGather(out, container, at);
    else if (valueIsArrayType(container.type))
        viewsGather(out, container, at);
    return out;
}

// ---- slices ----

SliceBounds sliceBounds(ExecFrame* frame, CodeNode* node) {
    // The operands are evaluated in a fixed order: start, then end or count, then the step if
    // there is one.
    int32_t start = valueAsInteger(opEval(node->link, frame));
    int32_t second = valueAsInteger(opEval(node->childB, frame));
    SliceBounds b = {start, 0, 1};
    // In the sequence forms the second operand is a count. Start 2, count 3 and step 2 address
    // positions 2, 4 and 6, stored at 1, 3 and 5.
    if (node->word == opIdSliceSeq || node->word == opIdSliceSeqRefs) {
        b.count = second;
        if (node->childB->next) b.step = valueAsInteger(opEval(node->childB->next, frame));
    } else if (second < start) {
        // Both ends are included: 5 down to 3 gives count 3 and step -1. The widening keeps the
        // difference from overflowing when the ends are far apart.
        b.count = int64_t(start) - second + 1;
        b.step = -1;
    } else {
        b.count = int64_t(second) - start + 1;
    }
    // A refused count makes the slice empty. The slice helpers narrow the count to 32 bits and
    // rely on this test having been made.
    if (!scriptCountFits(b.count)) b.count = 0;
    return b;
}

namespace {

// Stored position of slice element n.
int64_t slicePosition(const SliceBounds& b, int64_t n) { return b.start - 1 + n * b.step; }

// The result has b.count elements whatever the container's size, as the bounds are not clipped to
// it: positions 2 to 5 of {10, 20, 30} give {20, 30, 0, 0}.
template <typename T>
Value sliceCopies(Value container, const SliceBounds& b) {
    HeldArray source(container);
    Value result = opTempArray(container.type, int32_t(b.count));
    T* to = opTempData<T>(result);
    for (int64_t n = 0; n < b.count; n++) {
        int64_t q = slicePosition(b, n);
        to[n] = inRange(q, source.count) ? source.as<T>()[q] : T{};
    }
    return result;
}

// Like valuesGather, this copies the Values and leaves entries that miss as opTempValues made
// them.
Value sliceValues(Value container, const SliceBounds& b) {
    HeldArray source(container);
    Value result = opTempValues(int32_t(b.count));
    Value* to = valueValuesCell(result)->data;
    for (int64_t n = 0; n < b.count; n++) {
        int64_t q = slicePosition(b, n);
        if (inRange(q, source.count)) to[n] = source.as<Value>()[q];
    }
    return result;
}

Value sliceMembers(Value container, const SliceBounds& b) {
    VariableSet* members = liveMembers(container);
    // No live object gives none rather than an array of b.count entries.
    if (!members) return opNone;
    int32_t count = variableSetCount(members);
    Value result = opTempValues(int32_t(b.count));
    Value* to = valueValuesCell(result)->data;
    for (int64_t n = 0; n < b.count; n++) {
        int64_t q = slicePosition(b, n);
        if (inRange(q, count)) to[n] = variableSetValueAt(members, int32_t(q));
    }
    return result;
}

Value sliceViews(Value container, const SliceBounds& b) {
    ArrayCell* cell = valueArrayCell(container);
    int32_t count = opCellCount(cell);
    // The views point into this block, so it is pinned once for all of them.
    opPinInTemporaries(container.type, cell);
    Value result = opTempValues(int32_t(b.count));
    Value* to = valueValuesCell(result)->data;
    for (int64_t n = 0; n < b.count; n++) {
        int64_t q = slicePosition(b, n);
        if (inRange(q, count)) to[n] = valueArrayElement(container.type, cell->data, q);
    }
    return result;
}

// The flag matters only for arrays of plain elements, which are either copied or viewed. ARRAY and
// REFERENCE containers give the same result for both forms.
template <bool views>
Value* slice(Value* out, ExecFrame* frame, CodeNode* node) {
    Value container = opEval(node->childA, frame);
    if (!valueHasCell(container)) return opSetNone(out);
    // Evaluated only once the container is known to have a cell, so a slice of none does not run
    // its bounds.
    SliceBounds b = sliceBounds(frame, node);
    switch (container.type) {
    case typeArray: *out = sliceValues(container, b); return out;
    case typeReference: *out = sliceMembers(container, b); return out;
    case typeVectors: *out = views ? sliceViews(container, b) : sliceCopies<Vector4>(container, b); return out;
    case typeFloats: *out = views ? sliceViews(container, b) : sliceCopies<float>(container, b); return out;
    case typeIntegers:
    case typeAtoms:
    case typeReferences:
    case typeInstances: *out = views ? sliceViews(container, b) : sliceCopies<uint32_t>(container, b); return out;
    // Types without elements to slice end here, a single vector among them, although it can be
    // subscripted.
    default: return opSetNone(out);
    }
}

}  // namespace

Value* opSlice(Value* out, ExecFrame* frame, CodeNode* node) { return slice<false>(out, frame, node); }
Value* opSliceRefs(Value* out, ExecFrame* frame, CodeNode* node) { return slice<true>(out, frame, node); }
