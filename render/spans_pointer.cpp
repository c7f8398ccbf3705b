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
    if constexpr (Mode == spanBlendNone || Mode == spanBlendMask || Mode == spanBlendMalpha ||
                  Mode == spanBlendCookie)
        return &spanNoop;
    else
        return &spanPoint<OneColour, Mode>;
}

}  // namespace

#define SPAN_POINT_TABLE(C)                                                                       \
    {                                                                                             \
        pointEntry<C, 0>(), pointEntry<C, 1>(), pointEntry<C, 2>(), pointEntry<C, 3>(),           \
            pointEntry<C, 4>(), pointEntry<C, 5>(), pointEntry<C, 6>(), pointEntry<C, 7>(),       \
            pointEntry<C, 8>(), pointEntry<C, 9>(), pointEntry<C, 10>(), pointEntry<C, 11>(),     \
            pointEntry<C, 12>(), pointEntry<C, 13>(), pointEntry<C, 14>(), pointEntry<C, 15>(),   \
            pointEntry<C, 16>()                                                                   \
    }

SpanFunction spanTablePointColours[kBlendCount] = SPAN_POINT_TABLE(false);
SpanFunction spanTablePointColour[kBlendCount] = SPAN_POINT_TABLE(true);

#undef SPAN_POINT_TABLE
