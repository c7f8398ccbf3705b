#include "script/builtins_array.h"

#include <algorithm>
#include <vector>

#include "core/int_math.h"
#include "core/object_table.h"
#include "script/builtins_support.h"
#include "script/conversions.h"
#include "script/element_index.h"
#include "script/engine_kinds.h"
#include "script/global_sets.h"
#include "script/object_services.h"
#include "script/run_site.h"
#include "script/run_warnings.h"
#include "script/script_limits.h"
#include "script/script_messages.h"
#include "script/step_budget.h"
#include "script/temporaries.h"

// ---- element helpers ----

static int32_t elementSize(uint32_t arrayType) { return elementSizeByType[arrayType]; }

static char* elementAt(const ArrayCell* cell, uint32_t arrayType, int64_t i) {
    return static_cast<char*>(cell->data) + i * elementSize(arrayType);
}

// memmove that accepts empty ranges with null pointers.
static void moveBytes(void* to, const void* from, int64_t bytes) {
    if (bytes > 0) memmove(to, from, size_t(bytes));
}

// Grows the block to hold n elements with the copy-on-write resize.
static void cellGrow(ArrayCell* cell, int64_t n, uint32_t arrayType) {
    int32_t bytes = memByteSize(n, elementSize(arrayType));
    cell->data = cell->data ? memResizeShared(cell->data, bytes) : memAllocDefault(bytes);
}

// The source as an array of the type: its own cell when it has the type,
// else a converted temporary.
static ArrayCell* convertedTo(uint32_t arrayType, Value source) {
    if (source.type == arrayType) return valueArrayCell(source);
    Value t = tempOfType(arrayType);
    valueToArrayType(arrayType, valueArrayCell(t), source);
    return valueArrayCell(t);
}

// A hold on the items while the target changes: a share of their block, or
// a copy of their own when it is the target's block, so that writing the
// target never changes them and growing it never frees them.
static ArrayCell holdItems(const ArrayCell* items, const ArrayCell* target, uint32_t arrayType) {
    ArrayCell held{nullptr, builtinCellCount(items)};
    if (held.count == 0) return held;
    if (items->data == target->data) {
        held.data = memAllocDefault(memByteSize(held.count, elementSize(arrayType)));
        moveBytes(held.data, items->data, int64_t(held.count) * elementSize(arrayType));
    } else {
        held.data = items->data;
        memShare(held.data);
    }
    return held;
}

// The fill of "resize" and "feedin" as one element of the array type; for
// ARRAY the fill Value itself.
struct ElementSlot {
    alignas(16) unsigned char bytes[16];
};
static_assert(sizeof(Value) <= sizeof(ElementSlot) && sizeof(Vector4) <= sizeof(ElementSlot), "a slot holds any element");

static ElementSlot fillElement(uint32_t arrayType, Value fill) {
    ElementSlot slot{};
    switch (arrayType) {
        case typeArray: *reinterpret_cast<Value*>(slot.bytes) = fill; break;
        case typeIntegers: *reinterpret_cast<int32_t*>(slot.bytes) = valueAsInteger(fill); break;
        case typeFloats: *reinterpret_cast<float*>(slot.bytes) = valueAsFloat(fill); break;
        case typeVectors: *reinterpret_cast<Vector4*>(slot.bytes) = valueAsVector(fill); break;
        case typeAtoms: *reinterpret_cast<Atom*>(slot.bytes) = valueAsAtom(fill); break;
        case typeReferences: *reinterpret_cast<uint32_t*>(slot.bytes) = valueAsReference(fill); break;
        case typeInstances: *reinterpret_cast<uint32_t*>(slot.bytes) = valueToInstance(fill); break;
        default: break;
    }
    return slot;
}

static void fillElements(ArrayCell* cell, uint32_t arrayType, int64_t from, int64_t n, const ElementSlot& slot) {
    for (int64_t i = 0; i < n; i++) memcpy(elementAt(cell, arrayType, from + i), slot.bytes, size_t(elementSize(arrayType)));
}

// An ARRAY edited where it lives longer than the temporaries gets copies of
// the elements whose cells would die before it (views of temporaries).
static void arrayDetachStored(Value a) {
    if (a.type != typeArray) return;
    VariableSet* owner = variableSetOwningCell(a.payload);
    if (owner == &scriptTemporaries) return;
    if (!owner) owner = &scriptGlobals;
    valueDetachElements(owner, valueValuesCell(a));
}

// A new block: elements [0, at) of the cell, then the middle part (count
// elements, written by the caller), then the cell's elements [at, end).
static char* cellSplice(ArrayCell* cell, uint32_t arrayType, int32_t at, int32_t middle) {
    int32_t count = builtinCellCount(cell);
    int64_t size = elementSize(arrayType);
    char* block = static_cast<char*>(memAllocDefault(memByteSize(int64_t(count) + middle, size)));
    moveBytes(block, cell->data, at * size);
    moveBytes(block + (int64_t(at) + middle) * size, elementAt(cell, arrayType, at), (count - at) * size);
    arrayCellRelease(cell);
    cell->data = block;
    cell->count = count + middle;
    return block + at * size;
}

// ---- sequences ----

// A script count for a new array: negative counts as 0, past the limit empty.
static int32_t scriptCount(int32_t n) { return n > 0 && scriptCountFits(n) ? n : 0; }

static void sequenceIntegers(CallRecord* record, int32_t start, int32_t n, int32_t step) {
    n = scriptCount(n);
    int32_t* out = builtinResultTyped<int32_t>(record, typeIntegers, n);
    for (int32_t i = 0, v = start; i < n; i++, v = intAdd(v, step)) out[i] = v;
}

// Each element is the previous one plus the step (not start + i step).
static void sequenceFloats(CallRecord* record, float start, int32_t n, float step) {
    n = scriptCount(n);
    float* out = builtinResultTyped<float>(record, typeFloats, n);
    float v = start;
    for (int32_t i = 0; i < n; i++, v += step) out[i] = v;
}

static void sequenceVectors(CallRecord* record, Vector4 start, int32_t n, Vector4 step) {
    n = scriptCount(n);
    Vector4* out = builtinResultTyped<Vector4>(record, typeVectors, n);
    Vector4 v = start;
    for (int32_t i = 0; i < n; i++) {
        out[i] = v;
        v = Vector4{v.x + step.x, v.y + step.y, v.z + step.z, v.w + step.w};
    }
}

void builtinSeqi(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) {
        sequenceIntegers(record, 0, 0, 1);
        return;
    }
    sequenceIntegers(record, callArgInteger(0, record), callArgInteger(1, record),
                     argc > 2 ? callArgInteger(2, record) : 1);
}

void builtinSeqf(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) {
        sequenceFloats(record, 0.0f, 0, 1.0f);
        return;
    }
    sequenceFloats(record, callArgFloat(0, record), callArgInteger(1, record),
                   argc > 2 ? callArgFloat(2, record) : 1.0f);
}

void builtinSeqv(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) {
        sequenceVectors(record, Vector4{0, 0, 0, 0}, 0, Vector4{1, 1, 1, 1});
        return;
    }
    sequenceVectors(record, callArgVector(0, record), callArgInteger(1, record),
                    argc > 2 ? callArgVector(2, record) : Vector4{1, 1, 1, 1});
}

// "sequence" (start, step, count): the start's type picks the element type.
void builtinSequence(CallRecord* record) {
    if (builtinArgCount(record) < 3) return;
    int32_t n = callArgInteger(2, record);
    Value start = callArg(0, record);
    switch (start.type) {
        case typeInteger: sequenceIntegers(record, *valueIntegerCell(start), n, callArgInteger(1, record)); return;
        case typeFloat: sequenceFloats(record, *valueFloatCell(start), n, callArgFloat(1, record)); return;
        case typeVector: sequenceVectors(record, *valueVectorCell(start), n, callArgVector(1, record)); return;
        default: return;
    }
}

void builtinRepeat(CallRecord* record) {
    if (builtinArgCount(record) < 2) return;
    Value v = callArg(0, record);
    int64_t times = std::max(0, callArgInteger(1, record));
    switch (v.type) {
        case typeNone: {
            int32_t n = int32_t(scriptCountFits(times) ? times : 0);
            uint32_t* out = builtinResultTyped<uint32_t>(record, typeReferences, n);
            for (int32_t i = 0; i < n; i++) out[i] = 0;
            return;
        }
        case typeInteger:
        case typeFloat:
        case typeVector:
        case typeAtom:
        case typeReference: {
            int32_t n = int32_t(scriptCountFits(times) ? times : 0);
            uint32_t type = arrayTypeOf(v.type);
            ArrayCell cell{builtinResultArray(record, type, n), n};
            for (int32_t i = 0; i < n; i++) memcpy(elementAt(&cell, type, i), v.payload, size_t(elementSize(type)));
            return;
        }
        case typeIntegers:
        case typeFloats:
        case typeVectors:
        case typeAtoms:
        case typeReferences: {
            const ArrayCell* source = valueArrayCell(v);
            int64_t length = builtinCellCount(source);
            int64_t total = times * length;
            int32_t n = int32_t(scriptCountFits(total) ? total : 0);
            char* out = static_cast<char*>(builtinResultArray(record, v.type, n));
            int64_t bytes = length * elementSize(v.type);
            for (int64_t k = 0; n > 0 && k < times; k++) moveBytes(out + k * bytes, source->data, bytes);
            return;
        }
        default: return;
    }
}

// ---- strided moves ----

// Both keep to the array's count: "unpack" scatters the source from start on
// every step elements, "pack" gathers from start on, going back to start
// when the next position falls outside the source.
static void stridedMove(CallRecord* record, bool gather) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) return;
    Value a = callArg(0, record);
    if (!valueIsArrayType(a.type)) return;
    builtinResultValue(record, a);
    if (a.type == typeInstances) return;
    ArrayCell* source = convertedTo(a.type, callArg(1, record));
    int64_t start = argc > 2 ? int64_t(callArgInteger(2, record)) - 1 : 0;
    int64_t step = argc > 3 ? callArgInteger(3, record) : 1;
    ArrayCell* cell = valueArrayCell(a);
    int64_t count = builtinCellCount(cell);
    int64_t m = builtinCellCount(source);
    int32_t size = elementSize(a.type);
    if (!gather) {
        if (step < 1 || start < 0 || start >= count || m == 0) return;
        for (int64_t at = start, j = 0; at < count; at += step) {
            memmove(elementAt(cell, a.type, at), elementAt(source, a.type, j), size_t(size));
            if (++j == m) j = 0;
        }
    } else {
        if (start < 0 || start >= m) return;
        for (int64_t i = 0, d = start; i < count; i++) {
            memmove(elementAt(cell, a.type, i), elementAt(source, a.type, d), size_t(size));
            d = d + step >= 0 && d + step < m ? d + step : start;
        }
    }
    arrayDetachStored(a);
}

void builtinUnpack(CallRecord* record) { stridedMove(record, false); }
void builtinPack(CallRecord* record) { stridedMove(record, true); }

// ---- growing and inserting ----

void builtinResize(CallRecord* record) {
    if (builtinArgCount(record) < 2) return;
    Value a = callArg(0, record);
    builtinResultValue(record, a);
    if (!valueIsArrayType(a.type)) return;
    int32_t n = std::max(0, callArgInteger(1, record));
    if (!scriptCountFits(n)) return;
    ElementSlot fill = fillElement(a.type, callArg(2, record));
    ArrayCell* cell = valueArrayCell(a);
    int32_t had = builtinCellCount(cell);
    if (n > had) {
        cellGrow(cell, n, a.type);
        fillElements(cell, a.type, had, n - had, fill);
    }
    cell->count = n;
    arrayDetachStored(a);
}

// Items go to the end when there is no position, the position is negative
// or lies past the last element; before position p for 1 <= p <= count; a
// position of 0 changes nothing.
// One number, vector or atom appended to an array of its own type, as lists
// are built in loops: no one-element array to convert into and hold.
static bool appendScalar(Value a, Value item) {
    bool plain = a.type == typeIntegers || a.type == typeFloats || a.type == typeVectors || a.type == typeAtoms;
    if (!plain || item.type != elementTypeOf(a.type) || !item.payload) return false;
    ArrayCell* cell = valueArrayCell(a);
    int32_t count = builtinCellCount(cell);
    if (!scriptCountFits(int64_t(count) + 1)) return true;
    // Read before growing: the item may be a view of this array's own block.
    ElementSlot slot;
    memcpy(slot.bytes, item.payload, size_t(elementSize(a.type)));
    cellGrow(cell, int64_t(count) + 1, a.type);
    memcpy(elementAt(cell, a.type, count), slot.bytes, size_t(elementSize(a.type)));
    cell->count = count + 1;
    return true;
}

void builtinInsert(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) return;
    Value a = callArg(0, record);
    builtinResultValue(record, a);
    if (!valueIsArrayType(a.type)) return;
    if (argc == 2 && appendScalar(a, callArg(1, record))) return;
    int32_t p = argc > 2 ? callArgInteger(1, record) : -1;
    ArrayCell* items = convertedTo(a.type, callArg(argc > 2 ? 2 : 1, record));
    ArrayCell* cell = valueArrayCell(a);
    int32_t count = builtinCellCount(cell);
    int32_t m = builtinCellCount(items);
    if (p == 0 || !scriptCountFits(int64_t(count) + m)) return;
    ArrayCell held = holdItems(items, cell, a.type);
    int64_t bytes = int64_t(m) * elementSize(a.type);
    if (p < 0 || p > count) {
        if (m > 0) {
            cellGrow(cell, int64_t(count) + m, a.type);
            moveBytes(elementAt(cell, a.type, count), held.data, bytes);
            cell->count = count + m;
        }
    } else {
        moveBytes(cellSplice(cell, a.type, p - 1, m), held.data, bytes);
    }
    arrayCellRelease(&held);
    arrayDetachStored(a);
}

// n copies of the value before position p (p = count + 1 or beyond appends).
void builtinFeedin(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) return;
    Value a = callArg(0, record);
    builtinResultValue(record, a);
    if (!valueIsArrayType(a.type)) return;
    int32_t p = callArgInteger(1, record);
    Value times = callArg(2, record);
    int32_t n = times.type == typeNone ? 1 : valueAsInteger(times);
    ElementSlot fill = fillElement(a.type, callArg(3, record));
    ArrayCell* cell = valueArrayCell(a);
    int32_t count = builtinCellCount(cell);
    if (p < 1 || n < 0 || !scriptCountFits(int64_t(count) + n)) return;
    int32_t at = std::min(p - 1, count);
    cellSplice(cell, a.type, at, n);
    fillElements(cell, a.type, at, n, fill);
    arrayDetachStored(a);
}

// ---- set-like editing ----
// Elements compare as the array type's element kind: words for INTEGERS,
// ATOMS, REFERENCES and INSTANCES, floats for FLOATS, four floats for
// VECTORS. Each edit indexes the array once, so a call costs about the sum
// of the two counts rather than their product.

enum class SetEdit { include, excludeFirst, excludeAll };

// The items that no element (nor an item taken before) equals, appended
// with one grow of the block. Index values below count are positions in the
// array, the others items taken.
template <typename K>
static void includeItems(ArrayCell* cell, uint32_t arrayType, const ArrayCell* held) {
    using T = typename K::T;
    const T* items = static_cast<const T*>(held->data);
    const T* data = static_cast<const T*>(cell->data);
    int32_t count = builtinCellCount(cell);
    std::vector<int32_t> taken;
    auto at = [&](int32_t v) -> const T& { return v < count ? data[v] : items[taken[size_t(v - count)]]; };
    ElementIndex<K> present(int64_t(count) + held->count);
    uint64_t h;
    for (int32_t i = 0; i < count && scriptStepTakeEvery(i); i++)
        if (elementHashOf<K>(data[i], &h)) present.insert(data[i], h, i, at);
    for (int32_t k = 0; k < held->count && scriptStepTakeEvery(k); k++) {
        bool keyed = elementHashOf<K>(items[k], &h);
        if (keyed && present.find(items[k], h, at) >= 0) continue;
        int64_t total = int64_t(count) + int64_t(taken.size());
        if (!scriptCountFits(total + 1)) continue;
        taken.push_back(k);
        if (keyed) present.insert(items[k], h, int32_t(total), at);
    }
    if (taken.empty()) return;
    cellGrow(cell, int64_t(count) + int64_t(taken.size()), arrayType);
    T* to = static_cast<T*>(cell->data);
    for (int32_t k : taken) to[count++] = items[k];
    cell->count = count;
}

// For the removals, which take an element equal to an item (the first, or
// every one from the last down) and move the current last element into its
// place. Equal elements form one class; each class keeps the positions of
// its elements as a min-heap in its own segment of one block, and each
// position knows its class and its slot there, so a move is a decrease of
// one heap entry.
template <typename K>
struct ElementClasses {
    using T = typename K::T;
    std::vector<T> first;            // by class: its first element
    ElementIndex<K> classOfElement;  // values are classes
    std::vector<int32_t> classAt;    // by position; -1 for an element equal to nothing
    std::vector<int32_t> slotAt;     // by position: its slot in heap
    std::vector<int32_t> heap;       // positions, by class segments
    std::vector<int32_t> segment;    // by class: where its segment starts
    std::vector<int32_t> size;       // by class: its positions left

    auto at() const {
        return [this](int32_t c) -> const T& { return first[size_t(c)]; };
    }

    ElementClasses(const T* data, int32_t count)
        : classOfElement(count), classAt(size_t(count), -1), slotAt(size_t(count), -1), heap(size_t(count)) {
        uint64_t h;
        // Stopped part way, the rest stand as elements equal to nothing.
        for (int32_t i = 0; i < count && scriptStepTakeEvery(i); i++) {
            if (!elementHashOf<K>(data[i], &h)) continue;
            int32_t c = classOfElement.insert(data[i], h, int32_t(first.size()), at());
            if (c < 0) {
                c = int32_t(first.size());
                first.push_back(data[i]);
                size.push_back(0);
            }
            classAt[size_t(i)] = c;
            size[size_t(c)]++;
        }
        // Positions go in in increasing order, so each segment starts sorted:
        // a heap already.
        segment.resize(size.size());
        for (int32_t c = 0, start = 0; c < int32_t(size.size()); c++) {
            segment[size_t(c)] = start;
            start += size[size_t(c)];
            size[size_t(c)] = 0;
        }
        for (int32_t i = 0; i < count; i++) {
            int32_t c = classAt[size_t(i)];
            if (c >= 0) place(segment[size_t(c)] + size[size_t(c)]++, i);
        }
    }
    // The class of the elements equal to item, -1 when none is.
    int32_t classOf(const T& item) const {
        uint64_t h;
        return elementHashOf<K>(item, &h) ? classOfElement.find(item, h, at()) : -1;
    }
    void place(int32_t slot, int32_t position) {
        heap[size_t(slot)] = position;
        slotAt[size_t(position)] = slot;
    }
    // Moves the entry at slot up its segment (from base) while it is the
    // smaller.
    void siftUp(int32_t base, int32_t slot) {
        int32_t position = heap[size_t(slot)];
        while (slot > base) {
            int32_t parent = base + (slot - base - 1) / 2;
            if (heap[size_t(parent)] < position) break;
            place(slot, heap[size_t(parent)]);
            slot = parent;
        }
        place(slot, position);
    }
    void siftDown(int32_t base, int32_t n, int32_t slot) {
        int32_t position = heap[size_t(slot)];
        for (;;) {
            int32_t child = base + (slot - base) * 2 + 1;
            if (child >= base + n) break;
            if (child + 1 < base + n && heap[size_t(child + 1)] < heap[size_t(child)]) child++;
            if (heap[size_t(child)] > position) break;
            place(slot, heap[size_t(child)]);
            slot = child;
        }
        place(slot, position);
    }
    // The lowest position of class c, -1 when it has none left.
    int32_t lowest(int32_t c) const { return size[size_t(c)] > 0 ? heap[size_t(segment[size_t(c)])] : -1; }
    // Takes the element at position i, of class c, out of the array: the
    // last element moves into its place.
    void take(T* data, int32_t* count, int32_t c, int32_t i) {
        int32_t base = segment[size_t(c)];
        int32_t n = --size[size_t(c)];
        int32_t slot = slotAt[size_t(i)];
        if (slot != base + n) {
            int32_t refill = heap[size_t(base + n)];
            place(slot, refill);
            siftDown(base, n, slot);
            siftUp(base, slotAt[size_t(refill)]);
        }
        int32_t last = --*count;
        if (i == last) return;
        int32_t moved = classAt[size_t(last)];
        classAt[size_t(i)] = moved;
        data[i] = data[last];
        if (moved < 0) return;
        place(slotAt[size_t(last)], i);
        siftUp(segment[size_t(moved)], slotAt[size_t(i)]);
    }
    // The positions class c holds, highest first.
    std::vector<int32_t> positionsDown(int32_t c) const {
        auto from = heap.begin() + segment[size_t(c)];
        std::vector<int32_t> out(from, from + size[size_t(c)]);
        std::sort(out.begin(), out.end(), [](int32_t a, int32_t b) { return a > b; });
        return out;
    }
};

template <typename K>
static void excludeItems(ArrayCell* cell, const ArrayCell* held, bool every) {
    using T = typename K::T;
    int32_t count = builtinCellCount(cell);
    if (count == 0) return;
    T* data = static_cast<T*>(cell->data);
    const T* items = static_cast<const T*>(held->data);
    ElementClasses<K> classes(data, count);
    for (int32_t k = 0; k < held->count && count > 0 && scriptStepTakeEvery(k); k++) {
        int32_t c = classes.classOf(items[k]);
        if (c < 0) continue;
        if (!every) {
            int32_t i = classes.lowest(c);
            if (i >= 0) classes.take(data, &count, c, i);
            continue;
        }
        // From the last down, the element moved in is never of the class:
        // every position of it above was taken already.
        for (int32_t i : classes.positionsDown(c)) classes.take(data, &count, c, i);
    }
    cell->count = count;
}

template <typename K>
static void setEditTyped(ArrayCell* cell, uint32_t arrayType, const ArrayCell* held, SetEdit edit) {
    if (edit == SetEdit::include) includeItems<K>(cell, arrayType, held);
    else excludeItems<K>(cell, held, edit == SetEdit::excludeAll);
}

static void setEdit(CallRecord* record, SetEdit edit) {
    if (builtinArgCount(record) < 1) return;
    Value a = callArg(0, record);
    builtinResultValue(record, a);
    if (!valueIsArrayType(a.type) || a.type == typeArray) return;
    ArrayCell* cell = valueArrayCell(a);
    ArrayCell held = holdItems(convertedTo(a.type, callArg(1, record)), cell, a.type);
    switch (a.type) {
        case typeFloats: setEditTyped<FloatElements>(cell, a.type, &held, edit); break;
        case typeVectors: setEditTyped<VectorElements>(cell, a.type, &held, edit); break;
        default: setEditTyped<WordElements>(cell, a.type, &held, edit); break;
    }
    arrayCellRelease(&held);
}

void builtinInclude(CallRecord* record) { setEdit(record, SetEdit::include); }
void builtinExcludef(CallRecord* record) { setEdit(record, SetEdit::excludeFirst); }
void builtinExclude(CallRecord* record) { setEdit(record, SetEdit::excludeAll); }

// ---- removing ----

// Positions and counts in 64 bits: p - 1 + n never wraps.
void builtinDelete(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 1) return;
    Value a = callArg(0, record);
    builtinResultValue(record, a);
    if (!valueIsArrayType(a.type)) return;
    ArrayCell* cell = valueArrayCell(a);
    int64_t count = builtinCellCount(cell);
    if (argc == 1) {
        if (count > 0) cell->count = int32_t(count - 1);
        return;
    }
    int64_t p = callArgInteger(1, record);
    int64_t n = argc > 2 ? callArgInteger(2, record) : 1;
    if (n < 0 || p < 1 || p > count) return;
    if (p - 1 + n < count) {
        moveBytes(elementAt(cell, a.type, p - 1), elementAt(cell, a.type, p - 1 + n),
                  (count - (p - 1 + n)) * elementSize(a.type));
        cell->count = int32_t(count - n);
    } else {
        cell->count = int32_t(p - 1);
    }
}

// The gap is filled from the end, so at most n elements move.
void builtinRemove(CallRecord* record) {
    int32_t argc = builtinArgCount(record);
    if (argc < 2) return;
    Value a = callArg(0, record);
    builtinResultValue(record, a);
    if (!valueIsArrayType(a.type)) return;
    ArrayCell* cell = valueArrayCell(a);
    int64_t count = builtinCellCount(cell);
    int64_t p = callArgInteger(1, record);
    int64_t n = argc > 2 ? callArgInteger(2, record) : 1;
    if (n < 0 || p < 1 || p > count) return;
    int32_t size = elementSize(a.type);
    if (n == 1) {
        if (p < count) memcpy(elementAt(cell, a.type, p - 1), elementAt(cell, a.type, count - 1), size_t(size));
        cell->count = int32_t(count - 1);
    } else if (p - 1 + n < count) {
        int64_t moved = std::min(n, count - (p - 1 + n));
        moveBytes(elementAt(cell, a.type, p - 1), elementAt(cell, a.type, count - moved), moved * size);
        cell->count = int32_t(count - n);
    } else {
        cell->count = int32_t(p - 1);
    }
}

// ---- objects ----

// Calls visit on each handle of a REFERENCE or REFERENCES (or INSTANCE and
// INSTANCES) value; an array's block is held while it is walked, since the
// visits may run script code.
template <typename Visit>
static void forEachHandle(Value v, uint32_t scalarType, Visit visit) {
    if (v.type == scalarType) {
        visit(*valueHandleCell(v));
    } else if (v.type == arrayTypeOf(scalarType)) {
        ArrayCell held{valueArrayCell(v)->data, builtinCellCount(valueArrayCell(v))};
        if (!held.data) return;
        memShare(held.data);
        for (int32_t i = 0; i < held.count; i++) visit(static_cast<const uint32_t*>(held.data)[i]);
        arrayCellRelease(&held);
    }
}

void membersResetSoft(uint32_t object) {
    if (!handleLive(object)) return;
    VariableSet* members = objectServices.members(object);
    if (members) variableSetResetSoft(members);
    objectServices.declareNativeMembers(object);
    objectServices.setPositional(object, false);
    objectServices.membersRewound(object);
}

// Handles, not pointers: an object freed twice, or used after it was
// freed, reads as null and is skipped.
// An engine object that "free" leaves in place is named: a kind without a
// destroy (consoles, menus, animators), a texture, which keeps its record,
// and an object a factory template owns. The site is the call's own: "free"
// branches of objects freed before may have run script code since.
[[gnu::cold]] static void warnFreeKept(const CodeNode* site, uint32_t handle, int32_t i) {
    void* object = engineObjectGet(handle);
    if (!object) return;
    const EngineKindOps& ops = engineKindOps(memKind(object));
    std::string what = runValueText(Value{typeInstance, &handle});
    std::string operand = runSiteArgumentText(site, i);
    if (objectTablePinned(handle)) runWarnAt(site, ScriptMsg::freeTemplateOwned, what, operand);
    else if (ops.release) runWarnAt(site, ScriptMsg::freeKeepsRecord, what, operand);
    else if (!ops.destroy) runWarnAt(site, ScriptMsg::freeDoesNotDestroy, what, operand);
}

void builtinFree(CallRecord* record) {
    const CodeNode* site = runSiteCurrent();
    for (int32_t i = 0; i < builtinArgCount(record); i++) {
        Value v = callArg(i, record);
        forEachHandle(v, typeReference, [](uint32_t h) {
            if (handleLive(h)) objectServices.requestDelete(h);
        });
        forEachHandle(v, typeInstance, [site, i](uint32_t h) {
            warnFreeKept(site, h, i);
            objectDestroyByKind(h);
        });
    }
}

void builtinClear(CallRecord* record) {
    for (int32_t i = 0; i < builtinArgCount(record); i++)
        forEachHandle(callArg(i, record), typeReference, membersResetSoft);
}

void builtinCopy(CallRecord* record) {
    if (builtinArgCount(record) < 2) return;
    SharedArray<uint32_t> destinations = callArgReferences(0, record);
    SharedArray<uint32_t> sources = callArgReferences(1, record);
    int32_t n = builtinArrayCount(&destinations);
    int32_t m = builtinArrayCount(&sources);
    for (int32_t i = 0, j = 0; m > 0 && i < n; i++) {
        uint32_t to = handleLive(destinations.data[i]);
        uint32_t from = handleLive(sources.data[j]);
        if (to && from) objectServices.assignMembers(to, from);
        if (++j == m) j = 0;
    }
    arrayRelease(destinations);
    arrayRelease(sources);
}

// ---- members by position ----

// Position argument i as a 1-based member number, 1 when absent; 0 when it
// is below 1 or past the element limit.
static int32_t memberPosition(const CallRecord* record, int32_t i) {
    int32_t p = builtinArgCount(record) > i ? callArgInteger(i, record) : 1;
    return p >= 1 && scriptCountFits(p) ? p : 0;
}

static uint32_t memberTypeArg(const CallRecord* record, int32_t i) {
    if (builtinArgCount(record) <= i) return typeNone;
    int32_t type = valueTypeByName(callArgAtom(i, record));
    return valueTypeValid(uint32_t(type)) ? uint32_t(type) : typeNone;
}

void builtinMemberName(CallRecord* record) {
    uint32_t object = callArgReference(0, record);
    if (!object) return;
    int32_t p = memberPosition(record, 1);
    if (p == 0) return;
    VariableSet* members = objectServices.members(object);
    if (builtinArgCount(record) < 3) {
        bool held = members && p <= builtinArrayCount(&members->names);
        callResultAtom(record, held ? members->names.data[p - 1] : 0);
        return;
    }
    Atom name = callArgAtom(2, record);
    if (!members) return;
    if (variableSetCount(members) < p) variableSetClearFrom(members, p);
    arrayMakeUnique(members->names);
    members->names.data[p - 1] = name;
    variableSetNamesChanged(members);
    objectServices.setPositional(object, true);
}

void builtinMemberDeclare(CallRecord* record) {
    uint32_t object = callArgReference(0, record);
    if (!object) return;
    int32_t p = memberPosition(record, 1);
    if (p == 0) return;
    uint32_t type = memberTypeArg(record, 2);
    objectServices.setPositional(object, true);
    builtinResultValue(record, objectServices.memberDeclareAt(object, p - 1, type));
}

void builtinMemberDeclareSet(CallRecord* record) {
    uint32_t object = callArgReference(0, record);
    if (!object) return;
    int32_t argc = builtinArgCount(record);
    int64_t first = std::max(1, argc > 1 ? callArgInteger(1, record) : 1);
    int64_t last = std::max(1, argc > 2 ? callArgInteger(2, record) : 1);
    uint32_t type = memberTypeArg(record, 3);
    objectServices.setPositional(object, true);
    if (!scriptCountFits(last)) return;
    for (int64_t p = first; p <= last; p++) objectServices.memberDeclareAt(object, int32_t(p - 1), type);
}

void builtinMemberResize(CallRecord* record) {
    uint32_t object = callArgReference(0, record);
    if (!object) return;
    int32_t n = callArgInteger(1, record);
    if (n <= 0) {
        membersResetSoft(object);
        return;
    }
    if (!scriptCountFits(n)) return;
    objectServices.setPositional(object, true);
    if (VariableSet* members = objectServices.members(object)) variableSetResize(members, n);
}
