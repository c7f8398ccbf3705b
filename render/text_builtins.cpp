/*
 * Carries text calls from the script to the text functions: arguments are read from the call
 * record by position, strings become bytes with a length, and integer results go back into the
 * record. The font, spacing and alignment set here stay in force for later drawing and measuring.
 */
#include "render/text_builtins.h"

#include <cstring>

#include "render/builtin_args.h"
#include "render/text.h"
#include "script/call_record.h"

// Arguments are read as every built-in reads them; a missing one is 0.

void builtinRendSetTextFont(CallRecord* record) { textSetFont(callArgIntegers(0, record)); }

void builtinRendSetTextSpacing(CallRecord* record) {
    // The script passes character spacing first and space advance second, the reverse of
    // textSetSpacing, so the two are swapped here.
    textSetSpacing(callArgInteger(1, record), callArgInteger(0, record), callArgInteger(2, record));
}

void builtinRendSetTextAlignment(CallRecord* record) { textSetAlignment(callArgAtom(0, record)); }

// The length comes from strlen, so text ends at its first zero byte.
static const uint8_t* argText(int32_t i, const CallRecord* record, int32_t* length) {
    const char* text = callArgText(i, record);
    size_t n = strlen(text);
    *length = n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
    return reinterpret_cast<const uint8_t*>(text);
}

void builtinRendText(CallRecord* record) {
    int32_t x = callArgInteger(0, record), y = callArgInteger(1, record);
    int32_t length = 0;
    const uint8_t* text = argText(2, record, &length);
    callResultInteger(record, textDraw(text, length, x, y));
}

void builtinRendTextRect(CallRecord* record) {
    int32_t x0 = callArgInteger(0, record), y0 = callArgInteger(1, record);
    int32_t x1 = callArgInteger(2, record), y1 = callArgInteger(3, record);
    int32_t length = 0;
    const uint8_t* text = argText(4, record, &length);
    // The count written back lands in the local length and is dropped; just the height is
    // returned.
    callResultInteger(record, textRect(x0, y0, x1, y1, text, &length));
}

void builtinRendTextRectLen(CallRecord* record) {
    // The count is an out-argument: an INTEGER variable or an INTEGERS array's
    // first element, made the array's own so the write reaches no other holder.
    int32_t* countCell = callArgIntegerOut(5, record);
    // Without a place to write the count, nothing is drawn and the result is 0.
    if (!countCell) {
        callResultInteger(record, 0);
        return;
    }
    int32_t x0 = callArgInteger(0, record), y0 = callArgInteger(1, record);
    int32_t x1 = callArgInteger(2, record), y1 = callArgInteger(3, record);
    int32_t length = 0;
    const uint8_t* text = argText(4, record, &length);
    // The count can shorten the text but not reach past its end: 50 for a text of 12 characters
    // becomes 12.
    int32_t count = *countCell < length ? *countCell : length;
    int32_t height = textRect(x0, y0, x1, y1, text, &count);
    *countCell = count;
    callResultInteger(record, height);
}

void builtinRendGetTextX(CallRecord* record) {
    int32_t length = 0;
    const uint8_t* text = argText(0, record, &length);
    callResultInteger(record, textWidth(text, length));
}

void builtinRendGetTextY(CallRecord* record) { callResultInteger(record, textLineHeight()); }
