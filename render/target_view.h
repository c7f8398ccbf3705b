#pragma once
// A drawing surface: rows of colour words A<<24 | R<<16 | G<<8 | B, top row
// first. The pitch is signed so that a negative row advance stays a small
// step on a 64-bit machine.
#include <cstddef>
#include <cstdint>

struct TargetView {
    uint32_t* pixels;  // null: nothing to draw on
    ptrdiff_t pitch;   // bytes from one row to the next
    int32_t width, height;
};

// The word at column x of row y.
inline uint32_t* targetViewAt(const TargetView& view, int32_t x, int32_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(view.pixels) + ptrdiff_t(y) * view.pitch +
                                       ptrdiff_t(x) * 4);
}

// A pointer moved by a signed byte count.
inline uint32_t* pixelStep(uint32_t* p, ptrdiff_t bytes) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(p) + bytes);
}
inline const uint32_t* pixelStep(const uint32_t* p, ptrdiff_t bytes) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(p) + bytes);
}
