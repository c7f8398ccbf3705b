/*
 * Builds small records in memory and checks what the record functions read back from them. Adding
 * a row puts the cursor on it, and the field calls then work on columns of the cursor's row, so
 * the tests add rows before fields and move the cursor before reading. Helpers turn a text into
 * tokens for a field and turn a column back into tagged text that can be compared. The cases fix
 * how stored values convert to other types, which defaults stand in for absent values, and how
 * inconsistent content is read.
 */
#include "data/data_record.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Atoms of equal text are equal values, so the tests can compare them with == and search rows by
// them.
Atom A(const char* name) { return atomIntern(name); }

// Appends a field holding the tokens of the text to the cursor row.
int32_t addField(DataRecord* r, const char* type, const char* name, const char* values) {
    // Even an empty text gives one line, so items[0] exists; tokens after a line break would be
    // left out.
    TokenLines lines = tokenizeLines(values);
    int32_t field = recordAddField(r, A(type), A(name), lines.items[0].data, lines.items[0].count);
    // Adding stores the field in the record, and linking makes it a column of the cursor's row.
    // Without a current row the link fails.
    recordLinkField(r, field);
    // Tests read the field long after this release, so the record has to hold the values itself.
    tokenLinesRelease(lines);
    return field;
}

// Takes over the string: the characters are copied out and the reference is given up, so the
// caller must not use or release it afterwards.
std::string text(SharedString s) {
    std::string out = stringChars(s);
    arrayRelease(s);
    return out;
}

// Values of a column as "i:1 f:2.5 a:x".
std::string cells(const DataRecord* r, int32_t column) {
    // The cells come as an array the caller owns, hence the release once they are rendered.
    SharedArray<Token> tokens = recordValueCells(r, column);
    std::string out;
    // snprintf cuts its output to the buffer, so an atom name of more than 61 characters would
    // lose its end after the "a:" prefix.
    char number[64];
    for (int32_t i = 0; i < tokens.count; i++) {
        const Token& t = tokens.data[i];
        if (i) out += ' ';
        // A kind that is neither integer nor float is printed as an atom, so the tag tells how the
        // value was stored, not how it would convert.
        if (t.kind == tokenInteger) std::snprintf(number, sizeof number, "i:%d", t.intValue);
        else if (t.kind == tokenFloat) std::snprintf(number, sizeof number, "f:%g", double(t.floatValue));
        else std::snprintf(number, sizeof number, "a:%s", atomName(t.atom));
        out += number;
    }
    arrayRelease(tokens);
    return out;
}

struct RecordFixture : ::testing::Test {
    // The fixture is built anew for each test, so no rows or cursor position carry over from one
    // test to the next.
    DataRecord* r = recordNew();
    void TearDown() override { recordFree(r); }
};

using Records = RecordFixture;

TEST_F(Records, NewRecordIsAnEngineObjectOfItsKind) {
    EXPECT_EQ(memKind(r), recordKind);
    // -1 stands before the first row, which is why a step from here lands on row 0.
    EXPECT_EQ(r->cursor, -1);
    EXPECT_EQ(recordRowCount(r), 0);
}

// Compares the number of live blocks before and after building and freeing 40 rows of 40 fields,
// 1600 in all, so a block lost while the arrays grow shows up as a difference.
TEST_F(Records, FreeReturnsEveryBlock) {
    // Atoms and the tokenizer's scratch keep blocks of their own: warm them first.
    DataRecord* big = recordNew();
    recordAddRow(big, A("t"), A("n"));
    addField(big, "INTEGERS", "K", "1 2.5 x");
    recordFree(big);
    // Counted after the warm-up. The fixture's own record is alive at both counts and cancels out.
    int32_t before = memLiveBlockCount();
    big = recordNew();
    for (int32_t row = 0; row < 40; row++) {
        recordAddRow(big, A("t"), A("n"));
        // The text has an integer, a float and a word, so values of all three kinds are stored in
        // quantity.
        for (int32_t f = 0; f < 40; f++) addField(big, "INTEGERS", "K", "1 2.5 x");
    }
    recordFree(big);
    EXPECT_EQ(memLiveBlockCount(), before);
}

TEST_F(Records, CursorVisitsRows) {
    recordAddRow(r, A("settings"), A("DISPLAY"));
    recordAddRow(r, A("database"), A("MAIN"));
    recordAddRow(r, A("settings"), A("SOUND"));
    recordAddRow(r, A("settings"), A("DISPLAY"));
    EXPECT_EQ(r->cursor, 3);  // adding a row puts the cursor on it

    // An empty type or name matches any row. When both are given the same row must match both:
    // "settings" and "MAIN" each occur, but never together, so that search finds nothing.
    struct Case {
        const char* type;
        const char* name;
        std::vector<int32_t> visits;
    } cases[] = {
        {"", "", {0, 1, 2, 3}},
        {"settings", "", {0, 2, 3}},
        {"", "DISPLAY", {0, 3}},
        {"database", "MAIN", {1}},
        {"settings", "MAIN", {}},
    };
    for (const Case& c : cases) {
        // A search begins after the cursor. Without the reset, each case would go on from the last
        // row found by the case before.
        recordResetCursor(r);
        std::vector<int32_t> visits;
        while (recordNextRow(r, A(c.type), A(c.name))) visits.push_back(r->cursor);
        EXPECT_EQ(visits, c.visits) << c.type << " " << c.name;
        // A failed search leaves the cursor where it was.
        EXPECT_EQ(r->cursor, c.visits.empty() ? -1 : c.visits.back());
    }

    // Stepping past the last row puts the cursor back to -1, unlike a failed search by type and
    // name, which keeps its position.
    recordResetCursor(r);
    std::vector<Atom> names;
    while (recordStepRow(r)) names.push_back(recordRowName(r));
    EXPECT_EQ(names, (std::vector<Atom>{A("DISPLAY"), A("MAIN"), A("SOUND"), A("DISPLAY")}));
    EXPECT_EQ(r->cursor, -1);
    EXPECT_EQ(recordRowType(r), 0);
}

TEST_F(Records, ValueConversions) {
    recordAddRow(r, A("t"), A("n"));
    // Conversion starts from the token kind. "2.9" is stored as a float, so its integer is cut to
    // 2, its atom is made from that integer, and its text has six decimals. "1e5" is a word, so
    // the integer read stops at the letter and gives 1, while the float read takes the exponent.
    // The eleven-digit number is already clamped to 2147483647 when tokenized.
    struct Case {
        const char* stored;  // tokenized: word, integer or float
        int32_t asInt;
        float asFloat;
        const char* asAtom;
        const char* asText;
    } cases[] = {
        {"12", 12, 12.0f, "12", "12"},
        {"_12_", 0, 0.0f, "_12_", "_12_"},
        {"1e5", 1, 100000.0f, "1e5", "1e5"},  // atoms read with the C library's rules
        {"2.9", 2, 2.9f, "2", "2.900000"},
        {"-2.9", -2, -2.9f, "-2", "-2.900000"},
        {"-7", -7, -7.0f, "-7", "-7"},
        {"abc", 0, 0.0f, "abc", "abc"},
        {"99999999999", 2147483647, 2147483647.0f, "2147483647", "2147483647"},
    };
    for (const Case& c : cases) {
        // The first pass adds K and the later ones replace it, so the row keeps a single column.
        recordSetFieldText(r, A("ANY"), A("K"), c.stored);
        int32_t column = recordFieldIndex(r, A("K"));
        // The default of -1 must not appear here: a word without digits is a present value that
        // reads as 0, not an absent one.
        EXPECT_EQ(recordIntAt(r, column, -1), c.asInt) << c.stored;
        EXPECT_EQ(recordFloatAt(r, column, -1.0f), c.asFloat) << c.stored;
        EXPECT_STREQ(atomName(recordAtomAt(r, column, 0)), c.asAtom) << c.stored;
        EXPECT_EQ(text(recordFieldText(r, column)), c.asText) << c.stored;
    }
}

TEST_F(Records, FloatTextMatchesPrintf) {
    // "%f" in the C locale, whatever locale the process runs in.
    const float values[] = {0.0f, -0.0f, 0.5f, 2.5f, 1e-7f, 123456.789f, 1e30f, -3.4e38f,
                            16777217.0f, std::nextafter(1.0f, 2.0f)};
    // The list includes negative zero, which keeps its sign, and 1e-7, which rounds to 0.000000.
    // 16777217 has no exact float and is stored as 16777216.
    for (float v : values) {
        // The longest text comes from -3.4e38: a sign, 39 digits, the point and six decimals, 47
        // characters before the terminator.
        char expected[128], got[textNumberMax];
        // snprintf follows the locale of the process, so the expected text has a decimal point
        // only while that locale uses one.
        std::snprintf(expected, sizeof expected, "%f", double(v));
        textFormatFloat(v, got);
        EXPECT_STREQ(got, expected);
    }
}

TEST_F(Records, ArrayAndTextReaders) {
    recordAddRow(r, A("t"), A("n"));
    addField(r, "MIXED", "M", "3 x 1.5 -2");
    // Column 1 exists and has a type and a name, but no values.
    addField(r, "EMPTY", "E", "");
    EXPECT_EQ(cells(r, 0), "i:3 a:x f:1.5 i:-2");

    SharedArray<int32_t> ints = recordIntsAt(r, 0);
    ASSERT_EQ(ints.count, 4);
    // Array reads convert value by value as single reads do: the word becomes 0 and 1.5 is cut to
    // 1. No value is skipped, so positions stay aligned with the stored ones.
    EXPECT_EQ(std::vector<int32_t>(ints.data, ints.data + 4), (std::vector<int32_t>{3, 0, 1, -2}));
    arrayRelease(ints);
    SharedArray<float> floats = recordFloatsAt(r, 0);
    ASSERT_EQ(floats.count, 4);
    EXPECT_EQ(std::vector<float>(floats.data, floats.data + 4), (std::vector<float>{3, 0, 1.5f, -2}));
    arrayRelease(floats);
    SharedArray<Atom> atoms = recordAtomsAt(r, 0);
    ASSERT_EQ(atoms.count, 4);
    EXPECT_EQ(std::vector<Atom>(atoms.data, atoms.data + 4), (std::vector<Atom>{A("3"), A("x"), A("1"), A("-2")}));
    arrayRelease(atoms);
    StringList texts = recordFieldTexts(r, 0);
    ASSERT_EQ(texts.count, 4);
    EXPECT_STREQ(stringChars(texts.items[2]), "1.500000");
    stringListRelease(texts);
    EXPECT_EQ(text(recordFieldText(r, 0)), "3 x 1.500000 -2");

    // An empty field, a column past the row and a negative column read alike.
    for (int32_t column : {1, 2, -1}) {
        // Single reads return the caller's default, while array reads return an array of count 0.
        EXPECT_EQ(recordIntAt(r, column, 42), 42);
        EXPECT_EQ(recordFloatAt(r, column, 4.5f), 4.5f);
        EXPECT_EQ(recordAtomAt(r, column, A("dflt")), A("dflt"));
        EXPECT_EQ(recordIntsAt(r, column).count, 0);
        EXPECT_EQ(recordValueCells(r, column).count, 0);
        EXPECT_EQ(recordFieldTexts(r, column).count, 0);
        EXPECT_EQ(text(recordFieldText(r, column)), "");
    }
    // Column 1 is not tried here because an empty field still has its type and name. Missing
    // columns give atom 0, or -1 for the field number.
    EXPECT_EQ(recordFieldTypeAt(r, 2), 0);
    EXPECT_EQ(recordFieldNameAt(r, -1), 0);
    EXPECT_EQ(recordFieldNumberAt(r, 2), -1);
}

TEST_F(Records, VectorReaders) {
    recordAddRow(r, A("t"), A("n"));
    // Without values the defaults stand. With fewer values than components the first one fills
    // them all, so "1 2" gives 1 1 1 1, and "1 2 3" fills a four-vector with 1 but gives a
    // three-vector 1 2 3. Surplus values are ignored. The array read instead cuts the values into
    // groups of four and pads the last with zeros.
    struct Case {
        const char* values;
        Vector4 vector;
        float three[3];
        std::vector<float> vectors;
    } cases[] = {
        {"", {9, 8, 7, 6}, {9, 8, 7}, {}},
        {"1 2", {1, 1, 1, 1}, {1, 1, 1}, {1, 2, 0, 0}},
        {"1 2 3", {1, 1, 1, 1}, {1, 2, 3}, {1, 2, 3, 0}},
        {"1 2 3 4 5", {1, 2, 3, 4}, {1, 2, 3}, {1, 2, 3, 4, 5, 0, 0, 0}},
        {"1.5 2 3 4 5 6", {1.5f, 2, 3, 4}, {1.5f, 2, 3}, {1.5f, 2, 3, 4, 5, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        recordSetFieldText(r, A("VECTOR"), A("V"), c.values);
        Vector4 v = recordVectorAt(r, 0, 9, 8, 7, 6);
        EXPECT_TRUE(vectorEquals(v, c.vector)) << c.values;
        float three[3], defaults[3] = {9, 8, 7};
        recordVectorNAt(r, 0, 3, three, defaults);
        EXPECT_EQ(std::vector<float>(three, three + 3), std::vector<float>(c.three, c.three + 3)) << c.values;
        SharedArray<Vector4> vectors = recordVectorsAt(r, 0);
        // Flattening lets one comparison check both the number of vectors and their components;
        // five values must give eight floats.
        std::vector<float> flat;
        for (int32_t i = 0; i < vectors.count; i++)
            flat.insert(flat.end(), {vectors.data[i].x, vectors.data[i].y, vectors.data[i].z, vectors.data[i].w});
        EXPECT_EQ(flat, c.vectors) << c.values;
        arrayRelease(vectors);
    }
}

TEST_F(Records, FieldsByName) {
    recordAddRow(r, A("t"), A("n"));
    addField(r, "INTEGER", "A", "1");
    addField(r, "FLOAT", "B", "2.5");
    addField(r, "INTEGER", "B", "3");
    EXPECT_EQ(recordFieldIndex(r, A("B")), 1);  // the first of two sharing a name
    EXPECT_EQ(recordFieldIndex(r, A("C")), -1);

    // Setting from a text replaces the first field of the name, type included.
    recordSetFieldText(r, A("ATOM"), A("B"), "x y");
    // The replaced field keeps its column and its place in the field arrays, which is why the
    // count at the end of this test is 4 and not 5.
    EXPECT_EQ(recordFieldTypeAt(r, 1), A("ATOM"));
    EXPECT_EQ(cells(r, 1), "a:x a:y");
    EXPECT_EQ(cells(r, 2), "i:3");
    // No field is named C yet, so the call appends one at the end of the row.
    recordSetFieldText(r, A("INTEGERS"), A("C"), "4 5");
    EXPECT_EQ(recordFieldIndex(r, A("C")), 3);

    // Removal: by name, optionally only of a type; later columns move up.
    EXPECT_EQ(recordRemoveField(r, A("B"), A("INTEGER")), 2);
    // The B that is left now has type ATOM, so the same call finds nothing and returns -1 instead
    // of a column.
    EXPECT_EQ(recordRemoveField(r, A("B"), A("INTEGER")), -1);
    // Type 0 accepts a field of any type.
    EXPECT_EQ(recordRemoveField(r, A("A"), 0), 0);
    EXPECT_EQ(recordFieldCount(r), 2);
    EXPECT_EQ(recordFieldNameAt(r, 0), A("B"));
    EXPECT_EQ(recordFieldNameAt(r, 1), A("C"));
    // Removed fields keep their place in the field arrays until a clear.
    EXPECT_EQ(r->fieldTypes.count, 4);
}

TEST_F(Records, CursorBeforeFirstRowReadsDefaults) {
    recordAddRow(r, A("t"), A("n"));
    addField(r, "INTEGER", "A", "1");
    // The row and its field stay in the record; without a current row they just cannot be reached
    // through columns.
    recordResetCursor(r);
    EXPECT_EQ(recordFieldCount(r), 0);
    EXPECT_EQ(recordFieldIndex(r, A("A")), -1);
    EXPECT_EQ(recordIntAt(r, 0, 5), 5);
    // Writes report false and removal reports -1, so a caller can tell that nothing was changed.
    EXPECT_FALSE(recordSetFieldText(r, A("INTEGER"), A("A"), "2"));
    EXPECT_FALSE(recordLinkField(r, 0));
    EXPECT_EQ(recordRemoveField(r, A("A"), 0), -1);
}

TEST_F(Records, DamagedContentReadsAsEmpty) {
    // As a record read from a damaged file could hold: a row listing a field
    // that does not exist, a value past its pool, an unknown value kind.
    recordAddRow(r, A("t"), A("n"));
    addField(r, "INTEGER", "A", "1");
    addField(r, "INTEGER", "B", "2");
    addField(r, "INTEGER", "C", "3");
    // The link is accepted without a check of the field number, so the row counts four columns
    // although only three fields exist.
    recordLinkField(r, 77);
    r->fieldValues.items[1].data[0] = 1000;
    r->fieldKinds.items[2].data[0] = 9;
    // Leaves A's integer as the sole entry of the pool, so A still reads 1 while the index stored
    // for B points past the end.
    arrayResize(r->intPool, 1);
    EXPECT_EQ(recordFieldCount(r), 4);
    EXPECT_EQ(recordIntAt(r, 0, -1), 1);
    // A value that cannot be resolved reads as 0, because the field does have a value. Column 3
    // has no field behind it, so it counts as absent and gives the default.
    EXPECT_EQ(recordIntAt(r, 1, -1), 0);
    EXPECT_EQ(recordIntAt(r, 2, -1), 0);
    EXPECT_EQ(recordIntAt(r, 3, -1), -1);
    EXPECT_EQ(recordFieldNameAt(r, 3), 0);
    // A cursor past the last row is treated like one before the first.
    r->cursor = 5;
    EXPECT_EQ(recordFieldCount(r), 0);
    EXPECT_EQ(recordRowType(r), 0);
}

TEST_F(Records, ScriptValueTexts) {
    const float v[4] = {1, -2.5f, 0, 3};
    // Two to four floats are put between bars, and a single one stands bare. The strings are made
    // while the array is initialized and released one by one in the loop, so the loop has to reach
    // every case. The smallest integer is written as a subtraction because 2147483648 does not fit
    // an int.
    struct Case {
        SharedString text;
        const char* expected;
    } cases[] = {
        {recordTextOfFloats(v, 4), "|1.000000 -2.500000 0.000000 3.000000|"},
        {recordTextOfFloats(v, 3), "|1.000000 -2.500000 0.000000|"},
        {recordTextOfFloats(v, 2), "|1.000000 -2.500000|"},
        {recordTextOfFloats(v + 1, 1), "-2.500000"},
        {recordTextOfInt(-2147483647 - 1), "-2147483648"},
        {recordTextOfAtom(A("MAIN:GAME")), "MAIN:GAME"},
        {recordTextOfReference(A("ship"), 3), "ship#3"},
        {recordTextOfReference(A(std::string(5000, 'q').c_str()), 12), nullptr},
    };
    for (Case& c : cases) {
        std::string got = text(c.text);
        // A null expectation marks the long name, whose text is built here.
        if (c.expected) EXPECT_EQ(got, c.expected);
        else EXPECT_EQ(got, std::string(5000, 'q') + "#12");  // long names are never cut
    }
}

}  // namespace
