/*
 * Writes records and lists to chunk streams, reads them back and compares every array and pool. It
 * also checks that cut or damaged input is refused with the target unchanged, and that records
 * read with shared lists can be edited separately. Records are built from text and go through
 * files in a temporary folder; a stream must be flushed and closed before its file is opened for
 * reading. Layout writes the same format without a record, so a case can break one part of it.
 * Records, streams and lists are freed by hand.
 */
#include "data/record_binary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/chunk_stream.h"
#include "data/record_text.h"
#include "vfs_test_support.h"

namespace {

// Rows with every kind of value, a duplicate row, and fields left unlinked
// by OVERWRITE and RESET merging, so the pools hold values no row reaches.
const char* const kRecordText =
    "BEGIN sprite hero\n"
    "  INTEGER Speed = 3\n"
    "  FLOAT Scale = 1.5 -0.25\n"
    "  ATOM Texture = wall roof\n"
    "  VECTOR Pos = |1 2 3 4|\n"
    "END\n"
    "BEGIN sprite hero\n"
    "  INTEGER Life = 10\n"
    "END\n"
    "PRAGMA combine OVERWRITE\n"
    "BEGIN sprite hero\n"
    "  INTEGER Speed = 7\n"
    "END\n"
    "PRAGMA combine RESET\n"
    "BEGIN texture wall\n"
    "  ATOM Name = brick\n"
    "END\n"
    "BEGIN texture wall\n"
    "  INTEGERS Frames = 1 2 3\n"
    "END\n"
    "BEGIN empty row\n"
    "END\n";

DataRecord* recordFromText(const char* text) {
    DataRecord* record = recordNew();
    StringList lines = recordTextLines(text, int64_t(strlen(text)));
    recordMerge(record, mergeDuplicate, lines);
    stringListRelease(lines);
    return record;
}

// Copies the elements so that gtest can compare and print them. An empty array with null data
// gives an empty vector.
template <typename T>
std::vector<T> items(const SharedArray<T>& a) {
    return std::vector<T>(a.data, a.data + a.count);
}

// Keeps the nesting, so the same values split differently over the lists count as a difference.
template <typename T>
std::vector<std::vector<T>> lists(const ArrayList<T>& list) {
    std::vector<std::vector<T>> out;
    for (int32_t i = 0; i < list.count; i++) out.push_back(items(list.items[i]));
    return out;
}

// Compares storage and not just meaning: pools must match index by index, including values no
// field uses any more. The cursor is left out, since reading a record does not set it.
void expectSameRecord(const DataRecord& a, const DataRecord& b) {
    EXPECT_EQ(items(a.rowTypes), items(b.rowTypes));
    EXPECT_EQ(items(a.rowNames), items(b.rowNames));
    EXPECT_EQ(lists(a.rowFields), lists(b.rowFields));
    EXPECT_EQ(items(a.fieldTypes), items(b.fieldTypes));
    EXPECT_EQ(items(a.fieldNames), items(b.fieldNames));
    EXPECT_EQ(lists(a.fieldValues), lists(b.fieldValues));
    EXPECT_EQ(lists(a.fieldKinds), lists(b.fieldKinds));
    EXPECT_EQ(items(a.atomPool), items(b.atomPool));
    EXPECT_EQ(items(a.floatPool), items(b.floatPool));
    EXPECT_EQ(items(a.intPool), items(b.intPool));
}

class RecordBinaryTest : public ::testing::Test {
protected:
    TempFolder folder;

    // Options and chunk size are set before anything is written. EXPECT is used because the ASSERT
    // macros return without a value and can't stand in a function that returns a string.
    std::string writeStream(const std::string& name, std::initializer_list<const char*> options,
                            const std::function<bool(ChunkStream*)>& write, int32_t chunkSize = 4096) {
        std::string path = folder / name;
        ChunkStream* s = streamCreate(path.c_str());
        streamSetChunkSize(s, chunkSize);
        for (const char* option : options) EXPECT_TRUE(streamSetOption(s, atomIntern(option)));
        EXPECT_TRUE(write(s));
        EXPECT_TRUE(streamFlushClose(s));
        return path;
    }

    // Closes the stream on failure too and hands back the result, so the tests for refused files
    // can use it as well.
    bool readRecordFile(const std::string& path, DataRecord* into) {
        ChunkStream* s = streamOpenPath(path.c_str());
        bool ok = recordReadBinary(s, into);
        streamClose(s);
        return ok;
    }
};

TEST_F(RecordBinaryTest, RecordsComeBackEqualUnderEveryOptionSet) {
    const std::vector<std::vector<const char*>> optionSets = {
        {}, {"dictionary"}, {"dictionary", "huffman", "rle"}, {"int", "float", "atom", "char"}};
    DataRecord* original = recordFromText(kRecordText);
    // The six are 3 and 10 from the duplicate rows, 7 from the OVERWRITE row, and 1 2 3 from
    // Frames.
    ASSERT_EQ(original->intPool.count, 6);  // the overwritten 3 stays in the pool
    for (size_t i = 0; i < optionSets.size(); i++) {
        SCOPED_TRACE(i);
        std::string path = folder / ("r" + std::to_string(i));
        ChunkStream* s = streamCreate(path.c_str());
        for (const char* option : optionSets[i]) streamSetOption(s, atomIntern(option));
        ASSERT_TRUE(recordWriteBinary(s, original));
        ASSERT_TRUE(streamFlushClose(s));

        DataRecord* back = recordNew();
        // Set before the read to a value a new record would not have by itself; the read must
        // replace the contents and leave the cursor at 2.
        back->cursor = 2;
        ASSERT_TRUE(readRecordFile(path, back));
        expectSameRecord(*original, *back);
        EXPECT_EQ(back->cursor, 2);
        recordFree(back);
    }
    recordFree(original);
}

TEST_F(RecordBinaryTest, EmptyRecordIsTenZeroCounts) {
    DataRecord* empty = recordNew();
    std::string path = writeStream("empty", {"dictionary"}, [&](ChunkStream* s) { return recordWriteBinary(s, empty); });
    ChunkStream* s = streamOpenPath(path.c_str());
    // The ten counts are five atom lists, the float and integer pools, then rows, field values and
    // field kinds. The eleventh place is for a read that must fail, which shows that nothing
    // follows them.
    int32_t counts[11];
    EXPECT_TRUE(streamReadInts(s, counts, 10));
    for (int32_t c : std::vector<int32_t>(counts, counts + 10)) EXPECT_EQ(c, 0);
    EXPECT_FALSE(streamReadInts(s, counts + 10, 1));
    streamClose(s);
    recordFree(empty);
}

// Records read through one share table hold their alike lists together,
// whether names are stored as texts, as dictionary indices or in channels
// of their own. Each way of editing a record, done to the middle one of
// three, leaves the other two as they were read, and freeing them gives
// back every block.
TEST_F(RecordBinaryTest, RecordsSharingListsStayApartWhenOneIsEdited) {
    DataRecord* original = recordFromText(kRecordText);
    // Writes the same record three times in a row, so each list has an equal one in the other two
    // records and can be shared.
    auto writeThree = [&](ChunkStream* s) {
        return recordWriteBinary(s, original) && recordWriteBinary(s, original) && recordWriteBinary(s, original);
    };
    const std::vector<std::string> paths = {writeStream("texts", {}, writeThree),
                                            writeStream("indices", {"dictionary"}, writeThree),
                                            writeStream("channels", {"int", "char"}, writeThree)};
    auto atom = [](const char* name) { return atomIntern(name); };
    // The mode is passed in, so one helper covers the overwrite, reset and append edits.
    auto merge = [](DataRecord* r, int32_t mode, const char* text) {
        StringList lines = recordTextLines(text, int64_t(strlen(text)));
        recordMerge(r, mode, lines);
        stringListRelease(lines);
    };
    const std::vector<std::function<void(DataRecord*)>> edits = {
        [&](DataRecord* r) {
            // The field calls act on the row under the cursor, so a row is picked first.
            recordNextRow(r, atom("sprite"), atom("hero"));
            recordSetFieldText(r, atom("INTEGER"), atom("Speed"), "9 9");
        },
        [&](DataRecord* r) {
            recordNextRow(r, atom("sprite"), atom("hero"));
            recordRemoveField(r, atom("Scale"), 0);
        },
        [&](DataRecord* r) {
            recordNextRow(r, atom("texture"), atom("wall"));
            recordSetFieldText(r, atom("ATOM"), atom("Extra"), "one two");
        },
        [&](DataRecord* r) { recordAddRow(r, atom("texture"), atom("floor")); },
        [&](DataRecord* r) { merge(r, mergeOverwrite, "BEGIN sprite hero\n  FLOAT Scale = 4\nEND\n"); },
        [&](DataRecord* r) { merge(r, mergeReset, "BEGIN texture wall\n  INTEGER Frames = 5\nEND\n"); },
        [&](DataRecord* r) { merge(r, mergeAppend, "BEGIN empty row\n  INTEGER Frames = 5\nEND\n"); },
    };
    for (const char* name : {"Extra", "one", "two", "floor"}) atom(name);  // the atom table grows first
    // Taken once the original record and the new names exist, so that they don't count as leaks.
    // After each round the count must be back at this number.
    int32_t blocks = memLiveBlockCount();
    // One index runs over 7 edits times 3 files = 21 pairs. For e = 7 the file is 7 % 3 = 1,
    // "indices", and the edit is 7 / 3 = 2, the one that adds Extra.
    for (size_t e = 0; e < edits.size() * paths.size(); e++) {
        SCOPED_TRACE(e);
        DataRecord* read[3];
        ChunkStream* s = streamOpenPath(paths[e % paths.size()].c_str());
        // One table has to serve all three reads; with a table for each, no list would be shared
        // between the records.
        RecordListShares* shares = recordSharesCreate();
        for (DataRecord*& r : read) {
            r = recordNew();
            ASSERT_TRUE(recordReadBinaryShared(s, r, shares));
        }
        // Freed before the edits, so the records must keep their shared lists alive without the
        // table.
        recordSharesFree(shares);
        streamClose(s);
        edits[e / paths.size()](read[1]);
        // An edit that changed nothing would let the test pass without trying anything, so some
        // difference from the original is required.
        EXPECT_TRUE(lists(read[1]->rowFields) != lists(original->rowFields) ||
                    items(read[1]->rowTypes) != items(original->rowTypes) ||
                    lists(read[1]->fieldValues) != lists(original->fieldValues));
        expectSameRecord(*original, *read[0]);
        expectSameRecord(*original, *read[2]);
        // The shared lists must survive until their last owner is freed and then go, whatever the
        // edit did to the middle record.
        for (DataRecord* r : read) recordFree(r);
        EXPECT_EQ(memLiveBlockCount(), blocks);
    }
    recordFree(original);
}

// A stream cut anywhere is refused and the target keeps what it held. Small
// chunks and channels of their own put the cuts inside every list.
TEST_F(RecordBinaryTest, StreamCutAtEveryLengthIsRefused) {
    DataRecord* original = recordFromText(kRecordText);
    std::string path = writeStream("whole", {"int", "atom"}, [&](ChunkStream* s) { return recordWriteBinary(s, original); }, 255);
    std::string bytes = hostRead(path);
    // Two separate records from the same text: target takes the reads and before stays as the
    // reference.
    DataRecord* target = recordFromText("BEGIN keep me\n INTEGER X = 1\nEND\n");
    DataRecord* before = recordFromText("BEGIN keep me\n INTEGER X = 1\nEND\n");
    // Stops one short of the full length, because the whole file is valid.
    for (size_t n = 0; n < bytes.size(); n++) {
        std::string cut = folder / "cut";
        hostWrite(cut, bytes.substr(0, n));
        ASSERT_FALSE(readRecordFile(cut, target)) << n;
        expectSameRecord(*before, *target);
    }
    // The same target now takes the whole file, which shows that the cuts caused the refusals and
    // that the target is still usable after them.
    EXPECT_TRUE(readRecordFile(path, target));
    expectSameRecord(*original, *target);
    recordFree(original);
    recordFree(target);
    recordFree(before);
}

// The layout written by hand, so each case can break one thing.
struct Layout {
    // Two rows with one field each; the number n stands for the atom named "a" followed by n.
    std::vector<int32_t> rowTypes = {1, 1}, rowNames = {1, 1}, fieldTypes = {1, 1}, fieldNames = {1, 1};
    std::vector<int32_t> atomPool = {1}, intPool = {5, 6};
    std::vector<float> floatPool = {2.5f};
    // Written as they stand and not taken from the list sizes, so a case can make them disagree.
    int32_t rows = 2, values = 2, kinds = 2;
    std::vector<std::vector<int32_t>> rowFields = {{0}, {1}};
    // Each value is an index into the pool its kind selects: 0 for atoms, 1 for floats, 2 for
    // integers. Field 0 has indices {1, 0} with kinds {2, 0}, so it holds the integer 6 and the
    // atom "a1". Field 1 holds the float 2.5.
    std::vector<std::vector<int32_t>> fieldValues = {{1, 0}, {0}};
    std::vector<std::vector<uint8_t>> fieldKinds = {{2, 0}, {1}};
    int32_t atomCountOverride = -2;  // -2: the real count
};

// A list is stored as its length followed by the values.
bool writeInts(ChunkStream* s, const std::vector<int32_t>& v) {
    int32_t n = int32_t(v.size());
    return streamWriteInts(s, &n, 1) && streamWriteInts(s, v.data(), n);
}

// An override changes only the count that is written; the atoms after it stay the real ones. The
// marker for "no override" is -2 because -1 is itself a count to be tested.
bool writeAtoms(ChunkStream* s, const std::vector<int32_t>& names, int32_t countOverride = -2) {
    std::vector<Atom> atoms;
    for (int32_t n : names) atoms.push_back(atomIntern(("a" + std::to_string(n)).c_str()));
    int32_t n = countOverride == -2 ? int32_t(atoms.size()) : countOverride;
    return streamWriteInts(s, &n, 1) && streamWriteAtoms(s, atoms.data(), int32_t(atoms.size()));
}

// The order is the format: five atom lists, floats, integers, the three counts, then the lists of
// each row and field. Once a write fails, ok stays false and the later writes are skipped.
bool writeLayout(ChunkStream* s, const Layout& l) {
    bool ok = writeAtoms(s, l.rowTypes) && writeAtoms(s, l.rowNames) && writeAtoms(s, l.fieldTypes) &&
              writeAtoms(s, l.fieldNames) && writeAtoms(s, l.atomPool, l.atomCountOverride);
    int32_t nf = int32_t(l.floatPool.size());
    ok = ok && streamWriteInts(s, &nf, 1) && streamWriteFloats(s, l.floatPool.data(), nf);
    ok = ok && writeInts(s, l.intPool);
    ok = ok && streamWriteInts(s, &l.rows, 1) && streamWriteInts(s, &l.values, 1) && streamWriteInts(s, &l.kinds, 1);
    for (const auto& r : l.rowFields) ok = ok && writeInts(s, r);
    for (const auto& v : l.fieldValues) ok = ok && writeInts(s, v);
    for (const auto& k : l.fieldKinds) {
        int32_t n = int32_t(k.size());
        // Kinds are stored as single bytes, unlike the other lists, so they need the char type
        // here.
        ok = ok && streamWriteInts(s, &n, 1) && streamWrite(s, streamTypeChar, k.data(), n);
    }
    return ok;
}

TEST_F(RecordBinaryTest, DamagedLayoutsAreRefusedAndLeaveTheRecord) {
    struct Case {
        const char* name;
        std::function<void(Layout&)> damage;
    };
    // Each damage aims at one check. Indices go just past the end: 2 in a pool of two integers.
    // Where a count is changed, the lists are adjusted to match, as with rows = 3 and its third
    // empty list, so the stream stays complete and only the disagreement with the row types is
    // wrong.
    const std::vector<Case> cases = {
        {"sound", [](Layout&) {}},
        {"field number past the fields", [](Layout& l) { l.rowFields[1] = {2}; }},
        {"negative field number", [](Layout& l) { l.rowFields[0] = {-1}; }},
        {"integer index past its pool", [](Layout& l) { l.fieldValues[0] = {2, 0}; }},
        {"float index past its pool", [](Layout& l) { l.fieldValues[1] = {1}; }},
        {"kind outside 0..2", [](Layout& l) { l.fieldKinds[1] = {3}; }},
        {"kinds shorter than values", [](Layout& l) { l.fieldKinds[0] = {2}; }},
        {"field counts disagree", [](Layout& l) { l.kinds = 1; l.fieldKinds.pop_back(); }},
        {"row count past the rows", [](Layout& l) { l.rows = 3; l.rowFields.push_back({}); }},
        {"row names short", [](Layout& l) { l.rowNames = {1}; }},
        {"negative count", [](Layout& l) { l.atomCountOverride = -1; }},
        {"count past the data", [](Layout& l) { l.atomCountOverride = 1 << 24; }},
        {"count past any list", [](Layout& l) { l.atomCountOverride = (1 << 24) + 1; }},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        // A new layout for each case, so that damages don't add up.
        Layout layout;
        cases[i].damage(layout);
        std::string path = writeStream("case" + std::to_string(i), {}, [&](ChunkStream* s) { return writeLayout(s, layout); });
        DataRecord* target = recordFromText("BEGIN keep me\n INTEGER X = 1\nEND\n");
        DataRecord* before = recordFromText("BEGIN keep me\n INTEGER X = 1\nEND\n");
        bool read = readRecordFile(path, target);
        // Only the first case is sound. It shows that the handwritten layout is valid before the
        // damage, without which the refusals would mean little.
        EXPECT_EQ(read, i == 0);
        if (!read) expectSameRecord(*before, *target);
        recordFree(target);
        recordFree(before);
    }
}

TEST_F(RecordBinaryTest, ListsRoundTripAndRefuseDamage) {
    SharedArray<int32_t> ints;
    // 5000 integers take 20000 bytes, well over the 4096-byte chunks used here. The values run
    // from -7 to 14990 without repeats, so a lost or repeated step would show.
    for (int32_t i = 0; i < 5000; i++) *arrayGrow(ints, 1) = i * 3 - 7;  // several read steps
    SharedArray<float> floats;
    *arrayGrow(floats, 1) = -1.5f;
    // 0 and 255 are the ends of the byte range and would expose a sign error.
    SharedArray<uint8_t> bytes;
    *arrayGrow(bytes, 1) = 0;
    *arrayGrow(bytes, 1) = 255;
    // A string pushed without text has size 0, while "" has size 1 for its closing zero. The two
    // must come back as different.
    StringList texts;
    stringFromText(*stringListPush(texts), "one");
    stringListPush(texts);  // stored size 0
    stringFromText(*stringListPush(texts), "");
    std::string path = writeStream("lists", {"dictionary"}, [&](ChunkStream* s) {
        return streamWriteIntList(s, ints) && streamWriteFloatList(s, floats) && streamWriteByteList(s, bytes) &&
               streamWriteTextList(s, texts);
    });
    ChunkStream* s = streamOpenPath(path.c_str());
    SharedArray<int32_t> i2;
    SharedArray<float> f2;
    SharedArray<uint8_t> b2;
    StringList t2;
    // The lists are read in the order they were written; the chain stops at the first failure.
    ASSERT_TRUE(streamReadIntList(s, i2) && streamReadFloatList(s, f2) && streamReadByteList(s, b2) &&
                streamReadTextList(s, t2));
    EXPECT_EQ(items(i2), items(ints));
    EXPECT_EQ(items(f2), items(floats));
    EXPECT_EQ(items(b2), items(bytes));
    ASSERT_EQ(t2.count, 3);
    EXPECT_STREQ(stringChars(t2.items[0]), "one");
    EXPECT_EQ(t2.items[1].size, 0);
    EXPECT_EQ(t2.items[2].size, 1);
    // Past the end: the array keeps what it held.
    EXPECT_FALSE(streamReadIntList(s, i2));
    EXPECT_EQ(i2.count, 5000);
    streamClose(s);
    // i2 still owns its 5000 values after the failed read, so it is released like the others.
    for (auto* a : {&ints, &i2}) arrayRelease(*a);
    arrayRelease(floats);
    arrayRelease(f2);
    arrayRelease(bytes);
    arrayRelease(b2);
    stringListRelease(texts);
    stringListRelease(t2);
}

}  // namespace
