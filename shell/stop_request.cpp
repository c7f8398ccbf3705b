#include "shell/stop_request.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>

#include "script/script_stop.h"
#include "script/step_budget.h"

namespace {

struct StopRequest {
    std::atomic<int32_t> signalsSeen;
    std::atomic<int64_t> frameStartMs;  // monotonic; written by the main thread
    std::atomic<bool> watchdogRunning;
    pthread_t watchdog;
    bool watchdogStarted;
};

StopRequest stopRequest;

int64_t monotonicMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void onStopSignal(int signal) {
    if (stopRequest.signalsSeen.fetch_add(1) > 0) {
        // Asked twice: whatever the program is doing, it ends now.
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    scriptStopFlag.store(scriptStopNow);
}

// Polls the frame's age; past the limit it asks for a look at the window,
// again every poll while the frame still hangs.
void* watchdogRun(void*) {
    constexpr timespec poll = {0, 250 * 1000000};
    while (stopRequest.watchdogRunning.load()) {
        nanosleep(&poll, nullptr);
        if (monotonicMs() - stopRequest.frameStartMs.load() <= stopWatchdogMs) continue;
        int32_t none = scriptStopNone;
        scriptStopFlag.compare_exchange_strong(none, scriptStopLookAtWindow);
    }
    return nullptr;
}

}  // namespace

void stopSignalsInstall() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void stopWatchdogStart(bool (*closeRequested)()) {
    scriptStop.windowCloseRequested = closeRequested;
    stopFrameBegin();
    stopRequest.watchdogRunning.store(true);
    stopRequest.watchdogStarted = pthread_create(&stopRequest.watchdog, nullptr, watchdogRun, nullptr) == 0;
}

void stopWatchdogEnd() {
    if (!stopRequest.watchdogStarted) return;
    stopRequest.watchdogRunning.store(false);
    pthread_join(stopRequest.watchdog, nullptr);
    stopRequest.watchdogStarted = false;
    scriptStop.windowCloseRequested = nullptr;
}

void stopFrameBegin() { stopRequest.frameStartMs.store(monotonicMs()); }

bool stopRequestTake() {
    if (!scriptStopPending()) return false;
    scriptStopReport();
    scriptStopClear();
    return true;
}
