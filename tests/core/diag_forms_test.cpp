/*
 * Checks the message forms in two stages: first how many values a form asks for, or that it is
 * malformed, then the text that comes out once values are filled in. The second stage goes through
 * a small message table of its own, whose rows each use one feature of the forms, such as repeated
 * slots, plural endings and optional parts in brackets.
 */
#include "core/diag_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#define FORM_TEST_MESSAGES(row)                                                                                        \
    row(plain, "tests", "a plain line")                                                                      \
    row(twoSlots, "tests", "{a} and {b}")                                                                              \
    row(repeated, "tests", "{module} ({module}::{branch})")                                                            \
    row(plural, "tests", "{name} reads {least} argument{s}")                                                           \
    row(optional, "tests", "no variable named {name}[ ({near}?)]")                                                     \
    row(twoOptional, "tests", "argument {n}[ of {name}][ ({operand})] is {kind}")                                      \
    row(inner, "tests", "{text}")

// Makes the FormTestMsg names that the cases below hand to diagText.
DIAG_TABLE(FormTestMsg, formTestMessages, FORM_TEST_MESSAGES)

TEST(DiagForms, SlotsAreCountedOnceAndBrokenFormsAreRefused) {
    // A slot counts once however often it appears, and {s} counts as none, being the plural
    // ending. -1 marks a refused form: an empty or unclosed slot, a stray closing sign, or
    // brackets that are nested or hold no real slot.
    const struct {
        const char* form;
        int32_t slots;
    } cases[] = {
        {"plain text", 0},
        {"{a} and {b}", 2},
        {"{a} and {a} again", 1},
        {"{ab} {a} {abc}", 3},
        {"{n} argument{s}", 1},
        {"[ ({near}?)]", 1},
        {"{a}[; {b}][, {c}]", 3},
        {"{}", -1},
        {"{open", -1},
        {"close}", -1},
        {"[no slot]", -1},
        {"[{s}]", -1},
        {"[[{a}]]", -1},
        {"[{a}", -1},
        {"{a]}", -1},
        {"a]", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(diagFormSlots(c.form), c.slots) << c.form;
}

TEST(DiagForms, ValuesFillTheSlotsInTheOrderTheyFirstAppear) {
    // A repeated slot takes no second value: "sfx" and "eat" fill three places. The ending {s}
    // follows the number, empty for 1 and "s" for 0 and 3. An empty value removes its whole
    // bracket, so "score" with "" leaves no " (?)" behind, and each bracket is dropped on its own.
    // A null text prints as nothing.
    const struct {
        DiagText text;
        const char* expected;
    } cases[] = {
        {diagText(FormTestMsg::plain), "a plain line"},
        {diagText(FormTestMsg::twoSlots, "x", 12), "x and 12"},
        {diagText(FormTestMsg::twoSlots, nullptr, int64_t(-5000000000)), " and -5000000000"},
        {diagText(FormTestMsg::repeated, "sfx", "eat"), "sfx (sfx::eat)"},
        {diagText(FormTestMsg::plural, "clip", 3), "clip reads 3 arguments"},
        {diagText(FormTestMsg::plural, "clip", 1), "clip reads 1 argument"},
        {diagText(FormTestMsg::plural, "clip", 0), "clip reads 0 arguments"},
        {diagText(FormTestMsg::optional, "score", "Score"), "no variable named score (Score?)"},
        {diagText(FormTestMsg::optional, "score", ""), "no variable named score"},
        {diagText(FormTestMsg::twoOptional, 2, "rendSetBrush", "t", "a texture"),
         "argument 2 of rendSetBrush (t) is a texture"},
        {diagText(FormTestMsg::twoOptional, 2, "", "t", "a texture"), "argument 2 (t) is a texture"},
        {diagText(FormTestMsg::twoOptional, 1, "rendText", std::string(), "an ATOM"),
         "argument 1 of rendText is an ATOM"},
        {diagText(FormTestMsg::inner, diagText(FormTestMsg::twoSlots, "a", "b")), "a and b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text.text(), c.expected);
        EXPECT_NE(c.text.form(), nullptr);
    }
    // A default DiagText has neither text nor form, unlike one made from a row, whose form is
    // never null in the cases above.
    EXPECT_TRUE(DiagText().empty());
    EXPECT_EQ(DiagText().form(), nullptr);
}

}  // namespace
