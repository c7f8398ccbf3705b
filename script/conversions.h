#pragma once
// Conversions between every pair of value types, the per-type copy table and
// assignment, which keeps the destination's type. Nothing fails: what cannot
// be converted gives the zero of the target type. REFERENCE and INSTANCE
// results are handles; a handle whose object is gone reads as 0.
#include <cstdint>

#include "script/value.h"

struct VariableSet;

// Array cells of any element type. Clear: a shared block loses one owner
// and is dropped, an own block is kept; count 0. Release: block released
// and dropped. Share: the destination drops its block and shares the source's.
void arrayCellClear(ArrayCell* cell);
void arrayCellRelease(ArrayCell* cell);
void arrayCellShare(ArrayCell* dest, const ArrayCell* source);
// A block of its own for the cell with count elements of elementSize bytes:
// an own block is resized, a shared one left to its other owners; the
// contents are the caller's to write.
void arrayCellPrepare(ArrayCell* cell, int32_t count, int32_t elementSize);
// Deep copy of an array: no source block gives count 0 (block kept); else
// the bytes go into the destination's own block. ARRAY elements stay views.
void arrayCellCopy(ArrayCell* dest, const ArrayCell* source, int32_t elementSize);

// Scalar reads; none changes the source.
int32_t valueToInteger(Value v);
float valueToFloat(Value v);
Vector4 valueToVector(Value v);
Atom valueToAtom(Value v);
uint32_t valueToReference(Value v);  // may create a class's static instance
uint32_t valueToInstance(Value v);   // INSTANCE and the first of INSTANCES only
bool valueToBool(Value v);

inline int32_t valueAsInteger(Value v) {
    return v.type == typeInteger && v.payload ? *valueIntegerCell(v) : valueToInteger(v);
}
inline float valueAsFloat(Value v) {
    return v.type == typeFloat && v.payload ? *valueFloatCell(v) : valueToFloat(v);
}
inline Vector4 valueAsVector(Value v) {
    return v.type == typeVector && v.payload ? *valueVectorCell(v) : valueToVector(v);
}
inline Atom valueAsAtom(Value v) {
    return v.type == typeAtom && v.payload ? *valueAtomCell(v) : valueToAtom(v);
}
inline uint32_t valueAsReference(Value v) {
    return v.type == typeReference && v.payload ? handleLive(*valueHandleCell(v)) : valueToReference(v);
}

// Array conversions into a destination header, by the array table.
void valueToIntegers(SharedArray<int32_t>* dest, Value source);
void valueToFloats(SharedArray<float>* dest, Value source);
void valueToVectors(SharedArray<Vector4>* dest, Value source);
void valueToAtoms(SharedArray<Atom>* dest, Value source);
void valueToReferences(SharedArray<uint32_t>* dest, Value source);
void valueToInstances(SharedArray<uint32_t>* dest, Value source);
// Views: scalar sources give one element that is the source itself; typed
// arrays give elements pointing into the source's data. The source block
// gets one extra owner held by a temporary, so the views stay readable
// while the temporaries live even if the source is resized or freed.
void valueToArray(SharedArray<Value>* dest, Value source);
// Converts into the array cell of the given array type.
void valueToArrayType(uint32_t arrayType, ArrayCell* dest, Value source);

// The source's own header when it has the type (a handler that changes it
// changes the caller's variable), else a converted temporary.
SharedArray<int32_t>* valueGetIntegers(Value source);
SharedArray<float>* valueGetFloats(Value source);
SharedArray<Vector4>* valueGetVectors(Value source);
SharedArray<Atom>* valueGetAtoms(Value source);
SharedArray<uint32_t>* valueGetReferences(Value source);
SharedArray<uint32_t>* valueGetInstances(Value source);
SharedArray<Value>* valueGetArray(Value source);

// Copies one cell into another cell of the same type.
using ValueCopyFn = void (*)(void* dest, const void* source);
extern const ValueCopyFn valueCopyTable[valueTypeCount];

// Assignment: same types copy through the table, other types convert by the
// destination's type; the destination keeps its type and its cell. An ARRAY
// stored into a longer-lived cell (return values, globals, constants,
// members) gets own copies of elements whose cells would die sooner; the
// owner is found from the cell.
void valueAssign(Value dest, Value source);
void valueAssignConvert(Value dest, Value source);
void valueCopyByType(Value dest, Value source);
// The same, with the set that owns the destination cell given by the caller.
void valueAssignIn(VariableSet* owner, Value dest, Value source);
// Gives an ARRAY stored in owner's cells own copies (in owner's pools) of
// every element whose cell lies outside owner, the globals and the
// constants. Nested ARRAYs are handled the same way, to a bounded depth.
void valueDetachElements(VariableSet* owner, SharedArray<Value>* array);
// The global set whose pools hold the cell, else the member set the object
// layer names, else null.
VariableSet* variableSetOwningCell(const void* cell);
