#pragma once
// Text and log built-ins. Scripts have no text type: a script string is an
// INTEGERS array with one character code per element and no terminator.
// Here are the conversions between script strings and byte strings, the
// text form of any value, the built-ins that make atoms and strings, and the
// script log ("lopen" and the l-write built-ins).
#include <cstdint>
#include <string>

#include "core/shared_array.h"
#include "core/shared_string.h"
#include "script/call_record.h"
#include "script/value.h"

// Braced text shows arrays as "{ a , b }" and a null reference as "nul";
// plain text joins elements with blanks and leaves a null reference empty.
enum TextMode : int32_t { textPlain = 0, textBraced = 1 };

// One element per byte of the text, each byte a signed 8-bit number.
SharedArray<int32_t> scriptStringFromText(const char* text);
SharedArray<int32_t> scriptStringFromBytes(const char* bytes, int64_t length);
// count bytes, the low 8 bits of each element, and a NUL; takes over one
// share of the array and releases it.
SharedString scriptStringToText(SharedArray<int32_t> array, int32_t count);

// Appends the value's text to out; valueToText returns it as a new string.
void valueTextAppend(std::string& out, Value v, TextMode mode);
SharedString valueToText(Value v, TextMode mode);

void builtinAtom(CallRecord* record);
void builtinStringMake(CallRecord* record);
void builtinStringForm(CallRecord* record);
void builtinStringLoad(CallRecord* record);
void builtinBinaryLoad(CallRecord* record);
void builtinLopen(CallRecord* record);
void builtinLprint(CallRecord* record);
void builtinLwrite(CallRecord* record);
void builtinLprintln(CallRecord* record);
void builtinLwriteln(CallRecord* record);
