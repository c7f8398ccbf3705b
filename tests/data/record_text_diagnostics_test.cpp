// The record text reader names each line it reads otherwise than written, at
// its source line (blank lines counted), and reads the same rows as it does
// without a file to name.
#include <gtest/gtest.h>

#include <string>

#include "data/record_text.h"
#include "tests/diag_capture.h"

namespace {

// Flattens a record to one string, with a newline after each line, so that two records can be
// compared in one expectation that prints both on failure.
std::string textOf(DataRecord* record) {
    StringList lines = recordToText(record);
    std::string out;
    for (int32_t i = 0; i < lines.count; i++) out += std::string(stringChars(lines.items[i])) + "\n";
    // The list is released only after the loop has copied its characters into out.
    stringListRelease(lines);
    return out;
}

// The lines printed for the text read as the file, checking that the rows
// read are the ones the silent reader reads.
std::string linesFor(const std::string& text, RecordFieldCheck check = nullptr) {
    // One capture spans both reads. Because the silent read must leave it empty, whatever the
    // function returns comes from the named read alone.
    DiagCapture capture;
    DataRecord* silent = recordNew();
    StringList lines = recordTextLines(text.data(), int64_t(text.size()));
    recordMerge(silent, mergeDuplicate, lines);
    stringListRelease(lines);
    // Checked before the second read starts, while any captured line could only stem from the
    // silent path. It is an EXPECT, so a failure still reaches the recordFree calls below.
    EXPECT_EQ(capture.lines, "") << "the reader without a file names nothing";
    // A second record is needed because mergeDuplicate adds rows to those already there; reading
    // into the first would leave nothing to compare against.
    DataRecord* named = recordNew();
    // The text comes from memory, and brick.tmi is just the name expected at the start of each
    // warning. A null check means no callback per field.
    recordMergeText(named, mergeDuplicate, text.data(), int64_t(text.size()), RecordTextOrigin{"brick.tmi", check});
    EXPECT_EQ(textOf(named), textOf(silent)) << text;
    recordFree(silent);
    recordFree(named);
    return capture.take();
}

TEST(RecordTextDiagnostics, EachMistakeIsOneLineAtItsSourceLine) {
    struct Case {
        const char* label;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"a value that is no integer", "; settings\n\nBEGIN settings VISUAL\n\n  INTEGER ScreenY = 240\n  INTEGER ScreenX = 32O\nEND\n",
         "brick.tmi:6: warning: 32O is not an INTEGER (ScreenX)\n"},
        {"a float where an integer is read", "BEGIN settings A\n  INTEGERS K = 1 2.5\nEND\n",
         "brick.tmi:2: warning: 2.5 is not an INTEGER (K)\n"},
        {"a word where a float is read", "BEGIN settings A\n  FLOAT Speed = fast\nEND\n",
         "brick.tmi:2: warning: fast is not a FLOAT (Speed)\n"},
        {"vector numbers outside the bars", "BEGIN settings A\n  VECTOR V = 1 2 3 4\nEND\n",
         "brick.tmi:2: warning: 1 lies outside the | bars of VECTOR V and is not read\n"},
        {"a word inside a vector group", "BEGIN settings A\n  VECTORS V = |1 2| |x 3|\nEND\n",
         "brick.tmi:2: warning: x is not a number (VECTORS V)\n"},
        {"an unknown type word", "BEGIN settings VISUAL\n  INTEGR ScreenY = 240\nEND\n",
         "brick.tmi:2: warning: INTEGR is not a type (ScreenY)\n"},
        {"a line without =", "BEGIN game GAME\n  INTEGER K\n  K = 1\nEND\n",
         "brick.tmi:2: warning: INTEGER K is no field line (type, name, = and values): skipped\n"
         "brick.tmi:3: warning: K = 1 is no field line (type, name, = and values): skipped\n"},
        {"a group that reaches the next BEGIN", "BEGIN settings VISUAL\n  INTEGER X = 1\n\nBEGIN settings SOUND\nEND\n",
         "brick.tmi:1: warning: BEGIN settings VISUAL has no END: it reads on through the BEGIN at line 4\n"},
        {"a group that reaches the end of the file", "BEGIN settings A\nEND\n\nBEGIN settings SOUND\n  INTEGER Disable = 1\n",
         "brick.tmi:4: warning: BEGIN settings SOUND has no END before the end of the file: the row is dropped\n"},
        // Script text after a class row that lacks its END is not named line by line.
        {"a row that runs over script text", "BEGIN object hero\n  OBJECT Scripta = hero\n\nbranch new(e)\n  x = 1\nend\n",
         "brick.tmi:1: warning: BEGIN object hero has no END before the end of the file: the row is dropped\n"},
        {"a row without a name", "BEGIN settings\n  INTEGER X = 1\nEND\n",
         "brick.tmi:1: warning: BEGIN settings has no name: the row is dropped\n"},
        {"a row without a type", "BEGIN\n  INTEGER X = 1\nEND\n",
         "brick.tmi:1: warning: BEGIN has no type: the row is dropped\n"},
        // A continuation line belongs to the line it continues; comment lines count.
        {"a continued line", "BEGIN settings A\n  // note\n  INTEGERS K = 1\n  = 2 y\nEND\n",
         "brick.tmi:3: warning: y is not an INTEGER (K)\n"},
        {"carriage returns end lines too", "BEGIN settings A\r\n\r\n  INTEGER X = q\r\nEND\r\n",
         "brick.tmi:3: warning: q is not an INTEGER (X)\n"},
    };
    // The label tells which case failed, and the loop goes on to the remaining cases.
    for (const Case& c : cases) EXPECT_EQ(linesFor(c.text), c.expected) << c.label;
}

// Guards against false warnings on less obvious valid forms: signed integers, a whole number for a
// FLOAT, digits as an ATOM, and bar groups with fewer than four numbers.
TEST(RecordTextDiagnostics, ACorrectTextPrintsNothing) {
    const char* text =
        "; a comment line\n"
        "PRAGMA combine APPEND\n"
        "BEGIN settings VISUAL   // the window\n"
        "  INTEGER ScreenX = 320\n"
        "  INTEGERS Keys = 1 -2 +3\n"
        "  = 4\n"
        "  FLOAT Speed = 2\n"
        "  FLOATS Steps = 1.5 -0.25\n"
        "  VECTOR Scale = |1 1.5|\n"
        "  VECTORS Path = |1 2 3 4| |5|\n"
        "  ATOM Name = 12\n"
        "  OBJECT Device = mouse\n"
        "  STRING Title = Hello\n"
        "  ICOLOR Tint = 255\n"
        "\n"
        "  ; nothing here\n"
        "END\n"
        "BEGIN object hero\n"
        "  OBJECT Scripta = hero\n"
        "  REFERENCE Friend = other\n"
        "  CLONES Parts = a b\n"
        "END\n";
    EXPECT_EQ(linesFor(text), "");
}

// Shared state, since noteField has no parameter through which a caller could hand it a target. A
// test must clear it before reading.
std::string checked;

// Appends one line per call, so the comparison covers the order and number of calls as well as
// their arguments.
void noteField(const char* file, int32_t line, Atom rowType, Atom rowName, Atom fieldType, Atom fieldName) {
    checked += std::string(file) + ":" + std::to_string(line) + " " + atomName(rowType) + " " + atomName(rowName) + " " +
               atomName(fieldType) + " " + atomName(fieldName) + "\n";
}

TEST(RecordTextDiagnostics, TheOriginsCheckSeesEveryFieldLineWithItsRow) {
    checked.clear();
    EXPECT_EQ(linesFor("BEGIN object hero\n\n  OBJECT Scripts = x\nEND\nBEGIN global G\n  INTEGER N = 1\nEND\n", noteField),
              "");
    EXPECT_EQ(checked, "brick.tmi:3 object hero OBJECT Scripts\nbrick.tmi:6 global G INTEGER N\n");
}

TEST(RecordTextDiagnostics, AFileIsNamedByTheReadingItsPath) {
    DiagCapture capture;
    std::string path = testing::TempDir() + "tolmi_record_diag.tmi";
    FILE* f = fopen(path.c_str(), "w");
    // Stops the test before the record exists, so an early return leaves nothing to free.
    ASSERT_NE(f, nullptr);
    fputs("BEGIN settings VISUAL\n  INTEGER ScreenX = 32O\nEND\n", f);
    // Closing flushes the buffered text to disk, which has to happen before recordReadText opens
    // the path.
    fclose(f);
    DataRecord* record = recordNew();
    recordReadText(path.c_str(), record, mergeReset, false);
    // The warning starts with the full path as passed in. Taking the lines also empties the
    // capture, which the check after the missing file relies on.
    EXPECT_EQ(capture.take(), path + ":2: warning: 32O is not an INTEGER (ScreenX)\n");
    recordReadText((path + ".missing").c_str(), record, mergeReset, false);
    EXPECT_EQ(capture.take(), "") << "a missing configuration is no mistake";
    recordFree(record);
    remove(path.c_str());
}

}  // namespace
