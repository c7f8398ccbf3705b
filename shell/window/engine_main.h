#pragma once
// The window program's spine: start-up in a fixed order, the frame loop
// until a quit event, "sys:shutdown" or Alt+F4, then the shutdown.
#include <cstdint>
#include <vector>

// A key pressed or released before a given frame, in place of the keyboard.
struct KeyStep {
    long frame;    // 1 is the first frame
    int32_t code;  // SDL key code, 0..322
    bool down;
};

// What tests ask of a run; main fills it from its options.
struct EngineTestControls {
    long frameLimit = -1;        // frames to run; -1: until the game or the user ends it
    long frameMs = -1;           // every frame measures this long; -1: the wall clock
    std::vector<KeyStep> keys;   // non-empty: the key states come from these steps
};

extern EngineTestControls engineTestControls;

// The command line of the window program.
inline constexpr const char* engineUsage = "usage: tolmi [--frames N] [--frame-ms MS] [--keys STEPS] GAME [-tmi]";

// argv[1] names the game, argv[2] may be "-tmi". 0 after a normal shutdown;
// -1 when a start-up step failed, which engineFailure then describes; 1 when
// the game could not run (not found, no MAIN database, no entry class): the
// error console then showed why for the whole run, and standard error got
// the same line at start-up.
int32_t engineMain(int argc, char** argv);

// The failed start-up step and what SDL said, when it said anything.
struct EngineFailure {
    const char* step;
    const char* detail;
};
EngineFailure engineFailure();
