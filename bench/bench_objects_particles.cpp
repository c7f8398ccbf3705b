// Particle effects at 10^5 and 10^6 particles: stepping alone (nobody dies),
// the steady state of a running effect (as many born as die each step, from
// the block pool), and drawing the points into a 640 x 480 frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/random.h"
#include "objects/fx.h"
#include "objects/particles.h"
#include "render/render_install.h"
#include "render/render_state.h"

namespace {

struct Frame {
    std::vector<uint32_t> pixels;
    Frame() : pixels(640 * 480, 0) {
        renderInstall();
        renderGlobals.screenTarget = {pixels.data(), 640 * 4, 640, 480};
        renderStartup();
    }
    ~Frame() { renderShutdown(); }
};

// n particles spread over the frame, living for about a day.
FxEmitter* filledEmitter(int64_t n) {
    FxEmitter* e = fxCreate(0);
    rngSeed(1);
    std::vector<float> vectors(size_t(n) * 4);
    std::vector<float> rates(size_t(n), 1e-5f);
    std::vector<int32_t> colours(size_t(n), int32_t(0xff80c040));
    for (int64_t i = 0; i < n; i++) {
        vectors[size_t(i) * 4 + 0] = float(rngNext() % 640);
        vectors[size_t(i) * 4 + 1] = float(rngNext() % 480);
        vectors[size_t(i) * 4 + 2] = float(rngNext() % 64 - 32) * 0.01f;
        vectors[size_t(i) * 4 + 3] = float(rngNext() % 64 - 32) * 0.01f;
    }
    fxInsertParticles(e, int32_t(n), vectors.data(), int32_t(n) * 4, rates.data(), int32_t(n), colours.data(),
                      int32_t(n));
    return e;
}

void BM_ParticleStep(benchmark::State& state) {
    FxEmitter* e = filledEmitter(state.range(0));
    for (auto _ : state) {
        fxStep(e, 1.0f / 60, 0, 0, 0, 0);
        benchmark::DoNotOptimize(e->particles);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fxDestroy(e);
}

void BM_ParticleStepGravity(benchmark::State& state) {
    FxEmitter* e = filledEmitter(state.range(0));
    e->yGrav = 1e-3f;
    for (auto _ : state) {
        fxStep(e, 1.0f / 60, 0, 0, 0, 0);
        benchmark::DoNotOptimize(e->particles);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fxDestroy(e);
}

// Lives of exactly one second at 60 steps a second: each step emits n / 60
// and as many die, so the count stays near n and the blocks cycle through
// the pool. The counter shows how many blocks were allocated while timed.
void BM_ParticleSteadyState(benchmark::State& state) {
    FxEmitter* e = fxCreate(0);
    e->pRate = float(state.range(0));
    e->lifeMin = e->lifeMax = 1.0f;
    for (int32_t i = 0; i < 120; i++) fxStep(e, 1.0f / 60, 0, 0, 0, 0);
    int32_t pooledBefore = particlePool.count;
    int32_t blocksBefore = 0;
    for (ParticleBlock* b = e->particles; b; b = b->next) blocksBefore++;
    for (auto _ : state) {
        fxStep(e, 1.0f / 60, 0, 0, 0, 0);
        benchmark::DoNotOptimize(e->particles);
    }
    int32_t blocksAfter = 0;
    for (ParticleBlock* b = e->particles; b; b = b->next) blocksAfter++;
    state.counters["particles"] = double(particleChainCount(e->particles));
    state.counters["blocksAllocated"] =
        double((blocksAfter + particlePool.count) - (blocksBefore + pooledBefore));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fxDestroy(e);
}

void BM_ParticleDrawPoints(benchmark::State& state) {
    Frame frame;
    FxEmitter* e = filledEmitter(state.range(0));
    for (auto _ : state) {
        fxDraw(e, 0, 0, 0, 0);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fxDestroy(e);
}

BENCHMARK(BM_ParticleStep)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleStepGravity)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleSteadyState)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleDrawPoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
