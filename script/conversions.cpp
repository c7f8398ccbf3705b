/*
 * Turns script values from one type into another and stores them in cells. The scalar readers
 * reduce a value to one number, atom or handle, mostly by following first elements through
 * scalarSource. Array targets go through valueToArrayType, which builds views for ARRAY and
 * otherwise lets a table choose between clearing, one element, element by element and sharing the
 * source's block. Blocks are share-counted, with 0 meaning a single holder, and the code here
 * resizes a block only at 0. Assignment copies or converts first, then gives ARRAY elements that
 * might die early cells of their own.
 */
#include "script/conversions.h"

#include <cstring>

#include "core/int_math.h"
#include "script/class_atoms.h"
#include "script/global_sets.h"
#include "script/object_services.h"
#include "script/operator_rules.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

// ARRAY elements may nest (or even contain their own array); reads and
// copies follow them this deep and treat anything deeper as none.
constexpr int32_t nestingLimit = 16;

// A cell with no block or with a negative count reads as empty, so the result can serve as a loop
// bound or a size.
static int32_t cellCount(const ArrayCell* cell) { return cell->data && cell->count > 0 ? cell->count : 0; }
static int32_t arrayCount(Value v) { return cellCount(valueArrayCell(v)); }

// The value the scalar reads look at: itself for a scalar, the first
// element for an array, none for an empty array or a dead cell.
static Value scalarSource(Value v, int32_t depth) {
    while (valueHasCell(v) && valueIsArrayType(v.type)) {
        // Each array entered costs one level: a value inside 16 nested arrays is still read, while
        // a 17th array gives none. This also ends the loop for an array whose first element is
        // itself.
        if (arrayCount(v) == 0 || depth++ >= nestingLimit) return Value{typeNone, nullptr};
        v = valueArrayElement(v.type, valueArrayCell(v)->data, 0);
    }
    return valueHasCell(v) ? v : Value{typeNone, nullptr};
}

static bool floatTrue(float f) { return f != 0.0f; }  // NaN counts as not 0.0

static Vector4 filled(float f) { return Vector4{f, f, f, f}; }

// ---- array cells ----

void arrayCellClear(ArrayCell* cell) {
    // Emptying keeps a block nobody else holds, ready for reuse, and gives up a shared one. Other
    // holders remain in that case, so no memFree follows the release.
    if (cell->data && memShareCount(cell->data) != 0) {
        memRelease(cell->data);
        cell->data = nullptr;
    }
    cell->count = 0;
}

void arrayCellRelease(ArrayCell* cell) {
    if (cell->data && memRelease(cell->data)) memFree(cell->data);
    cell->data = nullptr;
    cell->count = 0;
}

// The caller must fill the count elements. A shared block is replaced by a fresh one without
// carrying its elements over, so the other holders see no change.
void arrayCellPrepare(ArrayCell* cell, int32_t count, int32_t elementSize) {
    int32_t bytes = memByteSize(count, elementSize);
    if (cell->data && memShareCount(cell->data) == 0) {
        cell->data = memResize(cell->data, bytes);
    } else {
        if (cell->data) memRelease(cell->data);
        cell->data = memAllocDefault(bytes);
    }
    cell->count = count;
}

void arrayCellShare(ArrayCell* dest, const ArrayCell* source) {
    // When both cells already use the same block, its share count is right as it stands and only
    // the element count can differ.
    if (dest->data == source->data) {
        dest->count = source->count;
        return;
    }
    // The source's fields are read and its block shared before the destination lets go, because
    // the source cell may itself lie in the block being released.
    void* data = source->data;
    int32_t count = source->count;
    if (data) memShare(data);
    arrayCellRelease(dest);
    dest->data = data;
    dest->count = data ? count : 0;
}

// A byte copy of the source's elements into the destination's own block
// (made its own first).
static void arrayBlockCopyInto(ArrayCell* dest, const ArrayCell* source, int32_t elementSize) {
    if (dest == source) return;
    int32_t n = cellCount(source);
    void* from = source->data;
    if (from) memShare(from);  // the source may live in the destination's block
    int32_t bytes = memByteSize(n, elementSize);
    if (!dest->data) {
        dest->data = memAllocDefault(bytes);
    } else if (memShareCount(dest->data) != 0) {
        // The pin above counts as a share, so a destination that uses the source's own block also
        // comes here and gets a fresh one; memcpy never copies a block onto itself.
        memRelease(dest->data);
        dest->data = memAllocDefault(bytes);
    } else {
        dest->data = memResize(dest->data, bytes);
    }
    if (n > 0) memcpy(dest->data, from, size_t(bytes));
    dest->count = n;
    if (from && memRelease(from)) memFree(from);
}

void arrayCellCopy(ArrayCell* dest, const ArrayCell* source, int32_t elementSize) {
    // Only this cell's count changes: the destination's block stays attached for reuse, and other
    // cells sharing it keep their own counts.
    if (!source->data) {
        dest->count = 0;
        return;
    }
    arrayBlockCopyInto(dest, source, elementSize);
}

// ---- table 1: scalar reads ----

int32_t valueToInteger(Value v) {
    Value s = scalarSource(v, 0);
    switch (s.type) {
        case typeInteger: return *valueIntegerCell(s);
        case typeFloat: return floatToInt(*valueFloatCell(s));
        case typeVector: return floatToInt(valueVectorCell(s)->x);
        case typeAtom: return *valueAtomCell(s) != 0;
        case typeReference:
        case typeInstance: return handleLive(*valueHandleCell(s)) != 0;
        default: return 0;
    }
}

float valueToFloat(Value v) {
    Value s = scalarSource(v, 0);
    switch (s.type) {
        case typeInteger: return numberAsFloat(*valueIntegerCell(s));
        case typeFloat: return *valueFloatCell(s);
        case typeVector: return valueVectorCell(s)->x;
        case typeAtom: return *valueAtomCell(s) != 0 ? 1.0f : 0.0f;
        case typeReference: return handleLive(*valueHandleCell(s)) ? 1.0f : 0.0f;
        default: return 0.0f;  // INSTANCE reads 0.0 even when not null
    }
}

// A single number fills all four components, so INTEGER 3 becomes (3, 3, 3, 3).
Vector4 valueToVector(Value v) {
    // The first of an INSTANCES array gives the zero vector, unlike a lone INSTANCE.
    if (v.type == typeInstances) return filled(0.0f);
    Value s = scalarSource(v, 0);
    switch (s.type) {
        case typeInteger: return filled(numberAsFloat(*valueIntegerCell(s)));
        case typeFloat: return filled(*valueFloatCell(s));
        case typeVector: return *valueVectorCell(s);
        case typeAtom: return filled(*valueAtomCell(s) != 0 ? 1.0f : 0.0f);
        case typeReference:
        case typeInstance: return filled(handleLive(*valueHandleCell(s)) ? 1.0f : 0.0f);
        default: return filled(0.0f);
    }
}

// Numbers collapse to the true atom or 0, so INTEGER 5 and INTEGER 6 give the same atom. A vector
// is judged by x alone, unlike in valueToBool, and an INSTANCE gives 0.
Atom valueToAtom(Value v) {
    Value s = scalarSource(v, 0);
    Atom yes = classAtoms.atomTrue;
    switch (s.type) {
        case typeInteger: return *valueIntegerCell(s) != 0 ? yes : 0;
        case typeFloat: return floatTrue(*valueFloatCell(s)) ? yes : 0;
        case typeVector: return floatTrue(valueVectorCell(s)->x) ? yes : 0;
        case typeAtom: return *valueAtomCell(s);
        case typeReference: return referenceClassName(*valueHandleCell(s));
        default: return 0;
    }
}

uint32_t valueToReference(Value v) {
    Value s = scalarSource(v, 0);
    switch (s.type) {
        case typeAtom: {
            Atom name = *valueAtomCell(s);
            // The atom is taken as the name of a static instance. Creating one may run scripts, so
            // a caller must not rely on an unpinned block across this read.
            return name ? handleLive(objectServices.staticInstance(name)) : 0;
        }
        case typeReference: return handleLive(*valueHandleCell(s));
        default: return 0;
    }
}

// Does not go through scalarSource: an ARRAY gives 0 even if its first element is an INSTANCE, and
// a REFERENCE is not turned into an instance.
uint32_t valueToInstance(Value v) {
    if (!valueHasCell(v)) return 0;
    if (v.type == typeInstance) return handleLive(*valueHandleCell(v));
    if (v.type == typeInstances && arrayCount(v) > 0) return handleLive(*static_cast<uint32_t*>(valueArrayCell(v)->data));
    return 0;
}

bool valueToBool(Value v) {
    if (!valueHasCell(v)) return false;
    switch (v.type) {
        case typeInteger: return *valueIntegerCell(v) != 0;
        case typeFloat: return floatTrue(*valueFloatCell(v));
        case typeVector: {
            const Vector4& q = *valueVectorCell(v);
            return floatTrue(q.x) || floatTrue(q.y) || floatTrue(q.z) || floatTrue(q.w);
        }
        case typeAtom: return *valueAtomCell(v) != 0;
        case typeReference:
        case typeInstance: return handleLive(*valueHandleCell(v)) != 0;
        // An array is true by having elements, whatever they hold: INTEGERS {0} is true here
        // although valueToInteger reads it as 0.
        default: return arrayCount(v) != 0;
    }
}

// ---- table 2: array conversions ----

enum ArrayMode : uint8_t { modeEmpty, modeOne, modeEach, modeShared };

// By source type (rows) and destination INTEGERS .. INSTANCES (columns).
static const ArrayMode arrayModes[valueTypeCount][6] = {
    {modeEmpty, modeEmpty, modeEmpty, modeEmpty, modeEmpty, modeEmpty},   // none
    {modeOne, modeOne, modeOne, modeOne, modeOne, modeEmpty},             // INTEGER
    {modeOne, modeOne, modeOne, modeOne, modeOne, modeEmpty},             // FLOAT
    {modeOne, modeOne, modeOne, modeOne, modeOne, modeEmpty},             // VECTOR
    {modeOne, modeOne, modeOne, modeOne, modeOne, modeEmpty},             // ATOM
    {modeOne, modeOne, modeOne, modeOne, modeOne, modeEmpty},             // REFERENCE
    {modeOne, modeOne, modeOne, modeOne, modeOne, modeOne},               // INSTANCE
    {modeEach, modeEach, modeEach, modeEach, modeEach, modeEach},         // ARRAY
    {modeShared, modeEach, modeEach, modeEach, modeOne, modeEmpty},       // INTEGERS
    {modeEach, modeShared, modeEach, modeEach, modeOne, modeEmpty},       // FLOATS
    {modeEach, modeEach, modeShared, modeEach, modeOne, modeEmpty},       // VECTORS
    {modeEach, modeEach, modeEach, modeShared, modeEach, modeEmpty},      // ATOMS
    {modeEach, modeEach, modeEach, modeEach, modeShared, modeEmpty},      // REFERENCES
    {modeEach, modeEmpty, modeEmpty, modeEmpty, modeEmpty, modeShared},   // INSTANCES
};

// Writes source converted to the element type of destType into slot.
static void elementWrite(uint32_t destType, void* slot, Value source) {
    switch (destType) {
        case typeIntegers: *static_cast<int32_t*>(slot) = valueToInteger(source); return;
        case typeFloats: *static_cast<float*>(slot) = valueToFloat(source); return;
        case typeVectors: *static_cast<Vector4*>(slot) = valueToVector(source); return;
        case typeAtoms: *static_cast<Atom*>(slot) = valueToAtom(source); return;
        case typeReferences: *static_cast<uint32_t*>(slot) = valueToReference(source); return;
        default: *static_cast<uint32_t*>(slot) = valueToInstance(source); return;
    }
}

// True when an own block can take bytes without moving.
static bool blockFitsInPlace(void* data, int32_t bytes) {
    const BlockHeader* h = memHeader(data);
    if (h->shareCount != 0) return false;
    int32_t shift = h->granuleShift & 31;
    // The test asks for one granule beyond the whole ones: with a shift of 4, 40 bytes need 2 + 1
    // = 3 granules, and 32 bytes also need 3.
    return (bytes >> shift) + 1 <= h->capacityGranules;
}

// Makes a one-element array: INTEGER 5 into FLOATS gives {5.0}. The local slot is needed because
// the source may be a view into the very block that is resized or released below.
static void convertOne(uint32_t destType, ArrayCell* dest, Value source) {
    Vector4 slot;  // large enough for any element
    elementWrite(destType, &slot, source);  // read before the destination changes
    int32_t size = elementSizeByType[destType];
    if (dest->data && memShareCount(dest->data) == 0) {
        dest->data = memResize(dest->data, size);
    } else {
        if (dest->data) memRelease(dest->data);
        dest->data = memAllocDefault(size);
    }
    memcpy(dest->data, &slot, size_t(size));
    dest->count = 1;
}

// Straight loops for the numeric pairs; false for every other pair.
static bool convertNumbers(uint32_t from, uint32_t to, const void* src, void* dst, int32_t n) {
    const int32_t* ints = static_cast<const int32_t*>(src);
    const float* floats = static_cast<const float*>(src);
    const Vector4* vectors = static_cast<const Vector4*>(src);
    // Multiplying by valueTypeCount gives each pair of types its own case label. The loops never
    // write where they read, since convertEach passes a block other than the source's.
    switch (from * valueTypeCount + to) {
        case typeIntegers * valueTypeCount + typeFloats:
            for (int32_t i = 0; i < n; i++) static_cast<float*>(dst)[i] = numberAsFloat(ints[i]);
            return true;
        case typeIntegers * valueTypeCount + typeVectors:
            for (int32_t i = 0; i < n; i++) static_cast<Vector4*>(dst)[i] = filled(numberAsFloat(ints[i]));
            return true;
        case typeFloats * valueTypeCount + typeIntegers:
            for (int32_t i = 0; i < n; i++) static_cast<int32_t*>(dst)[i] = floatToInt(floats[i]);
            return true;
        case typeFloats * valueTypeCount + typeVectors:
            for (int32_t i = 0; i < n; i++) static_cast<Vector4*>(dst)[i] = filled(floats[i]);
            return true;
        case typeVectors * valueTypeCount + typeIntegers:
            for (int32_t i = 0; i < n; i++) static_cast<int32_t*>(dst)[i] = floatToInt(vectors[i].x);
            return true;
        case typeVectors * valueTypeCount + typeFloats:
            for (int32_t i = 0; i < n; i++) static_cast<float*>(dst)[i] = vectors[i].x;
            return true;
        default:
            return false;
    }
}

// Keeps the element count: 3 ATOMS give 3 REFERENCES, with 0 where a name yields no live object.
static void convertEach(uint32_t destType, ArrayCell* dest, Value source) {
    int32_t n = arrayCount(source);
    int32_t size = elementSizeByType[destType];
    int32_t bytes = memByteSize(n, size);
    void* from = valueArrayCell(source)->data;
    if (from) memShare(from);  // static-instance creation may run scripts that touch the source
    // References may run scripts, so they always build a block of their own;
    // other conversions reuse the destination's block when it stays put.
    bool inPlace = destType != typeReferences && dest->data && dest->data != from && blockFitsInPlace(dest->data, bytes);
    char* block = static_cast<char*>(inPlace ? memResize(dest->data, bytes) : memAllocDefault(bytes));
    if (!convertNumbers(source.type, destType, from, block, n))
        for (int32_t i = 0; i < n; i++)
            elementWrite(destType, block + size_t(i) * size_t(size), valueArrayElement(source.type, from, i));
    // In place, dest->data is not updated, which relies on memResize returning the same block once
    // blockFitsInPlace has passed. Otherwise the old block is released only now, after all
    // elements have been read.
    if (!inPlace) {
        arrayCellRelease(dest);
        dest->data = block;
    }
    dest->count = n;
    // The source may have let go of its block while the elements were converted; this pin is then
    // the last share and the block is freed here.
    if (from && memRelease(from)) memFree(from);
}

static void convertToTyped(uint32_t destType, ArrayCell* dest, Value source) {
    // A source without a cell uses the none row, which empties the destination. destType must lie
    // between INTEGERS and INSTANCES, since subtraction turns it into a column.
    uint32_t from = valueHasCell(source) ? source.type : typeNone;
    switch (arrayModes[from][destType - typeIntegers]) {
        case modeEmpty: arrayCellClear(dest); return;
        // One element is made even from a whole array: INTEGERS {4, 5} into REFERENCES gives a
        // single 0, because valueToReference finds no handle in a number.
        case modeOne: convertOne(destType, dest, source); return;
        case modeEach: convertEach(destType, dest, source); return;
        // The table uses this mode only where both types are the same, so the block is shared with
        // its elements untouched.
        case modeShared: arrayCellShare(dest, valueArrayCell(source)); return;
    }
}

// This function and the next five rely on SharedArray having the memory layout of ArrayCell,
// whatever the element type.
void valueToIntegers(SharedArray<int32_t>* dest, Value source) {
    convertToTyped(typeIntegers, reinterpret_cast<ArrayCell*>(dest), source);
}
void valueToFloats(SharedArray<float>* dest, Value source) {
    convertToTyped(typeFloats, reinterpret_cast<ArrayCell*>(dest), source);
}
void valueToVectors(SharedArray<Vector4>* dest, Value source) {
    convertToTyped(typeVectors, reinterpret_cast<ArrayCell*>(dest), source);
}
void valueToAtoms(SharedArray<Atom>* dest, Value source) {
    convertToTyped(typeAtoms, reinterpret_cast<ArrayCell*>(dest), source);
}
void valueToReferences(SharedArray<uint32_t>* dest, Value source) {
    convertToTyped(typeReferences, reinterpret_cast<ArrayCell*>(dest), source);
}
void valueToInstances(SharedArray<uint32_t>* dest, Value source) {
    convertToTyped(typeInstances, reinterpret_cast<ArrayCell*>(dest), source);
}

// The elements stored are views: they point at the source's cells and own nothing, so they are
// good only as long as those cells are. assignWith therefore calls detachStored after storing an
// ARRAY.
void valueToArray(SharedArray<Value>* dest, Value source) {
    if (!valueHasCell(source)) {
        arrayCellClear(reinterpret_cast<ArrayCell*>(dest));
        return;
    }
    if (source.type == typeArray) {
        arrayCellShare(reinterpret_cast<ArrayCell*>(dest), valueArrayCell(source));
        return;
    }
    if (!valueIsArrayType(source.type)) {
        valueArrayResizeFresh(dest, 1);
        dest->data[0] = source;
        return;
    }
    // Works from a copy of the cell, because resizing the destination could change the source if
    // it lies in there.
    ArrayCell src = *valueArrayCell(source);
    int32_t n = arrayCount(source);
    // The pin keeps the viewed block alive while the temporaries live.
    if (n > 0 && scriptTemporaries.arrayPool) tempArrayFrom(source.type, &src);
    valueArrayResizeFresh(dest, n);
    uint32_t type = elementTypeOf(source.type);
    size_t size = size_t(elementSizeByType[source.type]);
    char* data = static_cast<char*>(src.data);
    // INTEGERS {4, 5} with its block at p becomes two INTEGER views, at p and p + 4.
    for (int32_t i = 0; i < n; i++) dest->data[i] = Value{type, data + size_t(i) * size};
}

// A type that is not an array type leaves the destination as it was.
void valueToArrayType(uint32_t arrayType, ArrayCell* dest, Value source) {
    if (arrayType == typeArray)
        valueToArray(reinterpret_cast<SharedArray<Value>*>(dest), source);
    else if (valueIsArrayType(arrayType))
        convertToTyped(arrayType, dest, source);
}

static ArrayCell* valueGetTyped(uint32_t type, Value source) {
    // A matching type returns the source's own cell, so writing through the result would change
    // the source. Other types get a temporary, and the pointer lasts only as long as that does.
    if (source.type == type && source.payload) return valueArrayCell(source);
    Value t = tempOfType(type);
    valueToArrayType(type, valueArrayCell(t), source);
    return valueArrayCell(t);
}

SharedArray<int32_t>* valueGetIntegers(Value s) {
    return reinterpret_cast<SharedArray<int32_t>*>(valueGetTyped(typeIntegers, s));
}
SharedArray<float>* valueGetFloats(Value s) { return reinterpret_cast<SharedArray<float>*>(valueGetTyped(typeFloats, s)); }
SharedArray<Vector4>* valueGetVectors(Value s) {
    return reinterpret_cast<SharedArray<Vector4>*>(valueGetTyped(typeVectors, s));
}
SharedArray<Atom>* valueGetAtoms(Value s) { return reinterpret_cast<SharedArray<Atom>*>(valueGetTyped(typeAtoms, s)); }
SharedArray<uint32_t>* valueGetReferences(Value s) {
    return reinterpret_cast<SharedArray<uint32_t>*>(valueGetTyped(typeReferences, s));
}
SharedArray<uint32_t>* valueGetInstances(Value s) {
    return reinterpret_cast<SharedArray<uint32_t>*>(valueGetTyped(typeInstances, s));
}
SharedArray<Value>* valueGetArray(Value s) { return reinterpret_cast<SharedArray<Value>*>(valueGetTyped(typeArray, s)); }

// ---- copy table ----

static void copyNothing(void*, const void*) {}
// Serves INTEGER, FLOAT, ATOM, REFERENCE and INSTANCE, whose cells hold 4 bytes. memmove allows a
// cell to be assigned to itself.
static void copyWord(void* d, const void* s) { memmove(d, s, 4); }
static void copyVector(void* d, const void* s) { memmove(d, s, sizeof(Vector4)); }
template <uint32_t type>
static void copyArray(void* d, const void* s) {
    // For ARRAY the elements copied are Values, so the new block still points at the same element
    // cells; detachElements deals with those.
    arrayCellCopy(static_cast<ArrayCell*>(d), static_cast<const ArrayCell*>(s), elementSizeByType[type]);
}

// Indexed by value type, so the order must follow the type numbers. Both cells must be of that
// type, as nothing is converted.
const ValueCopyFn valueCopyTable[valueTypeCount] = {
    copyNothing, copyWord, copyWord, copyVector, copyWord, copyWord, copyWord,
    copyArray<typeArray>, copyArray<typeIntegers>, copyArray<typeFloats>, copyArray<typeVectors>,
    copyArray<typeAtoms>, copyArray<typeReferences>, copyArray<typeInstances>};

// ---- assignment ----

static bool cellSafeFor(const VariableSet* owner, const void* cell) {
    // Cells of the globals and constants count as lasting, whichever owner asks. The scalarPool
    // tests pass over a set whose pool does not exist.
    return variableSetOwnsCell(owner, cell) || (scriptGlobals.scalarPool && variableSetOwnsCell(&scriptGlobals, cell)) ||
           (scriptConstants.scalarPool && variableSetOwnsCell(&scriptConstants, cell));
}

// Replaces elements whose cells might die before the owner's. When a global ARRAY holds a view of
// a temporary INTEGER 7, the globals get a new INTEGER cell holding 7 and the element points
// there.
static void detachElements(VariableSet* owner, SharedArray<Value>* array, int32_t depth) {
    if (!array->data || array->count <= 0) return;
    arrayMakeUnique(*array);  // never rewrite Values another array shares
    for (int32_t i = 0; i < array->count; i++) {
        Value e = array->data[i];
        if (!valueHasCell(e)) {
            array->data[i] = Value{typeNone, nullptr};
            continue;
        }
        if (cellSafeFor(owner, e.payload)) continue;
        // Ends the recursion for an array of temporaries that contains itself, where each copy
        // would lead to another.
        if (depth >= nestingLimit) {
            array->data[i] = Value{typeNone, nullptr};
            continue;
        }
        Value copy = variableSetAllocValue(owner, e.type, 0);
        valueCopyTable[e.type](copy.payload, e.payload);
        // The copied ARRAY still holds the original's views, so its elements need the same
        // treatment one level deeper.
        if (copy.type == typeArray) detachElements(owner, valueValuesCell(copy), depth + 1);
        array->data[i] = copy;
    }
}

void valueDetachElements(VariableSet* owner, SharedArray<Value>* array) {
    if (owner && owner->scalarPool) detachElements(owner, array, 0);
}

VariableSet* variableSetOwningCell(const void* cell) {
    // The global sets are searched before the objects are asked, and only once valueSystem is
    // ready. The result can be null, which detachStored handles.
    if (valueSystem.ready)
        for (VariableSet* set : globalSets)
            if (variableSetOwnsCell(set, cell)) return set;
    return objectServices.cellOwner(cell);
}

static void convertInto(Value dest, Value source) {
    // Array types end in the default case. An array source of the destination's own type then has
    // its block shared, where the copy table would duplicate it.
    switch (dest.type) {
        case typeInteger: *valueIntegerCell(dest) = valueAsInteger(source); return;
        case typeFloat: *valueFloatCell(dest) = valueAsFloat(source); return;
        case typeVector: *valueVectorCell(dest) = valueAsVector(source); return;
        case typeAtom: *valueAtomCell(dest) = valueAsAtom(source); return;
        case typeReference: *valueHandleCell(dest) = valueAsReference(source); return;
        case typeInstance: *valueHandleCell(dest) = valueToInstance(source); return;
        default: valueToArrayType(dest.type, valueArrayCell(dest), source); return;
    }
}

// An ARRAY just stored into dest: elements that would die before the cell
// get copies of their own.
static void detachStored(VariableSet* owner, Value dest) {
    if (!owner) owner = variableSetOwningCell(dest.payload);
    // An ARRAY among the temporaries may keep views of other temporaries, so nothing is copied for
    // it.
    if (owner == &scriptTemporaries) return;
    // A cell nobody claims still outlives the temporaries: its copies go to the globals.
    if (!owner) owner = &scriptGlobals;
    valueDetachElements(owner, valueValuesCell(dest));
}

static void assignWith(VariableSet* owner, Value dest, Value source) {
    if (!valueHasCell(dest)) return;
    // A source of the same type takes the copy table, which gives an array a block of its own.
    // Another type, or a null payload, goes through convertInto.
    if (source.type == dest.type && source.payload)
        valueCopyTable[dest.type](dest.payload, source.payload);
    else
        convertInto(dest, source);
    if (dest.type == typeArray) detachStored(owner, dest);
}

void valueAssign(Value dest, Value source) { assignWith(nullptr, dest, source); }

// Skips the copy table even for equal types, so a typed array assigned here shares the source's
// block instead of getting its own.
void valueAssignConvert(Value dest, Value source) {
    if (!valueHasCell(dest)) return;
    convertInto(dest, source);
    if (dest.type == typeArray) detachStored(nullptr, dest);
}

void valueCopyByType(Value dest, Value source) { assignWith(nullptr, dest, source); }

// The owner is used as given, without the search by cell address, so it must be the set that holds
// dest; null brings the search back.
void valueAssignIn(VariableSet* owner, Value dest, Value source) { assignWith(owner, dest, source); }
