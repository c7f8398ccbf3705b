/*
 * Collects coloured x ranges in per-row lists and later paints them as flat runs on the target.
 * Spans enter through areaAddSpan, which keeps a row sorted and free of overlap, and areaFill
 * walks the lists in that order. The records live in the area's arena and are released together,
 * so clearing or freeing the area ends every span pointer. Filling borrows the shared span context
 * and puts its destination back afterwards.
 */
#include "render/area.h"

#include "core/arena.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "render/brush.h"
#include "render/render_state.h"
#include "render/span_source.h"
#include "script/engine_kinds.h"

Area* areaCreate(int32_t n) {
    n = n < 0 ? 0 : n > 4 ? 4 : n;  // more rows per target row overflow the counts
    const SpanContext& c = renderState.spanContext;
    auto* area = static_cast<Area*>(memAlloc(int32_t(sizeof(Area)), memFlagZeroFill, 4));
    area->n = n;
    area->rowCount = c.targetHeight << n;
    area->targetWidth = c.targetWidth;
    area->clip = Rect{0, 0, c.targetWidth, area->rowCount};
    area->arena = arenaCreate(n + 13);
    // A target of height 0 still gets a table of one entry. Height 480 with n = 2 gives 1920 rows,
    // and the zeroed entries are empty lists.
    size_t rows = size_t(area->rowCount > 0 ? area->rowCount : 1);
    area->rows = static_cast<AreaSpan**>(memHeapAllocZero(sizeof(AreaSpan*) * rows));
    area->tag = 0;
    memSetKind(area, kindArea);
    area->handle = objectTableAdd(area);
    return area;
}

void areaFree(Area* area) {
    if (!area) return;
    if (renderState.currentArea == area) renderState.currentArea = nullptr;
    arenaDestroy(area->arena);
    memHeapFree(area->rows);
    memFree(area);
}

Area* areaFromHandle(uint32_t handle) {
    void* object = objectTableGet(handle);
    return object && memKind(object) == kindArea ? static_cast<Area*>(object) : nullptr;
}

void areaSetCurrent(Area* area) { renderState.currentArea = area; }

void areaClear(Area* area) {
    if (!area) return;
    // The lists are emptied first because their records belong to the arena that is reset next.
    for (int32_t i = 0; i < area->rowCount; i++) area->rows[i] = nullptr;
    arenaResetSoft(area->arena);
}

static AreaSpan* spanNew(Area* area, int32_t x0, int32_t x1, uint32_t tag) {
    auto* s = static_cast<AreaSpan*>(arenaAlloc(area->arena, int32_t(sizeof(AreaSpan))));
    *s = AreaSpan{x0, x1, tag, nullptr};
    return s;
}

void areaAddSpan(Area* area, int32_t row, int32_t x0, int32_t x1) {
    if (!area || row < 0 || row >= area->rowCount || x1 <= x0) return;
    uint32_t tag = area->tag;
    // Same-tag spans that touch or overlap are absorbed first (they never
    // touch each other, so one pass finds them all); spans of other tags keep
    // what lies outside the new span.
    AreaSpan* kept = nullptr;
    AreaSpan** tail = &kept;
    // With [0, 5) and [7, 9) of the same tag, adding [4, 8) grows the new span to [0, 8) and then
    // to [0, 9).
    for (AreaSpan* s = area->rows[row]; s; s = s->next) {
        if (s->tag == tag && s->x1 >= x0 && s->x0 <= x1) {
            x0 = s->x0 < x0 ? s->x0 : x0;
            x1 = s->x1 > x1 ? s->x1 : x1;
            continue;
        }
        *tail = s;
        tail = &s->next;
    }
    *tail = nullptr;
    AreaSpan* out = nullptr;
    tail = &out;
    bool placed = false;
    auto append = [&](AreaSpan* s) {
        *tail = s;
        tail = &s->next;
    };
    auto place = [&] {
        if (!placed) append(spanNew(area, x0, x1, tag));
        placed = true;
    };
    // Painting [4, 6) over [0, 10) of another tag leaves [0, 4), [4, 6) and [6, 10). The old
    // record leaves the list but its memory stays in the arena.
    for (AreaSpan* s = kept; s;) {
        AreaSpan* next = s->next;
        if (s->x1 <= x0) {
            append(s);
        } else if (s->x0 >= x1) {
            place();
            append(s);
        } else {
            if (s->x0 < x0) append(spanNew(area, s->x0, x0, s->tag));
            place();
            if (s->x1 > x1) append(spanNew(area, x1, s->x1, s->tag));
        }
        s = next;
    }
    // Needed for an empty list, or when the new span lies right of every kept one.
    place();
    *tail = nullptr;
    area->rows[row] = out;
}

void areaFill(Area* area) {
    SpanContext* context = &renderState.spanContext;
    const TargetView& target = context->currentTarget;
    if (!area || !target.pixels) return;
    int32_t blend = brushCurrent()->root.blend;
    SpanFunction span = blend >= 0 && blend < kBlendCount ? spanPick(spanTableFlat, blend) : nullptr;
    if (!span) return;
    SpanSource flat{};
    flat.kind = sourceFlat;
    uint32_t* saved = context->destination;
    // The target may have changed since the area was made: rows and spans
    // stay inside the one drawn now.
    for (int32_t i = 0; i < area->rowCount; i++) {
        // With n = 2, area rows 4 to 7 land on target row 1.
        int32_t y = i >> area->n;
        if (y >= target.height) break;
        for (AreaSpan* s = area->rows[i]; s; s = s->next) {
            // x0 = 1536 and x1 = 4096 give columns 1 to 3. Neighbours sharing an edge round it
            // alike, so within one area row no column is drawn twice; a span inside a single pixel
            // comes out empty.
            int32_t a = s->x0 >> 10, b = s->x1 >> 10;
            if (a < 0) a = 0;
            if (b > target.width) b = target.width;
            if (b <= a) continue;
            flat.flatValue = s->tag;
            context->destination = targetViewAt(target, a, y);
            span(context, &flat, b - a);
        }
    }
    context->destination = saved;
}
