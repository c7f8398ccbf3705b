/*
 * Turns rows of operator id, operand factories and expected text into checked evaluations. A
 * factory holds plain C++ data and touches the script system only when it is called, so a case
 * table can be written out before any script value exists. The two expect functions first build an
 * ExprRunner, then for each row call the factories, wrap the values in constant nodes and evaluate
 * the operator node over them. Both take the operands' text before the evaluation, because that
 * text names the case in a failure and later shows whether an operand was changed.
 */
#pragma once
// Operator cases as tables: operands are made by small factories once the
// value system stands, the operator node is evaluated through the operator
// table, and results are compared as text (see renderValue).
#include <functional>
#include <string>
#include <vector>

#include "script/temporaries.h"
#include "interp_test_support.h"

namespace opstest {

using Make = std::function<Value()>;

inline Make mNone() {
    return [] { return Value{typeNone, nullptr}; };
}
inline Make mInt(int32_t x) {
    return [x] { return tempInteger(x); };
}
inline Make mFloat(float x) {
    return [x] { return tempFloat(x); };
}
inline Make mVec(float x, float y, float z, float w) {
    return [=] { return tempVector(x, y, z, w); };
}
inline Make mAtom(const char* name) {
    // The lambda keeps the pointer, not a copy of the text, so the name must outlive the factory;
    // string literals do. Interning waits until the call.
    return [name] { return tempAtom(atomIntern(name)); };
}
// Handles are read when the operand is made: the test objects exist by then.
inline uint32_t hero() { return testObjects.heroHandle; }
inline uint32_t eng() { return testObjects.engineHandle; }
inline Make mRef(uint32_t (*h)()) {
    // A null function pointer stands for the null handle 0, so mRef(nullptr) makes a null
    // reference.
    return [h] { return tempHandle(typeReference, h ? h() : 0); };
}
inline Make mInst(uint32_t (*h)()) {
    return [h] { return tempHandle(typeInstance, h ? h() : 0); };
}
inline Make mInts(std::vector<int32_t> xs) {
    return [xs] {
        Value v = tempIntegers();
        auto* a = valueTypedCell<int32_t>(v);
        // The array has to be given its length before the loop, which writes straight into data
        // without growing it.
        arrayPrepare(*a, int32_t(xs.size()));
        for (size_t i = 0; i < xs.size(); i++) a->data[i] = xs[i];
        return v;
    };
}
inline Make mFloats(std::vector<float> xs) {
    return [xs] {
        Value v = tempFloats();
        auto* a = valueTypedCell<float>(v);
        arrayPrepare(*a, int32_t(xs.size()));
        for (size_t i = 0; i < xs.size(); i++) a->data[i] = xs[i];
        return v;
    };
}
inline Make mVecs(std::vector<Vector4> xs) {
    return [xs] {
        Value v = tempVectors();
        auto* a = valueTypedCell<Vector4>(v);
        arrayPrepare(*a, int32_t(xs.size()));
        for (size_t i = 0; i < xs.size(); i++) a->data[i] = xs[i];
        return v;
    };
}
inline Make mAtoms(std::vector<const char*> names) {
    return [names] {
        Value v = tempAtoms();
        auto* a = valueTypedCell<Atom>(v);
        arrayPrepare(*a, int32_t(names.size()));
        for (size_t i = 0; i < names.size(); i++) a->data[i] = atomIntern(names[i]);
        return v;
    };
}
// Handle arrays: null entries are written as nullptr.
inline Make mHandles(uint32_t type, std::vector<uint32_t (*)()> hs) {
    // The elements are written as 32-bit handles, so type must be a handle array type such as
    // typeReferences or typeInstances.
    return [type, hs] {
        Value v = tempOfType(type);
        auto* a = valueTypedCell<uint32_t>(v);
        arrayPrepare(*a, int32_t(hs.size()));
        for (size_t i = 0; i < hs.size(); i++) a->data[i] = hs[i] ? hs[i]() : 0;
        return v;
    };
}
inline Make mRefs(std::vector<uint32_t (*)()> hs) { return mHandles(typeReferences, hs); }
inline Make mInsts(std::vector<uint32_t (*)()> hs) { return mHandles(typeInstances, hs); }
// An ARRAY of the given operands' values.
inline Make mList(std::vector<Make> items) {
    return [items] {
        Value v = tempArray(int32_t(items.size()));
        // Each call runs the item factories again, so two lists made from one factory do not share
        // element values made by them.
        for (size_t i = 0; i < items.size(); i++) valueValuesCell(v)->data[i] = items[i]();
        return v;
    };
}

inline CodeNode* binary(uint16_t id, CodeNode* a, CodeNode* b) { return node(nodeKindBinary, nullptr, a, b, id); }

struct UnaryCase {
    uint16_t op;
    Make operand;
    const char* expected;
};

struct BinaryCase {
    uint16_t op;
    Make left;
    Make right;
    const char* expected;
};

// Runs every case; operators that do not assign never change an operand.
inline void expectUnaryCases(const std::vector<UnaryCase>& cases) {
    // One runner serves the whole table, so cases are evaluated one after another in the same
    // runner.
    ExprRunner run;
    for (size_t i = 0; i < cases.size(); i++) {
        const UnaryCase& c = cases[i];
        Value operand = c.operand();
        // Taken before the evaluation: the value may share its cell with the constant node, so
        // text rendered only afterwards could not reveal a change.
        std::string before = renderValue(operand);
        SCOPED_TRACE("case " + std::to_string(i) + ": op " + std::to_string(c.op) + " of " + before);
        EXPECT_EQ(renderValue(run.eval(keep(unary(c.op, constant(operand))))), c.expected);
        EXPECT_EQ(renderValue(operand), before);
    }
}

// Pass operandsKept as false for operators that assign to an operand; the comparison after the
// evaluation is then skipped.
inline void expectBinaryCases(const std::vector<BinaryCase>& cases, bool operandsKept = true) {
    ExprRunner run;
    for (size_t i = 0; i < cases.size(); i++) {
        const BinaryCase& c = cases[i];
        Value left = c.left();
        Value right = c.right();
        // This text is both the failure label and the snapshot, so the string built after the
        // evaluation must be put together in exactly the same form.
        std::string before = renderValue(left) + " op " + std::to_string(c.op) + " " + renderValue(right);
        SCOPED_TRACE("case " + std::to_string(i) + ": " + before);
        EXPECT_EQ(renderValue(run.eval(keep(binary(c.op, constant(left), constant(right))))), c.expected);
        if (operandsKept) {
            EXPECT_EQ(renderValue(left) + " op " + std::to_string(c.op) + " " + renderValue(right), before);
        }
    }
}

}  // namespace opstest

using namespace opstest;
