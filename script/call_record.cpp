/*
 * Turns the raw argument cells of a call into C++ values and puts the callee's answer back as a
 * typed cell. Every reader ends at callArg, which settles bad indexes and empty cells once; after
 * that a reader either converts the value or tests its type and hands out the argument's own
 * storage. Setters run the other way: they fill a cell from the temporaries and pass it to
 * callResultSet, the one place that writes the record. Results and text copies thus share the
 * temporaries, and they are valid only until those are rewound.
 */
#include "script/call_record.h"

#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "data/database.h"
#include "script/conversions.h"
#include "script/instances.h"
#include "script/run_warnings.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

// The copy returned still points at the argument's own cell, so a write through its payload
// changes the argument itself.
Value callArg(int32_t i, const CallRecord* record) {
    if (i < 0 || i >= record->args.count) return Value{typeNone, nullptr};
    Value v = record->args.data[i];
    return v.payload ? v : Value{typeNone, nullptr};  // a type without a cell reads as none
}

int32_t callArgInteger(int32_t i, const CallRecord* record) { return valueAsInteger(callArg(i, record)); }

int32_t callArgIndex(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    // Tested before the subtraction so that a missing argument means the first element. Script
    // index 1 gives 0, but an explicit 0 gives -1, so callers still have to check the range.
    if (v.type == typeNone) return 0;
    return intSub(valueAsInteger(v), 1);
}

float callArgFloat(int32_t i, const CallRecord* record) { return valueAsFloat(callArg(i, record)); }

bool callArgBool(int32_t i, const CallRecord* record) { return valueToBool(callArg(i, record)); }

Atom callArgAtom(int32_t i, const CallRecord* record) { return valueAsAtom(callArg(i, record)); }

uint32_t callArgReference(int32_t i, const CallRecord* record) {
    return valueAsReference(callArg(i, record));
}

Vector4 callArgVector(int32_t i, const CallRecord* record) { return valueAsVector(callArg(i, record)); }

CallPoint callArgPoint(int32_t i, const CallRecord* record) {
    Vector4 v = callArgVector(i, record);
    return CallPoint{v.x, v.y};
}

uint32_t callArgInstanceHandle(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    if (v.type != typeInstance) return 0;
    return handleLive(*valueHandleCell(v));
}

void* callArgInstance(int32_t i, const CallRecord* record) {
    return objectTableGet(callArgInstanceHandle(i, record));
}

void* callArgInstanceOfKind(int32_t i, const CallRecord* record, int32_t kind) {
    void* object = callArgInstance(i, record);
    if (object && memKind(object) == kind) return object;
    // Reached for every miss, a null object included; which of them deserve a message is left to
    // callArgWarnKind.
    callArgWarnKind(i, record, kind);
    return nullptr;
}

// The span aliases the argument, which is how a handler such as builtinLineClipBox changes points
// in place. An array without a data block gets count 0, so a loop bounded by count never touches
// the null pointer.
FloatSpan callArgFloatPtr(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    switch (v.type) {
    case typeFloat: return FloatSpan{valueFloatCell(v), 1};
    case typeVector: return FloatSpan{&valueVectorCell(v)->x, 4};
    case typeFloats: {
        SharedArray<float>* a = valueTypedCell<float>(v);
        return FloatSpan{a->data, a->data ? a->count : 0};
    }
    case typeVectors: {
        SharedArray<Vector4>* a = valueTypedCell<Vector4>(v);
        // Treats the vectors as one run of floats, which relies on Vector4 being exactly four
        // floats with no padding: 3 vectors give a count of 12.
        return a->data ? FloatSpan{&a->data->x, intMul(a->count, 4)} : FloatSpan{nullptr, 0};
    }
    default: return FloatSpan{nullptr, 0};
    }
}

IntSpan callArgIntegersData(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    if (v.type == typeInteger) return IntSpan{valueIntegerCell(v), 1};
    if (v.type != typeIntegers) return IntSpan{nullptr, 0};
    SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
    return IntSpan{a->data, a->data ? a->count : 0};
}

SharedArray<float>* callArgFloatsCell(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    return v.type == typeFloats ? valueTypedCell<float>(v) : nullptr;
}

// Gives the header rather than a span, so a handler can replace the block and the count, as
// builtinShapeTriangulate does. The header may exist while its data is null.
SharedArray<int32_t>* callArgIntegersCell(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    return v.type == typeIntegers ? valueTypedCell<int32_t>(v) : nullptr;
}

// The header is read without a null check, so the valueGet functions must supply one for any
// value, none included.
template <typename T>
static SharedArray<T> callArgShare(SharedArray<T>* header) {
    SharedArray<T> share;
    arrayShareInit(share, *header);
    return share;
}

SharedArray<int32_t> callArgIntegers(int32_t i, const CallRecord* record) {
    return callArgShare(valueGetIntegers(callArg(i, record)));
}
SharedArray<float> callArgFloats(int32_t i, const CallRecord* record) {
    return callArgShare(valueGetFloats(callArg(i, record)));
}
SharedArray<Atom> callArgAtoms(int32_t i, const CallRecord* record) {
    return callArgShare(valueGetAtoms(callArg(i, record)));
}
SharedArray<uint32_t> callArgReferences(int32_t i, const CallRecord* record) {
    return callArgShare(valueGetReferences(callArg(i, record)));
}

// Text storage of its own: the block of a temporary array cell, reused once
// the temporaries are rewound, so a steady frame allocates nothing.
static char* callTextBuffer(int32_t length) {
    Value t = tempIntegers();
    SharedArray<int32_t>* cell = valueTypedCell<int32_t>(t);
    // Rounds length bytes plus the NUL up to whole 4-byte elements: length 3 gives 7 / 4 = 1
    // element, length 4 gives 8 / 4 = 2. The sum is 64-bit so that a length near the int32 limit
    // cannot wrap.
    arrayPrepare(*cell, int32_t((int64_t(length) + 4) / 4));
    return reinterpret_cast<char*>(cell->data);
}

// Keeps the low byte of each code, so 321 (0x141) becomes 0x41, 'A'. A code whose low byte is 0
// ends the text early for readers that stop at NUL. With count 0 codes is not read and may be
// null.
static const char* callTextOfCodes(const int32_t* codes, int32_t count) {
    char* text = callTextBuffer(count);
    for (int32_t k = 0; k < count; k++) text[k] = char(codes[k] & 0xff);
    text[count] = 0;
    return text;
}

const char* callArgText(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    if (v.type == typeIntegers) {
        SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
        return callTextOfCodes(a->data, a->data ? a->count : 0);
    }
    if (v.type == typeInteger) return callTextOfCodes(valueIntegerCell(v), 1);
    // An atom names a string entry of the current zone's database first.
    Atom name = valueAsAtom(v);
    // A database entry wins over the atom's own name, so the same atom can give different text in
    // another zone. Atom 0 skips the lookup. No temporary buffer is taken on this path.
    const SharedString* entry = name ? databaseStringText(zoneCurrentIndex(zoneCurrent()), name) : nullptr;
    return entry ? stringChars(*entry) : atomName(name);
}

// Type and payload must change together, since readers pick the cell's layout by type. A second
// call simply replaces the first result.
static void callResultSet(CallRecord* record, Value v) {
    record->resultType = v.type;
    record->result = v.payload;
}

void callResultInteger(CallRecord* record, int32_t value) { callResultSet(record, tempInteger(value)); }
void callResultBool(CallRecord* record, bool value) { callResultInteger(record, value ? 1 : 0); }
void callResultFloat(CallRecord* record, float value) { callResultSet(record, tempFloat(value)); }
void callResultVector(CallRecord* record, float x, float y, float z, float w) {
    callResultSet(record, tempVector(x, y, z, w));
}
void callResultAtom(CallRecord* record, Atom value) { callResultSet(record, tempAtom(value)); }

void callResultInstance(CallRecord* record, uint32_t handle) {
    Value v = tempInstance();
    *valueHandleCell(v) = handle;
    callResultSet(record, v);
}

// The temporary must take its share before the handler's is released; in the other order a block
// with a single share would be freed while the result still needs it. The float and vector setters
// below depend on the same order.
void callResultIntegers(CallRecord* record, SharedArray<int32_t>* array) {
    callResultSet(record, tempIntegersFrom(array));
    arrayRelease(*array);
}
void callResultFloats(CallRecord* record, SharedArray<float>* array) {
    callResultSet(record, tempFloatsFrom(array));
    arrayRelease(*array);
}
void callResultVectors(CallRecord* record, SharedArray<Vector4>* array) {
    callResultSet(record, tempVectorsFrom(array));
    arrayRelease(*array);
}
