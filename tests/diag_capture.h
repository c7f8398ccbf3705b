#pragma once
// Collects the lines the diagnostics channel prints while it lives, through
// the default log's console, with standard error off; a fresh run of the
// channel before and after.
#include <string>

#include "core/diagnostics.h"
#include "core/hooks.h"
#include "core/log_sink.h"

struct DiagCapture {
    std::string lines;
    int marker = 0;
    void (*savedPrint)(void*, const char*, int32_t);
    TextConsole* savedConsole;

    static DiagCapture*& current() {
        static DiagCapture* capture = nullptr;
        return capture;
    }
    static void print(void*, const char* text, int32_t length) {
        if (current()) current()->lines.append(text, size_t(length));
    }

    DiagCapture() : savedPrint(coreHooks.consolePrint), savedConsole(defaultLog.console) {
        current() = this;
        coreHooks.consolePrint = print;
        defaultLog.console = reinterpret_cast<TextConsole*>(&marker);
        diagSetStderr(false);
        diagReset();
    }
    ~DiagCapture() {
        diagReset();
        diagSetStderr(true);
        defaultLog.console = savedConsole;
        coreHooks.consolePrint = savedPrint;
        current() = nullptr;
    }
    // The lines so far, forgetting them and what the channel printed.
    std::string take() {
        std::string out;
        out.swap(lines);
        diagReset();
        return out;
    }
};
