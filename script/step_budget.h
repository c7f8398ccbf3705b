#pragma once
// A bound on the work of script runs, compiled in only where TOLMI_STEP_BUDGET
// is defined (the fuzz build): a harness that runs code it did not write
// arms it, so a program's endless loop or runaway call tree ends instead of
// stalling the run. Every loop iteration and every branch or eval entry takes
// one step; once none is left, loops leave and calls yield none. Elsewhere a
// step is always granted and costs nothing.
#include <cstdint>

#ifdef TOLMI_STEP_BUDGET
// Steps left; negative when unbounded.
inline int64_t scriptStepsLeft = -1;
inline bool scriptStepTake() {
    if (scriptStepsLeft < 0) return true;
    if (scriptStepsLeft == 0) return false;
    scriptStepsLeft--;
    return true;
}
#else
constexpr bool scriptStepTake() { return true; }
#endif
