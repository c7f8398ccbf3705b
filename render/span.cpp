/*
 * Walks a span context down its target and supplies the span functions that compilation and fills
 * pick. spanContextBeginRow comes first in a section, as it derives the strides from the skip
 * step; spanContextSetXStep adds the sideways step to them, and spanContextAdvance applies the
 * sums after a drawn row.
 */
#include "render/span.h"

#include "render/render_state.h"

void spanNoop(SpanContext*, SpanSource*, int32_t) {}

namespace {

struct SpanOverride {
    const SpanFunction* table;
    int32_t index;
    SpanFunction span;
};
constexpr int32_t kOverrideRoom = 16;
SpanOverride overrides[kOverrideRoom];
int32_t overrideCount = 0;

SpanOverride* overrideFind(const SpanFunction* table, int32_t index) {
    for (int32_t i = 0; i < overrideCount; i++)
        if (overrides[i].table == table && overrides[i].index == index) return &overrides[i];
    return nullptr;
}

}  // namespace

SpanFunction spanPickEntry(const SpanFunction* table, int32_t index) {
    if (overrideCount == 0) return table[index];
    const SpanOverride* o = overrideFind(table, index);
    return o ? o->span : table[index];
}

bool spanOverrideEntry(const SpanFunction* table, int32_t index, int32_t size, SpanFunction f) {
    if (index < 0 || index >= size) return false;
    SpanOverride* o = overrideFind(table, index);
    if (!o) {
        // An entry already overridden is replaced in its slot, so a full list refuses only new
        // ones.
        if (overrideCount == kOverrideRoom) return false;
        o = &overrides[overrideCount++];
    }
    *o = SpanOverride{table, index, f};
    return true;
}

void spanOverridesClear() { overrideCount = 0; }

void targetFill(const TargetView& view, uint32_t colour) {
    if (!view.pixels) return;
    for (int32_t y = 0; y < view.height; y++) {
        uint32_t* row = targetViewAt(view, 0, y);
        for (int32_t x = 0; x < view.width; x++) row[x] = colour;
    }
}

void spanContextBeginRow(SpanContext* context, int32_t x, int32_t y) {
    context->x = x;
    context->y = y;
    context->yStep = skipRowStep();
    // Fields of an unused mode keep old values. The advance tests the same bits, so modeBits must
    // not gain a mode within a section.
    if (context->modeBits & modeColour) {
        context->destination = targetViewAt(context->currentTarget, x, y);
        context->destinationStride = context->currentTarget.pitch * context->yStep;
    }
    if (context->modeBits & modeTest) {
        context->testRow = targetViewAt(context->testTarget, x, y);
        context->testStride = context->testTarget.pitch * context->yStep;
    }
}

void spanContextSetXStep(SpanContext* context, int32_t dx) {
    context->xStep = dx;
    // Advances are in bytes, 4 per pixel: a stride of 1280 with dx = -2 gives 1272.
    context->destinationRowAdvance = context->destinationStride + ptrdiff_t(4) * dx;
    context->testRowAdvance = context->testStride + ptrdiff_t(4) * dx;
}

void spanContextAdvance(SpanContext* context, bool carry) {
    context->y += context->yStep;
    context->x += context->xStep + (carry ? 1 : 0);
    if (context->modeBits & modeColour)
        context->destination = pixelStep(context->destination, context->destinationRowAdvance + (carry ? 4 : 0));
    if (context->modeBits & modeTest)
        context->testRow = pixelStep(context->testRow, context->testRowAdvance + (carry ? 4 : 0));
}
