#pragma once
// A hash index over array elements for the membership tests of the set
// operators and set-like built-ins: one probe instead of a scan. The table
// holds int32 values the caller chooses (positions, class numbers) and
// reaches the element behind each through the caller's accessor, comparing
// with the element equality of the kind (script/ops_common.h). The hash is
// taken from a key that two elements share exactly when they are equal; an
// element that equals nothing, not even itself (a NaN), has no key and is
// never stored or found.
#include <cstdint>
#include <vector>

#include "script/ops_common.h"
#include "script/step_budget.h"

struct ElementKey {
    uint64_t a, b;
    uint64_t form;  // which form of equality the words are for
};

uint64_t elementKeyHash(const ElementKey& key);

inline bool elementKeyOf(WordElements, uint32_t v, ElementKey* key) {
    *key = {v, 0, 0};
    return true;
}
// A handle whose object is gone keys as null, as it compares.
inline bool elementKeyOf(HandleElements, uint32_t v, ElementKey* key) {
    *key = {handleLive(v), 0, 0};
    return true;
}
bool elementKeyOf(FloatElements, float v, ElementKey* key);
bool elementKeyOf(VectorElements, const Vector4& v, ElementKey* key);
bool elementKeyOf(ValueElements, const Value& v, ElementKey* key);

// The hash of v into *hash; false for an element that equals nothing.
template <typename K>
inline bool elementHashOf(const typename K::T& v, uint64_t* hash) {
    ElementKey key;
    if (!elementKeyOf(K{}, v, &key)) return false;
    *hash = elementKeyHash(key);
    return true;
}

size_t elementIndexSlotsFor(int64_t values);

template <typename K>
struct ElementIndex {
    using T = typename K::T;
    std::vector<int32_t> slots;  // -1: empty
    int64_t used = 0;

    // Room for expected values before the table first grows.
    explicit ElementIndex(int64_t expected) : slots(elementIndexSlotsFor(expected), -1) {}

    // The value whose element equals v (of hash h), -1 when none; at(value)
    // gives a stored value's element.
    template <typename At>
    int32_t find(const T& v, uint64_t h, At at) const {
        size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            int32_t s = slots[i];
            if (s < 0) return -1;
            if (K::equal(at(s), v)) return s;
        }
    }
    // As find; when nothing is found, stores value (not negative, its
    // element v) and gives -1.
    template <typename At>
    int32_t insert(const T& v, uint64_t h, int32_t value, At at) {
        if ((used + 1) * 2 > int64_t(slots.size())) grow(at);
        size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            int32_t s = slots[i];
            if (s < 0) {
                slots[i] = value;
                used++;
                return -1;
            }
            if (K::equal(at(s), v)) return s;
        }
    }

private:
    template <typename At>
    void grow(At at) {
        std::vector<int32_t> old(elementIndexSlotsFor(used + 1), -1);
        old.swap(slots);
        size_t mask = slots.size() - 1;
        for (int32_t s : old) {
            if (s < 0) continue;
            uint64_t h = 0;
            elementHashOf<K>(at(s), &h);
            size_t i = h & mask;
            while (slots[i] >= 0) i = (i + 1) & mask;
            slots[i] = s;
        }
    }
};

// An index of the positions of data's elements, the first of equal ones.
template <typename K>
struct PositionIndex {
    using T = typename K::T;
    const T* data;
    ElementIndex<K> index;

    // site: the operator's node, for a stop asked meanwhile.
    PositionIndex(const T* d, int32_t n, const CodeNode* site) : data(d), index(n) {
        uint64_t h;
        for (int32_t i = 0; i < n && scriptStepTakeEvery(i, site); i++)
            if (elementHashOf<K>(data[i], &h)) index.insert(data[i], h, i, at());
    }
    auto at() const {
        return [d = data](int32_t i) -> const T& { return d[i]; };
    }
    // The position of the first element equal to v, -1 when none.
    int32_t find(const T& v) const {
        uint64_t h;
        return elementHashOf<K>(v, &h) ? index.find(v, h, at()) : -1;
    }
};
