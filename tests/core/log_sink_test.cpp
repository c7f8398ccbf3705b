/*
 * Checks a log sink that writes text to a console and to a file, and passes it on to a next sink.
 * Each test gets a fresh folder under /tmp and a fresh sink, while the console hook is replaced by
 * one that records the text. The file tests turn on when a file is emptied, added to or left
 * alone, and on what happens when it cannot be written.
 */
#include "core/log_sink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/diagnostics.h"
#include "core/hooks.h"

namespace {

// A file that does not exist reads as an empty string, so tests that must tell the two apart use
// exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct ConsoleRecord {
    std::string printed;
    std::string fileWhenPrinted;  // what the sink's file held at that moment
    std::string path;
};
ConsoleRecord* record;

// Text sent without a console is not recorded. Reading the file from inside the hook is what shows
// whether the console or the file came first.
void recordingPrint(void* console, const char* text, int32_t length) {
    if (!console) return;
    record->printed.append(text, size_t(length));
    record->fileWhenPrinted = readFile(record->path);
}

class LogSinkTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/tolmi-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        saved = coreHooks;
        coreHooks.consolePrint = recordingPrint;
        record = &console;
    }
    void TearDown() override {
        // Put back before the fixture goes away, since recordingPrint writes through a pointer
        // into it.
        coreHooks = saved;
        logSinkFree(sink);
        std::filesystem::remove_all(dir);
    }
    std::string path(const char* name) { return dir + "/" + name; }

    std::string dir;
    CoreHooks saved;
    ConsoleRecord console;
    LogSink* sink = logSinkCreate();
};

TEST_F(LogSinkTest, SetFileStartsAfreshThenAppends) {
    std::string file = path("log.txt");
    writeFile(file, "old");
    logSinkSetFile(sink, file.c_str());
    // Setting the file removes the old one at once; the new one appears with the first write, and
    // later writes add to it. Setting the same path again starts over, so "three" stands alone.
    EXPECT_FALSE(exists(file));
    logSinkWriteText(sink, "one ");
    logSinkWriteText(sink, "two");
    EXPECT_EQ(readFile(file), "one two");
    logSinkSetFile(sink, file.c_str());
    logSinkWriteText(sink, "three");
    EXPECT_EQ(readFile(file), "three");
}

TEST_F(LogSinkTest, AppendFileKeepsWhatTheFileHeld) {
    std::string file = path("log.txt");
    writeFile(file, "old;");
    logSinkAppendFile(sink, file.c_str());
    logSinkWriteText(sink, "new");
    EXPECT_EQ(readFile(file), "old;new");
}

TEST_F(LogSinkTest, MissingFolderReachesTheConsoleOnlyAndStillTruncatesLater) {
    std::string folder = path("sub");
    std::string file = folder + "/log.txt";
    int tag = 0;
    sink->console = reinterpret_cast<TextConsole*>(&tag);
    console.path = file;
    logSinkSetFile(sink, file.c_str());
    logSinkWriteText(sink, "lost");
    EXPECT_EQ(console.printed, "lost");
    // The failed write does not switch the sink to appending. Once the folder exists, the next
    // write therefore still replaces "stale" instead of adding to it.
    EXPECT_EQ(sink->appendMode, 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    writeFile(file, "stale");
    logSinkWriteText(sink, "kept");
    EXPECT_EQ(readFile(file), "kept");
}

// Each file that cannot be written is named once with the reason; the text
// still reaches the console.
TEST_F(LogSinkTest, AFailedWriteNamesTheFileAndTheReasonOnce) {
    // The first path fails on opening, its folder being absent. /dev/full can be opened but
    // refuses the data, so an error that shows up after opening must be reported too.
    struct Case {
        std::string file;
        const char* reason;
    } cases[] = {{path("sub/log.txt"), "No such file or directory"}, {"/dev/full", "No space left on device"}};
    for (const Case& c : cases) {
        diagSetStderr(true);
        // Clears the lines seen so far, so that the warning is not held back as a repeat from an
        // earlier test.
        diagReset();
        logSinkAppendFile(sink, c.file.c_str());
        testing::internal::CaptureStderr();
        logSinkWriteText(sink, "lost");
        // This write fails as well but must add no second line.
        logSinkWriteText(sink, "lost again");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.file + ": warning: not written: " + c.reason + "\n");
    }
    diagReset();
}

TEST_F(LogSinkTest, ConsoleSeesTheTextBeforeTheFile) {
    std::string file = path("log.txt");
    int tag = 0;
    sink->console = reinterpret_cast<TextConsole*>(&tag);
    console.path = file;
    logSinkAppendFile(sink, file.c_str());
    logSinkWriteText(sink, "a");
    logSinkWriteText(sink, "b");
    EXPECT_EQ(console.printed, "ab");
    // When "b" reached the console the file held just "a", so the console is served first, and "a"
    // was already readable in the file by then.
    EXPECT_EQ(console.fileWhenPrinted, "a");
    EXPECT_EQ(readFile(file), "ab");
}

TEST_F(LogSinkTest, IntsBytesAndChains) {
    std::string first = path("first.txt");
    std::string second = path("second.bin");
    LogSink* next = logSinkCreate();
    sink->next = next;
    logSinkSetFile(sink, first.c_str());
    logSinkSetFile(next, second.c_str());
    logSinkWriteInt(sink, -5);
    // The zero byte and the line end must arrive unchanged in both files: the length decides how
    // much is written, not a terminator, and line ends are not converted.
    const char bytes[] = {'x', '\0', '\r', '\n', 'y'};
    logSinkWriteBytes(sink, bytes, 5);
    EXPECT_EQ(readFile(first), std::string("-5") + std::string(bytes, 5));
    EXPECT_EQ(readFile(second), std::string("-5") + std::string(bytes, 5));
    logSinkFree(next);
}

TEST_F(LogSinkTest, SetFileNeverDeletesAFolder) {
    std::string folder = path("keep");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // SetFile removes an existing file, but an empty folder of that name must survive, both here
    // and at the write that follows.
    logSinkSetFile(sink, folder.c_str());
    EXPECT_TRUE(exists(folder));
    logSinkWriteText(sink, "x");
    EXPECT_TRUE(exists(folder));
}

TEST_F(LogSinkTest, FileOffWritesNothing) {
    int tag = 0;
    sink->console = reinterpret_cast<TextConsole*>(&tag);
    // No file was set, so the text goes to the console alone.
    logSinkWriteText(sink, "only console");
    EXPECT_EQ(console.printed, "only console");
    // The two shared logs start without a file and without a console respectively.
    EXPECT_EQ(defaultLog.fileOn, 0);
    EXPECT_EQ(scriptLog.console, nullptr);
}

}  // namespace
