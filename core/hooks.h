#pragma once
// What the core needs from the game objects above it. The objects layer fills
// coreHooks in at start-up; until then every hook does nothing.
#include <cstdint>

struct CoreHooks {
    // Prints length bytes of text into a TextConsole at its cursor; a null
    // console, a null text or a length of 0 prints nothing.
    void (*consolePrint)(void* console, const char* text, int32_t length);
};

extern CoreHooks coreHooks;

inline void consolePrint(void* console, const char* text, int32_t length) {
    coreHooks.consolePrint(console, text, length);
}
