// tolmi [--frames N] [--frame-ms MS] [--keys STEPS] GAME [-tmi]: runs a game in a window.
// GAME is a "tmi" or "tmd" path, whose folder becomes the current folder, or
// the game's name; "-tmi" writes the settings back as text at shutdown.
//
// Three options serve tests: --frames N ends the run after N frames as if the
// game had called "sys:shutdown"; --frame-ms MS reads no wall clock, every
// frame then measures MS milliseconds; --keys takes the keyboard's state from a
// list of steps instead of SDL, each FRAME+CODE (the key goes down before
// that frame) or FRAME-CODE (it comes up), separated by commas, CODE being an
// SDL key code: --keys 2+32,5-32 holds the space bar for frames 2 to 4. A key
// going down also types its character while the input stream is open.
//
// A start-up step that fails ends the program with status 1 and one line on
// standard error naming the step. A game that cannot run (not found, no MAIN
// database, no entry class) gets one line on standard error and in the error
// console, which the window then shows until it is closed (or --frames ends
// the run); the status is 1 then too. A game that runs shows the error
// console too when it has compile errors; a warning leaves the picture to the
// game but for a notice at the bottom edge for three seconds. From the first
// of either, F12 shows the console and hides it again.
// "-h" and "--help" print the usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/window/engine_main.h"

namespace {

bool parseLong(const char* text, const char** end, long* out) {
    if (!text || *text < '0' || *text > '9') return false;
    char* stop = nullptr;
    errno = 0;
    long n = strtol(text, &stop, 10);
    if (errno != 0 || n < 0) return false;
    *out = n;
    *end = stop;
    return true;
}

bool parseFrames(const char* text, long* frames) {
    const char* end = nullptr;
    return parseLong(text, &end, frames) && *end == 0;
}

bool parseKeys(const char* text, std::vector<KeyStep>* keys) {
    if (!text || !*text) return false;
    const char* p = text;
    for (;;) {
        long frame = 0, code = 0;
        if (!parseLong(p, &p, &frame) || (*p != '+' && *p != '-')) return false;
        bool down = *p++ == '+';
        if (!parseLong(p, &p, &code) || frame < 1 || code > 322) return false;
        keys->push_back(KeyStep{frame, int32_t(code), down});
        if (*p == 0) return true;
        if (*p++ != ',') return false;
    }
}

// The test options come first; what follows is the engine's command line.
bool parseOptions(int argc, char** argv, std::vector<char*>* engineArgs) {
    engineArgs->push_back(argv[0]);
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (strcmp(argv[i], "--frames") == 0) {
            if (!parseFrames(argv[i + 1], &engineTestControls.frameLimit)) return false;
        } else if (strcmp(argv[i], "--frame-ms") == 0) {
            if (!parseFrames(argv[i + 1], &engineTestControls.frameMs)) return false;
        } else if (strcmp(argv[i], "--keys") == 0) {
            if (!parseKeys(argv[i + 1], &engineTestControls.keys)) return false;
        } else {
            return false;
        }
    }
    if (i < argc && (strncmp(argv[i], "--", 2) == 0 || strcmp(argv[i], "-h") == 0)) return false;
    for (; i < argc; i++) engineArgs->push_back(argv[i]);
    engineArgs->push_back(nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> engineArgs;
    if (!parseOptions(argc, argv, &engineArgs)) {
        fprintf(stderr, "%s\n", engineUsage);
        return 2;
    }
    int32_t result = engineMain(int(engineArgs.size()) - 1, engineArgs.data());
    if (result > 0) return EXIT_FAILURE;  // the reason is on standard error already
    if (result < 0) {
        EngineFailure f = engineFailure();
        if (f.detail && *f.detail) fprintf(stderr, "tolmi: %s failed: %s\n", f.step, f.detail);
        else fprintf(stderr, "tolmi: %s failed\n", f.step);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
