/*
 * Feeds texts to the tokenizer and compares a printed form of the resulting lines, so that one
 * string shows line breaks, token kinds and values together. Further tests cover the source line
 * numbers, the direct reading of numbers from text and the shared cell arrays that hold the
 * tokens. Token lines belong to the caller and are released once they have been described or
 * checked.
 */
#include "data/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Lines as "[...]", tokens as w:word, p:punctuation, i:integer, f:float.
std::string describe(const TokenLines& lines) {
    std::string out;
    for (int32_t l = 0; l < lines.count; ++l) {
        out += '[';
        const TokenLine& line = lines.items[l];
        for (int32_t t = 0; t < line.count; ++t) {
            const Token& token = line.data[t];
            if (t) out += ' ';
            char number[64];
            switch (token.kind) {
            case tokenAtom:
                // Words and punctuation share the atom kind, so a second test is needed to tell
                // them apart.
                out += tokenIsPunctuation(token) ? "p:" : "w:";
                out += atomName(token.atom);
                break;
            case tokenInteger:
                std::snprintf(number, sizeof number, "i:%d", token.intValue);
                out += number;
                break;
            case tokenFloat:
                // Nine significant digits tell any two different floats apart, so a wrong rounding
                // in the last bit is visible: 1.2 prints as 1.20000005.
                std::snprintf(number, sizeof number, "f:%.9g", double(token.floatValue));
                out += number;
                break;
            default: out += "?";
            }
        }
        out += ']';
    }
    return out;
}

// The lines are released before returning, which works because the description is a copy.
std::string tokenize(const std::string& text) {
    TokenLines lines = tokenizeLines(text.c_str());
    std::string out = describe(lines);
    tokenLinesRelease(lines);
    return out;
}

TEST(Tokenizer, Cases) {
    // These are 10 to the power 400 plus a half, and 10 to the power -401. Both lie outside the
    // range of a double, so they must end as infinity and zero.
    const std::string longDigits = "1" + std::string(400, '0') + ".5";
    const std::string tinyDigits = "0." + std::string(400, '0') + "1";
    struct Case {
        std::string text;
        std::string tokens;
    } cases[] = {
        // Line numbering: line 0 always exists; blank lines add nothing.
        {"", "[]"},
        {"   \n \r\n\t ", "[]"},
        {"\nA B\n\n\nC", "[][w:A w:B][w:C]"},
        {"A\r\nB\n\n", "[w:A][w:B]"},
        {"// note\n\n  \nx = 1 ; tail", "[p:/ p:/ w:note][w:x p:= i:1 p:; w:tail]"},
        {"a\tb", "[w:a w:b]"},
        // Numbers, signs joining digits.
        {"12 -12 +3", "[i:12 i:-12 i:3]"},
        {"1.5 -0.25", "[f:1.5 f:-0.25]"},
        {"x=-1.5;", "[w:x p:= f:-1.5 p:;]"},
        {"3-4", "[i:3 i:-4]"},
        {"a-b a.b", "[w:a p:- w:b w:a p:. w:b]"},
        {".5", "[p:. i:5]"},
        {"1.", "[i:1 p:.]"},
        {"1.2.3", "[f:1.20000005 p:. i:3]"},
        {"- -x", "[p:- p:- w:x]"},
        {"(-3)", "[p:( i:-3 p:)]"},
        // A number followed by a letter is a word: no exponents, no hex.
        {"1e5 0x10 3f -5a", "[w:1e5 w:0x10 w:3f w:-5a]"},
        {"1e-5", "[w:1e i:-5]"},
        {"1.5e3", "[w:1.5e3]"},
        // Colons: one belongs to the word, "::" and ":=" end it.
        {"MAIN:GAME sys:purge abc:", "[w:MAIN:GAME w:sys:purge w:abc:]"},
        {"a::b", "[w:a p:: p:: w:b]"},
        {"a:=1", "[w:a p:: p:= i:1]"},
        {"-:", "[p:- p::]"},
        // Quoted names run to the next underscore of the word.
        {"_x-y_", "[w:_x-y_]"},
        {"_q_ _q 12_cd", "[w:_q_ i:12]"},
        {"a_b_c", "[w:a_b_c]"},
        {"+_a_", "[p:+ w:_a_]"},
        // Punctuation leaves one token per character.
        {"{}", "[p:{ p:}]"},
        {"<=", "[p:< p:=]"},
        {"|1|", "[p:| i:1 p:|]"},
        {"&x \x7f\xe9", "[w:&x w:\x7f\xe9]"},
        {"\x0c", "[w:\x0c]"},
        // Overflowing integers clamp to the 32-bit range.
        {"2147483647 2147483648 99999999999999999999", "[i:2147483647 i:2147483647 i:2147483647]"},
        {"-2147483648 -2147483649", "[i:-2147483648 i:-2147483648]"},
        // Floats are read as doubles, then rounded to float: the text below
        // is a hair above a float tie, which the double rounds onto.
        {"1.0000000596046447753906250001", "[f:1]"},
        {"0.1 340282350000000000000000000000000000000.0", "[f:0.100000001 f:3.40282347e+38]"},
        {"340282356779733661637539395458142568448.0", "[f:inf]"},
        {longDigits + " -" + longDigits + " " + tinyDigits, "[f:inf f:-inf f:0]"},
    };
    // A sign joins the digits right after it even without a space before it, so "3-4" is 3 and -4.
    // A point needs digits on both sides, so "1.2.3" is 1.2, a point and 3. The number that starts
    // 3402823567 lies exactly halfway between the largest float and 2 to the power 128, and the
    // tie goes to infinity.
    for (const Case& c : cases) EXPECT_EQ(tokenize(c.text), c.tokens) << "text: " << c.text;
}

TEST(Tokenizer, AtomTests) {
    TokenLines lines = tokenizeLines("BEGIN begin ( 7");
    ASSERT_EQ(lines.count, 1);
    const Token* t = lines.items[0].data;
    ASSERT_EQ(lines.items[0].count, 4);
    EXPECT_TRUE(tokenIsText(t[0], "BEGIN"));
    // The comparison respects case.
    EXPECT_FALSE(tokenIsText(t[1], "BEGIN"));
    EXPECT_TRUE(tokenIsAtom(t[2], atomIntern("(")));
    EXPECT_FALSE(tokenIsNotAtom(t[2], atomIntern("(")));
    // A token that is not an atom also counts as "not this atom", so callers need not check the
    // kind first.
    EXPECT_TRUE(tokenIsNotAtom(t[3], atomIntern("(")));
    EXPECT_FALSE(tokenIsText(t[3], "7")) << "an integer token is no atom";
    EXPECT_TRUE(tokenIsAtom(t[0], atomIntern("BEGIN")));
    tokenLinesRelease(lines);
}

// Many lines grow the slot block; every line keeps its tokens.
TEST(Tokenizer, ManyLines) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "w" + std::to_string(i) + " " + std::to_string(i) + "\n";
    TokenLines lines = tokenizeLines(text.c_str());
    ASSERT_EQ(lines.count, 100) << "a final line break adds no line";
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(lines.items[i].count, 2) << i;
        EXPECT_TRUE(tokenIsText(lines.items[i].data[0], ("w" + std::to_string(i)).c_str()));
        EXPECT_EQ(lines.items[i].data[1].intValue, i);
    }
    tokenLinesRelease(lines);
}

// Each token line knows the source line it begins on, blank lines counted;
// the lines themselves are the same with or without the record.
TEST(Tokenizer, SourceLinesOfTokenLines) {
    const struct {
        const char* text;
        const char* lines;
    } cases[] = {
        {"", "1"},
        {"a\nb", "1 2"},
        {"\n\n  \na\n\n\nb c\n", "1 4 7"},
        {"a\r\n\r\nb\rc", "1 3 4"},
        {"a \t\n\t b\n\n", "1 2"},
        {"\na", "1 2"},
    };
    for (const auto& c : cases) {
        // Starts empty and is filled by the call; the test owns it and releases it apart from the
        // lines.
        SharedArray<int32_t> numbers;
        TokenLines lines = tokenizeLines(c.text, &numbers);
        std::string got;
        for (int32_t i = 0; i < numbers.count; ++i) got += (i ? " " : "") + std::to_string(numbers.data[i]);
        EXPECT_EQ(got, c.lines) << c.text;
        // The two arrays run in parallel, so a token line's index also finds its source line.
        EXPECT_EQ(numbers.count, lines.count) << c.text;
        EXPECT_EQ(describe(lines), tokenize(c.text)) << c.text;
        tokenLinesRelease(lines);
        arrayRelease(numbers);
    }
}

TEST(Tokenizer, NumberText) {
    // Unlike the tokenizer, these functions read the number at the start of a text and ignore what
    // follows, so "  -17xyz" is -17. 4294967296 is 2 to the power 32 and would wrap to 0 in 32
    // bits, but it must clamp. Leading zeros do not count as overflow.
    struct IntCase {
        const char* text;
        int32_t value;
    } ints[] = {
        {"", 0}, {"  -17xyz", -17}, {"+5", 5}, {"\t\n12", 12}, {"abc", 0}, {"- 3", 0},
        {"4294967296", 2147483647}, {"-4294967296", -2147483648}, {"000000000000000000000042", 42},
    };
    for (const IntCase& c : ints) EXPECT_EQ(textToInt32(c.text), c.value) << c.text;
    // A null text reads like an empty one.
    EXPECT_EQ(textToInt32(nullptr), 0);

    struct FloatCase {
        const char* text;
        float value;
    } floats[] = {
        {"", 0.0f}, {"2.5", 2.5f}, {" -1e3", -1000.0f}, {"1e", 1.0f}, {"1e+", 1.0f},
        {".25x", 0.25f}, {"7.", 7.0f}, {"abc", 0.0f}, {"-.", 0.0f}, {"1e-50", 0.0f},
        {"1e39", INFINITY}, {"-1e400", -INFINITY}, {"inf", 0.0f}, {"0x10", 0.0f},
    };
    // An exponent without digits is dropped, so "1e+" is 1. "inf" is not recognized, and "0x10"
    // stops at the x after reading 0. 1e39 is too large for a float, though not for a double.
    for (const FloatCase& c : floats) EXPECT_EQ(textToFloat(c.text), c.value) << c.text;
}

TEST(Tokenizer, CellArrays) {
    TokenLine a;
    *cellArrayAppend(a) = tokenMakeInteger(1);
    *cellArrayAppend(a) = tokenMakeInteger(2);
    TokenLine b;
    // Both variables now refer to one block, so the next append has to separate them first.
    arrayShareInit(b, a);
    // Appending to a shared array leaves the other owner's cells alone.
    *cellArrayAppend(b) = tokenMakeInteger(3);
    EXPECT_NE(a.data, b.data);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(b.count, 3);
    // The new block took over the cells that were there before the append.
    EXPECT_EQ(b.data[1].intValue, 2);
    // Returns the first of the added cells: a had two, so the pointer is at index 2 and the count
    // becomes 5.
    Token* extra = cellArrayExtend(a, 3);
    EXPECT_EQ(extra, a.data + 2);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.data[0].intValue, 1) << "extend keeps the cells";
    // Resizing a shared array gives it a fresh block.
    TokenLine c;
    arrayShareInit(c, a);
    // c shares a's block, so shrinking it in place would cut a as well; a must still count 5
    // afterwards.
    cellArrayResize(c, 1);
    EXPECT_NE(c.data, a.data);
    EXPECT_EQ(a.count, 5);
    cellArrayResize(a, 2);
    EXPECT_EQ(a.data[1].intValue, 2) << "an own block keeps its cells";
    // By now the three arrays have separate blocks, and each needs its own release.
    arrayRelease(a);
    arrayRelease(b);
    arrayRelease(c);
}

TEST(Tokenizer, LargeSourcesKeepEveryLine) {
    std::string text;
    // A blank line follows each filled one, so the source has 400000 line breaks but must give
    // 200000 token lines.
    for (int32_t i = 0; i < 200000; i++) text += "w" + std::to_string(i) + " " + std::to_string(i) + "\n\n";
    TokenLines lines = tokenizeLines(text.c_str());
    ASSERT_EQ(lines.count, 200000);
    // The slot block grows in steps that keep the capacity a multiple of 32.
    EXPECT_EQ(lines.capacity % 32, 0);
    for (int32_t i = 0; i < lines.count; i++) {
        const TokenLine& line = lines.items[i];
        // Word and number are both derived from the index, so a line lost or moved while the block
        // grew is noticed at its position.
        ASSERT_EQ(line.count, 2) << i;
        ASSERT_TRUE(tokenIsText(line.data[0], ("w" + std::to_string(i)).c_str())) << i;
        ASSERT_EQ(line.data[1].intValue, i);
    }
    tokenLinesRelease(lines);
}

}  // namespace
