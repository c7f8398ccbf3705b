#pragma once
// Engine-class methods called as the script engine calls them: argument
// values are the frame's temporaries, the record keeps the result.
#include <gtest/gtest.h>

#include <initializer_list>

#include "script/call_record.h"
#include "script/hooks.h"
#include "script/temporaries.h"

namespace classtest {

inline Value integer(int32_t x) { return tempInteger(x); }
inline Value instance(uint32_t handle) {
    Value v = tempInstance();
    *valueHandleCell(v) = handle;
    return v;
}

// Calls the method of the object's kind; the record keeps the result.
inline CallRecord call(void* object, int32_t kind, const char* name, std::initializer_list<Value> args) {
    CallRecord r{};
    SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
    int32_t i = 0;
    for (Value v : args) a->data[i++] = v;
    r.args = *a;
    MethodHandler h = scriptProviderMethod(kind, name);
    EXPECT_NE(h, nullptr) << name;
    if (h) h(object, &r);
    return r;
}
inline int32_t intResult(const CallRecord& r) { return r.result ? *static_cast<int32_t*>(r.result) : -999; }

}  // namespace classtest
