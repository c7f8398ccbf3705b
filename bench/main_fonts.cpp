// The render and game-object benchmarks draw text in FreeType fonts, as the
// programs do.
#include <benchmark/benchmark.h>

#include "render/fonts/font_driver.h"
#include "render/fonts/fonts_freetype.h"

int main(int argc, char** argv) {
    fontDriver = &fontsFreetype;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
