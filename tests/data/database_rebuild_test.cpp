// Clearing a database by name and rebuilding one or all of them from their
// source folders as they are on disk now.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/chunk_stream.h"
#include "data/database.h"
#include "data/record_binary.h"
#include "data/settings.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace gametest;

std::string fileOf(DataRecord* entry) {
    if (!entry || !recordNextRow(entry, 0, 0)) return "<none>";
    std::string file = atomName(recordAtomByName(entry, A("File"), 0));
    recordResetCursor(entry);
    return file;
}

// Each compile the build asks for: the folder and the database being built.
std::vector<std::pair<std::string, int32_t>> compiled;
bool recordCompile(const char* folder) {
    compiled.emplace_back(folder, databaseBuildingIndex());
    return true;
}

struct Rebuild : ::testing::Test {
    DataHooks saved = dataHooks;
    GameFolder game{"duo"};
    void SetUp() override {
        dataHooks.modulesCompileAll = recordCompile;
        databaseStartup(A("duo"));
        databaseSetup();
        compiled.clear();
    }
    void TearDown() override { dataHooks = saved; }
};

TEST_F(Rebuild, ClearByNameEmptiesOnlyThatDatabase) {
    EXPECT_FALSE(databaseClearByName(A("EXTRA")));  // a zone, not a name
    EXPECT_TRUE(databaseClearByName(A("extra")));
    EXPECT_EQ(databaseAt(1)->clusters.count, 0);
    EXPECT_EQ(databaseAt(1)->strings.count, 0);
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("wall"))), "brick");
    EXPECT_EQ(textOf(databaseStringTextAny(A("Title"))), "Main title");
    EXPECT_TRUE(compiled.empty());
}

TEST_F(Rebuild, OneByNameReadsTheSourceFolderAsItIsNow) {
    game.write("extra/Texture/wall.tme", "BEGIN Texture wall\n  ATOM File = granite\nEND\n");
    game.write("extra/Texture/more/gate.tme", "BEGIN Texture gate\n  ATOM File = iron\nEND\n");
    std::filesystem::remove(game / "extra/Texture/door.tme");
    game.write("extra/String/strings.txt", "#Title\nRebuilt title\n");

    EXPECT_FALSE(databaseRebuildByName(A("nowhere")));
    EXPECT_TRUE(databaseRebuildByName(A("extra")));
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("wall"))), "granite");
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("gate"))), "iron");
    EXPECT_EQ(fileOf(databaseFindEntryAt(1, A("Texture"), A("door"))), "<none>");
    EXPECT_EQ(textOf(databaseStringTextAny(A("Title"))), "Rebuilt title");
    EXPECT_EQ(fileOf(databaseFindEntryAt(0, A("Texture"), A("wall"))), "brick");

    // The main database comes first in the list: its scripts still get its zone.
    EXPECT_TRUE(databaseRebuildByName(A("duo")));
    using Compile = std::pair<std::string, int32_t>;
    EXPECT_EQ(compiled, (std::vector<Compile>{{game / "extra", 1}, {game / "duo", 0}}));
    EXPECT_EQ(databaseBuildingIndex(), 1);
    EXPECT_EQ(settingsCurrent(), settingsScratch());
}

TEST_F(Rebuild, AllInListOrder) {
    game.write("duo/Texture/roof.tme", "BEGIN Texture roof\n  ATOM File = tile\nEND\n");
    databaseRebuildAll();
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("roof"))), "tile");
    EXPECT_EQ(fileOf(databaseFindEntry(A("Texture"), A("wall"))), "marble");
    EXPECT_EQ(atomNames(databaseClusterKeys(A("Texture"))), (std::vector<std::string>{"door", "wall", "roof"}));
    ASSERT_EQ(compiled.size(), 2u);
    EXPECT_EQ(compiled[0].second, 0);
    EXPECT_EQ(compiled[1].second, 1);
}

// A rebuilt database that writes its packed file stores the configuration
// that set-up would: the MAIN record for the main database, not the scratch
// record that is current while the game runs.
TEST_F(Rebuild, ThePackedFileOfTheMainDatabaseKeepsTheGameConfiguration) {
    databaseAt(0)->writePacked = 1;
    ASSERT_TRUE(databaseRebuildByName(A("duo")));
    ChunkStream* stream = streamOpenPath((game / "duo.tmd").c_str());
    ASSERT_NE(stream, nullptr);
    DataRecord* config = recordNew();
    EXPECT_TRUE(recordReadBinary(stream, config));
    EXPECT_TRUE(recordNextRow(config, A("database"), A("EXTRA")));
    streamClose(stream);
    recordFree(config);
    EXPECT_EQ(settingsCurrent(), settingsScratch());
}

}  // namespace
