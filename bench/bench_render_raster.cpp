// The rasteriser on a 640 x 480 frame: one large flat triangle, a mesh of
// small ones (half of them cut by the viewport), thin, gradient and wide
// smooth lines, and particle stamps. Items per second are triangles, lines
// or particles.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/startup.h"
#include "render/brush.h"
#include "render/line_draw.h"
#include "render/render_state.h"
#include "render/triangle_draw.h"

namespace {

// Times triangle, line and particle drawing through the renderer's public calls. Each benchmark
// first builds a RasterFrame, which starts the renderer and points the screen target at a pixel
// buffer it owns, then repeats the draw calls in the timed loop. The frame is not cleared between
// iterations, so later ones draw over the pixels of earlier ones.
constexpr int32_t kW = 640, kH = 480;

struct RasterFrame {
    std::vector<uint32_t> frame;
    RasterFrame() : frame(size_t(kW) * kH, 0xFF202020u) {
        coreStartup();
        renderStartup();
        // The target keeps a raw pointer into the vector, so the vector must not be resized while
        // the renderer runs. The pitch is in bytes: 640 * 4 = 2560.
        renderGlobals.screenTarget = TargetView{frame.data(), ptrdiff_t(kW) * 4, kW, kH};
        renderSetTarget(nullptr);
        brushSetRenderer(atomIntern("fill"));
        renderSetColor(0xFF336699u);
    }
    // The destructor's body runs before the vector is destroyed, so the target's pixels still
    // exist while the renderer shuts down.
    ~RasterFrame() { renderShutdown(); }
};

void largeTriangle(benchmark::State& state) {
    RasterFrame f;
    // Corners (0,0), (640,0) and (0,480) cover half the frame, about 153600 pixels.
    int32_t xs[] = {0, kW, 0}, ys[] = {0, 0, kH};
    for (auto _ : state) {
        trianglesInt(IntArray{nullptr, 0}, IntArray{xs, 3}, IntArray{ys, 3}, 3, 3);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// 16 x 16 cells of two triangles each, spread past the frame's right and
// bottom edges.
void meshTriangles(benchmark::State& state) {
    RasterFrame f;
    std::vector<int32_t> xs, ys;
    // The 60 x 40 cells span x from -80 to 880 and y from -80 to 560, past all four edges. Of the
    // 2400 cells, 40 x 30 = 1200 lie inside the frame.
    for (int32_t j = 0; j < 40; j++)
        for (int32_t i = 0; i < 60; i++) {
            int32_t x0 = i * 16 - 80, y0 = j * 16 - 80, x1 = x0 + 16, y1 = y0 + 16;
            int32_t t[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
            for (int32_t k = 0; k < 12; k += 2) xs.push_back(t[k]), ys.push_back(t[k + 1]);
        }
    int32_t n = int32_t(xs.size());
    for (auto _ : state) {
        trianglesInt(IntArray{nullptr, 0}, IntArray{xs.data(), n}, IntArray{ys.data(), n}, n, 3);
        benchmark::ClobberMemory();
    }
    // n counts vertices: 2400 cells * 6 = 14400, which is 4800 triangles an iteration.
    state.SetItemsProcessed(state.iterations() * (n / 3));
}

template <int32_t Kind>
void lines(benchmark::State& state) {
    RasterFrame f;
    if (Kind == 2) shapeSet(renderOptionAtoms().smoothing, 1);
    for (auto _ : state) {
        for (int32_t i = 0; i < 256; i++) {
            // The remainders keep both ends on the frame: i = 10 gives (370,50) to (270,170). For
            // i = 0 both ends are (0,0), a line without length.
            int32_t x0 = (i * 37) % kW, y0 = (i * 53) % kH, x1 = (i * 91) % kW, y1 = (i * 17) % kH;
            if (Kind == 0) lineDraw(x0, y0, x1, y1, 0xFFFFFFFFu);
            else if (Kind == 1) lineDrawGradient(x0, y0, x1, y1, 0xFF000000u, 0xFFFFFFFFu);
            else lineDrawWidth(3, -2, float(x0), float(y0), float(x1), float(y1), 0xFFFFFFFFu);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

void particles(benchmark::State& state) {
    RasterFrame f;
    const int32_t n = 10000;
    std::vector<int32_t> xs(n), ys(n), colours(n);
    // The largest product, 9999 * 104729, still fits in int32_t. The colour product is unsigned
    // and wraps.
    for (int32_t i = 0; i < n; i++) xs[i] = (i * 7919) % kW, ys[i] = (i * 104729) % kH, colours[i] = i * 2654435761u;
    int32_t stamp[] = {0, 0, 1, 0, 0, 1, 1, 1};
    particleStampSet(4, stamp);
    for (auto _ : state) {
        particlesDraw(n, xs.data(), ys.data(), colours.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(largeTriangle);
BENCHMARK(meshTriangles);
BENCHMARK(lines<0>)->Name("thinLines");
BENCHMARK(lines<1>)->Name("gradientLines");
BENCHMARK(lines<2>)->Name("wideSmoothLines");
BENCHMARK(particles);
