// The set operators, searches and set-like built-ins answer by hash index.
// Random tables of small arrays, drawn from pools rich in the hard cases of
// each equality (minus zero, NaNs of both signs, dead handles, equal words
// of other types, one block held twice), are run through them and through
// plain scans that follow the rules word for word; results must match bit
// for bit, order and duplicates included.
#include <chrono>
#include <climits>
#include <cmath>
#include <random>

#include "builtins_test_support.h"
#include "ops_test_support.h"
#include "script/builtins_array.h"
#include "script/ops_common.h"
#include "script/script_stop.h"
#include "script/step_budget.h"

namespace {

// ---- the scans the indexes replace ----

template <typename K>
int32_t slowFind(const std::vector<typename K::T>& data, const typename K::T& v) {
    // K supplies the element type T and its equality. The lowest matching position wins, which
    // decides the copy a union keeps and the position that "in" reports. An element that K::equal
    // refuses even against itself yields -1.
    for (size_t i = 0; i < data.size(); i++)
        if (K::equal(data[i], v)) return int32_t(i);
    return -1;
}

template <typename K>
std::vector<typename K::T> slowUnion(std::vector<typename K::T> l, const std::vector<typename K::T>& r) {
    // The left array is taken by value because the right one is appended to it. The first of equal
    // elements stays, in order: {2 1 2} with {3 1} gives {2 1 3}. With an empty right side this is
    // the plain removal of duplicates.
    std::vector<typename K::T> out;
    l.insert(l.end(), r.begin(), r.end());
    for (const auto& x : l)
        if (slowFind<K>(out, x) < 0) out.push_back(x);
    return out;
}

template <typename K>
std::vector<typename K::T> slowFilter(const std::vector<typename K::T>& l, const std::vector<typename K::T>& r,
                                      bool kept) {
    // Duplicates on the left survive, since each element is judged alone: {1 1 2} against {1}
    // gives {1 1} when kept is true and {2} when it is false.
    std::vector<typename K::T> out;
    for (const auto& x : l)
        if ((slowFind<K>(r, x) >= 0) == kept) out.push_back(x);
    return out;
}

template <typename K>
std::vector<int32_t> slowScan(const std::vector<typename K::T>& l, const std::vector<typename K::T>& r, bool found) {
    // Results are positions in r, counted from 1: for l = {5} and r = {4 5 5}, found gives {2 3}
    // and not found gives {1}. An empty l gives an empty result both ways; without the early
    // return, "not found" would list every position of r.
    std::vector<int32_t> out;
    if (l.empty()) return out;
    for (size_t i = 0; i < r.size(); i++)
        if ((slowFind<K>(l, r[i]) >= 0) == found) out.push_back(int32_t(i + 1));
    return out;
}

template <typename K>
std::vector<int32_t> slowIn(const std::vector<typename K::T>& l, const std::vector<typename K::T>& r) {
    // One result for each element of l, its first position in r. The -1 of a failed search becomes
    // 0, so {7 8} in {9 7 7} gives {2 0}.
    std::vector<int32_t> out;
    for (const auto& x : l) out.push_back(slowFind<K>(r, x) + 1);
    return out;
}

// 0 for none.
template <typename K>
int32_t slowNotIn(const std::vector<typename K::T>& l, const std::vector<typename K::T>& r) {
    // The outer loop runs over l, so a later element counts only if all of r equals the ones
    // before it. {1} against {1 3} gives 2; {1 2} against {1 1} finds nothing for 1, then gives 1
    // for the 2.
    for (const auto& x : l)
        for (size_t j = 0; j < r.size(); j++)
            if (!K::equal(r[j], x)) return int32_t(j + 1);
    return 0;
}

template <typename K>
void slowInclude(std::vector<typename K::T>* a, const std::vector<typename K::T>& items) {
    // The search covers items already appended, so including {4 4} in {1} adds a single 4.
    for (const auto& x : items)
        if (slowFind<K>(*a, x) < 0) a->push_back(x);
}

template <typename K>
void slowExclude(std::vector<typename K::T>* a, const std::vector<typename K::T>& items, bool every) {
    for (const auto& x : items) {
        // Each item removes only its first match, and the last element fills the hole: taking 1
        // out of {1 2 1 3} gives {3 2 1}. A second 1 among the items would remove the other one.
        if (!every) {
            int32_t i = slowFind<K>(*a, x);
            if (i < 0) continue;
            (*a)[size_t(i)] = a->back();
            a->pop_back();
            continue;
        }
        // Walking down from the end means the element moved into a hole has already been checked.
        // For {1 2 1 3} without 1, the 3 moves to index 2 and then to index 0, leaving {3 2}. The
        // resulting order is part of what is compared.
        size_t n = a->size();
        for (size_t i = n; i-- > 0;)
            if (K::equal((*a)[i], x)) (*a)[i] = (*a)[--n];
        a->resize(n);
    }
}

// ---- values as comparable text ----

std::string elementBytes(const Value& v) {
    // Identity is compared, not content: the type word and the payload's address. Two cells that
    // both hold 1 give different text, which shows which of two equal elements was kept.
    uintptr_t p = reinterpret_cast<uintptr_t>(v.payload);
    return std::string(reinterpret_cast<const char*>(&v.type), 4) + std::string(reinterpret_cast<const char*>(&p), 8);
}
template <typename T>
std::string elementBytes(const T& v) {
    // Raw bytes tell 0 from -0 and one NaN from another, where a float comparison could not.
    return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

template <typename T>
std::string arrayBytes(uint32_t type, const T* data, int32_t n) {
    // The type and count come first, so empty arrays of different types still differ.
    std::string out = "array " + std::to_string(type) + " of " + std::to_string(n) + ":";
    for (int32_t i = 0; i < n; i++) out += elementBytes(data[i]);
    return out;
}

template <typename T>
std::string arrayBytes(uint32_t type, const std::vector<T>& v) {
    return arrayBytes(type, v.data(), int32_t(v.size()));
}

template <typename T>
std::string resultBytes(Value r) {
    // "not in" answers none or a single INTEGER, and the position operators answer INTEGERS
    // whatever T is, so these are handled before the data is read as T.
    if (r.type == typeNone) return "none";
    if (r.type == typeInteger) return "integer " + std::to_string(*static_cast<int32_t*>(r.payload));
    const ArrayCell* cell = valueArrayCell(r);
    int32_t n = cell->data && cell->count > 0 ? cell->count : 0;
    if (r.type == typeIntegers) return arrayBytes(r.type, static_cast<const int32_t*>(cell->data), n);
    return arrayBytes(r.type, static_cast<const T*>(cell->data), n);
}

template <typename T>
Value arrayOf(uint32_t type, const std::vector<T>& xs) {
    Value v = tempOfType(type);
    arrayCellPrepare(valueArrayCell(v), int32_t(xs.size()), int32_t(sizeof(T)));
    // The copy is shallow: for ARRAY elements it takes type and payload pointer, so arrays drawn
    // from one pool share its cells. An empty vector may have a null data pointer, which memcpy
    // must not be given.
    if (!xs.empty()) memcpy(static_cast<void*>(valueArrayCell(v)->data), xs.data(), xs.size() * sizeof(T));
    return v;
}

// ---- the tables ----

// Mostly short arrays; every eighth one long, so that equal elements form
// deep classes and the removals move many of them.
template <typename T>
std::vector<T> draw(std::mt19937* rng, const std::vector<T>& pool) {
    // Lengths run from 0 to 299 or from 0 to 16, so empty operands occur too. The pools are far
    // smaller than the long arrays, which forces many duplicates.
    uint32_t most = (*rng)() % 8 == 0 ? 300 : 17;
    std::vector<T> out(size_t((*rng)() % most));
    for (T& x : out) x = pool[(*rng)() % pool.size()];
    return out;
}

class SetIndexReference : public InterpTest {
protected:
    // The fixed seed makes failures repeatable. Each test gets a new fixture and so starts the
    // same sequence, whatever ran before it.
    std::mt19937 rng{20261225};

    // Every operator on random pairs of arrays of the type.
    template <typename K>
    void operatorsMatchScans(uint32_t type, const std::vector<typename K::T>& pool) {
        using T = typename K::T;
        ExprRunner run;
        for (int trial = 0; trial < 400; trial++) {
            std::vector<T> l = draw(&rng, pool), r = draw(&rng, pool);
            // Operands are built anew from l and r for each operator, so one that changed its
            // input could not affect the next. The unary caret uses l alone.
            auto eval = [&](uint16_t op) {
                CodeNode* n = op == opIdCaret ? unary(op, constant(arrayOf(type, l)))
                                              : binary(op, constant(arrayOf(type, l)), constant(arrayOf(type, r)));
                return resultBytes<T>(run.eval(keep(n)));
            };
            SCOPED_TRACE("trial " + std::to_string(trial));
            EXPECT_EQ(eval(opIdCaret), arrayBytes(type, slowUnion<K>(l, {})));
            EXPECT_EQ(eval(opIdCaretAdd), arrayBytes(type, slowUnion<K>(l, r)));
            EXPECT_EQ(eval(opIdCaretMul), arrayBytes(type, slowFilter<K>(l, r, true)));
            EXPECT_EQ(eval(opIdCaretSub), arrayBytes(type, slowFilter<K>(l, r, false)));
            EXPECT_EQ(eval(opIdScan), arrayBytes(typeIntegers, slowScan<K>(l, r, true)));
            EXPECT_EQ(eval(opIdNotScan), arrayBytes(typeIntegers, slowScan<K>(l, r, false)));
            EXPECT_EQ(eval(opIdIn), arrayBytes(typeIntegers, slowIn<K>(l, r)));
            // The scan's 0 stands for no result, which the operator expresses as none, not as the
            // integer 0.
            int32_t nin = slowNotIn<K>(l, r);
            EXPECT_EQ(eval(opIdNotIn), nin ? "integer " + std::to_string(nin) : "none");
        }
    }

    // include, excludef and exclude on random arrays and items.
    template <typename K>
    void editsMatchScans(uint32_t type, const std::vector<typename K::T>& pool) {
        using T = typename K::T;
        struct Edit {
            BuiltinHandler handler;
            int form;  // 0 include, 1 first, 2 every
        };
        for (Edit e : {Edit{builtinInclude, 0}, Edit{builtinExcludef, 1}, Edit{builtinExclude, 2}}) {
            for (int trial = 0; trial < 300; trial++) {
                std::vector<T> a = draw(&rng, pool), items = draw(&rng, pool);
                Value array = arrayOf(type, a);
                // These built-ins change their first argument in place, so the array itself is
                // compared afterwards and the return value is ignored.
                builtinsTest::builtinCall(e.handler, {array, arrayOf(type, items)});
                if (e.form == 0) slowInclude<K>(&a, items);
                else slowExclude<K>(&a, items, e.form == 2);
                SCOPED_TRACE("form " + std::to_string(e.form) + " trial " + std::to_string(trial));
                EXPECT_EQ(resultBytes<T>(array), arrayBytes(type, a));
            }
        }
    }
};

const float nan1 = std::nanf("");
const float nan2 = -std::nanf("7");

TEST_F(SetIndexReference, IntegersAndAtoms) {
    // As unsigned words the last two are the bits of -1 and of the smallest int32, so the sign bit
    // gets tested as well.
    std::vector<uint32_t> pool = {0, 1, 2, 3, 0xffffffffu, 0x80000000u};
    operatorsMatchScans<WordElements>(typeIntegers, pool);
    editsMatchScans<WordElements>(typeIntegers, pool);
    std::vector<uint32_t> atoms = {0, uint32_t(atomIntern("a")), uint32_t(atomIntern("b")), uint32_t(atomIntern("c"))};
    operatorsMatchScans<WordElements>(typeAtoms, atoms);
    editsMatchScans<WordElements>(typeAtoms, atoms);
}

TEST_F(SetIndexReference, FloatsWithZerosAndNaNs) {
    // The two zeros are equal as floats but differ in bytes, so the comparison shows whether the
    // first one met was kept.
    std::vector<float> pool = {0.0f, -0.0f, nan1, nan2, 1.0f, -1.0f, INFINITY, 2.5f};
    operatorsMatchScans<FloatElements>(typeFloats, pool);
    editsMatchScans<FloatElements>(typeFloats, pool);
}

TEST_F(SetIndexReference, VectorsWithZerosAndNaNs) {
    std::vector<Vector4> pool = {{0, 0, 0, 0}, {-0.0f, 0, 0, -0.0f}, {1, 0, 0, 0}, {1, nan1, 0, 0},
                                 {1, nan2, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
    operatorsMatchScans<VectorElements>(typeVectors, pool);
    editsMatchScans<VectorElements>(typeVectors, pool);
}

// Dead handles compare as null in the operators; the built-ins compare
// words.
TEST_F(SetIndexReference, ReferencesWithDeadHandles) {
    // Null, a live object and two dead handles. Under HandleElements the null and the dead handles
    // form one class, whereas WordElements sees four distinct values, so the two calls expect
    // different groupings from one pool.
    std::vector<uint32_t> pool = {0, testObjects.heroHandle, staleHandle(), staleHandle() + 1};
    operatorsMatchScans<HandleElements>(typeReferences, pool);
    editsMatchScans<WordElements>(typeReferences, pool);
}

// ARRAY elements of mixed types: equal words of other types differ, a FLOAT
// compares by its word (minus zero apart, one NaN equal to itself), a VECTOR
// by its floats, an array by its block.
TEST_F(SetIndexReference, MixedArrayElements) {
    // shared and sameBlock are two values over one block and count as equal; the later {1 2} has
    // the same content in a block of its own and does not.
    Value shared = arrayOf(typeIntegers, std::vector<int32_t>{1, 2});
    Value sameBlock = tempArrayFrom(typeIntegers, valueArrayCell(shared));
    // Repeated entries such as the two INTEGER 1 values live in separate cells, so equality by
    // word and identity by address can be told apart. The last entry is an INTEGER without a
    // payload.
    std::vector<Value> pool = {
        Value{typeNone, nullptr}, tempInteger(1), tempInteger(1), tempInteger(0), tempFloat(0.0f), tempFloat(-0.0f),
        tempFloat(nan1), tempFloat(nan1), ::tempAtom(0), tempVector(0, 0, 0, 0), tempVector(-0.0f, 0, 0, 0),
        tempVector(nan1, 0, 0, 0), shared, sameBlock, arrayOf(typeIntegers, std::vector<int32_t>{1, 2}),
        arrayOf(typeFloats, std::vector<float>{}), Value{typeInteger, nullptr}};
    operatorsMatchScans<ValueElements>(typeArray, pool);
}

// ---- large inputs and stopping ----

std::vector<int32_t> counting(int32_t from, int32_t n, int32_t step) {
    std::vector<int32_t> out(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) out[size_t(i)] = from + i * step;
    return out;
}

// Arrays of 200,000 elements took seconds to minutes by scanning.
TEST_F(SetIndexReference, LargeInputsTakeLinearTime) {
    constexpr int32_t n = 200000;
    auto start = std::chrono::steady_clock::now();
    Value all = arrayOf(typeIntegers, counting(0, n, 1));
    // The items are the even numbers below n, which leaves the n / 2 odd ones. The next call lists
    // each odd number once, enough to empty the array although excludef removes one match per
    // item.
    builtinsTest::builtinCall(builtinExclude, {all, arrayOf(typeIntegers, counting(0, n / 2, 2))});
    EXPECT_EQ(valueArrayCell(all)->count, n / 2);
    builtinsTest::builtinCall(builtinExcludef, {all, arrayOf(typeIntegers, counting(1, n / 2, 2))});
    EXPECT_EQ(valueArrayCell(all)->count, 0);
    // Refills the empty array with n down to 1, all distinct.
    builtinsTest::builtinCall(builtinInclude, {all, arrayOf(typeIntegers, counting(n, n, -1))});
    EXPECT_EQ(valueArrayCell(all)->count, n);
    ExprRunner run;
    // The right side holds the even numbers from 0 to 2n - 2; of 1 to n, half are among them.
    Value both = run.eval(keep(binary(opIdCaretMul, constant(all), constant(arrayOf(typeIntegers, counting(0, n, 2))))));
    EXPECT_EQ(valueArrayCell(both)->count, n / 2);
    Value seen = run.eval(keep(binary(opIdIn, constant(all), constant(all))));
    EXPECT_EQ(valueArrayCell(seen)->count, n);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
}

// A stop asked for ends a long edit or search at its next check, with what
// it has so far; the caller's loop check then ends the run.
TEST_F(SetIndexReference, PendingStopEndsLongLoops) {
    constexpr int32_t n = 200000;
    Value all = arrayOf(typeIntegers, counting(0, n, 1));
    Value items = arrayOf(typeIntegers, counting(0, n, 1));
    // Asked before the calls, the stop is already pending when their loops first check for it.
    scriptStopAsk(scriptStopNow);
    builtinsTest::builtinCall(builtinExclude, {all, items});
    builtinsTest::builtinCall(builtinInclude, {all, arrayOf(typeIntegers, counting(n, n, 1))});
    ExprRunner run;
    Value both = run.eval(keep(binary(opIdCaretMul, constant(all), constant(items))));
    // The request outlives the calls, so it is cleared here; left set, it would end loops in later
    // tests.
    scriptStopClear();
    EXPECT_EQ(valueArrayCell(all)->count, n);
    // Both operands hold the same n numbers, so a finished intersection would have n elements;
    // fewer show that it ended early with a partial result.
    EXPECT_LT(valueArrayCell(both)->count, n);
}

}  // namespace
