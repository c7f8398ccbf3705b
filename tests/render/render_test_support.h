#pragma once
// A renderer started on a plain buffer as its screen, built-in calls with
// argument values, and plain span functions that tests put in place of span
// table entries so that the rasteriser and the sources are checked on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "render/brush.h"
#include "render/brush_compile.h"
#include "render/draw_builtins.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/span.h"
#include "render/span_source.h"
#include "render/state_builtins.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/engine_kinds.h"
#include "render/render_install.h"
#include "script/variable_set.h"

namespace renderTest {

inline CallRecord record(std::initializer_list<Value> args) {
    CallRecord r{};
    SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
    int32_t i = 0;
    for (Value v : args) a->data[i++] = v;
    r.args = *a;
    return r;
}

inline void call(BuiltinHandler handler, std::initializer_list<Value> args) {
    CallRecord r = record(args);
    handler(&r);
}

inline Value intValue(int32_t x) { return tempInteger(x); }
inline Value floatValue(float x) { return tempFloat(x); }
inline Value atomValue(const char* name) { return tempAtom(atomIntern(name)); }
inline Value intsValue(std::initializer_list<int32_t> xs) {
    Value v = tempIntegers();
    auto* a = valueTypedCell<int32_t>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (int32_t x : xs) a->data[i++] = x;
    return v;
}
inline Value floatsValue(std::initializer_list<float> xs) {
    Value v = tempFloats();
    auto* a = valueTypedCell<float>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (float x : xs) a->data[i++] = x;
    return v;
}

// Plain copies standing in for the blend tables' copy entries.
inline void copyFlat(SpanContext* c, SpanSource* s, int32_t n) {
    for (int32_t i = 0; i < n; i++) c->destination[i] = s->flatValue;
}
inline void copyRow(SpanContext* c, SpanSource* s, int32_t n) {
    for (int32_t i = 0; i < n; i++) c->destination[i] = s->pixels[i];
}
inline void copyRowMasked(SpanContext* c, SpanSource* s, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (c->testBytes[i]) c->destination[i] = s->pixels[i];
}
inline void copyFlatMasked(SpanContext* c, SpanSource* s, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (c->testBytes[i]) c->destination[i] = s->flatValue;
}
// The ramp's channels as a word, each channel's value >> 10 clamped to 0..255.
inline void copyRamp(SpanContext* c, SpanSource* s, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        uint32_t w = 0;
        const int32_t shifts[4] = {16, 8, 0, 24};
        for (int32_t k = 0; k < 4; k++) {
            int32_t v = s->value[k] >> 10;
            w |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << shifts[k];
            s->value[k] += s->step[k];
        }
        c->destination[i] = w;
    }
}
inline void copyTexture(SpanContext* c, SpanSource* s, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        c->destination[i] = s->sampler(s, s->value[0] >> 10, s->value[1] >> 10);
        s->value[0] += s->step[0];
        s->value[1] += s->step[1];
    }
}
// "add" per channel with saturation, for composites.
inline void addRow(SpanContext* c, SpanSource* s, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        uint32_t d = c->destination[i], v = s->pixels[i], out = 0;
        for (int32_t k = 0; k < 32; k += 8) {
            uint32_t sum = ((d >> k) & 0xff) + ((v >> k) & 0xff);
            out |= (sum > 255 ? 255 : sum) << k;
        }
        c->destination[i] = out;
    }
}

// A started renderer whose screen is a plain buffer of w x h words.
class RenderFixture : public ::testing::Test {
protected:
    static constexpr int32_t W = 64, H = 48;
    std::vector<uint32_t> screen;

    void SetUp() override {
        valueSystemInit();
        renderInstall();
        // Plain spans in the copy entries for the test's duration.
        spanOverride(spanTableFlat, 1, copyFlat);
        spanOverride(spanTableScanline, 1, copyRow);
        spanOverride(spanTableScanlineMasked, 1, copyRowMasked);
        spanOverride(spanTableFlatMasked, 1, copyFlatMasked);
        spanOverride(spanTableRamp, 1, copyRamp);
        spanOverride(spanTableTexture, 1, copyTexture);
        spanOverride(spanTableTextureWrap, 1, copyTexture);
        screenOn(W, H, 0);
        renderStartup();
    }
    void TearDown() override {
        renderShutdown();
        tempReset();
        spanOverridesClear();
    }
    void screenOn(int32_t w, int32_t h, uint32_t fill) {
        screen.assign(size_t(w) * size_t(h), fill);
        renderGlobals.screenTarget = TargetView{screen.data(), ptrdiff_t(w) * 4, w, h};
        renderSetTarget(nullptr);
    }
    uint32_t& px(int32_t x, int32_t y) { return screen[size_t(y) * W + size_t(x)]; }
    // Pixels of the screen equal to colour, as a count.
    int32_t countOf(uint32_t colour) const {
        int32_t n = 0;
        for (uint32_t p : screen) n += p == colour;
        return n;
    }
    // A texture whose pixel (x, y) is tag << 24 | y << 12 | x, so reads show
    // where they came from.
    static Texture* taggedTexture(int32_t w, int32_t h, uint32_t tag, const char* name = "tagged") {
        Texture* t = textureCreate(h, w, atomIntern(name), nullptr);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) t->bitmap.pixels[y * w + x] = tag << 24 | uint32_t(y) << 12 | uint32_t(x);
        return t;
    }
};

}  // namespace renderTest
