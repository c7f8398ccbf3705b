/*
 * Starts the core once, on first use, and keeps a fixed list of steps run through atexit.
 */
#include "core/startup.h"

#include <cstdlib>

#include "core/atoms.h"
#include "core/memory.h"

constexpr int32_t coreExitStepMax = 64;

struct CoreState {
    bool started;
    bool atexitRegistered;
    int32_t stepCount;
    void (*steps[coreExitStepMax])();
};

static CoreState coreState;

void coreStartup() {
    if (coreState.started) return;
    // Set before atomTableInit, so a coreExitStepAdd call from inside it does not start the core
    // again.
    coreState.started = true;
    atomTableInit();
}

void coreExitStepAdd(void (*step)()) {
    coreStartup();
    if (!coreState.atexitRegistered) {
        coreState.atexitRegistered = true;
        atexit(coreExitStepsRun);
    }
    if (coreState.stepCount == coreExitStepMax) memFatal("too many exit steps", 0);
    coreState.steps[coreState.stepCount++] = step;
}

void coreExitStepsRun() {
    while (coreState.stepCount > 0) coreState.steps[--coreState.stepCount]();
}
