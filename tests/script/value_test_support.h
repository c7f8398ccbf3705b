/*
 * Lets tests compare whole cells as short strings. SetUp enters two plain integers in the object
 * table, keeps their handles in testObjects and points two service hooks at functions that read
 * that same global; TearDown removes the handles and resets the hooks. The temp builders fill
 * temporaries from literal lists, and renderValue turns a cell into text, walking arrays by
 * recursion. Handle names come from testObjects too, so hooks and rendering give the expected
 * names between SetUp and TearDown.
 */
#pragma once
// Shared fixture for the value tests: a fresh value system, a stand-in for
// the object layer (one class "hero" with a static instance, one engine
// object) and a text form of any value for tables of expectations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "script/conversions.h"
#include "script/object_services.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

struct TestObjects {
    // The two integers serve as addresses to register in the object table; their values play no
    // part.
    int hero = 0;
    int engine = 0;
    uint32_t heroHandle = 0;
    uint32_t engineHandle = 0;
    Atom heroAtom = 0;
    // Counts static instance lookups, including those that find nothing, so a test can tell
    // whether a conversion asked for one.
    int staticCalls = 0;
};
// An inline variable is one object across all translation units, so the hooks and every test file
// see the same handles.
inline TestObjects testObjects;

inline bool testClassInfo(uint32_t h, ObjectClassInfo* info) {
    // The engine object takes this path: its handle is live but it has no class, and info is left
    // untouched.
    if (h != testObjects.heroHandle) return false;
    *info = ObjectClassInfo{testObjects.heroAtom, 0, 0, 0, 0};
    return true;
}
inline uint32_t testStaticInstance(Atom a) {
    testObjects.staticCalls++;
    return a == testObjects.heroAtom ? testObjects.heroHandle : 0;
}

class ValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        valueSystemInit();
        // Runs before the hooks are set, so that a test starts with the reset services plus these
        // two and nothing left by an earlier test.
        objectServicesReset();
        testObjects.heroAtom = atomIntern("hero");
        testObjects.heroHandle = objectTableAdd(&testObjects.hero);
        testObjects.engineHandle = objectTableAdd(&testObjects.engine);
        testObjects.staticCalls = 0;
        objectServices.classInfo = testClassInfo;
        objectServices.staticInstance = testStaticInstance;
    }
    void TearDown() override {
        objectTableRemove(testObjects.heroHandle);
        objectTableRemove(testObjects.engineHandle);
        objectServicesReset();
    }
};

// A handle whose object is gone.
inline uint32_t staleHandle() {
    // The table needs an address to register. Adding and then removing it yields a handle that was
    // once valid, which differs from a made-up number.
    static int gone;
    uint32_t h = objectTableAdd(&gone);
    objectTableRemove(h);
    return h;
}

inline std::string renderFloat(float f) {
    // C libraries print NaN in different ways, for example with a sign, so it gets one fixed text.
    if (std::isnan(f)) return "nan";
    char buf[32];
    // %g drops trailing zeros, so 1.0 gives 1 and 0.5 gives 0.5. It keeps six significant digits,
    // so floats that differ beyond those render alike.
    snprintf(buf, sizeof buf, "%g", double(f));
    return buf;
}

inline std::string renderHandle(uint32_t h) {
    // Liveness is tested before the names, so a handle whose object was removed reads as null even
    // if it equals a stored one.
    if (!handleLive(h)) return "null";
    if (h == testObjects.heroHandle) return "@hero";
    if (h == testObjects.engineHandle) return "@eng";
    return "@?";
}

inline std::string renderVector(const Vector4& v) {
    return "(" + renderFloat(v.x) + "," + renderFloat(v.y) + "," + renderFloat(v.z) + "," + renderFloat(v.w) + ")";
}

// Integers as digits, floats with an f, atoms in quotes, handles by name.
inline std::string renderValue(Value v, int depth = 0) {
    if (v.type == typeNone || !v.payload) return "none";
    switch (v.type) {
        case typeInteger: return std::to_string(*valueIntegerCell(v));
        case typeFloat: return "f" + renderFloat(*valueFloatCell(v));
        case typeVector: return renderVector(*valueVectorCell(v));
        case typeAtom: return "'" + std::string(atomName(*valueAtomCell(v))) + "'";
        case typeReference:
        case typeInstance: return renderHandle(*valueHandleCell(v));
        default: break;
    }
    // Elements of an ARRAY point at cells, so an array can contain itself; the limit ends that
    // recursion. Scalars have returned by now, so one at depth 5 still prints while an array there
    // becomes dots.
    if (depth > 4) return "...";
    const ArrayCell* a = valueArrayCell(v);
    std::string out = "[";
    for (int32_t i = 0; a->data && i < a->count; i++) {
        if (i) out += ",";
        // ARRAY elements are complete values with their own type. Typed arrays hold bare elements,
        // so a value is made that points into the block: element 2 of an INTEGERS array lies at
        // byte 8.
        Value e = v.type == typeArray
                      ? static_cast<Value*>(a->data)[i]
                      : Value{elementTypeOf(v.type),
                              static_cast<char*>(a->data) + size_t(i) * size_t(elementSizeByType[v.type])};
        out += renderValue(e, depth + 1);
    }
    return out + "]";
}

// Array values built in the temporaries.
inline Value tempInts(std::initializer_list<int32_t> xs) {
    Value v = tempIntegers();
    auto* a = valueTypedCell<int32_t>(v);
    // Sets the count and provides a block before the writes, because a new array cell may have no
    // data.
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (int32_t x : xs) a->data[i++] = x;
    return v;
}
inline Value tempFloats(std::initializer_list<float> xs) {
    Value v = tempFloats();
    auto* a = valueTypedCell<float>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (float x : xs) a->data[i++] = x;
    return v;
}
inline Value tempVectors(std::initializer_list<Vector4> xs) {
    Value v = tempVectors();
    auto* a = valueTypedCell<Vector4>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (const Vector4& x : xs) a->data[i++] = x;
    return v;
}
inline Value tempHandles(uint32_t type, std::initializer_list<uint32_t> xs) {
    // The cell is filled as 32-bit handles, so the type must be an array of handles, such as
    // INSTANCES.
    Value v = tempOfType(type);
    auto* a = valueTypedCell<uint32_t>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (uint32_t x : xs) a->data[i++] = x;
    return v;
}
inline Value tempAtoms(std::initializer_list<Atom> xs) {
    Value v = tempAtoms();
    auto* a = valueTypedCell<Atom>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (Atom x : xs) a->data[i++] = x;
    return v;
}
inline Value tempList(std::initializer_list<Value> xs) {
    Value v = tempArray(int32_t(xs.size()));
    int32_t i = 0;
    // Copies the type and the payload pointer, not the contents, so the list and its sources refer
    // to the same cells.
    for (Value x : xs) valueValuesCell(v)->data[i++] = x;
    return v;
}
inline Value tempHandle(uint32_t type, uint32_t h) {
    Value v = tempOfType(type);
    *valueHandleCell(v) = h;
    return v;
}
