// The shell's benchmarks run on the window program's platform back-ends.
#include <benchmark/benchmark.h>

#include "shell/drivers/platform_drivers.h"

int main(int argc, char** argv) {
    driversUse(platformDrivers);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
