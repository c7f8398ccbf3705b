/*
 * Checks the functions that native handlers use to read a script call's arguments and to set its
 * result. The tests build a CallRecord from temporary values, read its arguments by zero-based
 * position through the typed readers, and compare what comes back for matching, convertible,
 * missing and unsuitable values. The result tests go the other way: a setter fills the record's
 * result type and result cell, which the test then casts and inspects. Ownership is part of what
 * is checked, since some readers hand out a share or a new array that the caller must release,
 * while the array setters take the caller's array over.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "core/atoms.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"
#include "value_test_support.h"

namespace {

class CallRecordTest : public ::testing::Test {
protected:
    void SetUp() override { valueSystemInit(); }

    // A record whose arguments are the given values.
    static CallRecord with(std::initializer_list<Value> values) {
        // The argument array comes from a temporary list, so the record holds no storage of its
        // own for it and is usable while the temporaries stand. Value-initialising the record
        // leaves the result fields cleared.
        CallRecord record{};
        record.args = *valueValuesCell(tempList(values));
        return record;
    }
};

TEST_F(CallRecordTest, MissingArgumentsReadAsNone) {
    CallRecord record = with({tempInteger(5), tempInteger(6)});
    // With two arguments, 2 is the first position past the end; the negatives check the lower
    // bound, INT_MIN being the extreme.
    for (int32_t i : {2, 3, -1, INT_MIN}) {
        EXPECT_EQ(callArg(i, &record).type, typeNone);
        EXPECT_EQ(callArgInteger(i, &record), 0);
        // A missing argument gives index 0, unlike a present integer 0, which gives -1 in the
        // conversion table of the next test.
        EXPECT_EQ(callArgIndex(i, &record), 0);
        EXPECT_EQ(callArgFloat(i, &record), 0.0f);
        EXPECT_FALSE(callArgBool(i, &record));
        EXPECT_EQ(callArgAtom(i, &record), 0);
        EXPECT_EQ(callArgReference(i, &record), 0u);
        EXPECT_EQ(callArgVector(i, &record).w, 0.0f);
        EXPECT_EQ(callArgInstance(i, &record), nullptr);
        EXPECT_EQ(callArgFloatPtr(i, &record).data, nullptr);
        EXPECT_EQ(callArgIntegersData(i, &record).count, 0);
        EXPECT_EQ(callArgFloatsCell(i, &record), nullptr);
        EXPECT_STREQ(callArgText(i, &record), "");
        SharedArray<int32_t> a = callArgIntegers(i, &record);
        EXPECT_EQ(a.count, 0);
        // The array reader's result is released even when empty, so callers need no special case.
        arrayRelease(a);
    }
    EXPECT_EQ(callArgInteger(1, &record), 6);
}

TEST_F(CallRecordTest, ScalarReadersConvert) {
    struct Case {
        Value arg;
        // The index is the integer less one, turning a script's 1-based position into a 0-based
        // one: 2.9 truncates to 2 and gives 1, -2.7 gives -3. INT_MIN wraps round to INT_MAX.
        int32_t integer, index;
        float number;
        bool truth;
        // Numbers read as an atom by their truth: nonzero gives "TRUE", zero the atom with the
        // empty name.
        const char* atom;
    } cases[] = {
        {tempInteger(5), 5, 4, 5.0f, true, "TRUE"},
        {tempInteger(0), 0, -1, 0.0f, false, ""},
        {tempInteger(INT_MIN), INT_MIN, INT_MAX, -2147483648.0f, true, "TRUE"},
        {tempFloat(2.9f), 2, 1, 2.9f, true, "TRUE"},
        {tempFloat(-2.7f), -2, -3, -2.7f, true, "TRUE"},
        {tempFloat(NAN), INT_MIN, INT_MAX, NAN, true, "TRUE"},  // NaN is not 0.0
        {tempVector(3.9f, 1, 1, 1), 3, 2, 3.9f, true, "TRUE"},
        {tempAtom(atomIntern("left")), 1, 0, 1.0f, true, "left"},
        {tempAtom(0), 0, -1, 0.0f, false, ""},
    };
    for (const Case& c : cases) {
        CallRecord record = with({c.arg});
        EXPECT_EQ(callArgInteger(0, &record), c.integer);
        EXPECT_EQ(callArgIndex(0, &record), c.index);
        float f = callArgFloat(0, &record);
        // NaN compares unequal even to itself, so an equality check would fail on the right
        // answer.
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(f));
        } else {
            EXPECT_EQ(f, c.number);
        }
        EXPECT_EQ(callArgBool(0, &record), c.truth);
        EXPECT_STREQ(atomName(callArgAtom(0, &record)), c.atom);
    }
    // A point takes the vector's first two components, while a lone float read as a vector is
    // spread over the components, so 7 appears in both x and w.
    CallRecord record = with({tempVector(1, 2, 3, 4), tempFloat(7)});
    CallPoint p = callArgPoint(0, &record);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    Vector4 filled = callArgVector(1, &record);
    EXPECT_EQ(filled.x, 7.0f);
    EXPECT_EQ(filled.w, 7.0f);
}

TEST_F(CallRecordTest, TextsOfOneCallStayApart) {
    // Integers become characters by their low byte: 328 is 72 + 256 and reads as "H", just as 72
    // does. A single integer is a one-character text, and the float goes through its truth atom.
    CallRecord record = with({tempInts({72, 105}), tempInts({328, 105 + 256, 33}), tempInteger(65),
                              tempAtom(atomIntern("hello")), tempFloat(0.5f), tempInts({})});
    // The pointers are kept until all six texts are read; a single buffer shared by the reads
    // would make the earlier ones show the last text.
    const char* texts[6];
    for (int32_t i = 0; i < 6; i++) texts[i] = callArgText(i, &record);
    const char* expected[6] = {"Hi", "Hi!", "A", "hello", "TRUE", ""};
    for (int32_t i = 0; i < 6; i++) EXPECT_STREQ(texts[i], expected[i]) << i;
    // A second read of the first text leaves the earlier ones intact.
    EXPECT_STREQ(callArgText(0, &record), "Hi");
    EXPECT_STREQ(texts[1], "Hi!");
}

TEST_F(CallRecordTest, TextOfALongScriptStringIsWhole) {
    Value v = tempIntegers();
    SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
    arrayPrepare(*a, 100000);
    // The array is filled through the value's own cell, so v carries the letters. The last one is
    // at 99999, and 99999 % 26 is 3, hence 'd'.
    for (int32_t i = 0; i < a->count; i++) a->data[i] = 'a' + i % 26;
    CallRecord record = with({v});
    std::string text = callArgText(0, &record);
    ASSERT_EQ(text.size(), 100000u);
    EXPECT_EQ(text[99999], char('a' + 99999 % 26));
}

TEST_F(CallRecordTest, PointerReadersTellHowManyNumbers) {
    // Vectors are exposed as a flat run of floats, four to a vector, so these two count as 8.
    Value vectors = tempVectors({{1, 2, 3, 4}, {5, 6, 7, 8}});
    struct Case {
        Value arg;
        int32_t floatCount;  // -1: no pointer
        int32_t intCount;
    } cases[] = {
        {tempFloat(1), 1, -1},      {tempVector(1, 2, 3, 4), 4, -1},
        {tempFloats({1, 2, 3}), 3, -1},      {vectors, 8, -1},
        {tempInteger(9), -1, 1},    {tempInts({1, 2}), -1, 2},
        {tempAtom(1), -1, -1},      {tempFloats(), 0, -1},
    };
    for (const Case& c : cases) {
        CallRecord record = with({c.arg});
        FloatSpan f = callArgFloatPtr(0, &record);
        IntSpan n = callArgIntegersData(0, &record);
        // An empty array and an unsuitable type look alike to the caller: null data and a count of
        // 0.
        EXPECT_EQ(f.data != nullptr, c.floatCount > 0);
        EXPECT_EQ(f.count, c.floatCount < 0 ? 0 : c.floatCount);
        EXPECT_EQ(n.data != nullptr, c.intCount > 0);
        EXPECT_EQ(n.count, c.intCount < 0 ? 0 : c.intCount);
    }
    CallRecord record = with({tempVector(1, 2, 3, 4)});
    EXPECT_EQ(callArgFloatPtr(0, &record).data[3], 4.0f);
}

TEST_F(CallRecordTest, ArrayReadersShareOrConvert) {
    Value own = tempInts({4, 5, 6});
    CallRecord record = with({own, tempFloats({1.5f, -1.5f}), tempInteger(3)});
    SharedArray<int32_t>* cell = valueTypedCell<int32_t>(own);
    SharedArray<int32_t> shared = callArgIntegers(0, &record);
    EXPECT_EQ(shared.data, cell->data);  // the caller's own array, one more owner
    // The share count tells the owners beyond the first, so 1 means two owners and 0 a sole one.
    EXPECT_EQ(memShareCount(cell->data), 1);
    arrayRelease(shared);
    EXPECT_EQ(memShareCount(cell->data), 0);
    EXPECT_EQ(cell->count, 3);

    // No integer array exists to share here, so the reader builds one, truncating toward zero: 1.5
    // becomes 1 and -1.5 becomes -1.
    SharedArray<int32_t> converted = callArgIntegers(1, &record);
    ASSERT_EQ(converted.count, 2);
    EXPECT_EQ(converted.data[0], 1);
    EXPECT_EQ(converted.data[1], -1);
    arrayRelease(converted);
    // A scalar is converted to an array of one element.
    SharedArray<float> one = callArgFloats(2, &record);
    ASSERT_EQ(one.count, 1);
    EXPECT_EQ(one.data[0], 3.0f);
    arrayRelease(one);

    // The cell readers neither convert nor add an owner: they return the argument's own cell, or
    // null when its type differs.
    EXPECT_EQ(callArgIntegersCell(0, &record), cell);
    EXPECT_EQ(callArgIntegersCell(1, &record), nullptr);
    EXPECT_NE(callArgFloatsCell(1, &record), nullptr);
}

TEST_F(CallRecordTest, InstancesReadNullOnceDestroyedOrOfAnotherKind) {
    void* object = memAllocDefault(16);
    memSetKind(object, kindSprite);
    uint32_t h = objectTableAdd(object);
    // Both arguments carry the same number, so the type alone decides whether it is followed to an
    // object.
    CallRecord record = with({tempHandle(typeInstance, h), tempInteger(int32_t(h))});
    EXPECT_EQ(callArgInstance(0, &record), object);
    EXPECT_EQ(callArgInstanceHandle(0, &record), h);
    EXPECT_EQ(callArgInstanceOfKind(0, &record, kindSprite), object);
    EXPECT_EQ(callArgInstanceOfKind(0, &record, kindLayer), nullptr);
    EXPECT_EQ(callArgInstance(1, &record), nullptr);  // a number is no object
    // The block is still allocated at this point, so the null and 0 below come from the handle no
    // longer being found, not from freed memory.
    objectTableRemove(h);
    EXPECT_EQ(callArgInstance(0, &record), nullptr);
    EXPECT_EQ(callArgInstanceHandle(0, &record), 0u);
    memFree(object);
}

TEST_F(CallRecordTest, ResultSettersStoreFreshCells) {
    CallRecord record{};
    callResultInteger(&record, 42);
    EXPECT_EQ(record.resultType, typeInteger);
    EXPECT_EQ(*static_cast<int32_t*>(record.result), 42);
    // Kept to show that a later setter leaves the earlier result cell, and its 42, untouched.
    void* first = record.result;
    callResultBool(&record, true);
    EXPECT_EQ(*static_cast<int32_t*>(record.result), 1);
    EXPECT_NE(record.result, first);
    EXPECT_EQ(*static_cast<int32_t*>(first), 42);
    callResultFloat(&record, 2.5f);
    EXPECT_EQ(record.resultType, typeFloat);
    EXPECT_EQ(*static_cast<float*>(record.result), 2.5f);
    callResultVector(&record, 1, 2, 3, 4);
    EXPECT_EQ(record.resultType, typeVector);
    EXPECT_EQ(static_cast<Vector4*>(record.result)->z, 3.0f);
    callResultAtom(&record, atomIntern("done"));
    EXPECT_EQ(record.resultType, typeAtom);
    EXPECT_STREQ(atomName(*static_cast<Atom*>(record.result)), "done");
    // The handle is stored as given: this test registers no object for 99, yet the result holds
    // it.
    callResultInstance(&record, 99);
    EXPECT_EQ(record.resultType, typeInstance);
    EXPECT_EQ(*static_cast<uint32_t*>(record.result), 99u);
}

TEST_F(CallRecordTest, ArrayResultsHoldTheArrayOnce) {
    Value variable = tempInts({1, 2, 3});
    SharedArray<int32_t>* held = valueTypedCell<int32_t>(variable);
    SharedArray<int32_t> mine;
    arrayShareInit(mine, *held);  // the handler's share of a variable's array
    CallRecord record{};
    // The setter moves the array into the result and clears mine, so the handler must not release
    // it. Adding an owner instead of moving would leave a share count of 2.
    callResultIntegers(&record, &mine);
    EXPECT_EQ(mine.data, nullptr);
    EXPECT_EQ(record.resultType, typeIntegers);
    SharedArray<int32_t>* result = static_cast<SharedArray<int32_t>*>(record.result);
    EXPECT_EQ(result->data, held->data);
    EXPECT_EQ(result->count, 3);
    EXPECT_EQ(memShareCount(held->data), 1);  // the variable and the result

    SharedArray<float> fresh;
    arrayInit(fresh, 2);
    fresh.data[0] = 1.0f;
    callResultFloats(&record, &fresh);
    SharedArray<float>* floatsResult = static_cast<SharedArray<float>*>(record.result);
    EXPECT_EQ(record.resultType, typeFloats);
    // Nobody else held the fresh array, so the result is its sole owner.
    EXPECT_EQ(memShareCount(floatsResult->data), 0);
    SharedArray<Vector4> vectors;
    arrayInit(vectors, 1);
    callResultVectors(&record, &vectors);
    EXPECT_EQ(record.resultType, typeVectors);
    EXPECT_EQ(static_cast<SharedArray<Vector4>*>(record.result)->count, 1);
}

}  // namespace
