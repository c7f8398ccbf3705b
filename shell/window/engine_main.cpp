#include "shell/window/engine_main.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/log_sink.h"
#include "data/vfs.h"
#include "objects/animation.h"
#include "objects/text_console.h"
#include "render/render_state.h"
#include "shell/command_sets.h"
#include "shell/display.h"
#include "shell/drivers/platform_drivers.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/input.h"
#include "shell/install.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "shell/stop_request.h"

EngineTestControls engineTestControls;

namespace {

struct EngineState {
    VfsDir* vfsRoot;  // the root ">", held for the whole run
    const char* failedStep;
    std::string failureDetail;
    const char* gameProblem;  // why the game cannot run; null when it can
    uint8_t testKeys[inputKeyCount];
};

EngineState engine;

bool failed(const char* step, const char* detail) {
    engine.failedStep = step;
    engine.failureDetail = detail ? detail : "";
    return false;
}

// What SDL said, and how to run without sound.
std::string audioFailureDetail() {
    return std::string(SDL_GetError()) +
           " (to run without sound: SDL_AUDIODRIVER=dummy, or INTEGER Disable = 1 in the settings group SOUND)";
}

// The game runs on with the error console, which shows the line too.
void reportGameProblem(const char* gameArg) {
    std::string line = std::string("tolmi: ") + engine.gameProblem + ": ";
    if (gameArg && *gameArg) line += gameArg;
    else line += std::string(atomName(startupState.gameName)) + " (no game named; " + engineUsage + ")";
    line += "\n";
    fputs(line.c_str(), stderr);
    logSinkWriteText(&defaultLog, line.c_str());
}

// The watchdog's look from inside a hung frame: the window's events are
// handled as the frame's pump would, and a quit event or Alt+F4 asks to close.
bool windowCloseRequested() { return !pumpEvents() || gameLoop.exitRequested; }

// Each step that can fail is tested at once; a failure skips every later one.
bool engineStartup(int argc, char** argv) {
    driversUse(platformDrivers);
    if (!displayStart()) return failed("SDL_Init", SDL_GetError());
    atexit(SDL_Quit);
    stopSignalsInstall();
    shellInstall();
    engine.vfsRoot = vfsOpenDir(nullptr, ">");
    if (engineTestControls.frameMs >= 0) frameClockSetTimer(&frameClockSteppedTimer);
    frameClockStart();
    if (!startupConfigure(argc, argv)) return failed("game folder", argc > 1 ? argv[1] : "");
    engine.gameProblem = startupGameProblem();
    startupSeed(shellTicks());
    if (!inputStartup()) return failed("input devices", nullptr);
    loadCommandSets();
    if (!soundStartup()) return failed("audio device", audioFailureDetail().c_str());
    if (!openDisplay()) return failed("video mode", SDL_GetError());
    if (!registerChannelTypes()) return failed("animation channel types", nullptr);
    stopWatchdogStart(windowCloseRequested);
    gameStart(startupState.gameName);
    startupReportCompileErrors("tolmi");
    if (!engine.gameProblem && !gameHasEntryClass()) engine.gameProblem = "no entry class MAIN:GAME";
    if (engine.gameProblem) reportGameProblem(argc > 1 ? argv[1] : nullptr);
    return true;
}

// The character a key types unshifted, as its key event carries it: an
// ASCII key's code is its character, the keypad's Enter types a return; 0
// for a key that types none.
int32_t testKeyCharacter(int32_t code) {
    if (code == 8 || code == 9 || code == 13 || code == 27 || (code >= 32 && code < 127)) return code;
    return code == 271 ? 13 : 0;
}

// The test keys due before the frame go into the key states the devices
// read; a key that goes down is a press, as a key event is, and types its
// character while the input stream is open.
void testKeysApply(long frame) {
    if (engineTestControls.keys.empty()) return;
    for (const KeyStep& k : engineTestControls.keys) {
        if (k.frame != frame || k.code < 0 || k.code >= inputKeyCount) continue;
        if (k.down && !engine.testKeys[k.code] && !errorConsoleKeyPressed(k.code)) {
            int32_t c = testKeyCharacter(k.code);
            if (input.typedCharsOn && c) appendTypedChar(c);
        }
        engine.testKeys[k.code] = k.down ? 1 : 0;
    }
    inputSetKeyStates(engine.testKeys);
}

// A window without a game object shows only the consoles and nothing in it
// moves by itself: the loop waits for events up to this long a frame.
constexpr uint32_t consolesOnlyWaitMs = 100;

// What the window showed when it showed only the consoles.
struct ConsolesShown {
    bool drawn;
    uint64_t digest;
};

// Every frame is drawn while the game runs; without a game object, only a
// frame whose consoles changed.
bool frameWanted(ConsolesShown* shown) {
    if (gameObjectCurrent()) {
        shown->drawn = false;
        return true;
    }
    uint64_t digest = consolesDigest();
    if (shown->drawn && digest == shown->digest) return false;
    *shown = ConsolesShown{true, digest};
    return true;
}

// A frame that asks to end (a script, Alt+F4 in the pump) is still presented;
// the loop ends before the next one.
void engineFrameLoop() {
    if (!pumpEvents()) return;
    errorConsoleFollow();
    ConsolesShown shown{};
    for (long frame = 1; !gameLoop.exitRequested && !stopRequestTake() && frame - 1 != engineTestControls.frameLimit;
         frame++) {
        stopFrameBegin();
        testKeysApply(frame);
        pollDevices();
        if (engineTestControls.frameMs >= 0) frameClockStepTimer(uint32_t(engineTestControls.frameMs));
        frameTick();
        updateCommandSets();
        gameStep();
        errorConsoleFollow();
        if (frameWanted(&shown)) presentFrame();
        clearTypedChars();
        bool pumped = gameObjectCurrent() ? pumpEvents() : pumpEventsWaiting(consolesOnlyWaitMs);
        if (!pumped) return;
    }
}

}  // namespace

int32_t engineMain(int argc, char** argv) {
    if (!engineStartup(argc, argv)) return -1;
    engineFrameLoop();
    stopRequestTake();  // a stop during the last frame: its line, and the shutdown's scripts run
    gameShutdown();
    stopWatchdogEnd();
    diagFinish();
    renderShutdown();
    soundShutdown();
    return engine.gameProblem ? 1 : 0;
}

EngineFailure engineFailure() { return EngineFailure{engine.failedStep, engine.failureDetail.c_str()}; }
