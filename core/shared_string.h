#pragma once
// Shared byte strings for internal text, and lists of them. A string is
// shared like a SharedArray; size counts the bytes including the NUL, and
// size 0 reads as the empty text. A byte is blank when, read as a signed
// char, it is at most 32 (so 0x80..0xFF count as blanks too).
#include <cstdarg>
#include <cstdint>

#include "core/shared_array.h"

struct SharedString {
    char* text = nullptr;  // null or a managed block holding NUL-terminated bytes
    int32_t size = 0;      // bytes of the text including its NUL; 0 = no text
};

struct StringList {
    SharedString* items = nullptr;  // first slot of an array of owning records
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growShift = 5;  // capacities grow in steps of 32 slots
};

inline bool charIsBlank(char c) { return static_cast<signed char>(c) <= 32; }

// Sharing and release, as for arrays.
void arrayShareAssign(SharedString& target, const SharedString& source);
void arrayShareInit(SharedString& target, const SharedString& source);
void arrayRelease(SharedString& s);
// Copies at most n bytes of the text (up to its NUL) into the buffer.
void bytesCopy(char* buffer, const char* text, int32_t n);

void stringInitEmpty(SharedString& s);
void stringFromText(SharedString& s, const char* text);
const char* stringChars(const SharedString& s);
int32_t stringLength(const SharedString& s);
// length -1 means up to the NUL; a null text gives the empty text of size 1.
const char* stringAssignText(SharedString& s, const char* text, int32_t length);
void stringMid(SharedString& target, const SharedString& source, int32_t first, int32_t count);
void stringFrom(SharedString& target, const SharedString& source, int32_t first);
void stringConcat(SharedString& target, const SharedString& s, const char* text);
void stringAppendText(SharedString& s, const char* text);
void stringAppendChar(SharedString& s, char c);
// printf rules; the text is never truncated.
void stringFormat(SharedString& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void stringFormatV(SharedString& s, const char* format, va_list args);
// Null, the empty text and a string of size 0 all equal each other.
bool stringEqualsText(const SharedString& s, const char* text);
// The in-place edits make the text the string's own first.
void stringCollapseSpaces(SharedString& s);
void stringTrimLeft(SharedString& s);
void stringTrimRight(SharedString& s);
void stringReplaceChar(SharedString& s, char oldChar, char newChar);
// Words separated by " " (tabs belong to words); no empty words.
void stringSplitWords(StringList& list, const SharedString& s);
// Lines ended by LF, CR or CR LF; no empty last line after a final line end.
void stringSplitLines(StringList& list, const SharedString& s);

// The list's previous items are released first.
void stringListInit(StringList& list, int32_t n);
// Capacity at least n; keeps the strings and leaves shared items to their other owners.
void stringListReserve(StringList& list, int32_t n);
// Appends one empty string and returns its slot.
SharedString* stringListPush(StringList& list);
void stringListRelease(StringList& list);
// target shares source's items (one more owner of the items block).
void stringListShare(StringList& target, const StringList& source);
