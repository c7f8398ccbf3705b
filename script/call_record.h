#pragma once
// The record every call travels in (built-ins, engine-object methods, script
// branches), with the readers a handler takes its arguments through and the
// setters it gives its result with. Readers take a 0-based index; an index
// outside the arguments reads as none and is converted like any other value.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "script/hooks.h"
#include "script/value.h"

struct CallRecord {
    Atom calledName;          // 0 in the record of a built-in call
    SharedArray<Value> args;  // the argument values; args.count is the argument count
    uint32_t resultType;      // none until the callee sets a result
    void* result;             // the result's cell, in the temporaries or return values
    int32_t chainLevel;       // branch-table position a lookup of calledName starts at
    uint32_t caller;          // handle of the script object the call is made for
    uint32_t target;          // handle of the called object; 0 for a built-in call
    Atom zone;                // zone in force for the call; 0 for a built-in call
    int32_t stop;             // set by interrupts; ends multi-target and element-wise calls
    int32_t siteCache;        // the call site's cached lookup, copied to and from the node
    // 1 when args lie on the run-slot stack of the call node that made them
    // (no managed block): they live until that node is done, and are copied,
    // never shared.
    uint8_t argsOnStack;
};

// The argument itself; none outside the arguments.
Value callArg(int32_t i, const CallRecord* record);

int32_t callArgInteger(int32_t i, const CallRecord* record);
// The argument as a 1-based script index made 0-based; none gives 0.
int32_t callArgIndex(int32_t i, const CallRecord* record);
float callArgFloat(int32_t i, const CallRecord* record);
bool callArgBool(int32_t i, const CallRecord* record);
Atom callArgAtom(int32_t i, const CallRecord* record);
// A script object handle; 0 for null or a destroyed object.
uint32_t callArgReference(int32_t i, const CallRecord* record);
Vector4 callArgVector(int32_t i, const CallRecord* record);

struct CallPoint {
    float x, y;
};
CallPoint callArgPoint(int32_t i, const CallRecord* record);

// The handle of an INSTANCE argument; 0 for other types and destroyed objects.
uint32_t callArgInstanceHandle(int32_t i, const CallRecord* record);
// The live engine object of an INSTANCE argument; null otherwise.
void* callArgInstance(int32_t i, const CallRecord* record);
// The same, and null unless the object is of the given kind; anything but
// none, a null or a destroyed object is named on the diagnostics channel.
void* callArgInstanceOfKind(int32_t i, const CallRecord* record, int32_t kind);

// Storage of an argument's numbers, with the number of elements it holds:
// a FLOAT gives 1, a VECTOR 4, FLOATS its count, VECTORS 4 per vector.
struct FloatSpan {
    float* data;
    int32_t count;
};
FloatSpan callArgFloatPtr(int32_t i, const CallRecord* record);
// An INTEGER gives 1, INTEGERS its count.
struct IntSpan {
    int32_t* data;
    int32_t count;
};
IntSpan callArgIntegersData(int32_t i, const CallRecord* record);

// The argument's own array header, when it has that type; null otherwise.
SharedArray<float>* callArgFloatsCell(int32_t i, const CallRecord* record);
SharedArray<int32_t>* callArgIntegersCell(int32_t i, const CallRecord* record);

// The argument as an array of the type (its own array, else a converted
// temporary). The handler receives one share and releases it (arrayRelease).
SharedArray<int32_t> callArgIntegers(int32_t i, const CallRecord* record);
SharedArray<float> callArgFloats(int32_t i, const CallRecord* record);
SharedArray<Atom> callArgAtoms(int32_t i, const CallRecord* record);
SharedArray<uint32_t> callArgReferences(int32_t i, const CallRecord* record);

// The argument as NUL-terminated text: a script string (INTEGERS, one
// character per element, the low byte of each), an INTEGER as a one-element
// string, anything else as the name of its atom. Each text has storage of its
// own that lives as long as the call's temporaries, so a handler may hold
// several at once.
const char* callArgText(int32_t i, const CallRecord* record);

// Result setters: each stores a fresh temporary cell as the call's result.
void callResultInteger(CallRecord* record, int32_t value);
void callResultBool(CallRecord* record, bool value);
void callResultFloat(CallRecord* record, float value);
void callResultVector(CallRecord* record, float x, float y, float z, float w);
void callResultAtom(CallRecord* record, Atom value);
void callResultInstance(CallRecord* record, uint32_t handle);
// The array setters take the handler's share of the array: the result holds
// the array once and the handler's header is left empty.
void callResultIntegers(CallRecord* record, SharedArray<int32_t>* array);
void callResultFloats(CallRecord* record, SharedArray<float>* array);
void callResultVectors(CallRecord* record, SharedArray<Vector4>* array);
