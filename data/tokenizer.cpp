/*
 * Cuts text into blank-separated words, and each word into typed tokens, with a state machine over
 * byte classes. tokenizeLines and tokenizeFirstLine find the words, splitWord finds the runs
 * inside them, and WordSplitter appends the finished runs to the current line. Number runs go
 * through textToInt32 and textToFloat, which callers can also use on text of their own. The only
 * state that outlives a call is the cache of punctuation atoms.
 */
#include "data/tokenizer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/int_math.h"

namespace {

// The value end stands for the position past a word's last byte; classOfByte returns it for no
// byte.
enum class CharClass : uint8_t { end, punctuation, sign, dot, digit, colon, underscore, letter };

constexpr CharClass classOfByte(int c) {
    switch (c) {
    case '!': case '#': case '$': case '%': case '\'': case '(': case ')': case '*':
    case ',': case '/': case ';': case '<': case '=': case '>': case '?': case '[':
    case '\\': case ']': case '^': case '{': case '}': case '~': case '@': case '"':
    case '`': case '|':
        return CharClass::punctuation;
    case '+': case '-': return CharClass::sign;
    case '.': return CharClass::dot;
    case ':': return CharClass::colon;
    case '_': return CharClass::underscore;
    // Bytes from 128 up land here as letters, so UTF-8 sequences stay whole inside a word.
    default: return c >= '0' && c <= '9' ? CharClass::digit : CharClass::letter;
    }
}

// The table is filled at compile time and must be indexed through uint8_t, because a plain char
// may be negative.
struct CharClassTable {
    CharClass of[256];
    constexpr CharClassTable() : of() {
        for (int c = 0; c < 256; ++c) of[c] = classOfByte(c);
    }
};
constexpr CharClassTable kCharClass;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The tokenizer's one piece of lasting state: the atoms of the single
// punctuation characters, interned on first use.
struct TokenizerState {
    Atom punctuation[256];
    bool punctuationReady[256];
};
TokenizerState tokenizerState;

// The flag, not the atom's value, tells whether a slot is filled, so no atom number has to be kept
// free as a mark.
Atom punctuationAtom(uint8_t c) {
    if (!tokenizerState.punctuationReady[c]) {
        char name[2] = {char(c), 0};
        tokenizerState.punctuation[c] = atomIntern(name);
        tokenizerState.punctuationReady[c] = true;
    }
    return tokenizerState.punctuation[c];
}

// The run lies inside a longer text while atomIntern takes a NUL-terminated one, hence the copy.
// Runs of up to 255 bytes use the stack, and longer ones allocate.
Atom internRun(const char* begin, size_t length) {
    char small[256];
    if (length < sizeof small) {
        std::memcpy(small, begin, length);
        small[length] = 0;
        return atomIntern(small);
    }
    std::string copy(begin, length);
    return atomIntern(copy.c_str());
}

// Tokens of one word go to the last line.
struct WordSplitter {
    TokenLine& line;
    const char* word;

    // The run includes its sign, so "-12" is converted as a whole.
    void emitNumber(size_t start, size_t end, bool isFloat) {
        int64_t length = int64_t(end - start);
        *cellArrayAppend(line) = isFloat ? tokenMakeFloat(textToFloat(word + start, length))
                                         : tokenMakeInteger(textToInt32(word + start, length));
    }
    void emitWord(size_t start, size_t end) {
        *cellArrayAppend(line) = tokenMakeAtom(internRun(word + start, end - start), false);
    }
    // Each byte becomes a token of its own: ":=" gives two cells. They are reserved in one step,
    // and the pointer stays good because nothing else is appended to the line during the loop.
    void emitPunctuation(size_t start, size_t end) {
        Token* cells = cellArrayExtend(line, int32_t(end - start));
        for (size_t i = start; i < end; ++i)
            *cells++ = tokenMakeAtom(punctuationAtom(uint8_t(word[i])), true);
    }
};

// A sign run is undecided until the next byte is seen; a quoted run is opened by one underscore
// and closed by the next.
enum class SplitState { idle, number, word, sign, punctuation, quoted };

// One word (no blanks, no line breaks) to tokens. The word's end counts as one
// more input of class end; runs are emitted up to, not including, the byte
// that ends them.
void splitWord(TokenLine& line, const char* word, size_t length) {
    WordSplitter out{line, word};
    SplitState state = SplitState::idle;
    size_t start = 0;
    bool isFloat = false;
    // Traced on "a1+2.5": the word "a1" ends at the plus, the plus opens a sign run that the 2
    // turns into a number, the dot makes it a float, and the extra round at the end emits 2.5.
    for (size_t i = 0; i <= length; ++i) {
        CharClass c = i < length ? kCharClass.of[uint8_t(word[i])] : CharClass::end;
        auto begin = [&](SplitState next) {
            state = next;
            start = i;
            isFloat = false;
        };
        // Runs that end here open the run the byte starts.
        auto openRunAtByte = [&] {
            switch (c) {
            case CharClass::end: break;
            case CharClass::punctuation:
            case CharClass::dot:
            case CharClass::colon: begin(SplitState::punctuation); break;
            case CharClass::sign: begin(SplitState::sign); break;
            case CharClass::digit: begin(SplitState::number); break;
            case CharClass::underscore: begin(SplitState::quoted); break;
            case CharClass::letter: begin(SplitState::word); break;
            }
        };
        switch (state) {
        case SplitState::idle:
            openRunAtByte();
            break;
        case SplitState::number:
            if (c == CharClass::digit) break;
            // The start stays where it was, so all that was gathered goes into the word: "-3x" and
            // "1.5x" are each one word, sign and dot included.
            if (c == CharClass::letter) {
                state = SplitState::word;  // the digits so far belong to the word
                break;
            }
            // The dot joins the number only once and only before a digit. "3." gives 3 and a dot,
            // "1..2" gives 1, two dots and 2, and "1.5.2" gives 1.5, a dot and 2.
            if (c == CharClass::dot && !isFloat && i + 1 < length && isDigit(word[i + 1])) {
                isFloat = true;
                break;
            }
            out.emitNumber(start, i, isFloat);
            openRunAtByte();
            break;
        case SplitState::word:
            if (c == CharClass::digit || c == CharClass::underscore || c == CharClass::letter) break;
            // A single colon belongs to the word ("MAIN:GAME"); "::" and ":=" end it.
            if (c == CharClass::colon && !(i + 1 < length && (word[i + 1] == ':' || word[i + 1] == '=')))
                break;
            out.emitWord(start, i);
            openRunAtByte();
            break;
        case SplitState::sign:
            // What came before the sign plays no part: "n-1" gives the word n and the integer -1,
            // so a subtraction is not told apart here.
            if (c == CharClass::digit) {
                state = SplitState::number;  // the sign belongs to the number
                isFloat = false;
                break;
            }
            if (c == CharClass::colon) {
                state = SplitState::punctuation;
                break;
            }
            // Only the last of several signs can join a number: "--1" gives a minus and the
            // integer -1.
            out.emitPunctuation(start, i);
            openRunAtByte();
            break;
        case SplitState::punctuation:
            if (c == CharClass::punctuation || c == CharClass::dot || c == CharClass::colon) break;
            out.emitPunctuation(start, i);
            openRunAtByte();
            break;
        case SplitState::quoted:
            // A quoted name that the word's end cuts short yields nothing.
            if (c == CharClass::underscore) {
                // The end i + 1 takes in the closing underscore, so "_a.b_" is one word with both
                // underscores kept, and whatever follows starts a new run.
                out.emitWord(start, i + 1);
                state = SplitState::idle;
            }
            break;
        }
    }
}

void tokenLinesPush(TokenLines& lines) {
    if (lines.count == lines.capacity) {
        // Whole steps of 1 << growShift slots, at least half the old
        // capacity again: a source of n lines copies O(n) slot records.
        int64_t wanted = int64_t(lines.count) + 1 + lines.count / 2;
        // With a growShift of 5 the first push asks for 1 and gets one step of 32 slots; a full
        // list of 32 asks for 49 and gets 64.
        int32_t capacity = memByteSize(((wanted >> lines.growShift) + 1) << lines.growShift, 1);
        TokenLine* items = arrayAllocNested<TokenLine>(capacity);
        // The records move: their blocks keep their owners.
        if (lines.items) {
            std::memcpy(static_cast<void*>(items), lines.items, size_t(lines.count) * sizeof(TokenLine));
            memFree(arrayNestedBlock(lines.items));
        }
        lines.items = items;
        lines.capacity = capacity;
    }
    lines.items[lines.count++] = TokenLine{};
}

// Magnitude of a decimal number that a double cannot hold: true when it is
// too large (the digits and exponent say 10 to a power above 0).
bool decimalOverflows(const char* digits, const char* end, int64_t exponent) {
    int64_t position = 0;  // power of ten of the first non-zero digit
    bool seenDot = false, seenNonZero = false;
    int64_t intDigits = 0, leadingFractionZeros = 0;
    for (const char* p = digits; p < end; ++p) {
        if (*p == '.') {
            seenDot = true;
        } else if (!seenDot) {
            if (seenNonZero || *p != '0') {
                seenNonZero = true;
                ++intDigits;
            }
        } else if (!seenNonZero) {
            if (*p != '0') break;
            ++leadingFractionZeros;
        }
    }
    // Only the sign of the sum matters, as values out of a double's range lie far from 1.
    // "123e400" has position 2 and sum 402, so it is too large; "0.001e-400" has position -3 and
    // sum -403, so it is too small.
    position = seenNonZero && intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1);
    return position + exponent > 0;
}

float doubleToFloat(double value) {
    // Rounding as the hardware conversion does, without leaving float's range:
    // above FLT_MAX plus half an ulp is infinity, below it FLT_MAX.
    constexpr double kFloatEdge = 0x1.ffffffp127;
    double magnitude = std::fabs(value);
    // Converting a finite double outside float's range is undefined in C++, so those values are
    // settled by comparison. Infinity and NaN skip this branch and convert as they are.
    if (std::isfinite(magnitude) && magnitude > double(std::numeric_limits<float>::max())) {
        float big = magnitude >= kFloatEdge ? std::numeric_limits<float>::infinity()
                                            : std::numeric_limits<float>::max();
        return value < 0 ? -big : big;
    }
    return float(value);
}

}  // namespace

TokenLines tokenizeLines(const char* text, SharedArray<int32_t>* sourceLines) {
    TokenLines lines;
    tokenLinesPush(lines);
    if (sourceLines) {
        // Entries of an earlier use are dropped, and entry 0 is 1 even for a null text.
        sourceLines->count = 0;
        *arrayGrow(*sourceLines, 1) = 1;
    }
    if (!text) return lines;
    bool lineBreak = false;
    int32_t sourceLine = 1;
    bool afterCarriageReturn = false;
    const char* wordStart = nullptr;
    for (const char* p = text;; ++p) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0) {
            // The pending word is split before the test for the terminator, or a word ending right
            // at the end of the text would be lost.
            if (wordStart) {
                splitWord(lines.items[lines.count - 1], wordStart, size_t(p - wordStart));
                wordStart = nullptr;
            }
            if (c == 0) break;
            if (c == '\r' || c == '\n') {
                lineBreak = true;
                // "\r\n" ends one line, as a lone "\r" or "\n" does.
                if (!(c == '\n' && afterCarriageReturn)) sourceLine = intAdd(sourceLine, 1);
            }
            // A blank between the two characters clears the flag, so "\r \n" counts as two line
            // breaks.
            afterCarriageReturn = c == '\r';
            continue;
        }
        afterCarriageReturn = false;
        if (!wordStart) {
            if (lineBreak) {
                tokenLinesPush(lines);
                if (sourceLines) *arrayGrow(*sourceLines, 1) = sourceLine;
                lineBreak = false;
            }
            wordStart = p;
        }
    }
    return lines;
}

// Unlike tokenizeLines this stops at the first break even when no word came before it, so a text
// that opens with a break gives an empty line. A null text reads as empty; wordStarts must not be
// null.
TokenLine tokenizeFirstLine(const char* text, std::vector<bool>* wordStarts) {
    TokenLine line{};
    wordStarts->clear();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (const char* p = text ? text : ""; *p && *p != '\r' && *p != '\n';) {
        if (blank(*p)) {
            p++;
            continue;
        }
        const char* start = p;
        while (*p && !blank(*p) && *p != '\r' && *p != '\n') p++;
        // One word may give several tokens, or none for an unclosed quoted name, so the first new
        // index is remembered. "n-1" marks true, false; "n -1" marks true, true.
        int32_t before = line.count;
        splitWord(line, start, size_t(p - start));
        for (int32_t i = before; i < line.count; i++) wordStarts->push_back(i == before);
    }
    return line;
}

void tokenLinesRelease(TokenLines& lines) {
    if (lines.items) {
        void* block = arrayNestedBlock(lines.items);
        // The lines are released only when memRelease reports that the slot block has lost its
        // last owner.
        if (memRelease(block)) arrayFreeNested(lines.items);
    }
    // Cleared fields make a second release do nothing.
    lines.items = nullptr;
    lines.count = 0;
    lines.capacity = 0;
}

bool tokenIsAtom(const Token& token, Atom atom) {
    return token.kind == tokenAtom && token.atom == atom;
}

// Comparing names avoids interning the text just to test it; a null text matches nothing.
bool tokenIsText(const Token& token, const char* text) {
    return token.kind == tokenAtom && text && std::strcmp(atomName(token.atom), text) == 0;
}

bool tokenIsNotAtom(const Token& token, Atom atom) {
    return !tokenIsAtom(token, atom);
}

int32_t textToInt32(const char* text, int64_t length) {
    if (!text) return 0;
    const char* p = text;
    const char* end = text + length;
    while (p < end && isCBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Saturates just past the 32-bit range, so any number of digits is safe.
    int64_t value = 0;
    for (; p < end && isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // The cap lies beyond both limits, so the clamp below still sees the overflow:
        // "99999999999" stops at 4294967296 and returns 2147483647, or -2147483648 with a minus.
        // Ten times the cap still fits 64 bits.
        if (value > int64_t(1) << 32) value = int64_t(1) << 32;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

float textToFloat(const char* text, int64_t length) {
    if (!text) return 0.0f;
    const char* p = text;
    const char* end = text + length;
    while (p < end && isCBlank(*p)) ++p;
    bool negative = false;
    // The sign is taken off here because std::from_chars accepts no plus; it is put back on the
    // result, so "-0" gives negative zero.
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // The decimal form only: digits, an optional fraction and exponent.
    const char* digits = p;
    int64_t mantissaDigits = 0;
    while (p < end && isDigit(*p)) ++p, ++mantissaDigits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) ++p, ++mantissaDigits;
    }
    // Digits on either side of the dot are enough, so ".5" and "5." are numbers, while "." or a
    // lone sign gives 0.
    if (mantissaDigits == 0) return 0.0f;
    const char* mantissaEnd = p;
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '+' || *q == '-')) negativeExponent = *q++ == '-';
        // Without a digit the exponent is not part of the number and p stays before the letter:
        // "2e+" reads as 2.
        if (q < end && isDigit(*q)) {
            for (; q < end && isDigit(*q); ++q)
                if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
            if (negativeExponent) exponent = -exponent;
            p = q;
        }
    }
    double value = 0.0;
    std::from_chars_result r = std::from_chars(digits, p, value, std::chars_format::general);
    // On a range error std::from_chars leaves value alone and does not say which way it failed, so
    // the digits decide between infinity and zero.
    if (r.ec == std::errc::result_out_of_range)
        value = decimalOverflows(digits, mantissaEnd, exponent) ? HUGE_VAL : 0.0;
    else if (r.ec != std::errc())
        value = 0.0;
    return doubleToFloat(negative ? -value : value);
}

int32_t textToInt32(const char* text) {
    return textToInt32(text, text ? int64_t(std::strlen(text)) : 0);
}

float textToFloat(const char* text) {
    return textToFloat(text, text ? int64_t(std::strlen(text)) : 0);
}
