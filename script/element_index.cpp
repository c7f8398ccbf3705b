#include "script/element_index.h"

#include <cstring>

namespace {

uint32_t floatWord(float f) {
    if (f == 0.0f) f = 0.0f;  // minus zero equals zero
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

}  // namespace

uint64_t elementKeyHash(const ElementKey& k) {
    uint64_t h = k.a * 0x9e3779b97f4a7c15ull ^ (k.b + 0x632be59bd9b4e019ull) * 0xbf58476d1ce4e5b9ull ^ k.form;
    h ^= h >> 31;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 29);
}

size_t elementIndexSlotsFor(int64_t values) {
    size_t size = 16;
    while (int64_t(size) < values * 2) size *= 2;
    return size;
}

bool elementKeyOf(FloatElements, float v, ElementKey* key) {
    if (v != v) return false;
    *key = {floatWord(v), 0, 0};
    return true;
}

bool elementKeyOf(VectorElements, const Vector4& v, ElementKey* key) {
    if (v.x != v.x || v.y != v.y || v.z != v.z || v.w != v.w) return false;
    *key = {uint64_t(floatWord(v.x)) << 32 | floatWord(v.y), uint64_t(floatWord(v.z)) << 32 | floatWord(v.w), 0};
    return true;
}

// The forms of valueEquals: none equals none; a value without a cell (or of
// no valid type) only the same pointer; a VECTOR by its floats; an array by
// its block; a handle by its live object; anything else by its first word.
// The form holds the type and which of these it is.
bool elementKeyOf(ValueElements, const Value& v, ElementKey* key) {
    uint64_t type = uint64_t(v.type) << 3;
    if (v.type == typeNone) {
        *key = {0, 0, 0};
    } else if (!valueTypeValid(v.type) || !v.payload) {
        *key = {uint64_t(reinterpret_cast<uintptr_t>(v.payload)), 0, type | 1};
    } else if (v.type == typeVector) {
        if (!elementKeyOf(VectorElements{}, *valueVectorCell(v), key)) return false;
        key->form = type | 2;
    } else if (valueIsArrayType(v.type)) {
        *key = {uint64_t(reinterpret_cast<uintptr_t>(valueArrayCell(v)->data)), 0, type | 3};
    } else {
        uint32_t w;
        memcpy(&w, v.payload, 4);
        if (v.type == typeReference || v.type == typeInstance) w = handleLive(w);
        *key = {w, 0, type | 4};
    }
    return true;
}
