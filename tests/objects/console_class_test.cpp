// The console script class: "style" numbers count from 1 and clamp to the
// sixteen colour entries, whatever the argument converts to.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "objects/text_console.h"
#include "render/render_state.h"
#include "render/text.h"
#include "render/font.h"
#include "render/texture.h"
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
        // Entry 7 is no case's expected colour, so a call that leaves the colour alone fails even
        // where 0 is expected.
        console->currentColour = 7;
        // A typeNone style stands for an empty argument list, not for a none value passed as an
        // argument.
        if (c.style.type == typeNone) call(console, kindConsole, "style", {});
        else call(console, kindConsole, "style", {c.style});
        // Numbers clamp to 1..16 and then drop by one: 20 gives 15, INT_MIN gives 0. 2.9 loses its
        // fraction first and gives 1; plus infinity lands on entry 0, not on the top one.
        EXPECT_EQ(console->currentColour, c.colour) << c.label;
    }
    // The table's values are temporaries too, so they are released only after the last case has
    // used them.
    tempReset();
}

// set_txt_color tints every entry's letters, set_style_txt_color one entry's;
// the built-in font's blank pixels keep the background.
TEST(ConsoleClass, TextColoursReachTheScreen) {
    valueSystemInit();
    objectstest::install();
    std::vector<uint32_t> screen(size_t(32 * 16), 0);
    renderGlobals.screenTarget = {screen.data(), 32 * 4, 32, 16};
    renderStartup();
    Texture* font = systemFontCreate();
    // Consoles already on the list would be drawn over the same pixels.
    for (TextConsole* c = consoleList.head; c; c = c->next) c->visible = 0;
    TextConsole* console = createConsole(atomIntern("tinted"), 4, 1);
    console->width = 32;
    console->height = 16;
    call(console, kindConsole, "set_txt_color", {integer(0), integer(0), integer(255)});
    // This must follow set_txt_color, which would tint entry 1 blue again.
    call(console, kindConsole, "set_style_txt_color", {integer(2), integer(255), integer(255), integer(0)});
    consolePrint(console, "HH", 2);
    call(console, kindConsole, "style", {integer(2)});
    consolePrint(console, "HH", 2);
    drawConsoles();
    const Bitmap& b = font->bitmap;
    int32_t inked = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // 'H' is 0x48, row 4 and column 8 of the 8 x 16 glyph grid, so its corner is at (64,
            // 64); x % 8 repeats it for each letter.
            bool ink = b.pixels[size_t((('H' >> 4) * 16 + y) * b.width + ('H' & 15) * 8 + x % 8)] != 0;
            // The screen began as zeros, so opaque black shows that the background was drawn.
            uint32_t want = !ink ? 0xFF000000u : x < 16 ? 0xFF0000FFu : 0xFFFFFF00u;
            ASSERT_EQ(screen[size_t(y * 32 + x)], want) << x << "," << y;
            inked += ink;
        }
    // With a blank glyph the loop would pass without checking either tint.
    EXPECT_GT(inked, 0);
    console->visible = 0;
    renderShutdown();
    textStateFree();
    tempReset();
}

}  // namespace
