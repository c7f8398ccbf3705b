#include "core/shared_array.h"

bool bufferSetSize(ByteBuffer& b, int32_t size) {
    if (size < 0) size = 0;
    // Growth goes through the share test like every other growth path.
    if (size > b.count) b.data = static_cast<uint8_t*>(b.data ? memResizeShared(b.data, size) : memAllocDefault(size));
    b.count = size;
    return true;
}

int32_t arrayFindFloat(const SharedArray<float>& a, float probe) {
    for (int32_t i = 0; i < a.count; i++)
        if (a.data[i] == probe) return i;
    return -1;
}

int32_t arrayFindVector(const SharedArray<Vector4>& a, const Vector4& probe) {
    for (int32_t i = 0; i < a.count; i++)
        if (vectorEquals(a.data[i], probe)) return i;
    return -1;
}

// Scanning backwards means the element moved into a freed slot was already seen.
void arrayRemoveAllFloat(SharedArray<float>& a, float probe) {
    for (int32_t i = a.count - 1; i >= 0; i--)
        if (a.data[i] == probe) arrayRemoveAt(a, i);
}

void arrayRemoveAllVector(SharedArray<Vector4>& a, const Vector4& probe) {
    for (int32_t i = a.count - 1; i >= 0; i--)
        if (vectorEquals(a.data[i], probe)) arrayRemoveAt(a, i);
}
