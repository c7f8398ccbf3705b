// The time built-ins: the frame clock's figures as scripts read them, and
// its frame-rate lock.
#include "script/call_record.h"
#include "shell/frame_clock.h"
#include "shell/shell_builtins.h"

namespace {

void builtinFrameTime(CallRecord* record) { callResultFloat(record, frameClock.frameSeconds); }
void builtinFrameTimeMS(CallRecord* record) { callResultInteger(record, frameClock.frameMilliseconds); }
void builtinFrameMS(CallRecord* record) { callResultInteger(record, int32_t(frameClock.frameStartTick)); }
void builtinFrameFPS(CallRecord* record) { callResultFloat(record, frameClock.framesPerSecondFloat); }
void builtinFrameFPSLock(CallRecord* record) { frameSetFpsLock(callArgInteger(0, record)); }
void builtinTimeMS(CallRecord* record) { callResultInteger(record, int32_t(shellTicks())); }
// Frames ticked since the clock started: 0 while the game boots, 1 in the first update.
void builtinFrameCount(CallRecord* record) { callResultInteger(record, frameClock.frameCounter); }

const ExportBuiltin frameClockBuiltinRows[] = {
    {"frameTime", builtinFrameTime},       {"frameTimeMS", builtinFrameTimeMS},
    {"frameMS", builtinFrameMS},           {"frameFPS", builtinFrameFPS},
    {"frameFPSLock", builtinFrameFPSLock, 0, "n"}, {"timeMS", builtinTimeMS},
    {"frameCount", builtinFrameCount},
};

}  // namespace

const BuiltinTable frameClockBuiltinTable = frameClockBuiltinRows;

BuiltinHandler frameClockBuiltin(const char* name) { return exportBuiltinFind(frameClockBuiltinTable, name); }
