/*
 * Blends one colour into the pixel at each listed address, with the blend mode fixed at compile
 * time so that the loop makes no choice of mode per pixel. The two tables pick a loop by blend
 * index and differ only in whether the colour is read per pixel or once.
 */
#include "render/spans_pointer.h"

#include "render/span_source.h"
#include "render/spans_blend.h"

namespace {

// One loop per mode; the one-colour form reads its colour once.
template <bool OneColour, int32_t Mode>
void spanPoint(SpanContext* ctx, SpanSource* src, int32_t n) {
    uint32_t* const* at = ctx->destinationPointers;
    const uint32_t* colours = src->pixels;
    const uint32_t colour = src->flatValue;
    const BlendKeys keys{};  // "mask", "malpha" and "cookie" draw nothing here
    for (int32_t i = 0; i < n; i++) {
        uint32_t s = OneColour ? colour : colours[i];
        *at[i] = pixelBlend<Mode>(s, *at[i], keys);
    }
}

template <bool OneColour, int32_t Mode>
constexpr SpanFunction pointEntry() {
    // spanPoint hands pixelBlend zeroed keys, so a "mask" loop built here would test against
    // colour 0 and a "cookie" loop would write 0.
    if constexpr (Mode == spanBlendNone || Mode == spanBlendMask || Mode == spanBlendMalpha ||
                  Mode == spanBlendCookie)
        return &spanNoop;
    else
        return &spanPoint<OneColour, Mode>;
}

template <bool OneColour>
constexpr SpanBlendTable pointTable() {
    return spanTableFrom<kBlendCount>([](auto mode) { return pointEntry<OneColour, decltype(mode)::value>(); });
}

}  // namespace

constexpr SpanBlendTable spanTablePointColours = pointTable<false>();
constexpr SpanBlendTable spanTablePointColour = pointTable<true>();
