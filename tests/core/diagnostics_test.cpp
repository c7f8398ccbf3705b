/*
 * Checks the channel that prints errors and warnings, from the shape of a line to which lines are
 * held back. A fixture puts its own print function and console in the default log, so every
 * printed line ends up in a string, and standard error stays quiet. The channel remembers the
 * lines, counts and failed sites of a run, so each test starts from diagReset, and some call it
 * again to begin a second run.
 */
#include "core/diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/hooks.h"
#include "core/log_sink.h"

namespace {

// The row "said" passes a case's text through unchanged; "same" has a number in it.
#define TEST_MESSAGES(row)            \
    row(said, "tests", "{text}")      \
    row(same, "tests", "same {n}")

DIAG_TABLE(TestMsg, testMessages, TEST_MESSAGES)

std::string* consoleText;

// The hook is a plain function pointer and cannot carry the fixture, so the text goes through
// consoleText, which SetUp points at the running test's string.
void capturePrint(void*, const char* text, int32_t length) { consoleText->append(text, size_t(length)); }

// The default log's console receives every line the channel prints.
struct DiagnosticsTest : ::testing::Test {
    std::string printed;
    // Its address serves as the console pointer; capturePrint ignores that argument, so no real
    // TextConsole is needed.
    int marker = 0;
    void (*savedPrint)(void*, const char*, int32_t) = nullptr;
    TextConsole* savedConsole = nullptr;

    void SetUp() override {
        consoleText = &printed;
        // The hook and the console belong to the whole process, so both are saved before they are
        // replaced and put back in TearDown.
        savedPrint = coreHooks.consolePrint;
        savedConsole = defaultLog.console;
        coreHooks.consolePrint = capturePrint;
        defaultLog.console = reinterpret_cast<TextConsole*>(&marker);
        diagSetStderr(false);
        diagReset();
    }
    void TearDown() override {
        // One test installs a site hook; left in place, it would give later warnings a script's
        // file and line.
        diagSetSiteHook(nullptr);
        diagReset();
        diagSetStderr(true);
        defaultLog.console = savedConsole;
        coreHooks.consolePrint = savedPrint;
    }
};

TEST_F(DiagnosticsTest, LinesTakeTheCompilerForm) {
    struct Case {
        DiagLevel level;
        const char* file;
        int32_t line;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {DiagLevel::error, "game/Scripta/game.tme", 133, "no end", "game/Scripta/game.tme:133: error: no end\n"},
        {DiagLevel::warning, "brick.tmi", 6, "32O is not an INTEGER (ScreenX)",
         "brick.tmi:6: warning: 32O is not an INTEGER (ScreenX)\n"},
        {DiagLevel::warning, "brick/Sound/bonce.wav", 0, "no such file",
         "brick/Sound/bonce.wav: warning: no such file\n"},
        {DiagLevel::warning, nullptr, 5, "no site", "warning: no site\n"},
        {DiagLevel::warning, "", 0, "empty file name", "warning: empty file name\n"},
    };
    for (const Case& c : cases) {
        printed.clear();
        if (c.level == DiagLevel::error) diagError(c.file, c.line, TestMsg::said, c.text);
        else diagWarning(c.file, c.line, TestMsg::said, c.text);
        EXPECT_EQ(printed, c.expected) << c.text;
    }
    EXPECT_EQ(diagLinesPrinted(), 5);
}

TEST_F(DiagnosticsTest, AnAbsolutePathInsideTheCurrentFolderPrintsRelative) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The current folder and the slash after it are cut off, leaving "game/Sound/a.wav"; a path
    // elsewhere stays absolute.
    std::string inside = std::string(cwd) + "/game/Sound/a.wav";
    diagWarning(inside.c_str(), 0, TestMsg::said, "missing");
    diagWarning("/elsewhere/b.wav", 0, TestMsg::said, "missing");
    EXPECT_EQ(printed, "game/Sound/a.wav: warning: missing\n/elsewhere/b.wav: warning: missing\n");
}

TEST_F(DiagnosticsTest, EachLineOncePerRunAndAtMostTheCap) {
    for (int i = 0; i < 3; i++) diagWarning("a.tme", 4, TestMsg::same, 1);
    diagWarning("a.tme", 5, TestMsg::same, 1);  // another site
    EXPECT_EQ(diagLinesPrinted(), 2);
    for (int i = 0; i < diagLineCap + 10; i++) diagWarning("b.tme", i + 1, TestMsg::said, "many");
    EXPECT_EQ(diagLinesPrinted(), diagLineCap);
    // With two lines already printed, diagLineCap - 2 of the diagLineCap + 10 new ones fit, so 12
    // are dropped. The earlier repeats are not among them.
    EXPECT_EQ(diagLinesDropped(), 12);
    printed.clear();
    diagFinish();
    EXPECT_EQ(printed, "tolmi: 12 more diagnostics were not shown\n");
    printed.clear();
    // The dropped lines are reported once; a second finish has nothing more to say.
    diagFinish();
    EXPECT_EQ(printed, "");
    diagReset();
    // After the reset the same line counts as new and prints again.
    diagWarning("a.tme", 4, TestMsg::same, 1);
    EXPECT_EQ(diagLinesPrinted(), 1);
}

// A warning that follows from a line that did not compile is left out;
// the line's other file, other lines and the file without a line still print.
TEST_F(DiagnosticsTest, NoWarningAtALineThatHadACompileError) {
    // A warning that comes before the error has been printed already and stays; just the later one
    // at the same file and line is held back.
    diagWarning("g.tme", 3, TestMsg::said, "before the error");
    diagError("g.tme", 3, TestMsg::said, "Quoted text is not one atom: 'runs/first'");
    diagWarning("g.tme", 3, TestMsg::said, "'' is not a log name");
    diagWarning("g.tme", 4, TestMsg::said, "next line");
    diagWarning("h.tme", 3, TestMsg::said, "other file");
    diagWarning("g.tme", 0, TestMsg::said, "no line");
    EXPECT_EQ(printed,
              "g.tme:3: warning: before the error\n"
              "g.tme:3: error: Quoted text is not one atom: 'runs/first'\n"
              "g.tme:4: warning: next line\n"
              "h.tme:3: warning: other file\n"
              "g.tme: warning: no line\n");
    diagReset();
    printed.clear();
    diagWarning("g.tme", 3, TestMsg::said, "a new run");
    EXPECT_EQ(printed, "g.tme:3: warning: a new run\n");
}

TEST_F(DiagnosticsTest, WarningHereTakesTheRunningScriptsSite) {
    diagWarningHere(TestMsg::said, "outside a script");
    // The hook fills in the site and returns true when a script is running. Without a hook the
    // warning has no place in front of it.
    diagSetSiteHook([](DiagSite* site) {
        *site = DiagSite{"game/Scripta/game.tme", 12};
        return true;
    });
    diagWarningHere(TestMsg::said, "inside");
    EXPECT_EQ(printed, "warning: outside a script\ngame/Scripta/game.tme:12: warning: inside\n");
}

TEST_F(DiagnosticsTest, LongTextIsKeptWhole) {
    // Far longer than a usual line, so a buffer of fixed size that cut the text would show here.
    std::string longText(2000, 'x');
    diagWarning("f", 1, TestMsg::said, longText);
    EXPECT_EQ(printed, "f:1: warning: " + longText + "\n");
}

// The lines printed so far, in order, for a console made after them.
TEST_F(DiagnosticsTest, PrintedLinesAreKeptInOrderUntilReset) {
    diagWarning("a.tmi", 2, TestMsg::said, "second seen first");
    diagWarning("a.tmi", 1, TestMsg::said, "first");
    diagWarning("a.tmi", 2, TestMsg::said, "second seen first");  // a repeat is not printed, nor kept
    ASSERT_EQ(diagLinesPrinted(), 2);
    EXPECT_STREQ(diagPrintedLine(0), "a.tmi:2: warning: second seen first\n");
    EXPECT_STREQ(diagPrintedLine(1), "a.tmi:1: warning: first\n");
    // An index outside the kept lines gives null at either end, so a caller can count up until
    // null.
    EXPECT_EQ(diagPrintedLine(2), nullptr);
    EXPECT_EQ(diagPrintedLine(-1), nullptr);
    diagReset();
    EXPECT_EQ(diagPrintedLine(0), nullptr);
}

}  // namespace
