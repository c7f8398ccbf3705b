#pragma once
// The checks at every loop iteration: one relaxed load and branch of the
// stop flag, set when the user asks a running program to end (a signal, the
// window's close while a frame hangs). Branch and eval entries read the flag
// only once the call bound below has dropped. Once a stop is taken, loops
// leave, calls yield none and every running frame returns, so a script
// stuck in an endless loop gives control back to the frame loop.
//
// In the fuzz build (TOLMI_STEP_BUDGET) the same sites also take one step of
// a bound on the work of script runs: a harness that runs code it did not
// write arms it, so a program's endless loop or runaway call tree ends
// instead of stalling the run.
#include <atomic>
#include <cstdint>

#include "core/limits.h"

struct CodeNode;

// 0: run on. Written by signal handlers and the watchdog thread, so atomic;
// lock-free, so a handler may store it.
enum : int32_t { scriptStopNone = 0, scriptStopNow = 1, scriptStopLookAtWindow = 2 };
inline std::atomic<int32_t> scriptStopFlag{scriptStopNone};
static_assert(std::atomic<int32_t>::is_always_lock_free);

// The depth below which a call enters on its quick side: kMaxCallDepth - 1
// while the flag is clear, 0 while it is set, so that the depth test every
// entry makes anyway sends each entry to the side that reads the flag.
inline constexpr uint32_t scriptCallBoundClear = kMaxCallDepth - 1;
inline std::atomic<uint32_t> scriptCallBound{scriptCallBoundClear};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// Sets the flag to how (scriptStopNow; or scriptStopLookAtWindow, which
// never replaces a flag already set) and drops the bound. Signal-safe.
inline void scriptStopAsk(int32_t how) {
    int32_t none = scriptStopNone;
    if (how == scriptStopNow) scriptStopFlag.store(how);
    else if (!scriptStopFlag.compare_exchange_strong(none, how)) return;
    scriptCallBound.store(0);
}

// The slow side of a set flag: notes where the script was (the first node
// met) and answers whether the script may go on (a look at the window that
// found no close request).
bool scriptStopTake(const CodeNode* at);

#ifdef TOLMI_STEP_BUDGET
// Steps left; negative when unbounded.
inline int64_t scriptStepsLeft = -1;
inline bool scriptStepTake(const CodeNode* at = nullptr) {
    if (scriptStopFlag.load(std::memory_order_relaxed) != scriptStopNone && !scriptStopTake(at)) return false;
    if (scriptStepsLeft < 0) return true;
    if (scriptStepsLeft == 0) return false;
    scriptStepsLeft--;
    return true;
}
#else
inline bool scriptStepTake(const CodeNode* at = nullptr) {
    if (__builtin_expect(scriptStopFlag.load(std::memory_order_relaxed) != scriptStopNone, 0))
        return scriptStopTake(at);
    return true;
}
#endif

// The same check for the long element loops of built-ins and operators,
// taken at every 65536th iteration i: false once the run is to end, and the
// loop then leaves with the result it has so far. at is the operator's node;
// null in a built-in, which stands at its call.
bool scriptStepTakeInLoop(const CodeNode* at);
inline bool scriptStepTakeEvery(int64_t i, const CodeNode* at = nullptr) {
    return (i & 0xffff) != 0 || scriptStepTakeInLoop(at);
}
