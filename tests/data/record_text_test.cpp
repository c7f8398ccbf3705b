#include "data/record_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/hooks.h"

namespace {

Atom A(const char* name) { return atomIntern(name); }

const std::string fixtures = std::string(TOLMI_FIXTURES) + "/records/";

std::string joinLines(StringList lines, const char* separator) {
    std::string out;
    for (int32_t i = 0; i < lines.count; i++) {
        if (i) out += separator;
        out += stringChars(lines.items[i]);
    }
    stringListRelease(lines);
    return out;
}

std::string logicalLines(const std::string& text) {
    return joinLines(recordTextLines(text.data(), int64_t(text.size())), "|");
}

// Rows as "type name: TYPE Name=i:1 f:2.5 a:x; ..." one per line.
std::string describe(DataRecord* r) {
    std::string out;
    char number[64];
    int32_t saved = r->cursor;
    for (r->cursor = 0; r->cursor < recordRowCount(r); r->cursor++) {
        out += atomName(recordRowType(r));
        out += ' ';
        out += atomName(recordRowName(r));
        out += ':';
        for (int32_t c = 0; c < recordFieldCount(r); c++) {
            out += ' ';
            out += atomName(recordFieldTypeAt(r, c));
            out += ' ';
            out += atomName(recordFieldNameAt(r, c));
            out += '=';
            SharedArray<Token> cells = recordValueCells(r, c);
            for (int32_t i = 0; i < cells.count; i++) {
                const Token& t = cells.data[i];
                if (i) out += ' ';
                if (t.kind == tokenInteger) std::snprintf(number, sizeof number, "i:%d", t.intValue);
                else if (t.kind == tokenFloat) std::snprintf(number, sizeof number, "f:%.9g", double(t.floatValue));
                else std::snprintf(number, sizeof number, "a:%s", atomName(t.atom));
                out += number;
            }
            arrayRelease(cells);
            out += ';';
        }
        out += '\n';
    }
    r->cursor = saved;
    return out;
}

void mergeText(DataRecord* r, int32_t mode, const std::string& text) {
    StringList lines = recordTextLines(text.data(), int64_t(text.size()));
    recordMerge(r, mode, lines);
    stringListRelease(lines);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/tolmi_records_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

struct RecordText : ::testing::Test {
    DataRecord* r = recordNew();
    void TearDown() override { recordFree(r); }
};

TEST(RecordTextLines, Cases) {
    struct Case {
        std::string text;
        std::string lines;
    } cases[] = {
        {"", ""},
        {"a\r\nb\rc\n", "a|b|c"},
        {"  x \t\n\n \t \r\n\x01\x02\n", "x"},
        {"a'b,c{d}e", "a b c d e"},
        {"x // y ; z", "x"},
        {"x ; y // z", "x"},
        {"x / y", "x / y"},
        {"ATOMS A = a, b", "ATOMS A = a  b"},
        {"INTEGERS X = 5 6\n= 7 8\n#9", "INTEGERS X = 5 6  7 8 9"},
        {"=first\n#second\nthird", "third"},  // nothing to continue yet
        // A comment line stays as an empty logical line, so what continues
        // after it joins that empty line.
        {"INTEGERS X = 5\n; note\n= 7", "INTEGERS X = 5|  7"},
        {"; note\nA", "|A"},
        // A byte order mark counts as blanks at the start of a line.
        {"\xEF\xBB\xBF" "BEGIN t n", "BEGIN t n"},
    };
    for (const Case& c : cases) EXPECT_EQ(logicalLines(c.text), c.lines) << c.text;
}

TEST_F(RecordText, ParsesRows) {
    struct Case {
        std::string text;
        std::string rows;
    } cases[] = {
        {"BEGIN t n\nINTEGER X=5\nEND", "t n: INTEGER X=i:5;\n"},
        {"BEGIN t n\nINTEGERS X = 5 6\n= 7 8\nEND", "t n: INTEGERS X=i:5 i:6 i:7 i:8;\n"},
        {"BEGIN t n\nINTEGERS X = 5 6\n;\n= 7 8\nEND", "t n: INTEGERS X=i:5 i:6;\n"},
        {"BEGIN t n\nATOMS X = a, b\nATOMS Y = x; y\nEND", "t n: ATOMS X=a:a a:b; ATOMS Y=a:x;\n"},
        {"BEGIN t n\nMIXED X = -1 2.5 w = | _q_\nEND", "t n: MIXED X=i:-1 f:2.5 a:w a:= a:| a:_q_;\n"},
        {"BEGIN t n\nFLOAT Empty =\nEND", "t n: FLOAT Empty=;\n"},
        // Vector fields take their values from bar groups only.
        {"BEGIN t n\nVECTOR V = | 1 2 |\nEND", "t n: VECTOR V=f:1 f:2 f:0 f:0;\n"},
        {"BEGIN t n\nVECTOR V = 1 2 3 4\nEND", "t n: VECTOR V=;\n"},
        {"BEGIN t n\nVECTORS V = |1 2 3 4 5| |6|\nEND", "t n: VECTORS V=f:1 f:2 f:3 f:4 f:6 f:0 f:0 f:0;\n"},
        {"BEGIN t n\nVECTORS V = |a 1 b 2.5| 7 |3\nEND", "t n: VECTORS V=f:1 f:2.5 f:0 f:0 f:3;\n"},
        // Lines that are no field lines are skipped.
        {"BEGIN t n\nINTEGER 5 = 3\n5 X = 3\nINTEGER X\nINTEGER X 3\nPRAGMA combine RESET\nEND", "t n:\n"},
        // Rows without a type or a name, or without "END", are dropped.
        {"BEGIN settings\nINTEGER X = 1\nEND\nBEGIN 5 n\nEND", ""},
        {"BEGIN t a\nINTEGER X = 1\nEND\nBEGIN t b\nINTEGER X = 2", "t a: INTEGER X=i:1;\n"},
        // A "BEGIN" inside a row is skipped: the row takes what follows.
        {"BEGIN t a\nINTEGER X = 1\nBEGIN t b\nINTEGER Y = 2\nEND", "t a: INTEGER X=i:1; INTEGER Y=i:2;\n"},
        // Between rows only heads and pragmas count.
        {"junk line\nINTEGER X = 1\nEND\nBEGIN t n\nEND", "t n:\n"},
        // Keywords are compared exactly.
        {"begin t n\nEND\nBEGIN t n\nINTEGER X = 1\nend\nEND", "t n: INTEGER X=i:1;\n"},
    };
    for (const Case& c : cases) {
        recordClear(r);
        mergeText(r, mergeDuplicate, c.text);
        EXPECT_EQ(describe(r), c.rows) << c.text;
        EXPECT_EQ(r->cursor, -1);
    }
}

TEST_F(RecordText, MergeModes) {
    const std::string base = fixtures + "merge_base.tme";
    const std::string over = fixtures + "merge_over.tme";
    const std::string n = "t n: INTEGER B=i:3; FLOAT B=f:4.5; INTEGER C=i:5;\n", m = "t m: INTEGER D=i:6;\n";
    struct Case {
        const char* mode;
        std::string rows;   // the second file merged over the first
        std::string twice;  // the second file read twice into an empty record
    } cases[] = {
        {"APPEND",
         "t n: INTEGER A=i:1; INTEGER B=i:2; INTEGER B=i:3; FLOAT B=f:4.5; INTEGER C=i:5;\n" + m,
         "t n: INTEGER B=i:3; FLOAT B=f:4.5; INTEGER C=i:5; INTEGER B=i:3; FLOAT B=f:4.5; INTEGER C=i:5;\n"
         "t m: INTEGER D=i:6; INTEGER D=i:6;\n"},
        {"OVERWRITE", "t n: INTEGER A=i:1; INTEGER B=i:3; FLOAT B=f:4.5; INTEGER C=i:5;\n" + m, n + m},
        {"DUPLICATE", "t n: INTEGER A=i:1; INTEGER B=i:2;\n" + n + m, n + m + n + m},
        {"RESET", n + m, n + m},
        {"IGNORE", "t n: INTEGER A=i:1; INTEGER B=i:2;\n" + m, n + m},
    };
    for (const Case& c : cases) {
        int32_t mode = importModeFromAtom(A(c.mode));
        // The mode given by the caller...
        recordReadText(base.c_str(), r, mergeAppend, true);
        recordReadTextAs(over.c_str(), r, A(c.mode), false);
        EXPECT_EQ(describe(r), c.rows) << c.mode;
        // ...and the same mode set by a pragma in the second file.
        recordReadText(base.c_str(), r, mode, true);
        mergeText(r, mergeDuplicate, std::string("PRAGMA combine ") + c.mode + "\n" + readFile(over));
        EXPECT_EQ(describe(r), c.rows) << "PRAGMA " << c.mode;
        recordClear(r);
        mergeText(r, mode, readFile(over) + readFile(over));
        EXPECT_EQ(describe(r), c.twice) << "twice " << c.mode;
    }
}

TEST_F(RecordText, PragmaHoldsForTheRestOfItsFileOnly) {
    const std::string base = fixtures + "merge_base.tme";
    const std::string text =
        "PRAGMA combine IGNORE\nBEGIN t n\nINTEGER X = 1\nEND\n"
        "PRAGMA combine nonsense\nPRAGMA combine\nBEGIN t n\nINTEGER Y = 2\nEND\n"
        "PRAGMA combine APPEND\nBEGIN t n\nINTEGER Z = 3\nEND\n";
    recordReadText(base.c_str(), r, mergeDuplicate, true);
    mergeText(r, mergeReset, text);
    EXPECT_EQ(describe(r), "t n: INTEGER A=i:1; INTEGER B=i:2; INTEGER Z=i:3;\n");
    // The next read starts again from the caller's mode.
    mergeText(r, mergeReset, "BEGIN t n\nINTEGER W = 4\nEND");
    EXPECT_EQ(describe(r), "t n: INTEGER W=i:4;\n");
}

TEST(RecordTextModes, FromAtoms) {
    struct Case {
        const char* name;
        int32_t mode;
    } cases[] = {
        {"APPEND", mergeAppend}, {"OVERWRITE", mergeOverwrite}, {"DUPLICATE", mergeDuplicate},
        {"RESET", mergeReset},   {"IGNORE", mergeIgnore},       {"append", mergeDuplicate},
        {"", mergeDuplicate},    {"other", mergeDuplicate},
    };
    for (const Case& c : cases) EXPECT_EQ(importModeFromAtom(A(c.name)), c.mode) << c.name;
}

TEST_F(RecordText, MissingFileMergesNothing) {
    mergeText(r, mergeDuplicate, "BEGIN t n\nEND");
    recordReadText((fixtures + "no_such_file.tme").c_str(), r, mergeReset, false);
    recordReadText("", r, mergeReset, false);
    EXPECT_EQ(describe(r), "t n:\n");
    recordReadText("", r, mergeReset, true);
    EXPECT_EQ(recordRowCount(r), 0);
}

TEST_F(RecordText, BusySignalAfterEveryRow) {
    static int32_t calls;
    calls = 0;
    DataHooks saved = dataHooks;
    dataHooks.busySignalRedraw = [](int32_t weight) { calls += weight == 0; };
    mergeText(r, mergeAppend, "BEGIN t a\nEND\nBEGIN t a\nEND\nBEGIN t\nEND\nBEGIN t b\n");
    dataHooks = saved;
    EXPECT_EQ(calls, 3);  // appended, merged, dropped without a name; not the unfinished one
}

TEST_F(RecordText, WrittenLayout) {
    mergeText(r, mergeDuplicate,
              "BEGIN settings DISPLAY\nINTEGER ScreenX = 800\nVECTORS Path = |1 2 3 4| |5 6\nEND\n"
              "BEGIN " + std::string(60, 't') + " n\nEND");
    const std::string pad17(17, ' '), pad46(46, ' ');
    std::string expected = "BEGIN" + pad17 + "settings" + pad46 + "DISPLAY\n" +
                           "  INTEGER" + std::string(15, ' ') + "ScreenX" + std::string(45, ' ') + "= 800\n" +
                           "  VECTORS" + std::string(15, ' ') + "Path" + std::string(48, ' ') +
                           "= |1.000000 2.000000 3.000000 4.000000| |5.000000 6.000000\n" +
                           "END\n\n" +
                           "BEGIN" + pad17 + std::string(60, 't') + "  n\nEND\n";
    EXPECT_EQ(joinLines(recordToText(r), "\n"), expected);
    EXPECT_EQ(r->cursor, -1);

    // A row's lines take the given head and the cursor row's fields.
    r->cursor = 0;
    StringList row = recordRowText(r, A("x"), A("y"));
    EXPECT_EQ(row.count, 4);
    EXPECT_EQ(joinLines(row, "\n").substr(0, 23), "BEGIN" + pad17 + "x");
}

// Every field kind, written out and read back, gives the same record.
TEST_F(RecordText, RoundTripKeepsEveryValue) {
    const std::string text =
        "BEGIN settings DISPLAY\n"
        "  INTEGER ScreenX = 800\n"
        "  INTEGERS Keys = -2147483648 0 2147483647\n"
        "  FLOAT Scale = 2.75\n"
        "  FLOATS Steps = -0.5 1.25 1000000.5\n"
        "  ATOM Mode = windowed\n"
        "  ATOMS Names = MAIN:GAME _quoted_ = | x1\n"
        "  VECTOR SpriteScale = |2 2 1 1|\n"
        "  VECTORS Path = |1 2 3 4| |0.5 -6| |7\n"
        "  MIXED Any = 3 2.5 w\n"
        "  INTEGERS Empty =\n"
        "END\n"
        "BEGIN database " + std::string(90, 'd') + "\n"
        "  ATOMS Flags = INSTALL EXPORT\n"
        "END\n"
        "BEGIN settings DISPLAY\n"
        "  VECTORS Grid = |0 0 0 0|\n"
        "END\n";
    mergeText(r, mergeDuplicate, text);
    const std::string original = describe(r);
    ASSERT_NE(original.find("VECTOR SpriteScale=f:2 f:2 f:1 f:1;"), std::string::npos);
    ASSERT_NE(original.find("VECTORS Path=f:1 f:2 f:3 f:4 f:0.5 f:-6 f:0 f:0 f:7;"), std::string::npos);

    // In memory, and through a file on the disk.
    DataRecord* back = recordNew();
    StringList lines = recordToText(r);
    recordMerge(back, mergeDuplicate, lines);
    stringListRelease(lines);
    EXPECT_EQ(describe(back), original);

    TempDir dir;
    const std::string path = dir.path + "/game.tmi";
    ASSERT_TRUE(recordWriteText(path.c_str(), r));
    recordReadText(path.c_str(), back, mergeDuplicate, true);
    EXPECT_EQ(describe(back), original);
    // Writing the record read back gives the same file.
    const std::string again = dir.path + "/again.tmi";
    ASSERT_TRUE(recordWriteText(again.c_str(), back));
    EXPECT_EQ(readFile(again), readFile(path));
    recordFree(back);
}

TEST_F(RecordText, VectorValuesOfOtherKindsKeepTheirPlaces) {
    // Set in memory: integers and an atom in a vector field. The text form
    // keeps vector values as floats only, so each value keeps its position.
    recordAddRow(r, A("t"), A("n"));
    recordSetFieldText(r, A("VECTORS"), A("V"), "1 x 2.5 3 4");
    StringList lines = recordToText(r);
    recordClear(r);
    recordMerge(r, mergeDuplicate, lines);
    stringListRelease(lines);
    EXPECT_EQ(describe(r), "t n: VECTORS V=f:1 f:0 f:2.5 f:3 f:4;\n");
}

TEST_F(RecordText, FieldsWithoutTypeOrNameAreNotWritten) {
    recordAddRow(r, A("t"), A("n"));
    recordSetFieldText(r, A("INTEGERS"), A("A"), "1");
    recordSetFieldText(r, 0, 0, "5");
    recordSetFieldText(r, A("INTEGER"), 0, "6");
    StringList lines = recordToText(r);
    recordClear(r);
    recordMerge(r, mergeDuplicate, lines);
    stringListRelease(lines);
    // Written as "= 5", the nameless field would have joined the line before.
    EXPECT_EQ(describe(r), "t n: INTEGERS A=i:1;\n");
}

// A field type such as "=" (read from "_ = x = 5", where the lone underscore
// yields no token) would start its written line like a continuation and add
// its words to the field before it; such fields are left out instead.
TEST_F(RecordText, FieldsThatWouldReadAsContinuationsAreNotWritten) {
    const std::string cases[] = {"=", "#", "#k"};
    for (const std::string& type : cases) {
        recordClear(r);
        recordAddRow(r, A("t"), A("n"));
        recordSetFieldText(r, A("INTEGERS"), A("A"), "1");
        recordSetFieldText(r, A(type.c_str()), A("x"), "5");
        const std::string text = joinLines(recordToText(r), "\n");
        recordClear(r);
        mergeText(r, mergeDuplicate, text);
        EXPECT_EQ(describe(r), "t n: INTEGERS A=i:1;\n") << type;
    }
    recordClear(r);
    mergeText(r, mergeDuplicate, "BEGIN t n\n  INTEGERS A = 1\n_ = x = 5\nEND\n");
    ASSERT_EQ(describe(r), "t n: INTEGERS A=i:1; = x=i:5;\n");
    const std::string text = joinLines(recordToText(r), "\n");
    recordClear(r);
    mergeText(r, mergeDuplicate, text);
    EXPECT_EQ(describe(r), "t n: INTEGERS A=i:1;\n");
}

}  // namespace
