#pragma once
// Script values: a type id and a pointer to a storage cell. A Value never
// owns its cell; cells live in the pools of variable sets, in compiled
// modules' constant pools, or inside another array's data.
#include <cstdint>

#include "core/atoms.h"
#include "core/object_table.h"
#include "core/shared_array.h"
#include "core/vector.h"

enum ValueType : uint32_t {
    typeNone = 0,
    typeInteger = 1,    // int32_t
    typeFloat = 2,      // float
    typeVector = 3,     // Vector4
    typeAtom = 4,       // Atom
    typeReference = 5,  // uint32_t object-table handle of a script instance
    typeInstance = 6,   // uint32_t object-table handle of an engine object
    typeArray = 7,      // SharedArray<Value>
    typeIntegers = 8,   // SharedArray<int32_t>
    typeFloats = 9,     // SharedArray<float>
    typeVectors = 10,   // SharedArray<Vector4>
    typeAtoms = 11,     // SharedArray<Atom>
    typeReferences = 12,  // SharedArray<uint32_t>
    typeInstances = 13,   // SharedArray<uint32_t>
};
constexpr int32_t valueTypeCount = 14;

struct Value {
    uint32_t type;  // ValueType id
    void* payload;  // the storage cell; null for type none
};
static_assert(sizeof(Value) == 16, "Value is {type id, pointer}");

// Any array cell seen without its element type; count is in elements.
struct ArrayCell {
    void* data;
    int32_t count;
};
static_assert(sizeof(ArrayCell) == sizeof(SharedArray<int32_t>), "array cells share one layout");
static_assert(sizeof(ArrayCell) == sizeof(SharedArray<Value>), "array cells share one layout");

// Sizes of a cell and of one array element, by type id (0 for none).
inline constexpr int32_t valueSizeByType[valueTypeCount] = {
    0, 4, 4, int32_t(sizeof(Vector4)), 4, 4, 4,
    int32_t(sizeof(ArrayCell)), int32_t(sizeof(ArrayCell)), int32_t(sizeof(ArrayCell)),
    int32_t(sizeof(ArrayCell)), int32_t(sizeof(ArrayCell)), int32_t(sizeof(ArrayCell)),
    int32_t(sizeof(ArrayCell))};
inline constexpr int32_t valueSizeLog2ByType[valueTypeCount] = {0, 2, 2, 4, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4};
inline constexpr int32_t elementSizeByType[valueTypeCount] = {
    0, 0, 0, 0, 0, 0, 0, int32_t(sizeof(Value)), 4, 4, int32_t(sizeof(Vector4)), 4, 4, 4};
inline constexpr int32_t elementSizeLog2ByType[valueTypeCount] = {0, 0, 0, 0, 0, 0, 0, 4, 2, 2, 4, 2, 2, 2};

// Type ids that arrive from files or scripts are checked with this before
// they index any table.
inline bool valueTypeValid(uint32_t type) { return type < uint32_t(valueTypeCount); }
inline bool valueIsArrayType(uint32_t type) { return type > typeInstance && type < uint32_t(valueTypeCount); }
inline uint32_t arrayTypeOf(uint32_t scalarType) { return scalarType + 7; }
// The scalar type of a typed array's elements; none for ARRAY and scalars.
inline uint32_t elementTypeOf(uint32_t arrayType) {
    return arrayType > typeArray && arrayType < uint32_t(valueTypeCount) ? arrayType - 7 : typeNone;
}

inline void valueSet(Value* v, uint32_t type, void* payload) {
    v->type = type;
    v->payload = payload;
}

// Typed views of a cell; the caller has checked the type.
inline int32_t* valueIntegerCell(Value v) { return static_cast<int32_t*>(v.payload); }
inline float* valueFloatCell(Value v) { return static_cast<float*>(v.payload); }
inline Vector4* valueVectorCell(Value v) { return static_cast<Vector4*>(v.payload); }
inline Atom* valueAtomCell(Value v) { return static_cast<Atom*>(v.payload); }
inline uint32_t* valueHandleCell(Value v) { return static_cast<uint32_t*>(v.payload); }
inline ArrayCell* valueArrayCell(Value v) { return static_cast<ArrayCell*>(v.payload); }
inline SharedArray<Value>* valueValuesCell(Value v) { return static_cast<SharedArray<Value>*>(v.payload); }
template <typename T>
inline SharedArray<T>* valueTypedCell(Value v) { return static_cast<SharedArray<T>*>(v.payload); }

inline void valueSetVector(Value v, float x, float y, float z, float w) { *valueVectorCell(v) = Vector4{x, y, z, w}; }

// A value whose cell can be read: a known type other than none, and a payload.
inline bool valueHasCell(Value v) { return v.type != typeNone && valueTypeValid(v.type) && v.payload; }

// Element i of an array's data as a Value: an ARRAY's own element, or a view
// of a typed array's element in place.
inline Value valueArrayElement(uint32_t arrayType, void* data, int64_t i) {
    if (arrayType == typeArray) return static_cast<Value*>(data)[i];
    return Value{elementTypeOf(arrayType), static_cast<char*>(data) + size_t(i) * size_t(elementSizeByType[arrayType])};
}

// The handle itself while its object lives; 0 once the object is gone, so a
// stale handle converts, compares and dispatches as null.
inline uint32_t handleLive(uint32_t handle) { return objectTableGet(handle) ? handle : 0; }

// Clears the cell in place by type: scalars zero, VECTOR four 0.0, arrays
// release their block and are left empty.
void valueClear(Value v);

// The class name (not the qualified name) of a live script instance; 0 for null.
Atom referenceClassName(uint32_t reference);

// Type-name table: parallel arrays searched from the first entry.
struct ValueSystem {
    SharedArray<Atom> typeNames;
    SharedArray<int32_t> typeIds;
    Atom atomNew, atomFree, atomImport;
    bool ready;
};
extern ValueSystem valueSystem;

// Start-up: names, the four global sets (made anew when called again) and
// the type-name table with its first 16 entries.
void valueSystemInit();
// The id of the first entry with that name; 0 when none.
int32_t valueTypeByName(Atom name);
void valueTypeRegister(Atom name, int32_t id);
// Registers newName with the id of an existing, non-none name; else nothing.
void valueTypeAlias(const char* newName, const char* existingName);
// Name atom of entry i; 0 outside the table.
// The type's keyword ("INTEGER", "FLOATS"); "" for none and unknown ids.
const char* valueTypeName(uint32_t type);
Atom valueTypeNameAt(int32_t i);
int32_t valueTypeNameCount();
