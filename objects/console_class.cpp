// The script class "console" and "new:console": scripts write to consoles,
// move their cursor, style and place them. Style and tab-stop numbers count
// from 1; numbers outside 1..16 do nothing.
#include "objects/console_class.h"

#include <cstring>

#include "objects/engine_classes.h"
#include "objects/text_console.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"

namespace {

// An unchecked cast: the method table below must serve console objects alone.
TextConsole* self(void* object) { return static_cast<TextConsole*>(object); }

// Takes the record first and the index second, the reverse of callArgInteger.
int32_t arg(const CallRecord* r, int32_t i) { return callArgInteger(i, r); }

// The entry or stop a 1-based number names; -1 outside 1..16. A call with
// no arguments at all acts on the first.
int32_t numberedArg(const CallRecord* r) {
    if (r->args.count == 0) return 0;
    int32_t n = arg(r, 0);
    // 1 gives index 0, 16 gives 15, and 0 or 17 gives -1. Tab stops are numbered through this
    // function too, so consoleTabStopCount must not be smaller than consoleColourCount.
    return n >= 1 && n <= consoleColourCount ? n - 1 : -1;
}

// Rows and columns describe the text grid. They are separate from the width and height below,
// which set_position stores.
void mBufferHeight(void* o, CallRecord* r) { callResultInteger(r, self(o)->rows); }
void mBufferWidth(void* o, CallRecord* r) { callResultInteger(r, self(o)->columns); }
void mX(void* o, CallRecord* r) { callResultInteger(r, self(o)->x); }
void mY(void* o, CallRecord* r) { callResultInteger(r, self(o)->y); }
void mWidth(void* o, CallRecord* r) { callResultInteger(r, self(o)->width); }
void mHeight(void* o, CallRecord* r) { callResultInteger(r, self(o)->height); }
void mCaretX(void* o, CallRecord* r) { callResultInteger(r, self(o)->cursorColumn); }
void mCaretY(void* o, CallRecord* r) { callResultInteger(r, self(o)->cursorRow); }

void mSetFont(void* o, CallRecord* r) {
    // Asking for the texture kind is what makes the cast valid; keep the two in agreement.
    consoleSetFont(self(o), static_cast<Texture*>(callArgInstanceOfKind(0, r, kindTexture)));
}

void mSetPosition(void* o, CallRecord* r) {
    TextConsole* c = self(o);
    c->x = arg(r, 0), c->y = arg(r, 1), c->width = arg(r, 2), c->height = arg(r, 3);
}

void mSetOpacity(void* o, CallRecord* r) {
    float v = callArgFloat(0, r);
    self(o)->opacity = v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;  // NaN counts as 0
}

// The parameter first is the argument holding the first component: 0 when the call has colours
// alone, 1 when a style number stands before them. A foreground has three components and a
// background four.
void setForeground(ConsoleColour* e, const CallRecord* r, int32_t first) {
    for (int32_t k = 0; k < 3; k++) e->foreground[k] = arg(r, first + k);
}

void setBackground(ConsoleColour* e, const CallRecord* r, int32_t first) {
    for (int32_t k = 0; k < 4; k++) e->background[k] = arg(r, first + k);
}

// Overwrites the text colour of each entry, so colours given earlier to single styles are lost.
void mSetTxtColor(void* o, CallRecord* r) {
    for (ConsoleColour& e : self(o)->colourEntries) setForeground(&e, r, 0);
}

void mSetBgrColor(void* o, CallRecord* r) {
    for (ConsoleColour& e : self(o)->colourEntries) setBackground(&e, r, 0);
}

void mSetStyleTxtColor(void* o, CallRecord* r) {
    int32_t i = numberedArg(r);
    // Argument 0 is the style number, so the components are read from argument 1 on.
    if (i >= 0) setForeground(&self(o)->colourEntries[i], r, 1);
}

void mSetStyleBgrColor(void* o, CallRecord* r) {
    int32_t i = numberedArg(r);
    if (i >= 0) setBackground(&self(o)->colourEntries[i], r, 1);
}

void mSetTabPosition(void* o, CallRecord* r) {
    int32_t i = numberedArg(r);
    if (i >= 0) self(o)->tabStops[i] = arg(r, 1);
}

void mSetTabSize(void* o, CallRecord* r) {
    TextConsole* c = self(o);
    int32_t step = arg(r, 0);
    c->tabStep = step;
    // A step of 8 puts the stops at 8, 16, 24 and so on, replacing those set one by one. The
    // product is formed in 64 bits because a large step would overflow a 32-bit multiplication,
    // which is undefined.
    for (int32_t i = 0; i < consoleTabStopCount; i++) c->tabStops[i] = int32_t(int64_t(i + 1) * step);
}

void mSetCaret(void* o, CallRecord* r) {
    // Column first, then row, stored unchanged: caret_x and caret_y return the same numbers until
    // the cursor moves.
    self(o)->cursorColumn = arg(r, 0);
    self(o)->cursorRow = arg(r, 1);
}

// The flags are stored as exactly 0 or 1, whatever value the script passed as true.
void mSetAutoscroll(void* o, CallRecord* r) { self(o)->autoscroll = callArgBool(0, r) ? 1 : 0; }
void mSetFastrender(void* o, CallRecord* r) { self(o)->fastRender = callArgBool(0, r) ? 1 : 0; }
void mShow(void* o, CallRecord* r) { self(o)->visible = callArgBool(0, r) ? 1 : 0; }
void mShown(void* o, CallRecord* r) { callResultInteger(r, self(o)->visible ? 1 : 0); }
void mClear(void* o, CallRecord*) { consoleClear(self(o)); }

void mPrint(void* o, CallRecord* r) {
    const char* text = callArgText(0, r);
    // The length runs to the first zero byte, so text behind one is not printed.
    consolePrint(self(o), text, int32_t(strlen(text)));
}

void mNewline(void* o, CallRecord*) { consoleNewline(self(o)); }

// A negative stop has no column: nothing moves.
void mTabSize(void* o, CallRecord* r) {
    // Despite its name this moves the cursor to a stop and leaves the spacing to set_tab_size. The
    // number goes on as given, without the subtraction of 1 that set_tab_position applies.
    int32_t k = arg(r, 0);
    if (k >= 0) consoleTabTo(self(o), k);
}

void mTab(void* o, CallRecord*) { consoleTab(self(o)); }

// In 64 bits: style INT_MIN (what NaN and infinities convert to) selects 0.
void mStyle(void* o, CallRecord* r) {
    int64_t s = r->args.count > 0 ? int64_t(arg(r, 0)) - 1 : 0;
    // Numbers out of range are clamped here, not ignored as in the style colour setters: style 3
    // selects entry 2, style 20 entry 15 and style 0 entry 0. A call without arguments selects
    // entry 0.
    self(o)->currentColour = s < 0 ? 0 : s > 15 ? 15 : int32_t(s);
}

// Serves scroll and resize_buffer: both arguments are read and dropped, and neither the console
// nor the result is set.
void mReadsTwo(void*, CallRecord* r) {
    arg(r, 0);
    arg(r, 1);
}

void mLine(void* o, CallRecord* r) {
    // Only the low eight bits count, so 321 fills with 65. The row is filled before the newline
    // moves the cursor off it.
    consoleFillRow(self(o), uint8_t(arg(r, 0) & 0xff));
    consoleNewline(self(o));
}

// Both coordinate conversions answer 0 for whatever they are given.
void mZero(void*, CallRecord* r) { callResultInteger(r, 0); }

// The characters of a row's string must reach as far as its handler reads: set_style_bgr_color
// takes a style number and four components, so it has five. Two handlers appear twice, because
// they serve two names each.
const ExportMethod consoleMethods[] = {
    {"buffer_height", mBufferHeight},
    {"buffer_width", mBufferWidth},
    {"x", mX},
    {"y", mY},
    {"width", mWidth},
    {"height", mHeight},
    {"caret_x", mCaretX},
    {"caret_y", mCaretY},
    {"set_font", mSetFont, 0, "T"},
    {"set_position", mSetPosition, 4, "nnnn"},
    {"set_opacity", mSetOpacity, 1, "n"},
    {"set_txt_color", mSetTxtColor, 3, "nnn"},
    {"set_bgr_color", mSetBgrColor, 4, "nnnn"},
    {"set_style_txt_color", mSetStyleTxtColor, 4, "nnnn"},
    {"set_style_bgr_color", mSetStyleBgrColor, 5, "nnnnn"},
    {"set_tab_position", mSetTabPosition, 2, "nn"},
    {"set_tab_size", mSetTabSize, 1, "n"},
    {"set_caret", mSetCaret, 2, "nn"},
    {"set_autoscroll", mSetAutoscroll, 0, "."},
    {"set_fastrender", mSetFastrender, 0, "."},
    {"show", mShow, 0, "."},
    {"shown", mShown},
    {"clear", mClear},
    {"print", mPrint, 1, "s"},
    {"newline", mNewline},
    {"tab_size", mTabSize, 1, "n"},
    {"tab", mTab},
    {"style", mStyle, 0, "n"},
    {"scroll", mReadsTwo, 0, "nn"},
    {"line", mLine, 1, "n"},
    {"screen_to_buffer", mZero},
    {"buffer_to_screen", mZero},
    {"resize_buffer", mReadsTwo, 0, "nn"},
};

// The console's handle, or none when the grid size is refused.
void builtinNewConsole(CallRecord* r) {
    TextConsole* c = createConsole(callArgAtom(0, r), arg(r, 1), arg(r, 2));
    // A refused console is null, so the test must come before its handle is read; the script then
    // receives instance 0.
    callResultInstance(r, c ? engineObjectKeep(c, c->handle) : 0);
}

const ExportBuiltin builtinRows[] = {{"new:console", builtinNewConsole, 3, "ann>K"}};

}  // namespace

const BuiltinTable consoleBuiltinTable = builtinRows;
const MethodTableRows consoleMethodTable = consoleMethods;
