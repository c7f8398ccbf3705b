// The console script class: "style" numbers count from 1 and clamp to the
// sixteen colour entries, whatever the argument converts to.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "objects/text_console.h"
#include "script/engine_kinds.h"
#include "tests/objects/class_call_support.h"
#include "tests/objects/objects_install_support.h"

namespace {

using classtest::call;
using classtest::integer;

TEST(ConsoleClass, StyleClampsToTheColourEntries) {
    valueSystemInit();
    objectstest::install();
    TextConsole* console = createConsole(atomIntern("styles"), 8, 2);
    ASSERT_NE(console, nullptr);
    struct Case {
        const char* label;
        Value style;  // typeNone: no argument
        int32_t colour;
    } cases[] = {
        {"no argument", Value{}, 0},
        {"0", integer(0), 0},
        {"1", integer(1), 0},
        {"16", integer(16), 15},
        {"20", integer(20), 15},
        {"INT_MAX", integer(INT_MAX), 15},
        {"INT_MIN", integer(INT_MIN), 0},
        {"NaN", tempFloat(NAN), 0},
        {"infinity", tempFloat(INFINITY), 0},
        {"minus infinity", tempFloat(-INFINITY), 0},
        {"2.9", tempFloat(2.9f), 1},
    };
    for (const Case& c : cases) {
        console->currentColour = 7;
        if (c.style.type == typeNone) call(console, kindConsole, "style", {});
        else call(console, kindConsole, "style", {c.style});
        EXPECT_EQ(console->currentColour, c.colour) << c.label;
    }
    tempReset();
}

}  // namespace
