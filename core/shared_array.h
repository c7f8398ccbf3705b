#pragma once
// Shared copy-on-write arrays: {data, count} on a managed block. Copies share
// the block and count owners in its share count; an owner that changes the
// contents makes the block its own first. Element sizes come from sizeof, so
// one template serves integers, floats, atoms, handles, Values and vectors.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/memory.h"
#include "core/vector.h"

template <typename T>
struct SharedArray {
    T* data = nullptr;  // null or the data pointer of a managed block
    int32_t count = 0;  // the authority on the number of elements
};

using ByteBuffer = SharedArray<uint8_t>;

template <typename T>
inline int32_t arrayBytes(int64_t count) {
    return memByteSize(count, int64_t(sizeof(T)));
}

template <typename T>
inline T* arrayAllocBlock(int64_t count) {
    return static_cast<T*>(memAllocDefault(arrayBytes<T>(count)));
}

// Unlinks and frees the record's block; the record itself is not cleared.
template <typename T>
inline void arrayFreeBlock(SharedArray<T>* a) {
    memFree(a->data);
}

template <typename T>
inline void arrayRelease(SharedArray<T>& a) {
    if (a.data && memRelease(a.data)) arrayFreeBlock(&a);
    a.data = nullptr;
    a.count = 0;
}

template <typename T>
inline void arrayShareInit(SharedArray<T>& target, const SharedArray<T>& source) {
    target.data = source.data;
    target.count = source.count;
    if (target.data) memShare(target.data);
}

template <typename T>
inline void arrayShareAssign(SharedArray<T>& target, const SharedArray<T>& source) {
    if (target.data == source.data) return;
    // Read and share first: the source may live inside the target's block.
    T* data = source.data;
    int32_t count = source.count;
    if (data) memShare(data);
    arrayRelease(target);
    target.data = data;
    target.count = count;
}

template <typename T>
inline bool arrayIsUnique(const SharedArray<T>& a) {
    return a.data && memShareCount(a.data) == 0;
}

// Record-level resize in place: the caller owns the block and sets the count.
template <typename T>
inline T* arrayResizeUnique(SharedArray<T>& a, int32_t count) {
    assert(!a.data || memShareCount(a.data) == 0);  // a move would strand the other owners
    int32_t bytes = arrayBytes<T>(count);
    a.data = static_cast<T*>(a.data ? memResize(a.data, bytes) : memAllocDefault(bytes));
    return a.data;
}

// A writable block of its own for the record, with count elements allocated.
template <typename T>
inline void arrayOwnBlock(SharedArray<T>& a, int32_t count, bool keep) {
    if (!a.data) {
        a.data = arrayAllocBlock<T>(count);
    } else if (memShareCount(a.data) != 0) {
        T* old = a.data;
        memRelease(old);
        a.data = arrayAllocBlock<T>(count);
        int32_t n = keep ? (a.count < count ? a.count : count) : 0;
        if (n > 0) memcpy(static_cast<void*>(a.data), old, size_t(n) * sizeof(T));
    } else {
        arrayResizeUnique(a, count);
    }
}

template <typename T>
inline void arrayInit(SharedArray<T>& a, int32_t count) {
    a.data = arrayAllocBlock<T>(count);
    a.count = count;
}

// Deep copy: the target gets a block of its own holding the source's elements.
template <typename T>
inline void arrayCopy(SharedArray<T>& target, const SharedArray<T>& source) {
    if (&source == &target) return;
    int32_t n = source.count;
    T* from = source.data;
    if (from) memShare(from);  // the target may hold the same block: keep it alive
    arrayOwnBlock(target, n, false);
    target.count = n;
    if (n > 0) memcpy(static_cast<void*>(target.data), from, size_t(n) * sizeof(T));
    if (from && memRelease(from)) memFree(from);
}

template <typename T>
inline void arrayMakeUnique(SharedArray<T>& a) {
    if (a.data && memShareCount(a.data) == 0) return;
    arrayOwnBlock(a, a.count, true);
}

// Writable block of count elements; a shared block's contents are not carried over.
template <typename T>
inline void arrayPrepare(SharedArray<T>& a, int32_t count) {
    arrayOwnBlock(a, count, false);
    a.count = count;
}

// Storage is touched only when growing; new elements are not initialised.
template <typename T>
inline void arrayResize(SharedArray<T>& a, int32_t count) {
    if (count > a.count) {
        int32_t bytes = arrayBytes<T>(count);
        a.data = static_cast<T*>(a.data ? memResizeShared(a.data, bytes) : memAllocDefault(bytes));
    }
    a.count = count;
}

// Resizes the block to count elements whether it grows or shrinks.
template <typename T>
inline void arraySetCount(SharedArray<T>& a, int32_t count) {
    int32_t bytes = arrayBytes<T>(count);
    a.data = static_cast<T*>(a.data ? memResizeShared(a.data, bytes) : memAllocDefault(bytes));
    a.count = count;
}
bool bufferSetSize(ByteBuffer& b, int32_t size);

// Grows by n elements and returns the first new slot.
template <typename T>
inline T* arrayGrow(SharedArray<T>& a, int32_t n) {
    int32_t old = a.count;
    int64_t count = int64_t(old) + n;
    int32_t bytes = arrayBytes<T>(count);
    if (a.data && memGrowsInPlace(a.data, bytes)) {
        memHeader(a.data)->usedSize = uint32_t(bytes);
        a.count = int32_t(count);
        return a.data + old;
    }
    a.data = static_cast<T*>(a.data ? memResizeShared(a.data, bytes) : memAllocDefault(bytes));
    a.count = int32_t(count);
    return a.data + old;
}

template <typename T>
inline void arrayAppend(SharedArray<T>& target, const SharedArray<T>& source) {
    int32_t n = source.count;
    if (n <= 0) return;
    T* from = source.data;
    memShare(from);  // the source may be the target: keep its block alive
    T* slot = arrayGrow(target, n);
    memcpy(static_cast<void*>(slot), from, size_t(n) * sizeof(T));
    if (memRelease(from)) memFree(from);
}

// Index of the first element with the probe's bit pattern, or -1.
template <typename T>
inline int32_t arrayFind(const SharedArray<T>& a, T probe) {
    for (int32_t i = 0; i < a.count; i++)
        if (memcmp(&a.data[i], &probe, sizeof(T)) == 0) return i;
    return -1;
}
int32_t arrayFindFloat(const SharedArray<float>& a, float probe);
int32_t arrayFindVector(const SharedArray<Vector4>& a, const Vector4& probe);

template <typename T>
inline int32_t arrayAddUnique(SharedArray<T>& a, T probe) {
    int32_t i = arrayFind(a, probe);
    if (i >= 0) return i;
    *arrayGrow(a, 1) = probe;
    return a.count - 1;
}

// The last element moves into slot i; order is not kept. Works in place.
template <typename T>
inline void arrayRemoveAt(SharedArray<T>& a, int32_t i) {
    assert(i >= 0);
    if (i < 0) return;
    if (i < a.count - 1) a.data[i] = a.data[a.count - 1];
    if (i < a.count) a.count--;
}

void arrayRemoveAllFloat(SharedArray<float>& a, float probe);
void arrayRemoveAllVector(SharedArray<Vector4>& a, const Vector4& probe);

// Erases n elements from f, keeping order; a range past the end is cut there.
template <typename T>
inline void arrayEraseRange(SharedArray<T>& a, int32_t f, int32_t n) {
    assert(f >= 0 && n >= 0);
    if (f < 0 || n < 0) return;
    if (int64_t(f) + n < a.count) {
        memmove(static_cast<void*>(a.data + f), a.data + f + n, size_t(a.count - f - n) * sizeof(T));
        a.count -= n;
    } else if (f < a.count) {
        a.count = f;
    }
}

template <typename T>
inline void arrayFill(T* dest, T value, int32_t n) {
    for (int32_t i = 0; i < n; i++) dest[i] = value;
}

// Count 0 with a block of its own: the caller's block shrinks to no elements,
// a missing one is made, a shared one is left to its other owners.
template <typename T>
inline void arrayClear(SharedArray<T>& a) {
    arrayOwnBlock(a, 0, false);
    a.count = 0;
}

// Arrays of owning records: a block holding a slot count word, then the
// records ({data, count} of strings or arrays), each owning a block of its own.
constexpr int32_t kNestedPrefix = 16;

inline void* arrayNestedBlock(const void* items) {
    return const_cast<char*>(static_cast<const char*>(items)) - kNestedPrefix;
}
inline int32_t arrayNestedCount(const void* items) {
    return *static_cast<const int32_t*>(arrayNestedBlock(items));
}

// A block of n empty records.
template <typename R>
inline R* arrayAllocNested(int32_t n) {
    int32_t bytes = memByteSize(int64_t(kNestedPrefix) + int64_t(n) * int64_t(sizeof(R)), 1);
    char* block = static_cast<char*>(memAllocDefault(bytes));
    *reinterpret_cast<int32_t*>(block) = n;
    R* items = reinterpret_cast<R*>(block + kNestedPrefix);
    for (int32_t i = 0; i < n; i++) new (&items[i]) R{};
    return items;
}

// Releases every record, last to first, then frees the block.
template <typename R>
inline void arrayFreeNested(R* items) {
    if (!items) return;
    for (int32_t i = arrayNestedCount(items) - 1; i >= 0; i--) arrayRelease(items[i]);
    memFree(arrayNestedBlock(items));
}

// Share-assigns n records from one record array into another.
template <typename R>
inline void textSlotsCopy(R* target, const R* source, int32_t n) {
    for (int32_t i = 0; i < n; i++) arrayShareAssign(target[i], source[i]);
}

// Frees the record's block without a share test (for blocks the caller alone
// owns) and empties the record.
template <typename T>
inline void arrayFreePair(SharedArray<T>& a) {
    if (a.data) memFree(a.data);
    a.data = nullptr;
    a.count = 0;
}

// Drops one share of the record's block; true when the caller held the last
// one and must free the block. The record is left as it is.
template <typename T>
inline bool arrayDropShare(const SharedArray<T>& a) {
    return a.data && memRelease(a.data);
}
