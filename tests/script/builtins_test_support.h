#pragma once
// Calls a built-in handler the way a compiled call does: a record whose
// arguments alias the given values. Results are rendered like values.
#include <string>

#include "script/builtin_registry.h"
#include "script/call_record.h"
#include "script/global_sets.h"
#include "script/temporaries.h"
#include "value_test_support.h"

// Kept apart from other test helpers of the same names.
namespace builtinsTest {

inline CallRecord builtinRecord(std::initializer_list<Value> args) {
    CallRecord record{};
    SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
    int32_t i = 0;
    for (Value v : args) a->data[i++] = v;
    record.args = *a;
    return record;
}

inline Value builtinCall(BuiltinHandler handler, std::initializer_list<Value> args) {
    CallRecord record = builtinRecord(args);
    handler(&record);
    return Value{record.resultType, record.result};
}

inline std::string builtinRun(BuiltinHandler handler, std::initializer_list<Value> args) {
    return renderValue(builtinCall(handler, args));
}

// A global variable of the type: a cell that outlives the temporaries, as
// a script's variable does.
inline Value globalVariable(const char* name, uint32_t type) {
    return variableSetAdd(&scriptGlobals, atomIntern(name), type);
}

// A variable holding a copy of the value (of the value's type).
inline Value globalCopy(const char* name, Value v) {
    Value g = globalVariable(name, v.type);
    valueAssign(g, v);
    return g;
}

inline Value tempInt(int32_t x) { return tempInteger(x); }
inline Value tempAtom(const char* name) { return ::tempAtom(atomIntern(name)); }
inline Value noneValue() { return Value{typeNone, nullptr}; }

}  // namespace builtinsTest
