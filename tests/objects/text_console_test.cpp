#include "objects/text_console.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/log_sink.h"
#include "core/object_table.h"
#include "script/engine_kinds.h"

namespace {

std::string consoleRow(const TextConsole* console, int32_t row) {
    return std::string(reinterpret_cast<const char*>(console->chars) + size_t(row) * size_t(console->columns),
                       size_t(console->columns));
}

// A step of a case: text to print, or one of the cursor operations.
struct Step {
    enum Kind { print, tabTo, clear, fillRow } kind;
    std::string text;
    int32_t number = 0;
};
Step printed(std::string text) { return {Step::print, std::move(text)}; }

struct ConsoleCase {
    const char* what;
    int32_t columns, rows;
    std::vector<Step> steps;
    std::vector<std::string> expectRows;  // empty: rows not checked
    int32_t expectColumn, expectRow;
    // Set-up before the steps.
    int32_t caretColumn = 0, caretRow = 0;
    bool autoscroll = false;
    int32_t height = 256;
    int32_t viewRow = 0;
    int32_t expectViewRow = 0;
};

TEST(TextConsole, CursorTabWrapAndScroll) {
    const ConsoleCase cases[] = {
        {"two letters, a tab and a third: the tab goes to stop 1", 10, 2, {printed("ab\tc")},
         {"ab  c     ", "          "}, 5, 0},
        {"a stop left of the cursor moves it back, later text overwrites", 10, 1, {printed("abcdef\tX")},
         {"abcdXf    "}, 5, 0},
        {"successive tabs take the next stops, past the last column", 4, 1, {printed("\t\t\t")},
         {"    "}, 8, 0},
        {"a long line is cut; the cursor keeps counting; newline starts at 0", 4, 2,
         {printed("abcdefg")}, {"abcd", "    "}, 7, 0},
        {"...and a newline after it", 4, 2, {printed("abcdefg\nxy")}, {"abcd", "xy  "}, 2, 1},
        {"a newline blanks right of the cursor", 4, 2, {printed("abcd"), {Step::tabTo, "", 0}, printed("\n")},
         {"ab  ", "    "}, 0, 1},
        {"a newline on the last row scrolls; the last row keeps its text", 4, 2,
         {printed("ab\ncdef\n")}, {"cdef", "cdef"}, 0, 1},
        {"...until overwritten", 4, 2, {printed("ab\ncdef\nx")}, {"cdef", "xdef"}, 1, 1},
        {"...and the next newline blanks right of the cursor", 4, 2, {printed("ab\ncdef\nx\n")},
         {"x   ", "x   "}, 0, 1},
        {"carriage return and NUL are characters", 4, 1, {printed(std::string("a\rb\0", 4))},
         {std::string("a\rb\0", 4)}, 4, 0},
        {"text left of column 0 is dropped", 4, 1, {printed("abcd")}, {"cd  "}, 2, 0, -2, 0},
        {"a row outside the grid writes nothing but moves the cursor", 4, 2, {printed("ab")},
         {"    ", "    "}, 2, 5, 0, 5},
        {"a cursor near the integer limit saturates, writing nothing", 4, 1, {printed("abc")},
         {"    "}, INT_MAX, 0, INT_MAX - 1, 0},
        {"tab to a stop of the table, counted from 0", 10, 1, {printed("a"), {Step::tabTo, "", 2}},
         {"a         "}, 6, 0},
        {"tab to a stop beyond the table: (k + 1) x step", 10, 1, {{Step::tabTo, "", 20}},
         {"          "}, 42, 0},
        {"a negative stop does nothing", 10, 1, {printed("ab"), {Step::tabTo, "", -3}}, {"ab        "},
         2, 0},
        {"a huge stop saturates", 10, 1, {{Step::tabTo, "", INT_MAX}}, {"          "}, INT_MAX, 0},
        {"fill the rest of a row", 5, 1, {printed("ab"), {Step::fillRow, "", '-'}}, {"ab---"}, 5, 0},
        {"clear: blank grid, cursor home, view kept without autoscroll", 4, 2,
         {printed("ab\ncd"), {Step::clear, ""}}, {"    ", "    "}, 0, 0, 0, 0, false, 256, 3, 3},
        {"clear with autoscroll sends the view home", 4, 2, {printed("ab"), {Step::clear, ""}}, {}, 0, 0, 0,
         0, true, 256, 3, 0},
        {"autoscroll: 40 visible rows, the view stays at 0 up to row 39", 4, 60,
         {printed(std::string(39, '\n'))}, {}, 0, 39, 0, 0, true, 640, 0, 0},
        {"autoscroll: at row 40 the view follows the cursor", 4, 60, {printed(std::string(45, '\n'))},
         {}, 0, 45, 0, 0, true, 640, 0, 6},
        {"without autoscroll the view stays", 4, 60, {printed(std::string(45, '\n'))}, {}, 0, 45, 0, 0,
         false, 640, 0, 0},
        {"autoscroll after scrolling the grid", 4, 3, {printed(std::string(10, '\n'))}, {}, 0, 2, 0, 0,
         true, 32, 0, 1},
    };
    for (const ConsoleCase& c : cases) {
        SCOPED_TRACE(c.what);
        TextConsole* console = createConsole(atomIntern("case"), c.columns, c.rows);
        ASSERT_NE(console, nullptr);
        console->cursorColumn = c.caretColumn;
        console->cursorRow = c.caretRow;
        console->autoscroll = c.autoscroll;
        console->height = c.height;
        console->viewRow = c.viewRow;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::print: consolePrint(console, step.text.data(), int32_t(step.text.size())); break;
            case Step::tabTo: consoleTabTo(console, step.number); break;
            case Step::clear: consoleClear(console); break;
            case Step::fillRow: consoleFillRow(console, uint8_t(step.number)); break;
            }
        }
        for (size_t r = 0; r < c.expectRows.size(); ++r) EXPECT_EQ(consoleRow(console, int32_t(r)), c.expectRows[r]) << r;
        EXPECT_EQ(console->cursorColumn, c.expectColumn);
        EXPECT_EQ(console->cursorRow, c.expectRow);
        EXPECT_EQ(console->viewRow, c.expectViewRow);
    }
}

TEST(TextConsole, CellsTakeTheLowByteOfTheCurrentColour) {
    TextConsole* console = createConsole(0, 6, 2);
    ASSERT_NE(console, nullptr);
    console->currentColour = 3;
    consolePrint(console, "ab", 2);
    console->currentColour = 0x105;
    consolePrint(console, "c\n", 2);  // the newline blanks in colour 5 too
    const int8_t expected[6] = {3, 3, 5, 5, 5, 5};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(console->colours[i], expected[i]) << i;
    EXPECT_EQ(console->colours[6], 0);
}

TEST(TextConsole, CreationChecksTheGridSize) {
    struct Case {
        int32_t columns, rows;
        bool made;
    };
    const Case cases[] = {
        {1, 1, true},         {0, 5, false},           {5, 0, false},          {-3, 4, false},
        {4096, 1024, true},   {4097, 1, false},        {1, 4097, false},       {4096, 4096, false},
        {INT_MAX, 2, false},  {65536, 65536, false},
    };
    int32_t listed = 0;
    for (TextConsole* c = consoleList.head; c; c = c->next) ++listed;
    for (const Case& c : cases) {
        TextConsole* console = createConsole(atomIntern("size"), c.columns, c.rows);
        EXPECT_EQ(console != nullptr, c.made) << c.columns << " x " << c.rows;
        if (!console) continue;
        ++listed;
        EXPECT_EQ(consoleList.tail, console);
        EXPECT_EQ(objectKindOf(console), int32_t(kindConsole));
        EXPECT_EQ(objectTableGet(console->handle), console);
        EXPECT_EQ(console->chars[int64_t(c.columns) * c.rows - 1], ' ');
        EXPECT_EQ(console->tabStops[15], 32);
        EXPECT_EQ(console->cellWidth, 8);
        EXPECT_EQ(console->cellHeight, 16);
    }
    int32_t now = 0;
    for (TextConsole* c = consoleList.head; c; c = c->next) ++now;
    EXPECT_EQ(now, listed);
}

TEST(TextConsole, LogSinksPrintIntoTheirConsole) {
    textConsoleInstall();
    TextConsole* console = createConsole(atomIntern("error"), 8, 2);
    ASSERT_NE(console, nullptr);
    LogSink* sink = logSinkCreate();
    sink->console = console;
    logSinkWriteText("log\tok\nnext", sink);
    EXPECT_EQ(consoleRow(console, 0), "log ok  ");
    EXPECT_EQ(consoleRow(console, 1), "next    ");
    logSinkFree(sink);
    // Null consoles and texts are ignored by the hook itself.
    coreHooks.consolePrint(nullptr, "x", 1);
    coreHooks.consolePrint(console, nullptr, 1);
    consolePrint(console, "x", 0);
    consolePrint(console, "x", -4);
    EXPECT_EQ(console->cursorColumn, 4);
}

}  // namespace
