/*
 * Sends text or bytes down a linked chain of sinks, each with an optional console and an optional
 * file. Setting a path opens nothing: each write opens, fills and closes the file itself, and
 * appendMode carries over whether the next one truncates. A failed file write becomes a warning
 * through diagWarning, and the flag in logState ends the recursion this can start.
 */
#include "core/log_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/core_messages.h"
#include "core/diagnostics.h"
#include "core/hooks.h"
#include "core/startup.h"

constinit LogSink scriptLog{};
constinit LogSink compilerLog{};
constinit LogSink defaultLog{};

struct LogState {
    bool defaultPathRegistered;
    bool reportingFailure;  // a failed write's line is being written
};

static LogState logState;

static void defaultLogFreePath() { arrayRelease(defaultLog.path); }

static bool logSinkIsStatic(const LogSink* sink) {
    return sink == &scriptLog || sink == &compilerLog || sink == &defaultLog;
}

static void logSinkSetPath(LogSink* sink, const char* path) {
    if (sink == &defaultLog && !logState.defaultPathRegistered) {
        logState.defaultPathRegistered = true;
        coreExitStepAdd(defaultLogFreePath);
    }
    stringAssignText(sink->path, path, -1);
}

LogSink* logSinkCreate() {
    auto* sink = static_cast<LogSink*>(memAllocDefault(sizeof(LogSink)));
    return new (sink) LogSink{};
}

void logSinkSetFile(LogSink* sink, const char* path) {
    logSinkSetPath(sink, path);
    sink->fileOn = 1;
    // unlink, not remove: a directory of that name must never be deleted.
    unlink(stringChars(sink->path));
    // The next write opens with "w", so old contents go even when unlink could not remove the
    // file.
    sink->appendMode = 0;
}

void logSinkAppendFile(LogSink* sink, const char* path) {
    logSinkSetPath(sink, path);
    sink->appendMode = 1;
    sink->fileOn = 1;
}

void logSinkCloseFile(LogSink* sink) {
    sink->fileOn = 0;
    sink->appendMode = 0;
    arrayRelease(sink->path);
}

// Once per file and reason. The line itself goes to the default log, which
// may be the sink that failed: it is not reported a second time.
static void logSinkWriteFailed(const LogSink* sink, int error) {
    if (logState.reportingFailure) return;
    logState.reportingFailure = true;
    // A short write can leave errno at 0, whose text would describe success, so EIO is reported
    // then.
    diagWarning(stringChars(sink->path), 0, CoreMsg::notWritten, strerror(error ? error : EIO));
    logState.reportingFailure = false;
}

static void logSinkWriteFile(LogSink* sink, const void* bytes, size_t length, bool binary) {
    const char* mode = binary ? (sink->appendMode ? "ab" : "wb") : (sink->appendMode ? "a" : "w");
    FILE* f = fopen(stringChars(sink->path), mode);
    bool ok = f && fwrite(bytes, 1, length, f) == length;
    int error = errno;
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here. An
    // earlier error is kept, which is why errno was saved first.
    if (f && fclose(f) != 0 && ok) ok = false, error = errno;
    if (!ok) logSinkWriteFailed(sink, error);
    // Set after any successful open, even if the write failed, so that the next write does not
    // truncate what did arrive.
    if (f) sink->appendMode = 1;
}

void logSinkWriteBytes(LogSink* sink, const void* bytes, int32_t length) {
    if (!bytes || length < 0) length = 0;
    for (; sink; sink = sink->next) {
        if (sink->console) consolePrint(sink->console, static_cast<const char*>(bytes), length);
        if (sink->fileOn) logSinkWriteFile(sink, bytes, size_t(length), true);
    }
}

void logSinkWriteText(LogSink* sink, const char* text) {
    if (!text) return;
    size_t length = strlen(text);
    for (; sink; sink = sink->next) {
        // The console takes a 32-bit length, so only its copy is cut at INT32_MAX.
        if (sink->console) consolePrint(sink->console, text, length > INT32_MAX ? INT32_MAX : int32_t(length));
        if (sink->fileOn) logSinkWriteFile(sink, text, length, false);
    }
}

void logSinkWriteInt(LogSink* sink, int32_t n) {
    SharedString text;
    stringFormat(text, "%i", n);
    logSinkWriteText(sink, stringChars(text));
    arrayRelease(text);
}

// Does not unhook the sink: any next that points to it must be changed first. The three global
// sinks lose only their path, as they have no block header for memFree to read.
void logSinkFree(LogSink* sink) {
    if (!sink) return;
    arrayRelease(sink->path);
    if (!logSinkIsStatic(sink)) memFree(sink);
}
