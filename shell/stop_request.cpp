#include "shell/stop_request.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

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
    // The watchdog waits on the read end between looks; closing the write
    // end at the game's end wakes it at once. -1 where the pipe could not
    // be made: the wait is then a plain sleep.
    int wakeRead = -1, wakeWrite = -1;
};

StopRequest stopRequest;

constexpr int watchdogPollMs = 250;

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
    scriptStopAsk(scriptStopNow);
}

// Polls the frame's age; past the limit it asks for a look at the window,
// again every poll while the frame still hangs. Ends as soon as the pipe's
// write end is closed.
void* watchdogRun(void*) {
    pollfd wake = {stopRequest.wakeRead, POLLIN, 0};
    while (stopRequest.watchdogRunning.load()) {
        if (poll(&wake, 1, watchdogPollMs) > 0) break;
        if (monotonicMs() - stopRequest.frameStartMs.load() <= stopWatchdogMs) continue;
        scriptStopAsk(scriptStopLookAtWindow);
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
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) == 0) {
        stopRequest.wakeRead = wake[0];
        stopRequest.wakeWrite = wake[1];
    }
    stopRequest.watchdogRunning.store(true);
    stopRequest.watchdogStarted = pthread_create(&stopRequest.watchdog, nullptr, watchdogRun, nullptr) == 0;
}

namespace {

void wakeClose(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

void stopWatchdogEnd() {
    if (stopRequest.watchdogStarted) {
        stopRequest.watchdogRunning.store(false);
        wakeClose(&stopRequest.wakeWrite);
        pthread_join(stopRequest.watchdog, nullptr);
        stopRequest.watchdogStarted = false;
        scriptStop.windowCloseRequested = nullptr;
    }
    wakeClose(&stopRequest.wakeWrite);
    wakeClose(&stopRequest.wakeRead);
}

void stopFrameBegin() { stopRequest.frameStartMs.store(monotonicMs()); }

bool stopRequestTake() {
    if (!scriptStopPending()) return false;
    scriptStopReport();
    scriptStopClear();
    return true;
}
