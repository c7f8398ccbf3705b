// Fill rate of the pixel pipeline: whole-frame rectangles through the
// renderer at three frame sizes, in megapixels per second (each result's
// label), beside memset/memcpy of the same bytes, pixman's equivalent
// composites and SDL 1.2's fill and blits. Every source is premultiplied
// with mixed alpha; a quarter of the blit source is the key colour. At the
// end a table puts each mode that pixman has an operator for beside it:
// copy (SRC), "add" (ADD), "alpha" (OVER), over rows and from one flat
// colour; "mul", "min" and "max" beside MULTIPLY, DARKEN and LIGHTEN, which
// also weigh in the destination's alpha (their nearest operators); the
// fill, the ramp and the sampled texture.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <pixman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "core/memory.h"
#include "core/startup.h"
#include "core/vector.h"
#include "render/brush.h"
#include "render/pass.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/texture.h"

namespace {

struct FrameSize {
    int32_t w, h;
};
constexpr FrameSize kSizes[] = {{320, 240}, {540, 660}, {1920, 1080}};
constexpr uint32_t kKey = 0xFFFF00FFu;
constexpr int32_t kTile = 256;  // side of the sampled texture

// The rate of every run by its name without the size ("alpha/tolmi"), then
// the size; the last run of a name stands.
std::map<std::string, std::map<std::string, double>>& rates() {
    static std::map<std::string, std::map<std::string, double>> table;
    return table;
}
std::string runningCase, runningSize;

// Megapixels per second over the timed loop, as the label of the result.
struct PixelRate {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void report(benchmark::State& state, FrameSize s) const {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double pixels = double(s.w) * s.h * double(state.iterations());
        double rate = seconds > 0 ? pixels / seconds / 1e6 : 0.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.0f MP/s", rate);
        state.SetLabel(text);
        rates()[runningCase][runningSize] = rate;
    }
};

// Each mode's rate beside pixman's twin and their ratio (above 1: tolmi is
// quicker), printed once every benchmark has run.
struct RatioTable {
    RatioTable() { rates(); }  // made first, so that it outlives the table's printing
    ~RatioTable() {
        bool heading = false;
        for (const auto& [name, bySize] : rates()) {
            size_t slash = name.rfind("/tolmi");
            if (slash == std::string::npos) continue;
            auto twin = rates().find(name.substr(0, slash) + "/pixman");
            if (twin == rates().end()) continue;
            for (const auto& [size, rate] : bySize) {
                auto other = twin->second.find(size);
                if (other == twin->second.end() || other->second <= 0) continue;
                if (!heading) std::printf("\n%-14s %-10s %10s %10s %7s\n", "mode", "size", "tolmi", "pixman", "ratio");
                heading = true;
                std::printf("%-14s %-10s %10.0f %10.0f %6.2fx\n", name.substr(0, slash).c_str(), size.c_str(), rate,
                            other->second, rate / other->second);
            }
        }
    }
};
RatioTable ratioTable;

// Premultiplied colours with every alpha, a quarter of them the key colour.
void fillSource(uint32_t* p, size_t n) {
    uint32_t x = 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        uint32_t a = x >> 24, r = ((x >> 16) & 255) * a / 255, g = ((x >> 8) & 255) * a / 255, b = (x & 255) * a / 255;
        p[i] = (i & 3) == 3 ? kKey : a << 24 | r << 16 | g << 8 | b;
    }
}

// The renderer started on a plain w x h frame, with a source texture of the
// frame's size and a 256 x 256 tile for the sampled texture.
struct RenderFrame {
    std::vector<uint32_t> frame;
    Texture* source = nullptr;
    Texture* tile = nullptr;

    explicit RenderFrame(FrameSize s) : frame(size_t(s.w) * s.h, 0xFF202020u) {
        coreStartup();
        renderStartup();
        renderGlobals.screenTarget = TargetView{frame.data(), ptrdiff_t(s.w) * 4, s.w, s.h};
        renderSetTarget(nullptr);
        renderGlobals.colourKey = kKey;
        source = textureCreate(s.h, s.w, atomIntern("bench source"), nullptr);
        tile = textureCreate(kTile, kTile, atomIntern("bench tile"), nullptr);
        fillSource(source->bitmap.pixels, size_t(s.w) * s.h);
        fillSource(tile->bitmap.pixels, size_t(kTile) * kTile);
    }
    ~RenderFrame() { renderShutdown(); }
};

// Texture coordinates of the rectangle's corners (top-left, bottom-left,
// top-right): the tile stretched over the whole frame.
Vector4 tileCorner(const VertexStream*, int32_t index) {
    return index == 1 ? Vector4{1.0f, 0.0f, 0.0f, 0.0f}
           : index == 2 ? Vector4{0.0f, 1.0f, 0.0f, 0.0f}
                        : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void tolmiFill(benchmark::State& state, FrameSize s) {
    RenderFrame f(s);
    PixelRate rate;
    for (auto _ : state) {
        rectFill(0, 0, s.w, s.h, 0xFF336699u);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

// A blit of the source texture through the default brush with a blend.
void tolmiBlit(benchmark::State& state, FrameSize s, const char* blend) {
    RenderFrame f(s);
    if (blend) brushSetBlending(atomIntern(blend));
    passSetTexture(0, f.source);
    PixelRate rate;
    for (auto _ : state) {
        brushDrawRect(0, 0, s.w, s.h, 0, 1, 2);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

void tolmiTexture(benchmark::State& state, FrameSize s) {
    RenderFrame f(s);
    brushSetRenderer(atomIntern("texture"));
    brushSetSampler(atomIntern("min"));
    brushSetMapper(atomIntern("wrap"));
    passSetTexture(0, f.tile);
    Pass* pass = passGet(0);
    pass->attributes.count = 3;
    pass->attributes.attributeFetch = tileCorner;
    PixelRate rate;
    for (auto _ : state) {
        brushDrawRect(0, 0, s.w, s.h, 0, 1, 2);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
    pass = passGet(0);
    pass->attributes.count = 0;
    pass->attributes.attributeFetch = nullptr;
}

// A colour ramp over the frame from the per-vertex colours of pass 0.
void tolmiRamp(benchmark::State& state, FrameSize s) {
    RenderFrame f(s);
    brushSetRenderer(atomIntern("ramp"));
    uint32_t* colours = static_cast<uint32_t*>(memAllocDefault(3 * sizeof(uint32_t)));
    colours[0] = 0xFF0000FFu;
    colours[1] = 0x80FF0000u;
    colours[2] = 0x4000FF00u;
    passSetColors(0, 3, colours);
    if (memRelease(colours)) memFree(colours);
    PixelRate rate;
    for (auto _ : state) {
        brushDrawRect(0, 0, s.w, s.h, 0, 1, 2);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

// One flat premultiplied colour over the frame through a blend.
constexpr uint32_t kFlatColour = 0x80402010u;

void tolmiFlat(benchmark::State& state, FrameSize s, const char* blend) {
    RenderFrame f(s);
    brushSetRenderer(atomIntern("fill"));
    brushSetBlending(atomIntern(blend));
    passSetColor(0, kFlatColour);
    PixelRate rate;
    for (auto _ : state) {
        brushDrawRect(0, 0, s.w, s.h, 0, 1, 2);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

void plainMemset(benchmark::State& state, FrameSize s) {
    std::vector<uint32_t> frame(size_t(s.w) * s.h);
    PixelRate rate;
    for (auto _ : state) {
        std::memset(frame.data(), 0x33, frame.size() * 4);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

void plainMemcpy(benchmark::State& state, FrameSize s) {
    std::vector<uint32_t> frame(size_t(s.w) * s.h), source(frame.size());
    fillSource(source.data(), source.size());
    PixelRate rate;
    for (auto _ : state) {
        std::memcpy(frame.data(), source.data(), frame.size() * 4);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

// pixman on the same layout (a8r8g8b8 is A<<24 | R<<16 | G<<8 | B).
struct PixmanFrame {
    std::vector<uint32_t> frame, source, tile;
    pixman_image_t* dst;
    pixman_image_t* src;
    pixman_image_t* tileImage;
    explicit PixmanFrame(FrameSize s)
        : frame(size_t(s.w) * s.h, 0xFF202020u), source(frame.size()), tile(size_t(kTile) * kTile) {
        fillSource(source.data(), source.size());
        fillSource(tile.data(), tile.size());
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.h, frame.data(), s.w * 4);
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.h, source.data(), s.w * 4);
        tileImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTile, kTile, tile.data(), kTile * 4);
    }
    ~PixmanFrame() {
        pixman_image_unref(dst);
        pixman_image_unref(src);
        pixman_image_unref(tileImage);
    }
};

// A linear gradient across the frame, pixman's nearest form of a ramp.
// The source over the whole frame by the operator, once an iteration.
void pixmanCompositeFrom(benchmark::State& state, FrameSize s, pixman_op_t op, pixman_image_t* source,
                         PixmanFrame& f) {
    PixelRate rate;
    for (auto _ : state) {
        pixman_image_composite32(op, source, nullptr, f.dst, 0, 0, 0, 0, 0, 0, s.w, s.h);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

void pixmanRamp(benchmark::State& state, FrameSize s) {
    PixmanFrame f(s);
    pixman_point_fixed_t p1{0, 0}, p2{pixman_int_to_fixed(s.w), pixman_int_to_fixed(s.h)};
    pixman_gradient_stop_t stops[2] = {{0, {0, 0, 0xFFFF, 0xFFFF}}, {pixman_fixed_1, {0, 0xFFFF, 0, 0x4000}}};
    pixman_image_t* ramp = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
    pixmanCompositeFrom(state, s, PIXMAN_OP_SRC, ramp, f);
    pixman_image_unref(ramp);
}

void pixmanFill(benchmark::State& state, FrameSize s) {
    PixmanFrame f(s);
    PixelRate rate;
    for (auto _ : state) {
        pixman_fill(f.frame.data(), s.w, 32, 0, 0, s.w, s.h, 0xFF336699u);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

void pixmanComposite(benchmark::State& state, FrameSize s, pixman_op_t op) {
    PixmanFrame f(s);
    pixmanCompositeFrom(state, s, op, f.src, f);
}

void pixmanFlat(benchmark::State& state, FrameSize s, pixman_op_t op) {
    PixmanFrame f(s);
    pixman_color_t c{0x4040, 0x2020, 0x1010, 0x8080};
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    pixmanCompositeFrom(state, s, op, solid, f);
    pixman_image_unref(solid);
}

// The tile stretched over the frame, nearest texel, repeating.
void pixmanTexture(benchmark::State& state, FrameSize s) {
    PixmanFrame f(s);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kTile) / s.w),
                                pixman_double_to_fixed(double(kTile) / s.h));
    pixman_image_set_transform(f.tileImage, &t);
    pixman_image_set_filter(f.tileImage, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(f.tileImage, PIXMAN_REPEAT_NORMAL);
    PixelRate rate;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, f.tileImage, nullptr, f.dst, 0, 0, 0, 0, 0, 0, s.w, s.h);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
}

// SDL 1.2 surfaces over plain memory with the frame's masks.
enum class SdlBlit { copy, alpha, key };

// Copies and key blits take SDL's fast paths only without an alpha mask.
SDL_Surface* sdlSurface(std::vector<uint32_t>& p, FrameSize s, bool alpha = true) {
    return SDL_CreateRGBSurfaceFrom(p.data(), s.w, s.h, 32, s.w * 4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu,
                                    alpha ? 0xFF000000u : 0u);
}

void sdlFill(benchmark::State& state, FrameSize s) {
    std::vector<uint32_t> frame(size_t(s.w) * s.h);
    SDL_Surface* dst = sdlSurface(frame, s);
    PixelRate rate;
    for (auto _ : state) {
        SDL_FillRect(dst, nullptr, 0xFF336699u);
        benchmark::ClobberMemory();
    }
    rate.report(state, s);
    SDL_FreeSurface(dst);
}

void sdlBlit(benchmark::State& state, FrameSize s, SdlBlit kind) {
    std::vector<uint32_t> frame(size_t(s.w) * s.h, 0xFF202020u), source(frame.size());
    fillSource(source.data(), source.size());
    bool alpha = kind == SdlBlit::alpha;
    SDL_Surface* dst = sdlSurface(frame, s, alpha);
    SDL_Surface* src = sdlSurface(source, s, alpha);
    if (alpha) SDL_SetAlpha(src, SDL_SRCALPHA, 255);
    if (kind == SdlBlit::key) SDL_SetColorKey(src, SDL_SRCCOLORKEY, kKey & 0x00FFFFFFu);
    PixelRate rate;
    for (auto _ : state) {
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(src);
    rate.report(state, s);
    SDL_FreeSurface(dst);
}

void registerAll() {
    for (FrameSize s : kSizes) {
        auto add = [&](const char* name, auto fn) {
            char full[64], size[32];
            std::snprintf(size, sizeof size, "%dx%d", s.w, s.h);
            std::snprintf(full, sizeof full, "%s/%s", name, size);
            benchmark::RegisterBenchmark(
                full, [fn, key = std::string(name), at = std::string(size)](benchmark::State& st, FrameSize fs) {
                    runningCase = key;
                    runningSize = at;
                    fn(st, fs);
                }, s);
        };
        add("fill/tolmi", tolmiFill);
        add("fill/memset", plainMemset);
        add("fill/pixman", pixmanFill);
        add("fill/sdl", sdlFill);
        add("copy/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiBlit(st, fs, nullptr); });
        add("copy/memcpy", plainMemcpy);
        add("copy/pixman", [](benchmark::State& st, FrameSize fs) { pixmanComposite(st, fs, PIXMAN_OP_SRC); });
        add("copy/sdl", [](benchmark::State& st, FrameSize fs) { sdlBlit(st, fs, SdlBlit::copy); });
        add("alpha/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiBlit(st, fs, "alpha"); });
        add("alpha/pixman", [](benchmark::State& st, FrameSize fs) { pixmanComposite(st, fs, PIXMAN_OP_OVER); });
        add("alpha/sdl", [](benchmark::State& st, FrameSize fs) { sdlBlit(st, fs, SdlBlit::alpha); });
        add("key/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiBlit(st, fs, "mask"); });
        add("key/sdl", [](benchmark::State& st, FrameSize fs) { sdlBlit(st, fs, SdlBlit::key); });
        add("add/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiBlit(st, fs, "add"); });
        add("add/pixman", [](benchmark::State& st, FrameSize fs) { pixmanComposite(st, fs, PIXMAN_OP_ADD); });
        add("mul/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiBlit(st, fs, "mul"); });
        add("mul/pixman", [](benchmark::State& st, FrameSize fs) { pixmanComposite(st, fs, PIXMAN_OP_MULTIPLY); });
        add("min/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiBlit(st, fs, "min"); });
        add("min/pixman", [](benchmark::State& st, FrameSize fs) { pixmanComposite(st, fs, PIXMAN_OP_DARKEN); });
        add("max/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiBlit(st, fs, "max"); });
        add("max/pixman", [](benchmark::State& st, FrameSize fs) { pixmanComposite(st, fs, PIXMAN_OP_LIGHTEN); });
        add("flat-add/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiFlat(st, fs, "add"); });
        add("flat-add/pixman", [](benchmark::State& st, FrameSize fs) { pixmanFlat(st, fs, PIXMAN_OP_ADD); });
        add("flat-alpha/tolmi", [](benchmark::State& st, FrameSize fs) { tolmiFlat(st, fs, "alpha"); });
        add("flat-alpha/pixman", [](benchmark::State& st, FrameSize fs) { pixmanFlat(st, fs, PIXMAN_OP_OVER); });
        add("ramp/tolmi", tolmiRamp);
        add("ramp/pixman", pixmanRamp);
        add("texture/tolmi", tolmiTexture);
        add("texture/pixman", pixmanTexture);
    }
}

const int registered = (registerAll(), 0);

}  // namespace
