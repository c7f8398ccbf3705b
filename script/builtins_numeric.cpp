/*
 * Does the number work of scripts: random draws, sorting, swapping, extremes, totals and clamping.
 * The type of the first argument usually picks the path, and the other operands are converted to
 * suit it. Array answers are written into a result array made by builtinResultTyped, so sorting
 * and clamping leave their input as it was, while swap and minmax write to the caller's variables.
 * Several paths set no result at all for empty arrays or types they do not handle. Long sorts run
 * through sortStoppable, which may end early and leave a partly ordered result.
 */
#include "script/builtins_numeric.h"

#include <algorithm>
#include <cmath>

#include "core/int_math.h"
#include "core/maths.h"
#include "core/random.h"
#include "script/builtins_support.h"
#include "script/conversions.h"
#include "script/script_limits.h"
#include "script/step_budget.h"
#include "script/temporaries.h"

// ---- debugging hooks ----

void builtinDbgBreakpoint(CallRecord* record) {
    // The conversions run for their side effects only (an atom's static instance).
    callArgReference(0, record);
    callArgInteger(0, record);
    callArgFloat(0, record);
}

void builtinDbgLogging(CallRecord* record) { callArgInteger(0, record); }

// ---- random numbers ----

// Bounds in either order.
static int32_t randBetween(int32_t a, int32_t b) { return a <= b ? randomInt(a, b) : randomInt(b, a); }
static float randBetween(float a, float b) { return a < b ? randomFloat(a, b) : randomFloat(b, a); }
// Makes four separate draws in the order x, y, z, w. Each component has its own pair of bounds, so
// a may be the lower one in x and the upper one in y.
static Vector4 randBetween(const Vector4& a, const Vector4& b) {
    Vector4 r;
    r.x = randBetween(a.x, b.x);
    r.y = randBetween(a.y, b.y);
    r.z = randBetween(a.z, b.z);
    r.w = randBetween(a.w, b.w);
    return r;
}

static void resultVector(CallRecord* record, const Vector4& v) { callResultVector(record, v.x, v.y, v.z, v.w); }

// One element of the array itself: its type and its cell inside the array.
static void randPick(CallRecord* record, Value v) {
    ArrayCell* cell = valueArrayCell(v);
    int32_t n = builtinCellCount(cell);
    // An empty array has no index to draw, so no result is set.
    if (n == 0) return;
    int32_t i = randomIndex(n);
    if (v.type == typeArray) {
        // Elements of a typeArray are Values that carry their own type, so the chosen one is
        // passed on as it stands.
        builtinResultValue(record, static_cast<Value*>(cell->data)[i]);
        return;
    }
    // Typed arrays hold bare elements, so the slot is found by byte offset. The product is taken
    // in 64 bits because index times element size can exceed 32.
    char* slot = static_cast<char*>(cell->data) + int64_t(i) * elementSizeByType[v.type];
    // The Value points at the slot itself, not at a local copy.
    builtinResultValue(record, Value{elementTypeOf(v.type), slot});
}

static void randOne(CallRecord* record) {
    Value x = callArg(0, record);
    switch (x.type) {
        // The other bound is 0, and randBetween accepts either order: -5 draws between -5 and 0.
        case typeInteger: callResultInteger(record, randBetween(0, *valueIntegerCell(x))); return;
        case typeFloat: callResultFloat(record, randBetween(0.0f, *valueFloatCell(x))); return;
        case typeVector: resultVector(record, randBetween(Vector4{0, 0, 0, 0}, *valueVectorCell(x))); return;
        case typeIntegers:
        case typeFloats:
        case typeVectors:
        case typeAtoms:
        case typeReferences:
        case typeArray: randPick(record, x); return;
        default: callResultFloat(record, randBetween(0.0f, valueAsFloat(x))); return;
    }
}

// Element i drawn between lo[i] and hi[i], over the shorter of the two.
template <typename T>
static void randArrays(CallRecord* record, uint32_t type, const SharedArray<T>* lo, const SharedArray<T>* hi) {
    int32_t n = std::min(builtinArrayCount(lo),
                         builtinArrayCount(hi));
    // When either array is empty no result is set, rather than an empty array.
    if (n == 0) return;
    T* out = builtinResultTyped<T>(record, type, n);
    for (int32_t i = 0; i < n; i++) out[i] = randBetween(lo->data[i], hi->data[i]);
}

// Element i is lo[i] or hi[i] by a coin, lo's when it shows 1.
template <typename T>
static void randChoose(CallRecord* record, uint32_t type, const SharedArray<T>* lo, const SharedArray<T>* hi) {
    int32_t n = std::min(builtinArrayCount(lo),
                         builtinArrayCount(hi));
    if (n == 0) return;
    T* out = builtinResultTyped<T>(record, type, n);
    // Each element takes one coin, and both candidates share the index i, so values never move to
    // another position.
    for (int32_t i = 0; i < n; i++) out[i] = randomCoin() == 1 ? lo->data[i] : hi->data[i];
}

static void randTwo(CallRecord* record) {
    Value lo = callArg(0, record);
    Value hi = callArg(1, record);
    // The type of lo decides the type of the result: an integer lo with a float hi draws integers,
    // with hi converted first.
    switch (lo.type) {
        case typeInteger: callResultInteger(record, randBetween(*valueIntegerCell(lo), valueAsInteger(hi))); return;
        case typeFloat: callResultFloat(record, randBetween(*valueFloatCell(lo), valueAsFloat(hi))); return;
        case typeVector: resultVector(record, randBetween(*valueVectorCell(lo), valueAsVector(hi))); return;
        case typeIntegers:
            randArrays(record, typeIntegers, valueTypedCell<int32_t>(lo), valueGetIntegers(hi));
            return;
        case typeFloats: randArrays(record, typeFloats, valueTypedCell<float>(lo), valueGetFloats(hi)); return;
        case typeVectors: randArrays(record, typeVectors, valueTypedCell<Vector4>(lo), valueGetVectors(hi)); return;
        // Atoms and references have no values in between to draw, so an element is chosen from one
        // side or the other.
        case typeAtoms:
            randChoose(record, typeAtoms, valueTypedCell<Atom>(lo), valueGetAtoms(hi));
            return;
        case typeReferences:
            randChoose(record, typeReferences, valueTypedCell<uint32_t>(lo), valueGetReferences(hi));
            return;
        default: callResultFloat(record, randBetween(valueAsFloat(lo), valueAsFloat(hi))); return;
    }
}

template <typename T>
static void randMany(CallRecord* record, uint32_t type, T lo, T hi, int32_t n) {
    T* out = builtinResultTyped<T>(record, type, n);
    for (int32_t i = 0; i < n; i++) out[i] = randBetween(lo, hi);
}

static void randCount(CallRecord* record) {
    int32_t n = callArgInteger(2, record);
    // The count is checked before the result array is made. One that is not positive, or does not
    // fit the script's limit, sets no result.
    if (n <= 0 || !scriptCountFits(n)) return;
    Value lo = callArg(0, record);
    Value hi = callArg(1, record);
    switch (lo.type) {
        case typeInteger: randMany(record, typeIntegers, *valueIntegerCell(lo), valueAsInteger(hi), n); return;
        case typeFloat: randMany(record, typeFloats, *valueFloatCell(lo), valueAsFloat(hi), n); return;
        case typeVector: randMany(record, typeVectors, *valueVectorCell(lo), valueAsVector(hi), n); return;
        // A repeated draw needs scalar or vector bounds; an array as lo sets no result.
        default: return;
    }
}

// One argument is a bound against 0 or an array to pick from, two are bounds, and a third is a
// count of draws. Further arguments are ignored, and with none no result is set.
void builtinRand(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc == 1)
        randOne(record);
    else if (argc == 2)
        randTwo(record);
    else if (argc >= 3)
        randCount(record);
}

// The cast wraps negative seeds: -1 becomes 4294967295.
void builtinRands(CallRecord* record) { rngSeed(uint32_t(callArgInteger(0, record))); }

// ---- sorting ----

// A strict weak order on floats: numbers ascending, every NaN after them.
static bool floatBefore(float a, float b) {
    // Plain < would make a NaN equivalent to every number, which breaks the ordering that the
    // standard sorts and merges require. Here NaNs are equivalent only to each other.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

// A sort of 2^24 elements takes about a second, so it reads the stop
// request between runs and merges: runs of sortRun elements are sorted, then
// merged pairwise through a buffer. Stopped part way, data holds all its
// elements in some order. Stable where the runs are sorted stably (the
// merges keep the left run's elements first).
constexpr int32_t sortRun = 1 << 16;

template <bool stable, typename T, typename Less>
static void sortStoppable(T* data, int32_t n, Less less) {
    for (int32_t i = 0; i < n; i += sortRun) {
        // Stopping here needs no clean-up, as the buffer does not exist yet: the runs before i are
        // sorted and the rest is untouched.
        if (!scriptStepTakeInLoop(nullptr)) return;
        T* end = data + i + std::min(n - i, sortRun);
        if constexpr (stable) std::stable_sort(data + i, end, less);
        else std::sort(data + i, end, less);
    }
    // A single run is already in order, and an empty array ends here too.
    if (n <= sortRun) return;
    T* buffer = static_cast<T*>(memHeapAlloc(size_t(n) * sizeof(T)));
    T* from = data;
    T* to = buffer;
    // Sorted stretches double in length with each pass. 200000 elements make runs of 65536, 65536,
    // 65536 and 3392; the first pass leaves stretches of 131072 and 68928, and the second merges
    // those. The 64-bit width keeps the doubling from overflowing.
    for (int64_t width = sortRun; width < n; width *= 2) {
        int64_t lo = 0;
        for (; lo < n && scriptStepTakeInLoop(nullptr); lo += 2 * width) {
            // Both ends are cut off at n. A last stretch without a partner is merged with an empty
            // one, which still copies it across; without that its elements would be missing from
            // the next source.
            int64_t mid = std::min<int64_t>(lo + width, n), hi = std::min<int64_t>(lo + 2 * width, n);
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
        }
        // A pass stopped part way leaves its source whole.
        if (lo < n) break;
        // The roles change only after a full pass, so from holds every element at each exit from
        // the loop.
        std::swap(from, to);
    }
    // After an odd number of full passes the elements are in the buffer and must come back: 100000
    // elements take one pass and are copied, 200000 take two and are not.
    if (from != data) memcpy(data, from, size_t(n) * sizeof(T));
    memHeapFree(buffer);
}

void builtinSort(CallRecord* record) {
    if (builtinArgCount(record) < 1) return;
    Value v = callArg(0, record);
    if (v.type == typeIntegers) {
        const SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
        int32_t n = builtinCellCount(valueArrayCell(v));
        int32_t* out = builtinResultTyped<int32_t>(record, typeIntegers, n);
        // Sorting works on the result's copy, so the argument keeps its order.
        if (n > 0) memcpy(out, a->data, size_t(n) * sizeof(int32_t));
        // Equal integers are alike: no need of a stable order.
        sortStoppable<false>(out, n, std::less<int32_t>());
    } else if (v.type == typeFloats) {
        const SharedArray<float>* a = valueTypedCell<float>(v);
        int32_t n = builtinCellCount(valueArrayCell(v));
        float* out = builtinResultTyped<float>(record, typeFloats, n);
        if (n > 0) memcpy(out, a->data, size_t(n) * sizeof(float));
        // Floats that compare equal can still differ, such as -0.0 and 0.0 or two NaNs, so the
        // stable sort keeps them in their input order.
        sortStoppable<true>(out, n, floatBefore);
    } else {
        // Other types come back as they are.
        builtinResultValue(record, v);
    }
}

void builtinIsort(CallRecord* record) {
    Value v = callArg(0, record);
    // Only INTEGERS and FLOATS can be ranked; other types set no result.
    if (v.type != typeIntegers && v.type != typeFloats) return;
    int32_t n = builtinCellCount(valueArrayCell(v));
    int32_t* out = builtinResultTyped<int32_t>(record, typeIntegers, n);
    for (int32_t i = 0; i < n; i++) out[i] = i;
    if (v.type == typeFloats) {
        const float* keys = valueTypedCell<float>(v)->data;
        // The indices are moved and the keys stay put. Stability lists equal keys by rising
        // position.
        sortStoppable<true>(out, n, [keys](int32_t a, int32_t b) { return floatBefore(keys[a], keys[b]); });
    } else {
        const int32_t* keys = valueTypedCell<int32_t>(v)->data;
        sortStoppable<true>(out, n, [keys](int32_t a, int32_t b) { return keys[a] < keys[b]; });
    }
    // Positions become 1-based only after the sort, since the comparisons use them as indices into
    // keys: [30, 10, 20] sorts to 1, 2, 0 and is answered as 2, 3, 1.
    for (int32_t i = 0; i < n; i++) out[i] += 1;
}

// ---- swap ----

void builtinSwap(CallRecord* record) {
    if (builtinArgCount(record) < 2) return;
    Value a = callArg(0, record);
    Value b = callArg(1, record);
    // The value of a is put aside before a is overwritten. The holder has b's type, so the last
    // assignment is between equal types.
    Value held = tempOfType(b.type);
    valueAssign(held, a);
    valueAssign(a, b);
    valueAssign(b, held);
    // The result is a after the exchange, holding what came from b.
    builtinResultValue(record, a);
}

// ---- minimum and maximum ----

static bool lessThan(int32_t a, int32_t b) { return a < b; }
static bool lessThan(float a, float b) { return a < b; }
// A vector is less only when all four components are. (0, 0, 0, 0) and (1, -1, 1, 1) are therefore
// unordered, and the one that comes first in the array stays both minimum and maximum.
static bool lessThan(const Vector4& a, const Vector4& b) { return a.x < b.x && a.y < b.y && a.z < b.z && a.w < b.w; }

// A later element replaces the current extreme only when strictly beyond it.
template <typename T>
static bool findExtremes(const ArrayCell* cell, T* lowest, T* highest) {
    int32_t n = builtinCellCount(cell);
    // Nothing is written to the outputs for an empty array, so callers must test the answer before
    // reading them.
    if (n == 0) return false;
    const T* data = static_cast<const T*>(cell->data);
    // Starting from the first element avoids any sentinel value. Comparisons with NaN are false,
    // so a NaN in first place stays the answer, while a later one is passed over.
    T lo = data[0], hi = data[0];
    for (int32_t i = 1; i < n; i++) {
        if (lessThan(data[i], lo)) lo = data[i];
        if (lessThan(hi, data[i])) hi = data[i];
    }
    *lowest = lo;
    *highest = hi;
    return true;
}

static void extremeResult(CallRecord* record, bool highest) {
    Value v = callArg(0, record);
    const ArrayCell* cell = valueArrayCell(v);
    if (v.type == typeIntegers) {
        int32_t lo, hi;
        if (findExtremes(cell, &lo, &hi)) callResultInteger(record, highest ? hi : lo);
    } else if (v.type == typeFloats) {
        float lo, hi;
        if (findExtremes(cell, &lo, &hi)) callResultFloat(record, highest ? hi : lo);
    } else if (v.type == typeVectors) {
        Vector4 lo, hi;
        if (findExtremes(cell, &lo, &hi)) resultVector(record, highest ? hi : lo);
    }
}

void builtinMin(CallRecord* record) { extremeResult(record, false); }
void builtinMax(CallRecord* record) { extremeResult(record, true); }

template <typename T>
static void storeExtremes(const ArrayCell* cell, uint32_t elementType, Value minVar, Value maxVar) {
    T lo, hi;
    if (!findExtremes(cell, &lo, &hi)) return;
    // The value is written straight into the caller's variable, so the types must match exactly. A
    // FLOAT variable given with an INTEGERS array is left unchanged.
    if (minVar.type == elementType) *static_cast<T*>(minVar.payload) = lo;
    if (maxVar.type == elementType) *static_cast<T*>(maxVar.payload) = hi;
}

void builtinMinmax(CallRecord* record) {
    if (builtinArgCount(record) < 3) return;
    Value v = callArg(0, record);
    Value minVar = callArg(1, record);
    Value maxVar = callArg(2, record);
    const ArrayCell* cell = valueArrayCell(v);
    if (v.type == typeIntegers)
        storeExtremes<int32_t>(cell, typeInteger, minVar, maxVar);
    else if (v.type == typeFloats)
        storeExtremes<float>(cell, typeFloat, minVar, maxVar);
    else if (v.type == typeVectors)
        storeExtremes<Vector4>(cell, typeVector, minVar, maxVar);
}

// ---- sum and product ----

void builtinSum(CallRecord* record) {
    Value v = callArg(0, record);
    int32_t n = valueIsArrayType(v.type) ? builtinCellCount(valueArrayCell(v)) : 0;
    // A single vector is summed across its components into a float, while a VECTORS array below is
    // summed component by component into a vector.
    if (v.type == typeVector) {
        const Vector4& q = *valueVectorCell(v);
        callResultFloat(record, q.x + q.y + q.z + q.w);
    } else if (v.type == typeIntegers) {
        const int32_t* d = valueTypedCell<int32_t>(v)->data;
        int32_t s = 0;
        // intAdd stands in for + because overflow of plain signed addition is undefined in C++.
        for (int32_t i = 0; i < n; i++) s = intAdd(s, d[i]);
        callResultInteger(record, s);
    } else if (v.type == typeFloats) {
        const float* d = valueTypedCell<float>(v)->data;
        // The sum runs in single precision and in index order, so rounding depends on the order of
        // the elements. An empty array gives 0.0.
        float s = 0.0f;
        for (int32_t i = 0; i < n; i++) s += d[i];
        callResultFloat(record, s);
    } else if (v.type == typeVectors) {
        const Vector4* d = valueTypedCell<Vector4>(v)->data;
        Vector4 s{0, 0, 0, 0};
        for (int32_t i = 0; i < n; i++) s = Vector4{s.x + d[i].x, s.y + d[i].y, s.z + d[i].z, s.w + d[i].w};
        resultVector(record, s);
    } else {
        builtinResultValue(record, v);
    }
}

void builtinMul(CallRecord* record) {
    Value v = callArg(0, record);
    int32_t n = valueIsArrayType(v.type) ? builtinCellCount(valueArrayCell(v)) : 0;
    if (v.type == typeVector) {
        const Vector4& q = *valueVectorCell(v);
        callResultFloat(record, q.x * q.y * q.z * q.w);
    } else if (v.type == typeIntegers) {
        const int32_t* d = valueTypedCell<int32_t>(v)->data;
        // The product starts from the first element, so an empty array gives 0 and not 1; [2, 3,
        // 4] gives 24.
        int32_t p = n > 0 ? d[0] : 0;
        for (int32_t i = 1; i < n; i++) p = intMul(p, d[i]);
        callResultInteger(record, p);
    } else if (v.type == typeFloats) {
        const float* d = valueTypedCell<float>(v)->data;
        float p = n > 0 ? d[0] : 0.0f;
        for (int32_t i = 1; i < n; i++) p *= d[i];
        callResultFloat(record, p);
    } else if (v.type == typeVectors) {
        const Vector4* d = valueTypedCell<Vector4>(v)->data;
        Vector4 p = n > 0 ? d[0] : Vector4{0, 0, 0, 0};
        for (int32_t i = 1; i < n; i++) p = Vector4{p.x * d[i].x, p.y * d[i].y, p.z * d[i].z, p.w * d[i].w};
        resultVector(record, p);
    } else {
        builtinResultValue(record, v);
    }
}

// ---- clip ----

// The lower bound is tested first, so it wins when the bounds are crossed.
template <typename T>
static T clipOne(T x, T lo, T hi) {
    // With lo = 10 and hi = 0, x = 5 gives 10, but x = 20 passes the first test and gives 0. A NaN
    // x fails both tests and comes back unchanged.
    return x < lo ? lo : (x > hi ? hi : x);
}
static Vector4 clipOne(const Vector4& x, const Vector4& lo, const Vector4& hi) {
    return Vector4{clipOne(x.x, lo.x, hi.x), clipOne(x.y, lo.y, hi.y), clipOne(x.z, lo.z, hi.z),
                   clipOne(x.w, lo.w, hi.w)};
}

// Shorter bound arrays repeat from their start; an empty one leaves x as it is.
template <typename T>
static void clipArrays(CallRecord* record, uint32_t type, Value x, const SharedArray<T>* lo, const SharedArray<T>* hi) {
    int32_t n = builtinCellCount(valueArrayCell(x));
    int32_t nlo = builtinArrayCount(lo);
    int32_t nhi = builtinArrayCount(hi);
    T* out = builtinResultTyped<T>(record, type, n);
    const T* in = valueTypedCell<T>(x)->data;
    if (nlo == 0 || nhi == 0) {
        if (n > 0) memcpy(static_cast<void*>(out), in, size_t(n) * sizeof(T));
        return;
    }
    // The two bounds have separate cursors and may differ in length: x = [1, 5, 9] with lo = [2]
    // and hi = [4, 8] gives [2, 5, 4].
    for (int32_t i = 0, j = 0, k = 0; i < n; i++) {
        out[i] = clipOne(in[i], lo->data[j], hi->data[k]);
        if (++j == nlo) j = 0;
        if (++k == nhi) k = 0;
    }
}

void builtinClip(CallRecord* record) {
    if (builtinArgCount(record) < 3) return;
    Value x = callArg(0, record);
    Value lo = callArg(1, record);
    Value hi = callArg(2, record);
    switch (x.type) {
        case typeInteger:
            callResultInteger(record, clipOne(*valueIntegerCell(x), valueAsInteger(lo), valueAsInteger(hi)));
            return;
        case typeFloat:
            callResultFloat(record, clipOne(*valueFloatCell(x), valueAsFloat(lo), valueAsFloat(hi)));
            return;
        case typeVector:
            resultVector(record, clipOne(*valueVectorCell(x), valueAsVector(lo), valueAsVector(hi)));
            return;
        case typeIntegers: {
            // lo is converted in a statement of its own because C++ does not fix the order in
            // which call arguments are evaluated; this way it always comes before hi.
            SharedArray<int32_t>* l = valueGetIntegers(lo);
            clipArrays(record, typeIntegers, x, l, valueGetIntegers(hi));
            return;
        }
        case typeFloats: {
            SharedArray<float>* l = valueGetFloats(lo);
            clipArrays(record, typeFloats, x, l, valueGetFloats(hi));
            return;
        }
        case typeVectors: {
            SharedArray<Vector4>* l = valueGetVectors(lo);
            clipArrays(record, typeVectors, x, l, valueGetVectors(hi));
            return;
        }
        // Types without a case above set no result.
        default: return;
    }
}
