// Packed database files: a database exported to its "tmd" and read back
// from it alone, stream settings from the row, and damaged, truncated or
// unwritable files that never leave a half-filled database or MAIN record.
#include "data/packed_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/chunk_stream.h"
#include "data/database.h"
#include "data/game_config.h"
#include "data/record_binary.h"
#include "data/record_text.h"
#include "data/settings.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace gametest;

// Takes over the list and releases it, so a caller can pass the result of recordToText directly.
std::string joined(StringList lines) {
    std::string out;
    for (int32_t i = 0; i < lines.count; i++) out += std::string(stringChars(lines.items[i])) + "\n";
    stringListRelease(lines);
    return out;
}

// Everything a database holds, in order, as one text.
std::string describe(const Database* db) {
    // A missing database gets a text of its own, so a failed lookup shows up as a difference and
    // not as a crash.
    if (!db) return "<no database>";
    std::string out;
    // Names and clusters are parallel arrays, as are keys and entries within a cluster: one index
    // serves both.
    for (int32_t c = 0; c < db->clusterNames.count; c++) {
        const RecordCluster* cluster = db->clusters.data[c];
        out += std::string("cluster ") + atomName(db->clusterNames.data[c]) + "\n";
        for (int32_t k = 0; k < cluster->keys.count; k++)
            out += std::string(" entry ") + atomName(cluster->keys.data[k]) + "\n" + joined(recordToText(cluster->entries.data[k]));
    }
    for (int32_t s = 0; s < db->stringKeys.count; s++) {
        const SharedString& text = db->strings.items[s];
        // The size counts the closing zero, so "old" has size 4 and 3 bytes are added. Passing the
        // length keeps bytes after a zero inside the text, which a plain C string would lose. A
        // string of size 0 adds nothing.
        out += std::string("string ") + atomName(db->stringKeys.data[s]) + "=" +
               std::string(text.text ? text.text : "", text.size > 0 ? size_t(text.size - 1) : 0) + "\n";
    }
    return out;
}

std::string mainText() { return joined(recordToText(settingsMain())); }

// The exporting configuration has a row more, so a MAIN record read in part
// from the packed one would show; small chunks put the cuts of a truncated
// file inside every item.
const char* const kSoloExport =
    "BEGIN settings VISUAL\n  INTEGER ScreenX = 320\nEND\n"
    "BEGIN settings PACKED\n  FLOAT Only = 1.5\n  ATOMS Names = a b c\nEND\n"
    "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\n  ATOM Save = saves\n  INTEGER Cluster = 255\nEND\n";
// Has no PACKED row, so that row in MAIN shows that a packed configuration was merged. Without
// Flags the database is still installed but never exported, so a start leaves the packed file as
// the test wrote it.
const char* const kSoloPlain =
    "BEGIN settings VISUAL\n  INTEGER ScreenX = 320\nEND\n"
    "BEGIN database MAIN\n  ATOM Save = saves\nEND\n";

// The two counters tell which way a database was filled: compiles rises on an import from source,
// loads on a packed file that was read.
int compiles = 0;
int loads = 0;
// Counts the call and returns true, since the count is above 0 after the increment; false would
// report a failure.
bool countCompile(const char*) { return ++compiles > 0; }
bool countLoad(ChunkStream*) { return ++loads > 0; }

struct Packed : ::testing::Test {
    DataHooks saved = dataHooks;
    void SetUp() override {
        compiles = loads = 0;
        dataHooks.modulesCompileAll = countCompile;
        dataHooks.modulesLoad = countLoad;
    }
    void TearDown() override { dataHooks = saved; }

    // Imitates a program start over the files as they lie now. Memory is emptied first, the
    // counters are zeroed so they cover this start only, and startup has to read the configuration
    // before setup can install its rows.
    void boot(const char* game) {
        gameStateReset();
        compiles = loads = 0;
        databaseStartup(A(game));
        databaseSetup();
    }
};

TEST_F(Packed, ExportedGameStartsFromItsPackedFileAlone) {
    GameFolder game("solo");
    game.write("solo.tmi", kSoloExport);
    boot("solo");
    // The first start finds no usable packed file, imports the source and, because of EXPORT,
    // writes solo.tmd.
    ASSERT_EQ(compiles, 1);
    ASSERT_TRUE(std::filesystem::exists(game / "solo.tmd"));
    std::string source = describe(databaseAt(0));
    // Guards the comparison further down: two empty descriptions would also be equal.
    ASSERT_NE(source.find("entry wall"), std::string::npos);
    ASSERT_NE(source.find("string blob=AB"), std::string::npos);

    // With the source folder and the text configuration gone, both entries and settings can only
    // come from solo.tmd.
    std::filesystem::remove_all(game / "solo");
    std::filesystem::remove(game / "solo.tmi");
    boot("solo");
    EXPECT_TRUE(gameConfig.mainConfigRead);
    EXPECT_EQ(compiles, 0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(describe(databaseAt(0)), source);
    // The configuration came with the file.
    ASSERT_TRUE(settingsSelectGroup(A("VISUAL")));
    EXPECT_EQ(recordIntByName(settingsMain(), A("ScreenX"), 0), 320);
}

TEST_F(Packed, TwoDatabasesWithOnlyOnePacked) {
    GameFolder game("duo");
    game.write("duo.tmi",
               "BEGIN database MAIN\n  ATOMS Flags = INSTALL\nEND\n"
               "BEGIN database EXTRA\n  ATOM Name = extra\n  ATOMS Flags = INSTALL EXPORT\nEND\n");
    boot("duo");
    ASSERT_TRUE(std::filesystem::exists(game / "extra.tmd"));
    EXPECT_FALSE(std::filesystem::exists(game / "duo.tmd"));
    // Recorded after the first start, while both databases still had their source folders, as the
    // reference for the second.
    std::string main = describe(databaseAt(0)), extra = describe(databaseAt(1)), config = mainText();

    // Only EXTRA loses its source. MAIN has no packed file, so it still needs its folder.
    std::filesystem::remove_all(game / "extra");
    boot("duo");
    ASSERT_EQ(databaseCount(), 2);
    EXPECT_EQ(compiles, 1);  // MAIN from its source folder only
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(describe(databaseAt(0)), main);
    EXPECT_EQ(describe(databaseAt(1)), extra);
    // EXTRA's configuration record went to the scratch record, not MAIN.
    EXPECT_EQ(mainText(), config);
    DataRecord* wall = databaseFindEntry(A("Texture"), A("wall"));
    // The cursor has to stand on a row before a field can be read; the zeros accept a row without
    // naming it.
    ASSERT_TRUE(wall && recordNextRow(wall, 0, 0));
    EXPECT_EQ(atomName(recordAtomByName(wall, A("File"), 0)), std::string("marble"));
}

// Every strict prefix of a packed file is refused: the database is the source
// import and nothing else, and the MAIN record is either the text
// configuration alone or the whole packed one under it, never a part.
TEST_F(Packed, PackedFileCutAtEveryLengthIsRefused) {
    GameFolder game("solo");
    game.write("solo.tmi", kSoloExport);
    boot("solo");
    std::string bytes = game.read("solo.tmd");
    // A tiny or missing file would leave the loop below with almost nothing to try.
    ASSERT_GT(bytes.size(), 100u);
    std::string source = describe(databaseAt(0));

    game.write("solo.tmi", kSoloPlain);
    // An empty packed file is refused, so this start shows MAIN with the text configuration alone,
    // the first of the two results allowed later.
    game.write("solo.tmd", "");
    boot("solo");
    std::string configAlone = mainText();
    game.write("solo.tmd", bytes);
    boot("solo");
    // Confirms that the whole file is accepted under the plain configuration. Otherwise the
    // refusals below would prove nothing about the cuts.
    ASSERT_EQ(compiles, 0);
    std::string configPacked = mainText();

    for (size_t n = 0; n < bytes.size(); n++) {
        game.write("solo.tmd", bytes.substr(0, n));
        boot("solo");
        ASSERT_EQ(compiles, 1) << n;
        // The load hook must not run even when just the last byte is missing.
        ASSERT_EQ(loads, 0) << n;
        ASSERT_EQ(describe(databaseAt(0)), source) << n;
        std::string config = mainText();
        // The configuration comes first in the file, so a cut inside it leaves the text rows
        // alone, while a later cut may leave the whole packed configuration merged.
        ASSERT_TRUE(config == configAlone || config == configPacked) << n;
    }
}

// The chunk size and codec options come from the row's Cluster and
// Compression keys; the file's header and chunk heads show them.
struct FileShape {
    std::vector<int> types;
    uint32_t dictionaryLength = 0;
    int maxChunk = 0;
};

// Reads the file in order: type bytes up to a zero, one more byte, a four-byte dictionary length,
// the dictionary, then chunks with a four-byte head each. A file that ends early gives whatever
// was found so far.
FileShape shapeOf(const std::string& file) {
    FileShape shape;
    size_t at = 0;
    while (at < file.size() && file[at] != 0) shape.types.push_back(file[at++]);
    // Steps over the zero and the byte after it. With types 3 and 5, at moves from 2 to 4.
    at += 2;
    if (at + 4 > file.size()) return shape;
    // Copied rather than cast, because the position need not be aligned. The value is taken in the
    // byte order of the machine.
    memcpy(&shape.dictionaryLength, file.data() + at, 4);
    at += 4 + shape.dictionaryLength;
    while (at + 4 <= file.size()) {
        // Bytes 2 and 3 of the head hold the length, low byte first: 0x10 0x01 is 16 + 256 = 272.
        // The casts stop bytes above 127 from turning negative.
        int length = uint8_t(file[at + 2]) | uint8_t(file[at + 3]) << 8;
        shape.maxChunk = std::max(shape.maxChunk, length);
        // The length leaves out the head, so both are added to reach the next chunk.
        at += 4 + size_t(length);
    }
    return shape;
}

TEST_F(Packed, ClusterAndCompressionSetTheStream) {
    struct Case {
        const char* keys;
        std::vector<int> types;
        bool dictionary;
        // 1 means no chunk is longer than 255, 0 means at least one is. A Cluster of 100 gives
        // small chunks, while 0 behaves like a row without the key. Compressed chunks may shrink
        // by themselves, hence the -1. The unknown word "nonsense" must be ignored.
        int smallChunks;  // -1: the codecs decide
    } cases[] = {
        {"", {}, false, 0},
        {"  INTEGER Cluster = 100\n", {}, false, 1},
        {"  INTEGER Cluster = 0\n  ATOMS Compression = int atom\n", {3, 5}, false, 0},
        {"  ATOMS Compression = dictionary huffman rle nonsense\n", {}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        GameFolder game("solo");
        game.write("solo.tmi", std::string("BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\n") + c.keys + "END\n");
        boot("solo");
        FileShape shape = shapeOf(game.read("solo.tmd"));
        EXPECT_EQ(shape.types, c.types);
        EXPECT_EQ(shape.dictionaryLength > 0, c.dictionary);
        if (c.smallChunks >= 0) {
            EXPECT_EQ(shape.maxChunk <= 255, c.smallChunks == 1);
        }
        // Whatever the settings, the file reads back.
        std::string source = describe(databaseAt(0));
        boot("solo");
        // The source folder is still there, so equal contents alone wouldn't tell reading from
        // importing; this count does.
        EXPECT_EQ(compiles, 0);
        EXPECT_EQ(describe(databaseAt(0)), source);
    }
}

// IMPORT and EXPORT rebuild the packed file from the source on every start;
// without them a packed file that was read is never written again.
TEST_F(Packed, ImportAndExportRebuildEveryStart) {
    struct Case {
        const char* flags;
        bool rebuilt;
    } cases[] = {{"INSTALL IMPORT EXPORT", true}, {"INSTALL", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GameFolder game("solo");
        game.write("solo.tmi", kSoloExport);
        boot("solo");
        game.write("solo.tmi", std::string("BEGIN database MAIN\n  ATOMS Flags = ") + c.flags + "\nEND\n");
        // Added after the packed file was written, so "door" appears only if the source is
        // imported again. It also makes a rebuilt file differ from the old bytes.
        game.write("solo/Texture/door.tme", "BEGIN Texture door\n  ATOM File = oak\nEND\n");
        std::string before = game.read("solo.tmd");
        boot("solo");
        EXPECT_EQ(compiles, c.rebuilt ? 1 : 0);
        EXPECT_EQ(game.read("solo.tmd") != before, c.rebuilt);
        EXPECT_EQ(describe(databaseAt(0)).find("entry door") != std::string::npos, c.rebuilt);
    }
}

// Makes the export fail partway through, as a save that can't be completed would.
bool failSave(ChunkStream*) { return false; }

TEST_F(Packed, AFailedWriteLeavesTheOldFileAndNoOther) {
    GameFolder game("solo");
    game.write("solo.tmi", kSoloExport);
    // The old contents are no valid packed file, so the start has to import from source and then
    // tries to export, which is where the failing hook comes in.
    game.write("solo.tmd", "not a packed file");
    dataHooks.modulesSave = failSave;
    boot("solo");
    EXPECT_EQ(compiles, 1);
    EXPECT_EQ(game.read("solo.tmd"), "not a packed file");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game.path)) names.push_back(entry.path().filename());
    // Sorted because directory iteration has no fixed order. The full list is compared so that a
    // leftover temporary file would show.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"res", "saves", "solo", "solo.tmd", "solo.tmi"}));
}

TEST_F(Packed, ANameThatLeavesTheFolderWritesNothing) {
    GameFolder game("solo");
    // The Source folder must exist, or there would be nothing to import and the unusual Name would
    // go untested.
    std::filesystem::create_directories(game / "inner");
    game.write("solo.tmi", "BEGIN database OTHER\n  ATOM Name = ../escape\n  ATOM Source = inner\n"
                           "  ATOMS Flags = INSTALL EXPORT\nEND\n");
    boot("solo");
    EXPECT_FALSE(std::filesystem::exists(game / "escape.tmd"));
    EXPECT_FALSE(std::filesystem::exists(game / "inner/../escape.tmd"));
}

// The items after the configuration, written by hand.
TEST_F(Packed, DamagedContentsAreRefusedAndLeaveTheDatabase) {
    // The count and the number of atoms written are given separately, so a case can state a false
    // count: atoms(s, -1, 0) writes -1 and no names. Names repeat after k3, which keeps the very
    // long case from filling the atom table.
    auto atoms = [](ChunkStream* s, int32_t count, int32_t written) {
        bool ok = streamWriteInts(s, &count, 1);
        for (int32_t i = 0; i < written; i++) {
            Atom a = atomIntern(("k" + std::to_string(i % 4)).c_str());
            ok = ok && streamWriteAtoms(s, &a, 1);
        }
        return ok;
    };
    auto texts = [](ChunkStream* s, int32_t count) {
        StringList list;
        for (int32_t i = 0; i < count; i++) stringFromText(*stringListPush(list), "t");
        bool ok = streamWriteTextList(s, list);
        stringListRelease(list);
        return ok;
    };
    // Shared by the cases through their captures, so it is freed only after the loop.
    DataRecord* emptyRecord = recordNew();
    struct Case {
        const char* name;
        bool accepted;
        std::function<bool(ChunkStream*)> write;
    };
    // The sound case shows the order of the items: cluster names, the keys of each cluster, one
    // record for each key, then string keys and as many strings. The others break a single count
    // in that order.
    const std::vector<Case> cases = {
        {"sound", true, [&](ChunkStream* s) {
             return atoms(s, 1, 1) && atoms(s, 1, 1) && recordWriteBinary(s, emptyRecord) && atoms(s, 2, 2) && texts(s, 2);
         }},
        {"string keys and strings disagree", false,
         [&](ChunkStream* s) { return atoms(s, 0, 0) && atoms(s, 2, 2) && texts(s, 1); }},
        {"negative cluster count", false, [&](ChunkStream* s) { return atoms(s, -1, 0); }},
        {"fewer records than keys", false,
         [&](ChunkStream* s) { return atoms(s, 1, 1) && atoms(s, 2, 2) && recordWriteBinary(s, emptyRecord); }},
        {"more records than any game", false,
         [&](ChunkStream* s) { return atoms(s, 1, 1) && atoms(s, kMaxPackedRecords + 1, kMaxPackedRecords + 1); }},
    };
    GameFolder folder;
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        std::string path = folder / ("case" + std::to_string(i));
        ChunkStream* w = streamCreate(path.c_str());
        streamSetOption(w, A("dictionary"));
        ASSERT_TRUE(cases[i].write(w));
        // The file has to be flushed and closed before it is opened for reading below.
        ASSERT_TRUE(streamFlushClose(w));
        // Starts with one string in it, so a refused read that had already cleared or added
        // something would change the description.
        Database* db = databaseNew();
        *arrayGrow(db->stringKeys, 1) = A("kept");
        stringFromText(*stringListPush(db->strings), "old");
        ChunkStream* r = streamOpenPath(path.c_str());
        EXPECT_EQ(databaseReadPacked(db, r), cases[i].accepted);
        streamClose(r);
        if (!cases[i].accepted) {
            EXPECT_EQ(describe(db), "string kept=old\n");
        } else {
            // The sound file has one cluster with one key, hence one entry.
            EXPECT_EQ(db->clusters.data[0]->entries.count, 1);
        }
        databaseFree(db);
    }
    recordFree(emptyRecord);
}

}  // namespace
