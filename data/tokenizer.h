#pragma once
// The tokenizer: text to lines of integer, float, word and punctuation tokens.
// It serves the record text reader (one logical line at a time) and the script
// compiler (a whole source). It knows no keywords and no two-character
// operators: those reach the compiler as single punctuation tokens.
#include <cstdint>
#include <vector>

#include "core/atoms.h"
#include "core/shared_array.h"

enum : int32_t {
    tokenAtom = 0,  // a word or one punctuation character
    tokenInteger = 1,
    tokenFloat = 2,
};

// Also the value cell of data records and of the compiler's literals. Only
// the fields of the token's kind are meaningful.
struct Token {
    int32_t kind;
    float floatValue;
    Atom atom;
    int32_t intValue;  // atom tokens: low byte 1 for one punctuation character
};
static_assert(sizeof(Token) == 16, "tokens are 16-byte cells");

using TokenLine = SharedArray<Token>;

// A list of lines laid out like a StringList: the lines live in an array of
// owning records (slot count word, then the slots). Line 0 always exists; a
// further line begins only where a word follows line breaks, so blank lines
// are not counted.
struct TokenLines {
    TokenLine* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growShift = 5;
};

// The whole NUL-terminated text; the caller owns the result. With
// sourceLines, entry i receives the source line (from 1, blank lines
// counted) on which token line i begins.
TokenLines tokenizeLines(const char* text, SharedArray<int32_t>* sourceLines = nullptr);
// Each line loses one owner, then the slot block.
void tokenLinesRelease(TokenLines& lines);
// The tokens of the text's first line, and for each whether it begins a
// blank-separated word: "n -1" from "n-1". The caller releases the line.
TokenLine tokenizeFirstLine(const char* text, std::vector<bool>* wordStarts);

// An atom token of exactly that atom.
bool tokenIsAtom(const Token& token, Atom atom);
// An atom token whose name is exactly the text (case counts).
bool tokenIsText(const Token& token, const char* text);
// Not an atom token, or another atom.
bool tokenIsNotAtom(const Token& token, Atom atom);
inline bool tokenIsAtomKind(const Token& token) { return token.kind == tokenAtom; }
inline bool tokenIsFloat(const Token& token) { return token.kind == tokenFloat; }
inline bool tokenIsPunctuation(const Token& token) {
    return token.kind == tokenAtom && (token.intValue & 0xff) == 1;
}

inline Token tokenMakeInteger(int32_t value) { return Token{tokenInteger, 0.0f, 0, value}; }
inline Token tokenMakeFloat(float value) { return Token{tokenFloat, value, 0, 0}; }
inline Token tokenMakeAtom(Atom atom, bool punctuation) {
    return Token{tokenAtom, 0.0f, atom, punctuation ? 1 : 0};
}

// Arrays of 16-byte cells. Append and extend keep the cells, making a shared
// block the array's own first, and return the first new cell for the caller
// to fill. Resize keeps an own block's cells; a shared array gets a fresh
// block whose cells are the caller's to fill.
template <typename T>
inline T* cellArrayExtend(SharedArray<T>& a, int32_t n) {
    static_assert(sizeof(T) == 16, "cell arrays hold 16-byte cells");
    if (a.data && memShareCount(a.data) != 0) arrayMakeUnique(a);
    return arrayGrow(a, n);
}
template <typename T>
inline T* cellArrayAppend(SharedArray<T>& a) {
    return cellArrayExtend(a, 1);
}
template <typename T>
inline void cellArrayResize(SharedArray<T>& a, int32_t n) {
    static_assert(sizeof(T) == 16, "cell arrays hold 16-byte cells");
    arrayPrepare(a, n);
}

// Number text as the C library's text-to-integer and text-to-double read it,
// independent of the locale: leading blanks, a sign, then the longest number
// prefix; anything else ends the number. Integers are clamped to the 32-bit
// range; floats are read as doubles, then rounded to float.
int32_t textToInt32(const char* text, int64_t length);
float textToFloat(const char* text, int64_t length);
int32_t textToInt32(const char* text);
float textToFloat(const char* text);
