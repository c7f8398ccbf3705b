/*
 * Declares the text functions a script can call: three set font, spacing and alignment, which the
 * drawing and measuring ones then use.
 */
#pragma once
// The text built-ins around render/text.h.
struct CallRecord;

void builtinRendSetTextFont(CallRecord* record);
void builtinRendSetTextSpacing(CallRecord* record);
void builtinRendSetTextAlignment(CallRecord* record);
void builtinRendText(CallRecord* record);
void builtinRendTextRect(CallRecord* record);
void builtinRendTextRectLen(CallRecord* record);
void builtinRendGetTextX(CallRecord* record);
void builtinRendGetTextY(CallRecord* record);
