// Sprites per frame at 540 x 660: one layer of 500 to 20,000 sprites of one
// 32 x 32 part each, drawn through an "alpha" or a "mask" (key colour) brush,
// reported as frame time; "alpha" also with a ball's texels (clear corners,
// an opaque middle, a soft rim). Collision passes at 500 to 5,000 sprites beside a
// plain all-pairs box test over the same boxes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/atoms.h"
#include "core/startup.h"
#include "objects/collision.h"
#include "objects/layer.h"
#include "objects/sprite.h"
#include "render/brush.h"
#include "render/render_state.h"
#include "render/texture.h"

namespace {

// Builds a layer of sprites at repeatable random positions, then times either drawing it or
// finding its collisions. SpriteScene prepares renderer, texture, brush and layer in that order
// for the frame benchmarks, which share spritesFrame and differ in blend mode and texels.
// CollisionScene needs no renderer; it also records each sprite's box and bits, so that the
// all-pairs loop tests the same data as findCollisionPairs. Both scenes work on global engine
// state and clean it up in their destructors, so only one should exist at a time.
constexpr int32_t kW = 540, kH = 660, kSide = 32;
constexpr uint32_t kKey = 0xFFFF00FFu;

// Steps the caller's generator and returns its upper 24 bits, as the low bits repeat after short
// periods. The fixed seeds give the same scene for the same n.
uint32_t nextRandom(uint32_t* x) {
    *x = *x * 1103515245u + 12345u;
    return *x >> 8;
}

// Owns the pixels that the screen target points into, so it must live as long as anything draws.
struct SpriteScene {
    std::vector<uint32_t> frame;
    Layer* layer = nullptr;
    Brush* brush = nullptr;

    SpriteScene(int32_t n, const char* blend, bool ball = false) : frame(size_t(kW) * kH, 0xFF202020u) {
        coreStartup();
        renderStartup();
        renderGlobals.screenTarget = TargetView{frame.data(), ptrdiff_t(kW) * 4, kW, kH};
        renderSetTarget(nullptr);
        Texture* t = textureCreate(kSide, kSide, atomIntern("bench sprite"), nullptr);
        uint32_t seed = 99;
        for (int32_t i = 0; i < kSide * kSide; i++) {
            // r has 24 bits: alpha comes from its top byte and red from its bottom byte, so the
            // two don't share bits.
            uint32_t r = nextRandom(&seed), a = r >> 16 & 255;
            if (ball) {
                // Alpha falls from 255 to 0 over the two pixels of the rim.
                int32_t x = 2 * (i % kSide) - kSide + 1, y = 2 * (i / kSide) - kSide + 1;
                // x and y are doubled offsets from the centre, odd numbers from -31 to 31, because
                // the centre lies between texels. rim is 959 next to the centre and -961 in a
                // corner, where the texel is clear.
                int32_t rim = (kSide - 1) * (kSide - 1) - (x * x + y * y);
                // Texel (30, 19) has x = 29 and y = 7, so rim is 961 - 890 = 71 and alpha 71 * 255
                // / 128 = 141.
                a = rim >= 4 * kSide ? 255 : rim <= 0 ? 0 : uint32_t(rim * 255 / (4 * kSide));
                // Red is scaled by alpha, and green and blue are fractions of it, so no channel
                // exceeds alpha and a clear texel is all zero.
                t->bitmap.pixels[i] = a << 24 | (r & 255) * a / 255 << 16 | a / 2 << 8 | a / 3;
                continue;
            }
            // Premultiplied, a quarter of the texels the key colour.
            t->bitmap.pixels[i] = (i & 3) == 3 ? kKey : a << 24 | (r & 255) * a / 255 << 16 | a / 2 << 8 | a / 3;
        }
        t->bitmap.keyColour = kKey;
        brush = brushCreate();
        // brushSetBlending names no brush, so the new one has to be selected first.
        brushSelect(brush);
        brushSetBlending(atomIntern(blend));
        layer = layerCreate(0);
        layer->viewport = layer->clipper = Rect{0, 0, kW, kH};
        for (int32_t i = 0; i < n; i++) {
            Sprite* s = spriteCreate(0);
            spritePartsAlloc(s, 1);
            s->parts->texture = t->handle;
            s->parts->brush = brush->handle;
            spritePartWindowDefault(s->parts);
            // x falls in 0 to 507 and y, below, in 0 to 627: one sprite side short of the frame
            // each way.
            s->x = int32_t(nextRandom(&seed) % (kW - kSide));
            s->y = int32_t(nextRandom(&seed) % (kH - kSide));
            spriteLayerAppend(s, layer);
        }
    }
    // The layers go first, as their sprite parts refer to the brush by handle; the renderer is
    // shut down last.
    ~SpriteScene() {
        layersFreeAll();
        brushFree(brush);
        renderShutdown();
    }
};

void spritesFrame(benchmark::State& state, const char* blend, bool ball = false) {
    SpriteScene scene(int32_t(state.range(0)), blend, ball);
    for (auto _ : state) {
        layerDraw(scene.layer, true);
        // Makes the compiler assume that all memory is read here, so the pixel writes can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SpritesAlpha(benchmark::State& state) { spritesFrame(state, "alpha"); }
void BM_SpritesKey(benchmark::State& state) { spritesFrame(state, "mask"); }
void BM_SpritesAlphaBall(benchmark::State& state) { spritesFrame(state, "alpha", true); }
BENCHMARK(BM_SpritesAlpha)->Arg(500)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesAlphaBall)->Arg(500)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesKey)->Arg(500)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Sprites of one 16 x 16 collider part spread over 2,000 x 2,000, one layer
// including itself; half of them filter, half match.
struct CollisionScene {
    Layer* layer = nullptr;
    // boxes, filter and match run parallel: index i describes the i-th sprite created.
    std::vector<Rect> boxes;
    std::vector<int32_t> filter, match;

    explicit CollisionScene(int32_t n) {
        coreStartup();
        layer = layerCreate(0);
        layerLink(layer, layer);
        uint32_t seed = 7;
        for (int32_t i = 0; i < n; i++) {
            Sprite* s = spriteCreate(0);
            spritePartsAlloc(s, 1);
            spritePartSetColliderSize(s->parts, 8, 8);
            // Odd sprites filter and even ones match, so only odd-even pairs qualify: with 500
            // sprites, 250 * 250 = 62,500 of the 124,750 pairs.
            s->parts->filterBits = i & 1 ? 1 : 0;
            s->parts->matchBits = i & 1 ? 0 : 1;
            s->x = int32_t(nextRandom(&seed) % 2000);
            s->y = int32_t(nextRandom(&seed) % 2000);
            spriteLayerAppend(s, layer);
            // Must agree with the collider size set above, where 8 is half a side: a sprite at
            // (100, 50) covers 92 to 108 by 42 to 58.
            boxes.push_back(Rect{s->x - 8, s->y - 8, s->x + 8, s->y + 8});
            filter.push_back(s->parts->filterBits);
            match.push_back(s->parts->matchBits);
        }
    }
    ~CollisionScene() {
        layersFreeAll();
        collisionFree();
    }
};

void BM_CollisionPass(benchmark::State& state) {
    CollisionScene scene(int32_t(state.range(0)));
    int64_t found = 0;
    for (auto _ : state) {
        findCollisionPairs();
        // Overwritten in each iteration, so the counter shows the pairs of one pass.
        found = collisionState.count;
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = double(found);
}

// The same boxes and bits tested pair by pair with nothing cached.
void BM_CollisionAllPairsBoxTest(benchmark::State& state) {
    CollisionScene scene(int32_t(state.range(0)));
    const std::vector<Rect>& b = scene.boxes;
    std::vector<int32_t> pairs;
    for (auto _ : state) {
        // clear keeps the capacity, so once the vector has grown, later passes don't allocate.
        pairs.clear();
        int32_t n = int32_t(b.size());
        for (int32_t i = 0; i < n; i++)
            for (int32_t j = i + 1; j < n; j++) {
                // One direction is enough: either sprite may filter for a bit that the other
                // matches.
                bool bits = (scene.filter[i] & scene.match[j]) || (scene.match[i] & scene.filter[j]);
                // The comparisons include equality, so boxes that merely share an edge count as a
                // pair.
                if (bits && b[j].x0 <= b[i].x1 && b[j].y0 <= b[i].y1 && b[j].x1 >= b[i].x0 && b[j].y1 >= b[i].y0) {
                    pairs.push_back(i);
                    pairs.push_back(j);
                }
            }
        benchmark::DoNotOptimize(pairs.data());
    }
    // Each hit pushed two indices.
    state.counters["pairs"] = double(pairs.size() / 2);
}
BENCHMARK(BM_CollisionPass)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollisionAllPairsBoxTest)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
