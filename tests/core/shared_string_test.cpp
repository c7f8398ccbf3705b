/*
 * Checks reference-shared strings and string lists for their text, their stored size and the
 * independence of holders that share one block. Strings and lists are released by hand, so the
 * tests that allocate open a LeakCheck first and release all they hold before its scope ends.
 * Several tests walk a table of cases and print the failing row's input in the message. The
 * recurring pattern is to share, edit one holder, then read the other.
 */
#include "core/shared_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The caller owns the returned string and must pass it to arrayRelease.
SharedString text(const char* t) {
    SharedString s;
    stringFromText(s, t);
    return s;
}

// Copies the texts into std::string, so the result does not depend on the list's storage.
std::vector<std::string> items(const StringList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count; i++) out.push_back(stringChars(list.items[i]));
    return out;
}

// Being declared first, it is destroyed last, after the explicit releases. A forgotten release
// leaves the count above the starting value and fails the test.
struct LeakCheck {
    int32_t live = memLiveBlockCount();
    ~LeakCheck() { EXPECT_EQ(memLiveBlockCount(), live); }
};

TEST(SharedString, EmptyFormsReadAndCompareAlike) {
    LeakCheck leaks;
    SharedString none;
    SharedString fromNull;
    stringAssignText(fromNull, nullptr, -1);
    SharedString initEmpty;
    stringInitEmpty(initEmpty);
    SharedString x = text("x");
    EXPECT_STREQ(stringChars(none), "");
    EXPECT_STREQ(stringChars(fromNull), "");
    // The size counts the terminating nul, so an assigned empty text has size 1.
    EXPECT_EQ(fromNull.size, 1);
    EXPECT_STREQ(stringChars(initEmpty), "");
    struct Case {
        const char* text;
        const SharedString* s;
        bool want;
    } cases[] = {
        {nullptr, &none, true}, {"", &none, true}, {"", &fromNull, true}, {nullptr, &fromNull, true},
        {"x", &none, false},    {"x", &x, true},   {"xy", &x, false},   {nullptr, &x, false},
    };
    // Streaming a null char pointer is undefined, hence the substitute word.
    for (const Case& c : cases) EXPECT_EQ(stringEqualsText(*c.s, c.text), c.want) << (c.text ? c.text : "(null)");
    arrayRelease(fromNull);
    arrayRelease(initEmpty);
    arrayRelease(x);
}

TEST(SharedString, MidAndFromTable) {
    LeakCheck leaks;
    // A count past the end is clipped: from 3, ten characters of "hello" give "lo". A negative
    // start gives an empty result and is not moved up to 0.
    struct Case {
        int32_t first, count;  // count -1: stringFrom
        const char* want;
    } cases[] = {
        {3, 10, "lo"}, {0, 2, "he"}, {5, 3, ""}, {1, 0, ""}, {-1, 3, ""}, {2, -1, "llo"}, {5, -1, ""},
    };
    SharedString hello = text("hello");
    for (const Case& c : cases) {
        // Starts with other text so that a call leaving its output untouched fails, even where the
        // wanted result is empty.
        SharedString out = text("old");
        if (c.count < 0) stringFrom(out, hello, c.first);
        else stringMid(out, hello, c.first, c.count);
        EXPECT_STREQ(stringChars(out), c.want) << c.first << "," << c.count;
        EXPECT_EQ(out.size, int32_t(strlen(c.want)) + 1);
        arrayRelease(out);
    }
    // The source text must survive until the result has been copied out of it.
    stringMid(hello, hello, 1, 3);  // onto itself
    EXPECT_STREQ(stringChars(hello), "ell");
    arrayRelease(hello);
}

TEST(SharedString, AssignConcatAndAppend) {
    LeakCheck leaks;
    SharedString s = text("abc");
    SharedString other;
    arrayShareInit(other, s);
    // The block is shared with other here, so the append has to give s its own copy; other must
    // still read "abc".
    stringAppendText(s, "de");
    stringAppendChar(s, 'f');
    EXPECT_STREQ(stringChars(s), "abcdef");
    EXPECT_STREQ(stringChars(other), "abc");
    // The argument points into the block being replaced. With "abcdef" held, offset 2 gives
    // "cdef", which must be copied before that block goes.
    stringAssignText(s, s.text + 2, -1);  // from its own text
    EXPECT_STREQ(stringChars(s), "cdef");
    stringAssignText(s, "xyz", 2);
    EXPECT_STREQ(stringChars(s), "xy");
    SharedString joined;
    stringConcat(joined, other, nullptr);
    EXPECT_STREQ(stringChars(joined), "abc");
    SharedString none;
    // joined still holds "abc"; the old text must be replaced and its block released, or the leak
    // check fails.
    stringConcat(joined, none, "q");
    EXPECT_STREQ(stringChars(joined), "q");
    arrayRelease(s);
    arrayRelease(other);
    arrayRelease(joined);
}

TEST(SharedString, FormatHasNoLengthLimit) {
    LeakCheck leaks;
    std::string name(10000, 'n');
    SharedString s;
    stringFormat(s, "%s#%i", name.c_str(), 42);
    EXPECT_EQ(stringChars(s), name + "#42");
    // The name, three characters of "#42" and the nul: 10000 + 4.
    EXPECT_EQ(s.size, int32_t(name.size()) + 4);
    stringFormat(s, "%i", -5);
    EXPECT_STREQ(stringChars(s), "-5");
    arrayRelease(s);
}

TEST(SharedString, BlankEditsTable) {
    LeakCheck leaks;
    enum Op { collapse, trimLeft, trimRight };
    // Collapsing also drops blanks at both ends. The byte E9 counts as a blank when collapsing and
    // when trimming on the right. Its literal is split before "b" because a hex escape would take
    // that letter as another digit.
    struct Case {
        Op op;
        const char* in;
        const char* want;
    } cases[] = {
        {collapse, "  x \t y  ", "x y"}, {collapse, "a\xE9" "b", "a b"}, {collapse, " \t ", ""},
        {collapse, "", ""},              {trimLeft, "   ", ""},           {trimLeft, " \tab ", "ab "},
        {trimRight, "xy \r\n", "xy"},    {trimRight, "  ", ""},          {trimRight, "x", "x"},
        {trimRight, "caf\xE9", "caf"},
    };
    for (const Case& c : cases) {
        SharedString s = text(c.in);
        SharedString original;
        // The second holder forces each edit to work on a private copy, including edits that
        // shorten the text.
        arrayShareInit(original, s);
        if (c.op == collapse) stringCollapseSpaces(s);
        if (c.op == trimLeft) stringTrimLeft(s);
        if (c.op == trimRight) stringTrimRight(s);
        EXPECT_STREQ(stringChars(s), c.want) << c.in;
        EXPECT_STREQ(stringChars(original), c.in) << "shared text changed: " << c.in;
        arrayRelease(s);
        arrayRelease(original);
    }
}

TEST(SharedString, ReplaceCharLeavesSharedTextAlone) {
    LeakCheck leaks;
    SharedString s = text("a/b/c");
    SharedString other;
    arrayShareInit(other, s);
    stringReplaceChar(s, '/', '\\');
    EXPECT_STREQ(stringChars(s), "a\\b\\c");
    EXPECT_STREQ(stringChars(other), "a/b/c");
    arrayRelease(s);
    arrayRelease(other);
}

TEST(SharedString, SplitTable) {
    LeakCheck leaks;
    // Words split at spaces but not at tabs, and runs of spaces give no empty items. For lines,
    // "\r\n" is one break while "\r\r" is two, and a break at the very end adds no empty line.
    struct Case {
        bool lines;
        const char* in;
        std::vector<std::string> want;
    } cases[] = {
        {false, "  one  two ", {"one", "two"}},
        {false, "x\ty", {"x\ty"}},
        {false, "", {}},
        {true, "x\r\ny\n\nz", {"x", "y", "", "z"}},
        {true, "x\n", {"x"}},
        {true, "x\r\ry", {"x", "", "y"}},
        {true, "", {}},
    };
    for (const Case& c : cases) {
        StringList list;
        stringListInit(list, 2);  // what the list held is released
        SharedString s = text(c.in);
        if (c.lines) stringSplitLines(list, s);
        else stringSplitWords(list, s);
        EXPECT_EQ(items(list), c.want) << c.in;
        arrayRelease(s);
        stringListRelease(list);
    }
}

TEST(SharedString, SplitOfAStringHeldByTheSameList) {
    LeakCheck leaks;
    StringList list;
    stringAssignText(*stringListPush(list), "a b c", -1);
    // The source lives in the list being refilled, so its text must outlast the release of the old
    // items.
    stringSplitWords(list, list.items[0]);
    EXPECT_EQ(items(list), (std::vector<std::string>{"a", "b", "c"}));
    stringListRelease(list);
}

TEST(StringList, ReserveGrowsInStepsOf32) {
    LeakCheck leaks;
    // One list goes through all rows, so the last one shows that a smaller request keeps the
    // capacity at 64.
    struct Case {
        int32_t reserve, wantCapacity;
    } cases[] = {{1, 32}, {32, 32}, {33, 64}, {40, 64}, {10, 64}};
    StringList list;
    for (const Case& c : cases) {
        stringListReserve(list, c.reserve);
        EXPECT_EQ(list.capacity, c.wantCapacity) << c.reserve;
    }
    stringListRelease(list);
}

TEST(StringList, PushesMoveTheItemsRarelyAndKeepEveryString) {
    LeakCheck leaks;
    StringList list;
    int32_t moves = 0;
    for (int32_t i = 0; i < 100000; i++) {
        SharedString* before = list.items;
        // The returned slot pointer is used at once, as a later push may move the items.
        stringAssignText(*stringListPush(list), std::to_string(i).c_str(), -1);
        moves += list.items != before;
        ASSERT_GE(list.capacity, list.count);
    }
    // Growing by 32 each time would take 3125 moves for 100000 items, so pushes must enlarge the
    // capacity by growing steps.
    EXPECT_LE(moves, 32);
    for (int32_t i = 0; i < list.count; i++) ASSERT_STREQ(stringChars(list.items[i]), std::to_string(i).c_str());
    stringListRelease(list);
}

TEST(StringList, GrowthLeavesSharedItemsToTheirOtherOwner) {
    struct Case {
        const char* name;
        void (*grow)(StringList&);
    } cases[] = {
        {"reserve", [](StringList& l) { stringListReserve(l, 100); }},
        {"grow", [](StringList& l) { stringListReserve(l, 100); }},
        {"push", [](StringList& l) { stringAssignText(*stringListPush(l), "mine", -1); }},
    };
    for (const Case& c : cases) {
        // Inside the loop, so each row is checked for leaks separately.
        LeakCheck leaks;
        StringList a;
        for (const char* t : {"one", "two"}) stringAssignText(*stringListPush(a), t, -1);
        StringList b;
        stringListShare(b, a);
        c.grow(a);
        stringAssignText(*stringListPush(b), "theirs", -1);
        EXPECT_EQ(items(b), (std::vector<std::string>{"one", "two", "theirs"})) << c.name;
        EXPECT_EQ(std::string(stringChars(a.items[0])), "one") << c.name;
        EXPECT_NE(std::string(stringChars(a.items[a.count - 1])), "theirs") << c.name;
        // Releasing the first holder must leave the strings alive for b.
        stringListRelease(a);
        EXPECT_EQ(items(b), (std::vector<std::string>{"one", "two", "theirs"})) << c.name;
        stringListRelease(b);
    }
}

TEST(SharedString, BytesCopyStopsAtTheNulOrTheLimit) {
    char buffer[8];
    // The filler shows that a copy stopped by the limit writes no nul: the fourth byte stays '#'.
    memset(buffer, '#', sizeof buffer);
    bytesCopy(buffer, "abcdef", 3);
    EXPECT_EQ(std::string(buffer, 4), "abc#");
    bytesCopy(buffer, "ab", 8);
    EXPECT_STREQ(buffer, "ab");
}

}  // namespace
