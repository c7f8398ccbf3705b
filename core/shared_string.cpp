/*
 * Keeps shared byte strings, and lists of them, in managed memory blocks. A record holds one share
 * of its block. New text is mostly built in a block of its own and then moved into the target by
 * stringTake, which lets source and target be the same string. In-place edits go through
 * stringMakeOwn first, so other owners keep the old text. Lists treat their items block alike: a
 * push moves shared items to a block of the list's own. The records have no destructor, so shares
 * must be given back by hand.
 */
#include "core/shared_string.h"

#include <cstdio>
#include <cstring>

void arrayShareAssign(SharedString& target, const SharedString& source) {
    if (target.text == source.text) return;
    char* text = source.text;
    int32_t size = source.size;
    // The new share is taken before the old text goes, and source is not read again after the
    // release.
    if (text) memShare(text);
    arrayRelease(target);
    target.text = text;
    target.size = size;
}

// Overwrites target without releasing it, so target must not own a text yet; arrayShareAssign is
// for one that does.
void arrayShareInit(SharedString& target, const SharedString& source) {
    target.text = source.text;
    target.size = source.size;
    if (target.text) memShare(target.text);
}

void arrayRelease(SharedString& s) {
    if (s.text && memRelease(s.text)) memFree(s.text);
    s.text = nullptr;
    s.size = 0;
}

void bytesCopy(char* buffer, const char* text, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        buffer[i] = text[i];
        if (text[i] == 0) break;
    }
}

// Moves a new text block (one owner) into the string, releasing the old one.
static void stringTake(SharedString& s, char* text, int32_t size) {
    arrayRelease(s);
    s.text = text;
    s.size = size;
}

// Compares addresses as integers, because the language gives no useful order to pointers into
// different blocks. Testing at >= begin first keeps the unsigned subtraction from wrapping.
static bool stringOwnsPointer(const SharedString& s, const char* p) {
    if (!s.text) return false;
    auto begin = reinterpret_cast<uintptr_t>(s.text);
    auto at = reinterpret_cast<uintptr_t>(p);
    return at >= begin && at - begin < memUsedSize(s.text);
}

// No NUL is written: with size 0 the readers return the empty text without looking into the block.
// A previous text is not released.
void stringInitEmpty(SharedString& s) {
    s.text = static_cast<char*>(memAllocDefault(0));
    s.size = 0;
}

// Clears the record first, since it may be uninitialised and stringAssignText would try to reuse
// whatever text points to.
void stringFromText(SharedString& s, const char* text) {
    s.text = nullptr;
    s.size = 0;
    stringAssignText(s, text, -1);
}

const char* stringChars(const SharedString& s) { return s.size == 0 || !s.text ? "" : s.text; }

// Measures up to the first NUL instead of using size, because in-place edits can shorten the text
// and leave size as it was.
int32_t stringLength(const SharedString& s) { return s.size == 0 || !s.text ? 0 : int32_t(strlen(s.text)); }

const char* stringAssignText(SharedString& s, const char* text, int32_t length) {
    if (!text) length = 0;
    else if (length < 0) length = memByteSize(int64_t(strlen(text)), 1);
    int32_t size = memByteSize(int64_t(length) + 1, 1);
    if (length > 0 && stringOwnsPointer(s, text)) {
        // The text lies in the string's own block: build the new one aside.
        auto* copy = static_cast<char*>(memAllocDefault(size));
        memcpy(copy, text, size_t(length));
        copy[length] = 0;
        stringTake(s, copy, size);
        return s.text;
    }
    // A share count of 0 means there is no other owner, so the block may be resized, which can
    // move it.
    if (s.text && memShareCount(s.text) == 0) {
        s.text = static_cast<char*>(memResize(s.text, size));
    } else {
        // Another owner remains here, so giving up this share cannot be the last release and its
        // result needs no check.
        if (s.text) memRelease(s.text);
        s.text = static_cast<char*>(memAllocDefault(size));
    }
    s.size = size;
    if (length > 0) memcpy(s.text, text, size_t(length));
    s.text[length] = 0;
    return s.text;
}

// A new string of n characters from the text, moved into the target.
static void stringSetPiece(SharedString& target, const char* text, int32_t n) {
    SharedString piece;
    stringAssignText(piece, n > 0 ? text : nullptr, n);
    stringTake(target, piece.text, piece.size);
}

void stringMid(SharedString& target, const SharedString& source, int32_t first, int32_t count) {
    int32_t len = stringLength(source);
    if (first < 0 || first >= len || count <= 0) return stringSetPiece(target, nullptr, 0);
    // Added in 64 bits, since first + count may pass INT32_MAX. For "hello" with first 3 and count
    // 10, end is 13, cut to 5, which gives "lo".
    int64_t end = int64_t(first) + count;
    if (end > len) end = len;
    stringSetPiece(target, source.text + first, int32_t(end - first));
}

void stringFrom(SharedString& target, const SharedString& source, int32_t first) {
    int32_t len = stringLength(source);
    if (first < 0 || first >= len) return stringSetPiece(target, nullptr, 0);
    stringSetPiece(target, source.text + first, len - first);
}

void stringConcat(SharedString& target, const SharedString& s, const char* text) {
    if (s.size == 0 || !s.text) {
        if (text && stringOwnsPointer(target, text)) return stringSetPiece(target, text, int32_t(strlen(text)));
        stringAssignText(target, text, -1);
        return;
    }
    // Both parts are measured and copied before stringTake releases target, so target may be s and
    // text may point into either. "ab" and "cde" give a = 2, b = 3 and size 6.
    int64_t a = int64_t(strlen(s.text));
    int64_t b = text ? int64_t(strlen(text)) : 0;
    int32_t size = memByteSize(a + b + 1, 1);
    auto* block = static_cast<char*>(memAllocDefault(size));
    memcpy(block, s.text, size_t(a));
    if (b) memcpy(block + a, text, size_t(b));
    block[a + b] = 0;
    stringTake(target, block, size);
}

void stringAppendText(SharedString& s, const char* text) { stringConcat(s, s, text); }

void stringAppendChar(SharedString& s, char c) {
    char text[2] = {c, 0};
    stringConcat(s, s, text);
}

void stringFormatV(SharedString& s, const char* format, va_list args) {
    char local[512];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    int n = vsnprintf(local, sizeof local, format, args);
    if (n < 0) {
        va_end(again);
        stringAssignText(s, "", 0);
        return;
    }
    // n leaves out the NUL: 511 characters just fit in local, while 512 were cut short and are
    // formatted again into a block of 513 bytes. Either way s is replaced last, so the arguments
    // may point into its text.
    if (size_t(n) < sizeof local) {
        va_end(again);
        stringSetPiece(s, local, n);
        return;
    }
    int32_t size = memByteSize(int64_t(n) + 1, 1);
    auto* block = static_cast<char*>(memAllocDefault(size));
    vsnprintf(block, size_t(size), format, again);
    va_end(again);
    stringTake(s, block, size);
}

void stringFormat(SharedString& s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    stringFormatV(s, format, args);
    va_end(args);
}

bool stringEqualsText(const SharedString& s, const char* text) {
    bool emptyString = s.size == 0 || !s.text || s.text[0] == 0;
    if (!text) return emptyString;
    if (s.size == 0 || !s.text) return text[0] == 0;
    return strcmp(text, s.text) == 0;
}

// Copies a shared text block before an in-place edit.
static void stringMakeOwn(SharedString& s) {
    if (!s.text || memShareCount(s.text) == 0) return;
    // Copies the whole used block rather than s.size bytes; size itself stays unchanged.
    int32_t size = int32_t(memUsedSize(s.text));
    auto* copy = static_cast<char*>(memAllocDefault(size));
    memcpy(copy, s.text, size_t(size));
    memRelease(s.text);
    s.text = copy;
}

// Turns each inner run of blanks into one space and drops those at both ends. The write index w
// never passes the read index r, so one buffer is enough. " a \t b " becomes "a b " in the loop,
// and the last space is cut after it.
void stringCollapseSpaces(SharedString& s) {
    if (stringLength(s) == 0) return;
    stringMakeOwn(s);
    char* t = s.text;
    int32_t w = 0;
    bool lastBlank = false;
    for (int32_t r = 0; t[r]; r++) {
        if (!charIsBlank(t[r])) {
            t[w++] = t[r];
            lastBlank = false;
        } else {
            if (w > 0 && !lastBlank) t[w++] = ' ';
            lastBlank = true;
        }
    }
    if (w > 0 && t[w - 1] == ' ') w--;
    t[w] = 0;
}

void stringTrimLeft(SharedString& s) {
    int32_t len = stringLength(s);
    if (len == 0) return;
    int32_t i = 0;
    while (i < len && charIsBlank(s.text[i])) i++;
    // Needs no stringMakeOwn, as stringFrom builds a new block. An all-blank text gives i = len,
    // which stringFrom turns into the empty text.
    if (i > 0) stringFrom(s, s, i);
}

void stringTrimRight(SharedString& s) {
    int32_t len = stringLength(s);
    if (len == 0) return;
    int32_t k = len - 1;
    while (k >= 0 && charIsBlank(s.text[k])) k--;
    // For an all-blank text k ends at -1, so the count is 0 and the result is empty.
    if (k < len - 1) stringMid(s, s, 0, k + 1);
}

// The length is taken before the loop, so a newChar of 0 does not stop it, but the text then ends
// at the first replaced character.
void stringReplaceChar(SharedString& s, char oldChar, char newChar) {
    int32_t len = stringLength(s);
    if (len == 0) return;
    stringMakeOwn(s);
    for (int32_t i = 0; i < len; i++)
        if (s.text[i] == oldChar) s.text[i] = newChar;
}

static void stringListPushText(StringList& list, const char* text, int32_t n) {
    stringAssignText(*stringListPush(list), text, n);
}

void stringSplitWords(StringList& list, const SharedString& s) {
    // Hold a share: the string may live inside the list being reset.
    SharedString text;
    arrayShareInit(text, s);
    stringListRelease(list);
    const char* t = stringChars(text);
    int32_t i = 0;
    while (t[i]) {
        while (t[i] == ' ') i++;
        int32_t start = i;
        while (t[i] && t[i] != ' ') i++;
        // Trailing spaces leave i equal to start, which must not add an empty word.
        if (i > start) stringListPushText(list, t + start, i - start);
    }
    arrayRelease(text);
}

void stringSplitLines(StringList& list, const SharedString& s) {
    SharedString text;
    arrayShareInit(text, s);
    stringListRelease(list);
    const char* t = stringChars(text);
    int32_t start = 0;
    int32_t i = 0;
    for (; t[i]; i++) {
        if (t[i] != '\n' && t[i] != '\r') continue;
        // Pushed before a CR LF pair is skipped, so neither byte joins the line. Empty lines are
        // kept: "a\r\n\nb" gives "a", "" and "b".
        stringListPushText(list, t + start, i - start);
        if (t[i] == '\r' && t[i + 1] == '\n') i++;
        start = i + 1;
    }
    if (i > start) stringListPushText(list, t + start, i - start);
    arrayRelease(text);
}

// Only the last owner frees the block and its strings. Count and capacity are left for the caller
// to set; stringListMove still needs the count.
static void stringListDropItems(StringList& list) {
    if (list.items && memRelease(arrayNestedBlock(list.items))) arrayFreeNested(list.items);
    list.items = nullptr;
}

void stringListInit(StringList& list, int32_t n) {
    stringListDropItems(list);
    list.items = arrayAllocNested<SharedString>(n);
    list.count = n;
    list.capacity = n;
}

// A new items block of the given capacity sharing the first count strings.
static void stringListMove(StringList& list, int32_t capacity) {
    SharedString* items = arrayAllocNested<SharedString>(capacity);
    int32_t keep = list.count < capacity ? list.count : capacity;
    // The strings are shared into the new block before the old one is dropped, since that drop may
    // free them.
    if (list.items && keep > 0) textSlotsCopy(items, list.items, keep);
    stringListDropItems(list);
    list.items = items;
    list.capacity = capacity;
}

void stringListReserve(StringList& list, int32_t n) {
    if (n <= list.capacity) return;
    int32_t shift = list.growShift > 0 && list.growShift < 16 ? list.growShift : 5;
    // Rounds to the next whole step strictly above n: with shift 5, both 32 and 33 give 64.
    int64_t capacity = ((int64_t(n) >> shift) + 1) << shift;
    stringListMove(list, memByteSize(capacity, 1));
}

SharedString* stringListPush(StringList& list) {
    if (!list.items) {
        stringListInit(list, list.count + 1);
        return &list.items[list.count - 1];
    }
    // Other lists may share this block, so the push must not write to it.
    if (memShareCount(arrayNestedBlock(list.items)) != 0) stringListMove(list, list.capacity);
    // A full list grows by half its size (in whole steps): pushing n strings
    // copies O(n) slot records in all.
    if (list.count >= list.capacity) {
        // With 64 items wanted is 97, which stringListReserve rounds up to 128.
        int64_t wanted = int64_t(list.count) + 1 + list.count / 2;
        stringListReserve(list, int32_t(wanted < INT32_MAX ? wanted : INT32_MAX));
    }
    list.count++;
    SharedString* slot = &list.items[list.count - 1];
    arrayRelease(*slot);
    // The slot pointer holds only until a later push or reserve moves the items.
    return slot;
}

void stringListRelease(StringList& list) {
    stringListDropItems(list);
    list.count = 0;
    list.capacity = 0;
}

// Shares the whole block without touching the strings; whichever list is pushed to first moves
// away to its own copy.
void stringListShare(StringList& target, const StringList& source) {
    if (target.items == source.items) return;
    if (source.items) memShare(arrayNestedBlock(source.items));
    SharedString* items = source.items;
    int32_t count = source.count;
    int32_t capacity = source.capacity;
    int32_t shift = source.growShift;
    stringListRelease(target);
    target.items = items;
    target.count = count;
    target.capacity = capacity;
    target.growShift = shift;
}
