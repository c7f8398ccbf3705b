/*
 * Writes files into a game folder, imports them into a fresh Database and checks which keys and
 * contents arrive. databaseImportStrings takes a folder of text and binary files,
 * databaseImportSource a source folder whose subfolders become clusters. Each test calls the
 * import functions directly, without starting a game, and frees its Database at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/limits.h"
#include "data/database.h"
#include "data/vfs.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace gametest;

const char* kRow = "BEGIN thing x\n  INTEGER N = 1\nEND\n";

std::vector<std::string> keysOf(const RecordCluster* c) { return namesOf(c->keys); }

TEST(DatabaseImport, StringFiles) {
    // An empty line after some text turns into \r, and the line after it is joined with a space:
    // x, an empty line and y give "x\r y".
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, std::string>> entries;  // key, text
    } cases[] = {
        {"before\n#A\r\nx\r\n", {{"A", "x"}}},              // lines before the first key are ignored
        {"#A\n\n\nx\n\n", {{"A", "x\r"}}},                  // empty lines count only after some text
        {"#  spaced   key \ny\n", {{"spaced key", "y"}}},   // keys are collapsed
        {"##A\n###B\n", {{"A", ""}, {"#B", ""}}},           // two signs at most are taken off
        {"#A\n#\nlost\n#B\nb", {{"A", ""}, {"B", "b"}}},    // an empty key drops its text
        {"#A\rx\r\ry", {{"A", "x\r y"}}},                   // CR alone ends a line too
        {"#A\n1\n#A\n2\n", {{"A", "1"}, {"A", "2"}}},       // both kept; lookups take the first
    };
    for (const Case& c : cases) {
        GameFolder game;
        game.write("String/s.txt", c.file);
        // Has a well-formed key, so reading this file by mistake would make the entry count below
        // wrong.
        game.write("String/ignored.dat", "#Z\nz\n");
        Database* db = databaseNew();
        databaseImportStrings((game / "String").c_str(), db);
        ASSERT_EQ(db->strings.count, int32_t(c.entries.size())) << c.file;
        for (size_t i = 0; i < c.entries.size(); i++) {
            EXPECT_EQ(atomName(db->stringKeys.data[i]), c.entries[i].first) << c.file;
            EXPECT_EQ(std::string(stringChars(db->strings.items[i])), c.entries[i].second) << c.file;
        }
        databaseFree(db);
    }
}

TEST(DatabaseImport, BinaryFileAlreadyOpenGivesNoEntry) {
    GameFolder game;
    game.write("String/a.bin", "abc");
    game.write("String/b.bin", "de");
    // Opened before the import, so a.bin is in use when its turn comes. It is passed over, and
    // b.bin still arrives under its name without the extension.
    VfsFile* held = vfsOpenFile(nullptr, (game / "String/a.bin").c_str());
    ASSERT_TRUE(vfsFileOpen(held, false));
    Database* db = databaseNew();
    databaseImportStrings((game / "String").c_str(), db);
    EXPECT_EQ(namesOf(db->stringKeys), std::vector<std::string>{"b"});
    EXPECT_TRUE(vfsFileIsOpen(held));  // left alone
    vfsFileClose(held);
    vfsReleaseFile(held);
    databaseFree(db);
}

TEST(DatabaseImport, NestedFoldersMergeIntoOneCluster) {
    GameFolder game;
    game.write("src/Maps/b.tme", kRow);
    game.write("src/Maps/a.TME", kRow);     // the record extension is exact
    game.write("src/Maps/notes.tme", "no rows here\n");
    game.write("src/Maps/deep/b.tme", "BEGIN thing y\nEND\n");
    game.write("src/Maps/deep/notes.tme", kRow);  // the name is free: the upper file had no rows
    game.write("src/Maps/deep/er/c.tme", kRow);
    game.write("src/Maps/deep/er/broken.tme", "BEGIN thing z\n  INTEGER N = 1\n");  // no END
    game.write("src/Plain.tme", kRow);  // files of the source folder make no cluster
    Database* db = databaseNew();
    databaseImportSource((game / "src").c_str(), db);
    ASSERT_EQ(namesOf(db->clusterNames), std::vector<std::string>{"Maps"});
    // Outer folders go first, and the first file with rows takes a name, so deep/b.tme loses while
    // deep/notes.tme gets in. The files a.TME and broken.tme give nothing.
    EXPECT_EQ(keysOf(db->clusters.data[0]), (std::vector<std::string>{"b", "notes", "c"}));
    DataRecord* b = databaseFindEntryIn(db, A("Maps"), A("b"));
    ASSERT_NE(b, nullptr);
    // Row x is in the outer b.tme and row y in deep/b.tme, so this tells which one was kept.
    EXPECT_TRUE(recordNextRow(b, A("thing"), A("x")));
    databaseFree(db);
}

TEST(DatabaseImport, LinkedFoldersAreNotFollowed) {
    GameFolder game;
    game.write("src/Loop/a.tme", kRow);
    game.write("src/Loop/real/b.tme", kRow);
    game.write("elsewhere/c.tme", kRow);
    // Relative targets count from the folder that holds the link: self and up both lead back to
    // src/Loop. The link away points outside the source, and a key c would show that it had been
    // followed.
    ASSERT_EQ(symlink(".", (game / "src/Loop/self").c_str()), 0);
    ASSERT_EQ(symlink("..", (game / "src/Loop/real/up").c_str()), 0);
    ASSERT_EQ(symlink((game / "elsewhere").c_str(), (game / "src/Loop/away").c_str()), 0);
    Database* db = databaseNew();
    databaseImportSource((game / "src").c_str(), db);
    ASSERT_EQ(db->clusters.count, 1);
    EXPECT_EQ(keysOf(db->clusters.data[0]), (std::vector<std::string>{"a", "b"}));
    databaseFree(db);
}

TEST(DatabaseImport, FolderDepthIsCapped) {
    GameFolder game;
    std::string path = "src/Deep";
    // Writes one file on each level, kMaxFolderDepth + 2 in all. With a cap of 2 that would be f0
    // to f3, of which f0 to f2 are kept and f3, one level too deep, is dropped.
    for (int32_t depth = 0; depth <= kMaxFolderDepth + 1; depth++) {
        game.write(path + "/f" + std::to_string(depth) + ".tme", kRow);
        path += "/d";
    }
    Database* db = databaseNew();
    databaseImportSource((game / "src").c_str(), db);
    ASSERT_EQ(db->clusters.count, 1);
    std::vector<std::string> keys = keysOf(db->clusters.data[0]);
    ASSERT_EQ(keys.size(), size_t(kMaxFolderDepth + 1));
    EXPECT_EQ(keys.back(), "f" + std::to_string(kMaxFolderDepth));
    databaseFree(db);
}

TEST(DatabaseImport, MissingFoldersGiveNothing) {
    GameFolder game;
    Database* db = databaseNew();
    databaseImportSource((game / "none").c_str(), db);
    databaseImportStrings((game / "none").c_str(), db);
    EXPECT_EQ(db->clusters.count, 0);
    EXPECT_EQ(db->strings.count, 0);
    databaseFree(db);
}

}  // namespace
