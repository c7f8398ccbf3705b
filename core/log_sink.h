#pragma once
// Log chains: a sink sends every text to its console, then to its file, and
// passes it on to the next sink. The file is opened for every write ("w" for
// the first write after it was set, "a" afterwards) and closed again, so every
// write is on disk when the call returns.
#include <cstdint>

#include "core/shared_string.h"

struct TextConsole;

struct LogSink {
    SharedString path;
    uint8_t fileOn;      // writes go to the file
    uint8_t appendMode;  // the next write appends
    TextConsole* console;
    LogSink* next;
};

// The three chains, one sink each, ready from program start.
extern LogSink scriptLog;
extern LogSink compilerLog;
extern LogSink defaultLog;

// A sink of its own (a managed block), file off; freed with logSinkFree.
LogSink* logSinkCreate();
// The file at the path is deleted at once; the first write creates it afresh.
void logSinkSetFile(LogSink* sink, const char* path);
void logSinkAppendFile(LogSink* sink, const char* path);
// Later writes go to no file; the file stays as written.
void logSinkCloseFile(LogSink* sink);
void logSinkWriteText(LogSink* sink, const char* text);
void logSinkWriteBytes(LogSink* sink, const void* bytes, int32_t length);
void logSinkWriteInt(LogSink* sink, int32_t n);
void logSinkFree(LogSink* sink);
