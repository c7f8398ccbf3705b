/*
 * Draws bars over the window from inside a long load and hands the renderer back as it found it.
 * busySignalRun checks the hold, the display and the elapsed time, snapshots the render state and
 * points it at the screen. It then draws the bars at one phase twice, once before the flip and
 * once after it. The pacing lives in busySignalState, which busySignalHold also writes around each
 * presented frame; bar sizes and colours come from busySignal.
 */
#include "shell/busy_signal.h"


#include "data/hooks.h"
#include "objects/text_console.h"
#include "render/brush.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "shell/display.h"
#include "shell/frame_clock.h"
#include "shell/startup.h"
#include "shell/video/video_driver.h"

BusySignal busySignalState = {.firstWait = 1};

namespace {

// What the redraw changes and puts back.
struct RenderSnapshot {
    Texture* target;
    Texture* testTarget;
    Brush* brush;
    BrushNode* node;
    int32_t originX, originY;
    Rect viewport;
    int32_t skipRows;
    uint32_t colour;
    float red, green, blue, alpha;
};

// Pass 0 keeps the colour as a word and as four floats; both are saved, so neither has to be
// derived from the other on the way back.
RenderSnapshot renderSnapshotTake() {
    RenderSnapshot s;
    s.target = renderGetTarget();
    s.testTarget = renderGetTestTarget();
    s.brush = renderState.currentBrush;
    s.node = renderGlobals.currentNode;
    originGet(&s.originX, &s.originY);
    s.viewport = viewportGet();
    s.skipRows = renderState.skipRows;
    const Pass* p = passLookup(0);
    s.colour = p->colour, s.red = p->red, s.green = p->green, s.blue = p->blue, s.alpha = p->alpha;
    return s;
}

void renderSnapshotRestore(const RenderSnapshot& s) {
    renderSetTarget(s.target);
    renderSetTestTarget(s.testTarget);
    renderState.currentBrush = s.brush;
    renderGlobals.currentNode = s.node;
    if (s.brush) s.brush->changed = 1;
    originSet(s.originX, s.originY);
    viewportSet(s.viewport.x0, s.viewport.y0, s.viewport.x1, s.viewport.y1);
    renderState.skipRows = s.skipRows;
    if (Pass* p = passGet(0)) {
        p->colour = s.colour, p->red = s.red, p->green = s.green, p->blue = s.blue, p->alpha = s.alpha;
    }
    // Comes last because it must judge the restored targets and brush, not the indicator's.
    renderUpdateMayDraw();
}

// The indicator's own brush: selecting it never clears the caller's.
Brush busyBrush;
bool busyBrushReady = false;

void barsDraw(uint32_t colour, Atom blend) {
    if (!busyBrushReady) {
        brushInitRecord(&busyBrush);
        busyBrushReady = true;
    }
    brushClear(&busyBrush);
    renderState.currentBrush = &busyBrush;
    renderGlobals.currentNode = &busyBrush.root;
    brushSetBlending(blend ? blend : atomIntern("xor"));
    renderSetColor(colour);
    renderUpdateMayDraw();
    int32_t bar = busySignal.busyBarHeight, step = bar + busySignal.busyBarGap;
    // Bar 16, gap 8 and phase 5 put bar tops at 5, 29, 53 and so on down to screenY. The 64-bit y
    // cannot overflow on the last step.
    for (int64_t y = busySignalState.phase; y < startupState.screenY; y += step)
        rectFill(0, int32_t(y), startupState.screenX, int32_t(y + bar), colour);
}

bool busySignalAllowed() { return display.videoSurface && !display.hardwareScreen; }

}  // namespace

void busySignalRun(int32_t) {
    BusySignal& b = busySignalState;
    if (b.suppressed || !busySignalAllowed() || !renderGlobals.started) return;
    uint32_t now = shellTicks();
    uint32_t wait = b.firstWait ? 100 : 40;
    // The unsigned difference survives a wrap of the tick counter: lastTick 0xFFFFFFF6 and now 10
    // give 20.
    if (now - b.lastTick < wait) return;
    b.lastTick = now;
    b.redraws++;
    RenderSnapshot saved = renderSnapshotTake();
    // Kept apart from the snapshot, since displaySetScreenTarget overwrites it.
    TargetView screen = renderGlobals.screenTarget;
    surfaceLock();
    displaySetScreenTarget();
    b.firstWait = 0;
    renderSetTarget(nullptr);
    renderSetTestTarget(nullptr);
    originSet(0, 0);
    viewportReset();
    renderState.skipRows = 0;
    barsDraw(busySignal.busyColors[0], b.blendA);
    drawConsoles();
    presentDoublePixels();
    surfaceUnlock();
    videoDriver->flip(display.videoSurface);
    surfaceLock();
    // Uses the same phase as the first draw, so with xor and equal colours it cancels those bars;
    // the phase may move only afterwards.
    barsDraw(busySignal.busyColors[1], b.blendB);
    surfaceUnlock();
    int32_t period = busySignal.busyBarHeight + busySignal.busyBarGap;
    // Phase 20, step 6 and period 24 give 2. A negative step can leave a negative phase, which
    // starts the first bar above the window.
    b.phase = int32_t((int64_t(b.phase) + busySignal.busyStep) % period);
    renderGlobals.screenTarget = screen;
    renderSnapshotRestore(saved);
}

void busySignalBlends(int32_t a, int32_t b) {
    busySignalState.blendA = Atom(a);
    busySignalState.blendB = Atom(b);
}

void busySignalSetColors(uint32_t a, uint32_t b) {
    busySignal.busyColors[0] = a;
    busySignal.busyColors[1] = b;
}

void busySignalConfigure(int32_t bar, int32_t gap, int32_t step) {
    // A bar and gap of 0 would make the period 0: a division by zero in busySignalRun and an
    // endless loop in barsDraw.
    busySignal.busyBarHeight = bar >= 1 ? bar : 1;
    busySignal.busyBarGap = gap >= 1 ? gap : 1;
    busySignal.busyStep = step != 0 ? step : 1;
}

void busySignalHold(bool hold) {
    BusySignal& b = busySignalState;
    b.suppressed = hold ? 1 : 0;
    if (!hold) {
        b.firstWait = 1;
        b.lastTick = frameClock.frameStartTick;
    }
}

void busySignalInstall() {
    dataHooks.busySignalRedraw = busySignalRun;
    dataHooks.busySignalSetBlends = busySignalBlends;
}
