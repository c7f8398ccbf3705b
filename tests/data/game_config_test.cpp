/*
 * Checks how a game's configuration is found, merged and saved: the user name, the root, user and
 * work folders, text rows laid over rows already held, and a save followed by a new start. The
 * tests share the global settings records, gameConfig and databaseList. A GameFolder empties these
 * when it is made, so it comes before any merge or startup. The helpers release the strings and
 * line lists they are handed and return plain std::string values.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/game_config.h"
#include "data/record_text.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace gametest;
namespace fs = std::filesystem;

// The expected name when user.txt gives none: the password entry of the current user id, then the
// USER variable, then an empty string.
std::string login() {
    const passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_name && *entry->pw_name) return entry->pw_name;
    const char* user = getenv("USER");
    return user ? user : "";
}

std::string normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }
// The folder is dereferenced, so a null one must not be passed.
std::string dirPath(const VfsDir* dir) { return normal(takeText(vfsDirPath(*dir))); }

void mergeText(DataRecord* record, const std::string& text) {
    StringList lines = recordTextLines(text.c_str(), int64_t(text.size()));
    recordMerge(record, mergeDuplicate, lines);
    stringListRelease(lines);
}

// Selecting the group puts the record on that row before the key is read. The default of -1 marks
// a key the row lacks, so no case may expect -1 as a real value.
int32_t settingInt(const char* group, const char* key) {
    settingsSelectGroup(A(group));
    return recordIntByName(settingsMain(), A(key), -1);
}

// The text follows the order of rows and fields, so comparing two of these also finds a changed
// order.
std::string recordText(DataRecord* record) {
    StringList lines = recordToText(record);
    std::string text;
    for (int32_t i = 0; i < lines.count; i++) text += std::string(stringChars(lines.items[i])) + "\n";
    stringListRelease(lines);
    return text;
}

TEST(GameConfig, UserName) {
    struct Case {
        // Only the first line counts. Blanks at its ends, the "\r" included, are dropped and inner
        // runs become one space. An empty first line means the login name, even when a name
        // follows on the second.
        const char* file;  // null: no user.txt
        std::string name;
    } cases[] = {
        {"  ann \t  lee  \r\nsecond line\n", "ann lee"},
        {"solo", "solo"},
        {"   \t \n", login()},  // only blanks: the login name
        {"\nann\n", login()},
        {nullptr, login()},
    };
    for (const Case& c : cases) {
        GameFolder game;
        if (c.file) game.write("user.txt", c.file);
        EXPECT_EQ(takeText(userName()), c.name) << (c.file ? c.file : "(none)");
    }
    GameFolder game;
    // A line longer than 1023 characters is cut to 1023, not refused.
    game.write("user.txt", std::string(1500, 'a'));
    EXPECT_EQ(takeText(userName()), std::string(1023, 'a'));
}

TEST(GameConfig, UserAndWorkFolders) {
    struct Case {
        const char* name;
        const char* user;  // relative to the game folder
        // The work folder is "Work" below the user folder when that exists, else the user folder
        // itself. With the root as user folder the same rule gives the root's Work.
        const char* work;
    } cases[] = {
        {"ann lee", "Users/ann lee", "Users/ann lee/Work"},
        {"bob", "Users/bob", "Users/bob"},  // no Work folder
        {"nobody", "", "Work"},             // no folder of their own
        // Names that are no plain names never become folders.
        {"x/../../elsewhere", "", "Work"},
        {"..", "", "Work"},
        {".", "", "Work"},
        {"NUL>x", "", "Work"},
        {"c:", "", "Work"},
    };
    for (const Case& c : cases) {
        GameFolder game;
        game.write("user.txt", c.name);
        game.write("Users/ann lee/Work/keep.txt", "");
        game.write("Users/bob/keep.txt", "");
        // Users/x and elsewhere both exist, so "x/../../elsewhere" would lead to a real folder.
        // Only the check of the name itself can turn it down.
        game.write("Users/x/keep.txt", "");
        game.write("elsewhere/keep.txt", "");
        game.write("Work/keep.txt", "");
        gameConfigOpenFolders();
        // Normalizing keeps a trailing "/", so the root is compared with game / "" rather than
        // with the bare path.
        EXPECT_EQ(dirPath(gameConfig.rootFolder), normal(game / ""));
        EXPECT_EQ(dirPath(gameConfig.userFolder), normal(game / c.user)) << c.name;
        EXPECT_EQ(dirPath(gameConfig.workFolder), normal(game / c.work)) << c.name;
    }
}

TEST(GameConfig, TextConfigurationMergesInResetMode) {
    GameFolder game("tuned");
    // Rows as a packed configuration would have left them.
    mergeText(settingsMain(),
              "BEGIN settings VISUAL\n INTEGER ScreenX = 100\n INTEGER ScreenY = 200\nEND\n"
              "BEGIN settings DISPLAY\n INTEGER HardwareScale = 2\nEND\n"
              "BEGIN database MAIN\n ATOMS Flags = INSTALL EXPORT\nEND\n");
    // The rows above must be in the record by now, since startup merges the user's text
    // configuration into them.
    databaseStartup(A("tuned"));

    EXPECT_EQ(normal(takeText(gameConfigPath())), game / "Users/ann lee/tuned.tmi");
    EXPECT_FALSE(gameConfig.mainConfigRead);
    EXPECT_EQ(settingsCurrent(), settingsScratch());
    struct Case {
        const char* group;
        const char* key;
        int32_t value;
    } cases[] = {
        {"VISUAL", "ScreenX", 640},   // the user's row replaces the fields...
        {"VISUAL", "ScreenY", -1},    // ...all of them
        {"DISPLAY", "HardwareScale", 2},
        {"SOUND", "Disable", 1},      // a row of its own is added
    };
    for (const Case& c : cases) EXPECT_EQ(settingInt(c.group, c.key), c.value) << c.group << " " << c.key;
    // The loop left SOUND selected, so the group has to be chosen again.
    settingsSelectGroup(A("VISUAL"));
    // The defaults passed are all 0, so a w of 1 can't come from them.
    Vector4 scale = recordVectorByName(settingsMain(), A("SpriteScale"), 0, 0, 0, 0);
    EXPECT_EQ(scale.x, 2.0f);
    EXPECT_EQ(scale.w, 1.0f);
    // Without a packed configuration the database rows keep their Flags.
    recordResetCursor(settingsMain());
    // Needs the cursor reset above, because the search goes on from the current row.
    ASSERT_TRUE(recordNextRow(settingsMain(), A("database"), A("MAIN")));
    EXPECT_EQ(atomNames(recordAtomsByName(settingsMain(), A("Flags"))),
              (std::vector<std::string>{"INSTALL", "EXPORT"}));

    // Startup makes this database and names it after the game, while its zone is the row's name,
    // MAIN.
    Database* db = databaseList.mainDatabase;
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->name, A("tuned"));
    EXPECT_EQ(db->zone, A("MAIN"));
    EXPECT_EQ(std::string(stringChars(db->folder)), game / "");
    EXPECT_EQ(databaseCount(), 0);  // listed when its row is set up
}

TEST(GameConfig, WriteBackKeepsEveryValue) {
    GameFolder game("tuned");
    databaseStartup(A("tuned"));
    // Merged after startup, so these rows are in memory only until the save. The second vector has
    // two components on purpose; the missing ones must read back as 0.
    mergeText(settingsMain(),
              "BEGIN settings EXTRA\n"
              " VECTOR Tint = |0.5 0.25 1 1|\n"
              " VECTORS Path = |1 2 3 4| |5 6|\n"
              " FLOAT Scale = 2.5\n"
              " ATOMS Words = alpha beta\n"
              " INTEGERS Counts = -1 0 7\n"
              "END\n");
    std::string before = recordText(settingsMain());
    ASSERT_TRUE(gameConfigSave());

    std::string user = game / "Users/ann lee";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(user)) files.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Work", "tuned.tmi"}));  // no temporary left behind

    // Clears everything held in memory, so the equal text below can only come from the saved file.
    gameStateReset();
    databaseStartup(A("tuned"));
    EXPECT_EQ(recordText(settingsMain()), before);
    settingsSelectGroup(A("EXTRA"));
    SharedArray<Vector4> path = settingsVectorsByName(A("Path"));
    ASSERT_EQ(path.count, 2);
    EXPECT_EQ(path.data[1].x, 5.0f);
    EXPECT_EQ(path.data[1].z, 0.0f);
    // The array returned by the lookup is the caller's to release.
    arrayRelease(path);
}

TEST(GameConfig, WriteBackNeedsAGame) {
    GameFolder game;
    // No databaseStartup has run here, so the save has no game to write for and must return false.
    EXPECT_FALSE(gameConfigSave());
}

}  // namespace
