// Random numbers, sorting, swap, extremes, sums and clipping.
#include <climits>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "builtins_test_support.h"
#include "core/random.h"
#include "script/builtins_numeric.h"
#include "script/script_stop.h"
#include "script/step_budget.h"
#include "script/temporaries.h"

namespace {

using namespace builtinsTest;

using NumericBuiltins = ValueTest;

// Calls the handlers of the numeric script built-ins with temporary values and compares what comes
// back, mostly as rendered text, in which a float carries an f in front so that 3 and 3.0 differ.
// Where the text would hide something, such as the cell a pick points into or the sign of a NaN, a
// test takes the Value itself and reads its memory. The draws come from one shared generator, so a
// test that expects particular numbers seeds it first. Globals stand for script variables where a
// built-in writes through its arguments.
const float nan = std::numeric_limits<float>::quiet_NaN();

// One row of a table. The call has already run when its text lands in got; the label names the row
// if the two texts differ.
struct Case {
    const char* label;
    std::string got;
    const char* want;
};

// Goes on after a wrong row, so one run reports every mismatch. The length is passed because the
// array arrives here as a bare pointer.
void expectTable(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) EXPECT_EQ(cases[i].got, cases[i].want) << cases[i].label;
}

// INT_MAX + 1 + 5 is 2147483653, which wraps to -2147483643; 65536 * 65536 is 2^32, which wraps to
// 0 and stays 0 after the 3. The vector minimum moves from (1,5,1,1) to (0,0,0,0) and stays there,
// since 9 is not below 0 although the other components of (-1,9,-1,-1) are smaller. isort answers
// with positions counted from 1: in 30, 10, 20 the smallest is at 2, the next at 3, the largest at
// 1.
TEST_F(NumericBuiltins, Table) {
    // Clip tests the low bound first: with bounds 10 and 1, the value 5 is below 10 and gives 10,
    // while 20 passes that test and is cut to 1. Bounds shorter than the value start over: 1, 5, 9
    // meets the lows 2, 2, 2 and the highs 8, 4, 8 and becomes 2, 4, 8.
    const Case cases[] = {
        {"sort ints", builtinRun(builtinSort, {tempInts({3, 1, 2})}), "[1,2,3]"},
        {"sort ties, zeros kept in order, NaN last",
         builtinRun(builtinSort, {tempFloats({2, nan, 1, -0.0f, 2, 0.0f, nan, -5})}),
         "[f-5,f-0,f0,f1,f2,f2,fnan,fnan]"},
        {"sort zeros other way", builtinRun(builtinSort, {tempFloats({0.0f, -0.0f})}), "[f0,f-0]"},
        {"sort empty", builtinRun(builtinSort, {tempInts({})}), "[]"},
        {"sort other type is the argument", builtinRun(builtinSort, {tempAtoms({atomIntern("b"), atomIntern("a")})}),
         "['b','a']"},
        {"sort nothing", builtinRun(builtinSort, {}), "none"},
        {"isort", builtinRun(builtinIsort, {tempInts({30, 10, 20})}), "[2,3,1]"},
        {"isort ties keep order", builtinRun(builtinIsort, {tempInts({5, 1, 5, 1})}), "[2,4,1,3]"},
        {"isort NaN last", builtinRun(builtinIsort, {tempFloats({nan, 1, nan, 0})}), "[4,2,1,3]"},
        {"isort vectors", builtinRun(builtinIsort, {tempVectors({{1, 1, 1, 1}})}), "none"},
        {"min ints", builtinRun(builtinMin, {tempInts({3, 1, 2})}), "1"},
        {"max floats", builtinRun(builtinMax, {tempFloats({3, 7.5f, 2})}), "f7.5"},
        {"min vectors needs every component smaller",
         builtinRun(builtinMin, {tempVectors({{1, 5, 1, 1}, {0, 0, 0, 0}, {-1, 9, -1, -1}})}), "(0,0,0,0)"},
        {"max vectors", builtinRun(builtinMax, {tempVectors({{1, 5, 1, 1}, {2, 6, 2, 2}, {3, 1, 3, 3}})}),
         "(2,6,2,2)"},
        {"min empty", builtinRun(builtinMin, {tempInts({})}), "none"},
        {"min scalar", builtinRun(builtinMin, {tempInt(4)}), "none"},
        {"sum vector", builtinRun(builtinSum, {tempVector(1, 2, 3, 4)}), "f10"},
        {"sum ints wraps", builtinRun(builtinSum, {tempInts({INT_MAX, 1, 5})}), "-2147483643"},
        {"sum empty floats", builtinRun(builtinSum, {tempFloats({})}), "f0"},
        {"sum vectors", builtinRun(builtinSum, {tempVectors({{1, 2, 3, 4}, {10, 20, 30, 40}})}), "(11,22,33,44)"},
        {"sum empty vectors", builtinRun(builtinSum, {tempVectors({})}), "(0,0,0,0)"},
        {"sum integer is the argument", builtinRun(builtinSum, {tempInt(7)}), "7"},
        {"sum nothing", builtinRun(builtinSum, {}), "none"},
        {"mul ints", builtinRun(builtinMul, {tempInts({2, 3, 4})}), "24"},
        {"mul ints wraps", builtinRun(builtinMul, {tempInts({65536, 65536, 3})}), "0"},
        {"mul empty ints", builtinRun(builtinMul, {tempInts({})}), "0"},
        {"mul floats", builtinRun(builtinMul, {tempFloats({1.5f, 4})}), "f6"},
        {"mul empty floats", builtinRun(builtinMul, {tempFloats({})}), "f0"},
        {"mul vector", builtinRun(builtinMul, {tempVector(1, 2, 3, 4)}), "f24"},
        {"mul vectors", builtinRun(builtinMul, {tempVectors({{1, 2, 3, 4}, {2, 2, 2, 2}})}), "(2,4,6,8)"},
        {"mul empty vectors", builtinRun(builtinMul, {tempVectors({})}), "(0,0,0,0)"},
        {"mul atom is the argument", builtinRun(builtinMul, {tempAtom("x")}), "'x'"},
        {"clip below crossed bounds", builtinRun(builtinClip, {tempInt(5), tempInt(10), tempInt(1)}), "10"},
        {"clip above", builtinRun(builtinClip, {tempInt(20), tempInt(10), tempInt(1)}), "1"},
        {"clip inside", builtinRun(builtinClip, {tempInt(5), tempInt(1), tempInt(10)}), "5"},
        {"clip float bounds converted", builtinRun(builtinClip, {tempFloat(2.5f), tempInt(3), tempInt(4)}), "f3"},
        {"clip vector per component",
         builtinRun(builtinClip, {tempVector(-1, 5, 9, 2), tempVector(0, 0, 0, 0), tempVector(4, 4, 4, 4)}),
         "(0,4,4,2)"},
        {"clip arrays repeat bounds", builtinRun(builtinClip, {tempInts({1, 5, 9}), tempInts({2}), tempInts({8, 4})}),
         "[2,4,8]"},
        {"clip empty bound copies", builtinRun(builtinClip, {tempFloats({1, 9}), tempFloats({}), tempFloat(2)}),
         "[f1,f9]"},
        {"clip atom", builtinRun(builtinClip, {tempAtom("x"), tempInt(1), tempInt(2)}), "none"},
        {"clip two arguments", builtinRun(builtinClip, {tempInt(5), tempInt(1)}), "none"},
        {"rand nothing", builtinRun(builtinRand, {}), "none"},
        {"rand of empty array", builtinRun(builtinRand, {tempInts({})}), "none"},
        {"rand of zero", builtinRun(builtinRand, {tempInt(0)}), "0"},
        {"rand count 0", builtinRun(builtinRand, {tempInt(1), tempInt(5), tempInt(0)}), "none"},
        {"rand count -3", builtinRun(builtinRand, {tempInt(1), tempInt(5), tempInt(-3)}), "none"},
        {"rand count past the limit", builtinRun(builtinRand, {tempInt(1), tempInt(5), tempInt(INT_MAX)}), "none"},
        {"rand count of atoms", builtinRun(builtinRand, {tempAtom("a"), tempAtom("b"), tempInt(3)}), "none"},
        {"rand arrays of no common length", builtinRun(builtinRand, {tempInts({1, 2}), tempInts({})}), "none"},
    };
    expectTable(cases, std::size(cases));
}

// After rands the generator runs the classic rule: seed 1 draws 41, 18467,
// 6334, 26500, ...
TEST_F(NumericBuiltins, RandFollowsTheSeed) {
    builtinRun(builtinRands, {tempInt(1)});
    std::string first;
    for (int i = 0; i < 4; i++) first += builtinRun(builtinRand, {tempInt(100)}) + " ";
    // The bound 100 can itself be drawn, so a draw is scaled by 101: 26500 * 101 / 32768 is 81.7
    // and gives 81, where a scale of 100 would give 80.
    EXPECT_EQ(first, "0 56 19 81 ");

    // The same mix of argument shapes runs twice per seed. If one shape used a varying number of
    // draws, the shapes after it would differ between the runs.
    for (int seed : {7, 12345, -1}) {
        std::string runs[2];
        for (std::string& run : runs) {
            // Seeding inside the inner loop puts both runs at the same start; otherwise the second
            // would carry on where the first ended.
            builtinRun(builtinRands, {tempInt(seed)});
            run += builtinRun(builtinRand, {tempInt(10), tempInt(1)});
            run += builtinRun(builtinRand, {tempFloat(-2.0f)});
            run += builtinRun(builtinRand, {tempVector(1, 2, 3, 4)});
            run += builtinRun(builtinRand, {tempFloat(1.0f), tempFloat(2.0f), tempInt(4)});
            run += builtinRun(builtinRand, {tempInts({0, 10}), tempInts({5, 20, 30})});
        }
        EXPECT_EQ(runs[0], runs[1]) << seed;
    }
    // Bounds in either order draw the same numbers.
    builtinRun(builtinRands, {tempInt(99)});
    std::string up = builtinRun(builtinRand, {tempInt(1), tempInt(10), tempInt(20)});
    builtinRun(builtinRands, {tempInt(99)});
    // Twenty draws in a row make a chance match very unlikely if the bounds were not put in order
    // first.
    EXPECT_EQ(builtinRun(builtinRand, {tempInt(10), tempInt(1), tempInt(20)}), up);
    // A missing seed seeds with 0.
    builtinRun(builtinRands, {});
    // Reads the generator directly, so the check is on its state after seeding and not on how rand
    // scales a draw.
    int32_t a = rngNext();
    rngSeed(0);
    EXPECT_EQ(a, rngNext());
}

TEST_F(NumericBuiltins, RandStaysInItsRange) {
    // An argument with the lowest and highest value it may give, both ends included. A negative
    // argument spans from itself up to 0.
    struct Range {
        Value x;
        int lo, hi;
    } ranges[] = {{tempInt(5), 0, 5}, {tempInt(-5), -5, 0}, {tempInt(INT_MIN), INT_MIN, 0}};
    // The fixed seed makes the draws below the same in each run, so the test cannot fail by bad
    // luck.
    builtinRun(builtinRands, {tempInt(3)});
    for (const Range& r : ranges) {
        std::set<int32_t> seen;
        for (int i = 0; i < 400; i++) {
            Value v = builtinCall(builtinRand, {r.x});
            ASSERT_EQ(v.type, typeInteger);
            int32_t got = *valueIntegerCell(v);
            ASSERT_GE(got, r.lo);
            ASSERT_LE(got, r.hi);
            seen.insert(got);
        }
        // The difference is taken in 64 bits because 0 - INT_MIN does not fit an int. A span of 5
        // holds six values, and 400 draws are enough to meet them all; the INT_MIN span is far too
        // wide for such a check.
        if (int64_t(r.hi) - r.lo == 5) {
            EXPECT_EQ(seen.size(), 6u);
        }
    }
    Value floats = builtinCall(builtinRand, {tempFloat(1.0f), tempFloat(2.0f), tempInt(4)});
    ASSERT_EQ(floats.type, typeFloats);
    // Has to stop the test on a mismatch, since the loop below reads four elements.
    ASSERT_EQ(valueArrayCell(floats)->count, 4);
    for (int i = 0; i < 4; i++) {
        float f = valueTypedCell<float>(floats)->data[i];
        EXPECT_TRUE(f >= 1.0f && f <= 2.0f) << f;
    }
}

// The pick is the element itself, inside the array, also for arrays long
// enough to overflow a 32-bit product.
TEST_F(NumericBuiltins, RandPicksAnElementInPlace) {
    // With a largest draw of 32767, 65538 is the longest array whose product still fits a signed
    // 32-bit integer: 65538 * 32767 is 2147483646. At 200000 the product is about 6.5 billion,
    // past even the unsigned range.
    for (int32_t n : {3, 65538, 200000}) {
        Value a = tempIntegers();
        arrayPrepare(*valueTypedCell<int32_t>(a), n);
        // An element is twice its index, so the value read through a pick tells where it came
        // from.
        for (int32_t i = 0; i < n; i++) valueTypedCell<int32_t>(a)->data[i] = i * 2;
        rngSeed(5);
        for (int i = 0; i < 3000; i++) {
            Value v = builtinCall(builtinRand, {a});
            ASSERT_EQ(v.type, typeInteger);
            const int32_t* cell = valueIntegerCell(v);
            const int32_t* data = valueTypedCell<int32_t>(a)->data;
            // The range is checked before the cell is read below, so a pick outside the array
            // fails here instead of reading foreign memory.
            ASSERT_TRUE(cell >= data && cell < data + n) << n;
            // The distance from the start of the data is the index picked; a copied element would
            // have failed the range check already.
            ASSERT_EQ(*cell, int32_t(cell - data) * 2);
        }
    }
    // The top draw of a long array lands on its last reachable index.
    Value big = tempFloats();
    // The elements are left unset, as the check below compares addresses alone.
    arrayPrepare(*valueTypedCell<float>(big), 100000);
    rngSeed(0);
    int32_t r = rngNext();
    // Seeding again gives rand the very draw that was just read into r.
    rngSeed(0);
    Value v = builtinCall(builtinRand, {big});
    // The index is the draw times the length over 32768, rounded down: a draw of 16384 would give
    // 50000. The product needs 64 bits, as a high draw times 100000 passes the 32-bit range.
    EXPECT_EQ(valueFloatCell(v) - valueTypedCell<float>(big)->data, int64_t(r) * 100000 / 32768);
    // ARRAY picks give the element Value; ATOMS and REFERENCES the cell.
    Value list = tempList({tempInt(4), tempInt(4)});
    EXPECT_EQ(builtinRun(builtinRand, {list}), "4");
    Value atoms = tempAtoms({atomIntern("solo")});
    EXPECT_EQ(builtinRun(builtinRand, {atoms}), "'solo'");
}

TEST_F(NumericBuiltins, RandChoosesAtomsByCoin) {
    Atom a = atomIntern("a"), b = atomIntern("b"), c = atomIntern("c"), d = atomIntern("d");
    rngSeed(1);  // 41 (coin 0: the second array), then 18467 (coin 1: the first)
    // The result is as long as the shorter array. Element 0 comes from the second array, which
    // gives c, and element 1 from the first, which gives b. Both draws are odd, so the coin is not
    // their lowest bit; 41 * 2 / 32768 is 0 and 18467 * 2 / 32768 is 1, which agrees with it.
    EXPECT_EQ(builtinRun(builtinRand, {tempAtoms({a, b, a}), tempAtoms({c, d})}), "['c','b']");
    rngSeed(1);
    // By the same coins element 0 is the second array's 0 and element 1 the first array's 0. The
    // hero in the first array would show up if the coins were read the other way round.
    EXPECT_EQ(builtinRun(builtinRand, {tempHandles(typeReferences, {testObjects.heroHandle, 0}),
                                        tempHandles(typeReferences, {0, 0})}),
              "[null,null]");
}

TEST_F(NumericBuiltins, SwapKeepsEachVariablesType) {
    Value i = globalCopy("i", tempInt(3));
    Value f = globalCopy("f", tempFloat(2.5f));
    // The values cross over and are converted to the type of the variable they land in: 2.5
    // becomes 2 in i, and 3 becomes 3.0 in f. The result is the new value of the first variable.
    EXPECT_EQ(builtinRun(builtinSwap, {i, f}), "2");
    EXPECT_EQ(renderValue(i), "2");
    EXPECT_EQ(renderValue(f), "f3");

    Value xs = globalCopy("xs", tempInts({1, 2}));
    Value ys = globalCopy("ys", tempInts({3, 4, 5}));
    builtinRun(builtinSwap, {xs, ys});
    EXPECT_EQ(renderValue(xs), "[3,4,5]");
    EXPECT_EQ(renderValue(ys), "[1,2]");
    // Both arguments are one variable here, so a swap that emptied one side before reading the
    // other would lose the array.
    builtinRun(builtinSwap, {xs, xs});
    EXPECT_EQ(renderValue(xs), "[3,4,5]");
    EXPECT_EQ(builtinRun(builtinSwap, {xs}), "none");
}

TEST_F(NumericBuiltins, MinmaxWritesOnlyVariablesOfTheElementType) {
    Value lo = globalCopy("lo", tempInt(-1));
    Value hi = globalCopy("hi", tempInt(-1));
    Value wrong = globalCopy("wrong", tempFloat(9.0f));
    // Without variables to write to there is no result either, and lo keeps its -1.
    EXPECT_EQ(builtinRun(builtinMinmax, {tempInts({4, 2, 8, 2})}), "none");
    EXPECT_EQ(renderValue(lo), "-1");
    builtinRun(builtinMinmax, {tempInts({4, 2, 8, 2}), lo, hi});
    EXPECT_EQ(renderValue(lo) + " " + renderValue(hi), "2 8");
    // The two variables are judged apart: the float one is passed over for an array of integers,
    // yet hi still receives 6.
    builtinRun(builtinMinmax, {tempInts({5, 6}), wrong, hi});
    EXPECT_EQ(renderValue(wrong) + " " + renderValue(hi), "f9 6");
    // An empty array has no extremes, so the values of the call before stay.
    builtinRun(builtinMinmax, {tempInts({}), lo, hi});
    EXPECT_EQ(renderValue(lo) + " " + renderValue(hi), "2 6");
    Value vlo = globalCopy("vlo", tempVector(0, 0, 0, 0));
    // hi holds an integer and does not fit a vector array; vlo alone is looked at.
    builtinRun(builtinMinmax, {tempVectors({{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}}), vlo, hi});
    EXPECT_EQ(renderValue(vlo), "(0.5,0.5,0.5,0.5)");
}

TEST_F(NumericBuiltins, SortLeavesItsArgumentAlone) {
    Value a = globalCopy("a", tempInts({3, 1, 2}));
    EXPECT_EQ(builtinRun(builtinSort, {a}), "[1,2,3]");
    EXPECT_EQ(builtinRun(builtinIsort, {a}), "[2,3,1]");
    EXPECT_EQ(renderValue(a), "[3,1,2]");
    Value s = tempInt(7);
    // Equal payloads mean that the sum of a lone integer is the argument's own cell, not a fresh
    // one with the same number.
    EXPECT_EQ(builtinCall(builtinSum, {s}).payload, s.payload);
}

// T must have the element size that the type code stands for, since the cell is filled as raw
// bytes. Copying bytes also keeps the sign of zeros and NaNs.
template <typename T>
Value arrayOf(uint32_t type, const std::vector<T>& xs) {
    Value v = tempOfType(type);
    arrayCellPrepare(valueArrayCell(v), int32_t(xs.size()), int32_t(sizeof(T)));
    memcpy(valueArrayCell(v)->data, xs.data(), xs.size() * sizeof(T));
    return v;
}
// Copies the elements out, so the vector stays valid after the temporaries are reset.
template <typename T>
std::vector<T> elementsOf(Value v) {
    const ArrayCell* cell = valueArrayCell(v);
    const T* data = static_cast<const T*>(cell->data);
    return std::vector<T>(data, data + cell->count);
}
// Turns floats into their bit patterns, because == calls -0 and 0 equal and a NaN unequal to
// itself.
std::vector<uint32_t> bitsOf(const std::vector<float>& xs) {
    std::vector<uint32_t> out(xs.size());
    memcpy(out.data(), xs.data(), xs.size() * sizeof(float));
    return out;
}

// Sorts longer than one run sort runs and merge them; they give what one
// stable sort of the whole gives, bit for bit: ties (and -0 beside 0, NaNs
// of either sign) in their first order, NaNs last.
TEST_F(NumericBuiltins, LongSortsAgreeWithOneStableSort) {
    std::mt19937 rng(58);
    const float floatPool[] = {-0.0f, 0.0f, nan, -nan, 1.5f, -2.0f, std::numeric_limits<float>::infinity()};
    // Puts NaNs after the numbers and treats two NaNs as equal. Plain < would not be a valid order
    // for the standard sorts once NaNs are present.
    auto floatLess = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
    for (int32_t n : {65535, 65537, 3 * 65536 + 17, (1 << 19) + 3}) {
        SCOPED_TRACE(n);
        std::vector<int32_t> ints(static_cast<size_t>(n));
        std::vector<float> floats(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) {
            // A thousand possible values for at least 65535 elements guarantee ties.
            ints[size_t(i)] = int32_t(rng() % 1000) - 500;
            // About a quarter of the elements come from the pool of special values. The rest are
            // eighths from -125 to 124.875, which a float holds exactly.
            floats[size_t(i)] = rng() % 4 ? float(int32_t(rng() % 2000) - 1000) / 8 : floatPool[rng() % 7];
        }
        std::vector<int32_t> intsSorted = ints;
        // Equal integers cannot be told apart, so a plain sort is enough here; the floats need a
        // stable one because -0 and 0 tie but differ in their bits.
        std::sort(intsSorted.begin(), intsSorted.end());
        std::vector<float> floatsSorted = floats;
        std::stable_sort(floatsSorted.begin(), floatsSorted.end(), floatLess);
        std::vector<int32_t> byInt(static_cast<size_t>(n)), byFloat(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) byInt[size_t(i)] = byFloat[size_t(i)] = i;
        // Sorts indices by the elements they point at, so ints itself must stay in its first
        // order.
        std::stable_sort(byInt.begin(), byInt.end(), [&](int32_t a, int32_t b) { return ints[size_t(a)] < ints[size_t(b)]; });
        std::stable_sort(byFloat.begin(), byFloat.end(),
                         [&](int32_t a, int32_t b) { return floatLess(floats[size_t(a)], floats[size_t(b)]); });
        // The built-in counts positions from 1, the index vectors from 0.
        for (int32_t& i : byInt) i++;
        for (int32_t& i : byFloat) i++;
        EXPECT_EQ(elementsOf<int32_t>(builtinCall(builtinSort, {arrayOf(typeIntegers, ints)})), intsSorted);
        EXPECT_EQ(bitsOf(elementsOf<float>(builtinCall(builtinSort, {arrayOf(typeFloats, floats)}))),
                  bitsOf(floatsSorted));
        EXPECT_EQ(elementsOf<int32_t>(builtinCall(builtinIsort, {arrayOf(typeIntegers, ints)})), byInt);
        EXPECT_EQ(elementsOf<int32_t>(builtinCall(builtinIsort, {arrayOf(typeFloats, floats)})), byFloat);
        tempReset();
    }
}

// A stop asked for ends a sort at its next check: the result holds every
// element still, and the stop is taken.
TEST_F(NumericBuiltins, PendingStopEndsASortWithEveryElement) {
    constexpr int32_t n = 1 << 20;
    std::vector<int32_t> down(static_cast<size_t>(n));
    // Falling numbers from n to 1, each once, so the sort has to move nearly everything and a lost
    // or doubled element shows.
    for (int32_t i = 0; i < n; i++) down[size_t(i)] = n - i;
    for (BuiltinHandler handler : {builtinSort, builtinIsort}) {
        // The reference has to come from a run before the stop is asked for.
        std::vector<int32_t> whole = elementsOf<int32_t>(builtinCall(handler, {arrayOf(typeIntegers, down)}));
        scriptStopAsk(scriptStopNow);
        std::vector<int32_t> got = elementsOf<int32_t>(builtinCall(handler, {arrayOf(typeIntegers, down)}));
        EXPECT_TRUE(scriptStop.stopped);
        // The stop must not carry over into the next handler's reference run.
        scriptStopClear();
        // A difference from the full result proves that the sort really ended early.
        EXPECT_NE(got, whole);
        std::sort(got.begin(), got.end());
        // One check serves both handlers: the elements are 1 to n, and isort's positions are 1 to
        // n as well.
        for (int32_t i = 0; i < n; i++) ASSERT_EQ(got[size_t(i)], i + 1);
        tempReset();
    }
}

}  // namespace
