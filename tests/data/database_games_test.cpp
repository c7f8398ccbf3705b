/*
 * Sets up small games from folders on disk and checks what the database lookups then answer. The
 * fixture puts recordCompile into the global dataHooks, so the compile step of set-up only notes
 * its folder in the list compiled. The first test has one database, the second adds another whose
 * entries and texts win over those of MAIN, and the last asks without any set-up. databaseStartup
 * has to run before databaseSetup.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/game_config.h"
#include "data/record_text.h"
#include "data/settings.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace gametest;

// Gives a missing entry and one without rows different answers. The cursor is reset after the
// read, so the next reader of the same record starts from the first row again.
std::string fileOf(DataRecord* entry) {
    if (!entry) return "<none>";
    if (!recordNextRow(entry, 0, 0)) return "<no row>";
    std::string file = atomName(recordAtomByName(entry, A("File"), 0));
    recordResetCursor(entry);
    return file;
}

std::vector<std::string> compiled;
bool recordCompile(const char* folder) {
    compiled.push_back(folder);
    return true;
}

struct Games : ::testing::Test {
    // Copied when googletest builds the fixture, before SetUp swaps the hook; TearDown needs it
    // because dataHooks outlives the test.
    DataHooks saved = dataHooks;
    void SetUp() override {
        compiled.clear();
        dataHooks.modulesCompileAll = recordCompile;
    }
    void TearDown() override { dataHooks = saved; }
};

TEST_F(Games, OneDatabaseGame) {
    GameFolder game("solo");
    databaseStartup(A("solo"));
    databaseSetup();

    ASSERT_EQ(databaseCount(), 1);
    EXPECT_EQ(databaseMainIndex(), 0);
    EXPECT_EQ(databaseZoneAt(0), A("MAIN"));
    EXPECT_EQ(databaseNameAt(0), A("solo"));
    EXPECT_EQ(settingsCurrent(), settingsScratch());
    EXPECT_EQ(settingsMain()->cursor, -1);

    // Folders of files with rows become clusters; "Notes" holds none. The
    // "Object" and "Scripta" folders are clusters like any other when their
    // files hold rows.
    EXPECT_TRUE(atomNames(databaseFlagsAt(0)).empty());
    Database* db = databaseAt(0);
    EXPECT_EQ(namesOf(db->clusterNames), (std::vector<std::string>{"Object", "Texture"}));
    EXPECT_EQ(db->clusters.count, db->clusterNames.count);

    // Files of a folder come before its subfolders; the outer wall wins.
    EXPECT_EQ(atomNames(databaseClusterKeys(A("Texture"))), (std::vector<std::string>{"wall", "floor"}));
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("wall"))), "brick");
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("floor"))), "tiles");
    EXPECT_EQ(databaseFindEntry(A("Texture"), A("door")), nullptr);
    EXPECT_EQ(databaseFindEntry(A("Notes"), A("readme")), nullptr);

    struct Case {
        const char* key;
        std::string text;
    } strings[] = {
        {"Title", "Hello world\r Again"},
        {"Two words", "Second"},
        {"blob", std::string("AB\0C", 4)},
        {"empty", ""},
        {"Dropped", "<none>"},  // text after an empty key line is dropped
        {"", "<none>"},
    };
    for (const Case& c : strings) {
        const SharedString* text = databaseStringText(0, A(c.key));
        ByteBuffer bytes = databaseStringBytes(0, A(c.key));
        // The size counts the closing NUL, hence the minus one. The length is passed on because
        // "blob" has a NUL inside, which would cut a C string to "AB".
        std::string got = text ? std::string(text->text, size_t(text->size - 1)) : "<none>";
        EXPECT_EQ(got, c.text) << c.key;
        if (text) EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data), size_t(bytes.count)), c.text);
        else EXPECT_EQ(bytes.count, 0);
        // The bytes belong to the caller, who releases them even when the key was missing and the
        // count is 0.
        arrayRelease(bytes);
    }

    struct FolderCase {
        const char* which;
        std::string path;
    } folders[] = {
        {"save", game / "saves"},
        {"log", game / "logs"},
        {"resource", game / "res"},
        {"other", ""},
    };
    for (const FolderCase& c : folders) EXPECT_EQ(takeText(databaseFolder(0, A(c.which))), c.path) << c.which;

    EXPECT_EQ(compiled, std::vector<std::string>{game / "solo"});
}

TEST_F(Games, LaterDatabaseOverrides) {
    GameFolder game("duo");
    databaseStartup(A("duo"));
    // Only the first MAIN row counts (the text configuration itself cannot
    // repeat a row: its rows merge in RESET mode).
    const char* extra = "BEGIN database MAIN\nATOM Source = elsewhere\nEND\n";
    // The row has to be merged in before databaseSetup, which makes the databases from the rows of
    // this record. The lines are released once the merge is done.
    StringList lines = recordTextLines(extra, int64_t(strlen(extra)));
    recordMerge(settingsMain(), mergeDuplicate, lines);
    stringListRelease(lines);
    databaseSetup();

    // TOOLS is not installed and the second MAIN row is skipped.
    ASSERT_EQ(databaseCount(), 2);
    EXPECT_EQ(databaseZoneAt(0), A("MAIN"));
    EXPECT_EQ(databaseZoneAt(1), A("EXTRA"));
    EXPECT_EQ(databaseNameAt(1), A("extra"));
    // Indices count the databases that were set up, not the rows: EXTRA is 1 although TOOLS and a
    // second MAIN are listed too.
    EXPECT_EQ(databaseIndexOfZone(A("EXTRA")), 1);
    EXPECT_EQ(databaseIndexOfZone(A("TOOLS")), -1);

    // Without an index the later database is asked first, so marble from EXTRA hides brick from
    // MAIN, which stays reachable through index 0.
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("wall"))), "marble");
    EXPECT_EQ(fileOf(databaseFindEntryAt(0, A("Texture"), A("wall"))), "brick");
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("roof"))), "slate");
    EXPECT_EQ(atomNames(databaseClusterKeys(A("Texture"))), (std::vector<std::string>{"door", "wall", "roof"}));

    DataRecord* hero = databaseFindEntry(A("Object"), A("hero"));
    ASSERT_NE(hero, nullptr);
    // Fields are read from the row under the cursor, so the record has to be moved to the hero row
    // first.
    ASSERT_TRUE(recordNextRow(hero, A("object"), A("hero")));
    EXPECT_EQ(recordIntByName(hero, A("Speed"), 0), 5);

    EXPECT_EQ(textOf(databaseStringTextAny(A("Title"))), "Extra title");
    EXPECT_EQ(textOf(databaseStringText(0, A("Title"))), "Main title");
    // EXTRA has no Motto, so the search falls back to MAIN; asking database 1 alone finds nothing.
    EXPECT_EQ(textOf(databaseStringTextAny(A("Motto"))), "Kept from main");
    EXPECT_EQ(textOf(databaseStringText(1, A("Motto"))), "<none>");

    EXPECT_EQ(compiled, (std::vector<std::string>{game / "duo", game / "extra"}));
}

TEST_F(Games, LookupsWithoutDatabases) {
    GameFolder game;
    EXPECT_EQ(databaseCount(), 0);
    EXPECT_EQ(databaseStringText(0, A("Title")), nullptr);
    EXPECT_EQ(databaseStringTextAny(A("Title")), nullptr);
    ByteBuffer bytes = databaseStringBytes(0, A("Title"));
    EXPECT_EQ(bytes.count, 0);
    EXPECT_EQ(takeText(databaseFolder(0, A("save"))), "");
    EXPECT_EQ(databaseFindEntry(A("Texture"), A("wall")), nullptr);
    EXPECT_EQ(databaseFindEntryAt(-1, A("Texture"), A("wall")), nullptr);
    EXPECT_EQ(databaseClusterKeys(A("Texture")).count, 0);
    // Answers 0 even with no database, so this index alone does not prove that one exists;
    // databaseCount does.
    EXPECT_EQ(zoneCurrentIndex(A("MAIN")), 0);
    EXPECT_EQ(databaseNameAt(3), 0);
}

}  // namespace
