// Subscripts, gathers, slices and element views: reading, writing through
// them, positions out of range, and views that outlive their array's block.
#include <climits>

#include "script/global_sets.h"
#include "script/temporaries.h"
#include "ops_test_support.h"

namespace {

class OpsSubscriptTest : public InterpTest {};

// Returns a maker, not an array: each call of the maker builds a new array, which is why tests
// that need the value itself write tens()().
Make tens() { return mInts({10, 20, 30}); }

// A slice node: the container as child A, the first bound in the link, the
// second (count for seqi slices) as child B, an optional step after it.
CodeNode* sliceOf(uint16_t id, CodeNode* container, CodeNode* first, CodeNode* second, CodeNode* step = nullptr) {
    // Set even when there is no step: the null link ends the operand list after the second bound.
    second->next = step;
    return node(nodeKindBinary, first, container, second, id);
}

// A node that runs a test action and yields INTEGER 5.
std::function<void()> sideEffect;
Value* sideEffectHandler(Value* out, ExecFrame*, CodeNode*) {
    // The action runs before the result is made, and a test must set it first, since calling an
    // empty std::function throws.
    sideEffect();
    *out = tempInteger(5);
    return out;
}
// Takes a constant node and swaps its handler, so the action runs at the moment an expression
// evaluates this operand. That lets a test change an array between the reading of the left operand
// and the end of the operation.
CodeNode* effectNode() {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->handler = sideEffectHandler;
    return n;
}

// Positions start at 1 and floats are cut to integers, so 2.9 reads position 2. A single index out
// of range gives none, while an index array keeps one result per index and fills the gaps with the
// element type's zero: {3, 3, 9, 1} on [10,20,30] gives [30,30,0,10]. A vector takes a single
// index but no index array.
TEST_F(OpsSubscriptTest, SingleIndexAndGathers) {
    expectBinaryCases({
        {opIdSubscript, tens(), mInt(1), "10"},
        {opIdSubscript, tens(), mInt(3), "30"},
        {opIdSubscript, tens(), mInt(0), "none"},
        {opIdSubscript, tens(), mInt(-1), "none"},
        {opIdSubscript, tens(), mInt(4), "none"},
        {opIdSubscript, tens(), mInt(INT_MIN), "none"},
        {opIdSubscript, tens(), mFloat(2.9f), "20"},
        {opIdSubscript, tens(), mNone(), "none"},
        {opIdSubscript, mVec(1, 2, 3, 4), mInt(4), "f4"},
        {opIdSubscript, mVec(1, 2, 3, 4), mInt(5), "none"},
        {opIdSubscript, mVec(1, 2, 3, 4), mInt(0), "none"},
        {opIdSubscript, mFloats({1.5f, 2.5f}), mInt(2), "f2.5"},
        {opIdSubscript, mVecs({{1, 2, 3, 4}}), mInt(1), "(1,2,3,4)"},
        {opIdSubscript, mAtoms({"a", "b"}), mInt(2), "'b'"},
        {opIdSubscript, mRefs({nullptr, hero}), mInt(2), "@hero"},
        {opIdSubscript, mInsts({eng}), mInt(1), "@eng"},
        {opIdSubscript, mList({mInt(1), mAtom("a")}), mInt(2), "'a'"},
        {opIdSubscript, mInt(5), mInt(1), "none"},
        {opIdSubscript, mAtom("a"), mInt(1), "none"},
        {opIdSubscript, mNone(), mInt(1), "none"},
        {opIdSubscript, mRef(nullptr), mInt(1), "none"},
        // Index arrays gather copies, the zero of the type out of range.
        {opIdSubscript, tens(), mInts({3, 3, 9, 1}), "[30,30,0,10]"},
        {opIdSubscript, tens(), mInts({}), "[]"},
        {opIdSubscript, tens(), mInts({INT_MIN, 0, -1}), "[0,0,0]"},
        {opIdSubscript, tens(), mFloats({2.9f}), "[20]"},
        {opIdSubscript, mFloats({1, 2}), mInts({2, 5}), "[f2,f0]"},
        {opIdSubscript, mVecs({{1, 2, 3, 4}}), mInts({1, 0}), "[(1,2,3,4),(0,0,0,0)]"},
        {opIdSubscript, mAtoms({"a", "b"}), mInts({2, 3}), "['b','']"},
        {opIdSubscript, mRefs({hero}), mInts({1, 2}), "[@hero,null]"},
        {opIdSubscript, mInsts({eng}), mInts({2, 1}), "[null,@eng]"},
        {opIdSubscript, mList({mInt(1), mAtom("a")}), mInts({2, 3}), "['a',none]"},
        {opIdSubscript, mVec(1, 2, 3, 4), mInts({1}), "none"},
        {opIdSubscript, mInt(1), mInts({1}), "none"},
        // Element views: one per position, none out of range.
        {opIdSubscriptRefs, tens(), mInt(2), "[20]"},
        {opIdSubscriptRefs, tens(), mInts({1, 5}), "[10,none]"},
        {opIdSubscriptRefs, mVecs({{1, 2, 3, 4}}), mInts({1}), "[(1,2,3,4)]"},
        {opIdSubscriptRefs, mList({mInt(1), mAtom("a")}), mInts({2, 0}), "['a',none]"},
        {opIdSubscriptRefs, mVec(1, 2, 3, 4), mInt(1), "none"},
        {opIdSubscriptRefs, mNone(), mInt(1), "none"},
    });
}

TEST_F(OpsSubscriptTest, WritesThroughSubscripts) {
    ExprRunner run;
    Value x = tens()();
    run.eval(keep(assign(binary(opIdSubscript, constant(x), cInt(2)), cInt(99))));
    EXPECT_EQ(renderValue(x), "[10,99,30]");
    // Out of range the target is none and the assignment is ignored.
    run.eval(keep(assign(binary(opIdSubscript, constant(x), cInt(4)), cInt(1))));
    EXPECT_EQ(renderValue(x), "[10,99,30]");
    Value v = tempVector(1, 2, 3, 4);
    run.eval(keep(assign(binary(opIdSubscript, constant(v), cInt(1)), cFloat(7))));
    EXPECT_EQ(renderValue(v), "(7,2,3,4)");
    // Views write into the container's own elements.
    Value views = run.eval(keep(binary(opIdSubscriptRefs, constant(x), cInts({3, 1}))));
    *valueIntegerCell(valueValuesCell(views)->data[0]) = 1;
    *valueIntegerCell(valueValuesCell(views)->data[1]) = 2;
    // The views follow the order of the indexes {3, 1}: the first view is position 3 and receives
    // 1, the second is position 1 and receives 2.
    EXPECT_EQ(renderValue(x), "[2,99,1]");
    // A gather copies.
    Value gathered = run.eval(keep(binary(opIdSubscript, constant(x), cInts({1}))));
    *valueTypedCell<int32_t>(gathered)->data = 5;
    // The 5 went into the gathered array's own block, so the first element of x is still 2.
    EXPECT_EQ(renderValue(x), "[2,99,1]");
}

// x[i] = x[i] * 3 + 1 with the position in a local, on every element kind
// an integer expression can read or write; the result is the element itself.
TEST_F(OpsSubscriptTest, ElementArithmeticWritesTheElement) {
    struct Case {
        Make container;
        int32_t position;
        const char* after;  // none: out of range, nothing written
    } cases[] = {
        {tens(), 2, "[10,61,30]"},
        {tens(), 4, nullptr},
        {tens(), 0, nullptr},
        {mFloats({1.5f, 2.5f}), 2, "[f1.5,f8.5]"},
        {mList({mInt(4), mFloat(2)}), 1, "[13,f2]"},
        {mList({mInt(4), mFloat(2)}), 2, "[4,f7]"},
    };
    for (const Case& c : cases) {
        ExprRunner run;
        Value x = c.container();
        // Rendered now because an out-of-range case is compared with this text after the
        // assignment has run.
        std::string before = renderValue(x);
        SCOPED_TRACE(before + " at " + std::to_string(c.position));
        // Local 0 holds the container and local 1 the position, so both subscripts read their
        // operands from the frame and not from constants.
        run.frame.locals.data[0] = x;
        run.frame.locals.data[1] = tempInteger(c.position);
        CodeNode* element = binary(opIdSubscript, local(0), local(1));
        // The element is read through its own subscript node, separate from the one being
        // assigned. At position 2 of [10,20,30] this gives 20 * 3 + 1 = 61; for the float 2.5 it
        // gives 8.5, without rounding to an integer.
        CodeNode* source = binary(opIdAdd, binary(opIdMul, binary(opIdSubscript, local(0), local(1)), cInt(3)), cInt(1));
        Value result = run.eval(keep(assign(element, source)));
        if (!c.after) {
            EXPECT_EQ(renderValue(x), before);
            continue;
        }
        EXPECT_EQ(renderValue(x), c.after);
        // Equal payloads show that the assignment returns the element's own storage and not a
        // copy. The position counts from 1 and the array from 0, hence the subtraction.
        EXPECT_EQ(result.payload, valueArrayElement(x.type, valueArrayCell(x)->data, c.position - 1).payload);
    }
}

// A reference is subscripted by member position, here a as 1 and b as 2. Unlike a typed array,
// even a gather or a plain slice gives the members' own cells, which the payload comparisons
// check, and a position past the last member gives none in its place.
TEST_F(OpsSubscriptTest, MembersOfAnObject) {
    FakeObject& o = fakeObject(atomIntern("hero"), {{"a", typeInteger}, {"b", typeFloat}});
    Value ref = tempHandle(typeReference, o.handle);
    ExprRunner run;
    EXPECT_EQ(run.eval(keep(binary(opIdSubscript, constant(ref), cInt(2)))).payload, member(o, "b").payload);
    EXPECT_EQ(run.text(keep(binary(opIdSubscript, constant(ref), cInt(3)))), "none");
    Value gathered = run.eval(keep(binary(opIdSubscript, constant(ref), cInts({2, 5}))));
    ASSERT_EQ(valueArrayCell(gathered)->count, 2);
    EXPECT_EQ(valueValuesCell(gathered)->data[0].payload, member(o, "b").payload);
    EXPECT_EQ(renderValue(gathered), "[f0,none]");
    Value views = run.eval(keep(binary(opIdSubscriptRefs, constant(ref), cInt(1))));
    EXPECT_EQ(valueValuesCell(views)->data[0].payload, member(o, "a").payload);
    Value slice = run.eval(keep(sliceOf(opIdSlice, constant(ref), cInt(1), cInt(3))));
    EXPECT_EQ(valueValuesCell(slice)->data[0].payload, member(o, "a").payload);
    EXPECT_EQ(renderValue(slice), "[0,f0,none]");
    // A null reference gives a single none for a gather or a slice, not an array with a none per
    // position.
    Value nullRef = tempHandle(typeReference, 0);
    EXPECT_EQ(run.text(keep(binary(opIdSubscript, constant(nullRef), cInts({1})))), "none");
    EXPECT_EQ(run.text(keep(sliceOf(opIdSlice, constant(nullRef), cInt(1), cInt(2)))), "none");
}

// With a none container the result is settled before any index is looked at, so side effects in
// the index or in the slice bounds do not happen. The probes record each evaluation, and the list
// must stay empty.
TEST_F(OpsSubscriptTest, ANoneContainerEvaluatesNoIndex) {
    ExprRunner run;
    EXPECT_EQ(run.text(keep(binary(opIdSubscript, cNone(), probe(cInt(1))))), "none");
    EXPECT_EQ(run.text(keep(binary(opIdSubscriptRefs, cNone(), probe(cInt(1))))), "none");
    EXPECT_EQ(run.text(keep(sliceOf(opIdSlice, cNone(), probe(cInt(1)), probe(cInt(2))))), "none");
    EXPECT_TRUE(harness.probes.empty());
}

TEST_F(OpsSubscriptTest, Slices) {
    struct Case {
        uint16_t id;
        Make container;
        // For opIdSlice and opIdSliceRefs the second number is the last position, and the slice
        // runs downwards when it is below the first. For the two seqi forms it is a count, and
        // zero or less gives an empty array.
        int32_t first, second;
        // Keeps a missing step apart from a step of 0: without one the positions advance by 1,
        // while 0 repeats the same position, as in [10,10,10].
        bool hasStep;
        int32_t step;
        const char* expected;
    };
    // The cases at INT_MAX and INT_MIN step beyond 32 bits. From 1 with step INT_MAX the second
    // position is 2147483648, which must read as out of range, giving [10,0,0]. A span too long
    // for an array, such as 1 to 2000000000, gives an empty one.
    const std::vector<Case> cases = {
        {opIdSlice, tens(), 2, 3, false, 0, "[20,30]"},
        {opIdSlice, tens(), 3, 1, false, 0, "[30,20,10]"},
        {opIdSlice, tens(), 2, 5, false, 0, "[20,30,0,0]"},
        {opIdSlice, tens(), 0, 0, false, 0, "[0]"},
        {opIdSlice, tens(), INT_MIN, INT_MIN + 1, false, 0, "[0,0]"},
        {opIdSlice, tens(), 1, 2000000000, false, 0, "[]"},
        {opIdSlice, tens(), INT_MAX, INT_MIN, false, 0, "[]"},
        {opIdSliceSeq, tens(), 1, 2, true, 2, "[10,30]"},
        {opIdSliceSeq, tens(), 2, 0, false, 0, "[]"},
        {opIdSliceSeq, tens(), 2, -3, false, 0, "[]"},
        {opIdSliceSeq, tens(), 2, 2, false, 0, "[20,30]"},
        {opIdSliceSeq, tens(), 3, 3, true, -1, "[30,20,10]"},
        {opIdSliceSeq, tens(), 1, 3, true, 0, "[10,10,10]"},
        {opIdSliceSeq, tens(), 1, 3, true, INT_MAX, "[10,0,0]"},
        {opIdSliceSeq, tens(), INT_MAX, 2, true, INT_MAX, "[0,0]"},
        {opIdSliceSeq, tens(), INT_MIN, 2, true, INT_MIN, "[0,0]"},
        {opIdSlice, mFloats({1, 2}), 1, 2, false, 0, "[f1,f2]"},
        {opIdSlice, mVecs({{1, 1, 1, 1}, {2, 2, 2, 2}}), 2, 1, false, 0, "[(2,2,2,2),(1,1,1,1)]"},
        {opIdSlice, mAtoms({"a", "b"}), 1, 3, false, 0, "['a','b','']"},
        {opIdSlice, mRefs({hero}), 0, 1, false, 0, "[null,@hero]"},
        {opIdSlice, mInsts({eng}), 1, 2, false, 0, "[@eng,null]"},
        {opIdSlice, mList({mInt(1), mAtom("a")}), 1, 3, false, 0, "[1,'a',none]"},
        {opIdSlice, mVec(1, 2, 3, 4), 1, 2, false, 0, "none"},
        {opIdSlice, mInt(1), 1, 2, false, 0, "none"},
        {opIdSliceRefs, tens(), 2, 3, false, 0, "[20,30]"},
        {opIdSliceRefs, tens(), 3, 5, false, 0, "[30,none,none]"},
        {opIdSliceSeqRefs, tens(), 1, 2, true, 2, "[10,30]"},
        {opIdSliceRefs, mList({mInt(1)}), 1, 2, false, 0, "[1,none]"},
        {opIdSliceRefs, mAtom("a"), 1, 2, false, 0, "none"},
    };
    ExprRunner run;
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        Value container = c.container();
        std::string before = renderValue(container);
        CodeNode* n = sliceOf(c.id, constant(container), cInt(c.first), cInt(c.second), c.hasStep ? cInt(c.step) : nullptr);
        EXPECT_EQ(renderValue(run.eval(keep(n))), c.expected);
        // Slicing must leave its container unchanged, whether it gives copies or views.
        EXPECT_EQ(renderValue(container), before);
    }
}

TEST_F(OpsSubscriptTest, WritesThroughSliceViews) {
    ExprRunner run;
    Value x = tens()();
    Value views = run.eval(keep(sliceOf(opIdSliceRefs, constant(x), cInt(2), cInt(3))));
    ASSERT_EQ(valueArrayCell(views)->count, 2);
    // Each view carries the type of the element, INTEGER, so it can be assigned like any integer
    // variable.
    EXPECT_EQ(valueValuesCell(views)->data[0].type, uint32_t(typeInteger));
    // Assigns 7 and 8 to the views one by one. This goes through to positions 2 and 3 of x, where
    // an ordinary assignment would have the array of views itself as its target.
    run.eval(keep(node(nodeKindAssignEach, nullptr, constant(views), cInts({7, 8}))));
    EXPECT_EQ(renderValue(x), "[10,7,8]");
    Value copies = run.eval(keep(sliceOf(opIdSlice, constant(x), cInt(1), cInt(2))));
    *valueTypedCell<int32_t>(copies)->data = 0;
    // The plain slice has its own block, so setting its first element to 0 does not reach the 10
    // in x.
    EXPECT_EQ(renderValue(x), "[10,7,8]");
}

// Views and in-place elements hold the block they point into: the array
// growing (its block moves) or being freed leaves them reading the elements
// they were made from, never freed memory.
TEST_F(OpsSubscriptTest, ViewsKeptAfterTheirArrayGrowsOrIsFreed) {
    ExprRunner run;
    // The array belongs to a global, so the test can resize and clear it while the results taken
    // from it are still in use.
    Value x = variableSetAdd(&scriptGlobals, atomIntern("x"), typeIntegers);
    valueAssign(x, tens()());
    // Four ways of pointing into the block are taken before it changes: slice views, a single
    // subscript, views by index array and "last". Each must keep the old block alive by itself.
    Value views = run.eval(keep(sliceOf(opIdSliceRefs, constant(x), cInt(2), cInt(3))));
    Value single = run.eval(keep(binary(opIdSubscript, constant(x), cInt(1))));
    Value gathered = run.eval(keep(binary(opIdSubscriptRefs, constant(x), cInts({3}))));
    Value last = run.eval(keep(unary(opIdLast, constant(x))));
    SharedArray<int32_t>* cell = valueTypedCell<int32_t>(x);
    int32_t* before = cell->data;
    arrayResize(*cell, 4096);
    // Overwrites the grown array, so a view that had moved along to the new block would read -1
    // and not its old value.
    for (int32_t i = 0; i < 4096; i++) cell->data[i] = -1;
    // Makes sure the block really moved; otherwise the checks below would say nothing about views
    // into an old block.
    EXPECT_NE(cell->data, before);
    EXPECT_EQ(renderValue(views), "[20,30]");
    // Now the variable lets go of its array altogether, and the four results must still read 10,
    // 20 and 30 from the block they hold.
    valueClear(x);
    EXPECT_EQ(renderValue(views), "[20,30]");
    EXPECT_EQ(renderValue(single), "10");
    EXPECT_EQ(renderValue(gathered), "[30]");
    EXPECT_EQ(renderValue(last), "30");
}

// x[1] += f() where f frees x: the compound write lands in the block the
// element was read from, which the subscript still holds.
TEST_F(OpsSubscriptTest, CompoundOnAnElementWhoseArrayIsFreedMeanwhile) {
    ExprRunner run;
    Value x = variableSetAdd(&scriptGlobals, atomIntern("x"), typeIntegers);
    valueAssign(x, tens()());
    // The lambda's copy of x names the same global cell, so clearing it empties the variable while
    // the addition is under way.
    sideEffect = [x] { valueClear(x); };
    Value result = run.eval(keep(binary(opIdAddAssign, binary(opIdSubscript, constant(x), cInt(1)), effectNode())));
    // 10 + 5, worked out on the block that the subscript holds. The variable stays empty: the
    // write does not bring its array back.
    EXPECT_EQ(renderValue(result), "15");
    EXPECT_EQ(renderValue(x), "[]");
    // Here the action puts in a new array whose third element is 3. The left operand must still be
    // the 30 read from the old one, so the result is 30 - 5 = 25; reading again would give -2.
    sideEffect = [x] { valueAssign(x, mInts({1, 2, 3, 4, 5, 6, 7, 8})()); };
    // The first half left x empty, so it is filled again. The new action has not run yet; it waits
    // for the evaluation below.
    valueAssign(x, tens()());
    result = run.eval(keep(binary(opIdSub, binary(opIdSubscript, constant(x), cInt(3)), effectNode())));
    EXPECT_EQ(renderValue(result), "25");
}

}  // namespace
