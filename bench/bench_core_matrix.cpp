// Matrix product and the 4-float batch transform.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/matrix.h"

// Times a single matrix product and a transform of 1,024 four-float points per call, the latter
// counted per point.
static void matrixProduct(benchmark::State& state) {
    Matrix4 a, b;
    for (int i = 0; i < 16; i++) a.m[i] = b.m[i] = 1.0f / float(i + 1);
    for (auto _ : state) {
        // The result is also the left operand, so each product depends on the one before it.
        matrixMultiply(&a, &a, &b);
        benchmark::DoNotOptimize(a.m[0]);
    }
}
BENCHMARK(matrixProduct);

static void matrixTransformPoints(benchmark::State& state) {
    Matrix4 m;
    matrixSetIdentity(&m);
    m.m[12] = 3;
    std::vector<float> src(4 * 1024, 1.0f), dst(4 * 1024);
    for (auto _ : state) {
        matrixXform4b4(&m, src.data(), dst.data(), 1024);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(matrixTransformPoints);
