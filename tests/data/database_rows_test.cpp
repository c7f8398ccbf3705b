/*
 * Merges short database rows as text into the MAIN settings record, runs databaseSetup over them
 * and checks the outcome: busy signal settings, installed databases, their folders and the zone
 * index. Each loop case makes its own GameFolder, which empties the databases, configuration and
 * settings, so rows of one case don't reach the next. The order is folder first, then row text,
 * then databaseSetup, because making the folder clears whatever was merged before it. The fixture
 * restores the hooks and busy signal state, which the folder leaves alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/game_config.h"
#include "data/record_text.h"
#include "data/settings.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace gametest;

// The parsed lines belong to this function, so they are released once the merge is done.
void mainFromText(const std::string& text) {
    StringList lines = recordTextLines(text.c_str(), int64_t(text.size()));
    recordMerge(settingsMain(), mergeDuplicate, lines);
    stringListRelease(lines);
}

// Paths under a folder opened relative to the root carry a doubled "/".
std::string normal(SharedString path) {
    // Works on the text alone, so the folder need not exist: "root//res" becomes "root/res". The
    // string is consumed by takeText.
    return std::filesystem::path(takeText(path)).lexically_normal().string();
}

// Kept at file scope because the hook below receives only the two atoms and no object to store
// them in.
std::vector<std::pair<Atom, Atom>> blendCalls;
void recordBlends(int32_t a, int32_t b) { blendCalls.push_back({a, b}); }

struct Rows : ::testing::Test {
    // Both copies are taken while the fixture is constructed, before SetUp replaces the hook;
    // taken later, they would save the test's own hook.
    DataHooks saved = dataHooks;
    BusySignalState busySaved = busySignal;
    void SetUp() override {
        blendCalls.clear();
        dataHooks.busySignalSetBlends = recordBlends;
    }
    void TearDown() override {
        dataHooks = saved;
        busySignal = busySaved;
    }
};

TEST_F(Rows, BusySettings) {
    struct Case {
        const char* lines;
        // Colours are read in fours as red, green, blue, alpha, with alpha stored on top: 1 2 3 4
        // gives 0x04010203. With seven values the second four is incomplete, so the first colour
        // serves both. Fewer than four leave the grey default. 256 as red shifts to 256 << 16 =
        // 0x01000000 and so spills into alpha.
        uint32_t color0, color1;
        Atom blend0, blend1;
        // BusySetup needs all three values, or the defaults 10, 30, 1 stay. Height and gap below 1
        // become 1, while a step is replaced only when it is 0, so -2 is kept.
        int32_t height, gap, step;
    } cases[] = {
        {"INTEGERS BusyColors = 255 0 0 255", 0xFFFF0000, 0xFFFF0000, 0, 0, 10, 30, 1},
        {"INTEGERS BusyColors = 1 2 3 4 5 6 7 8", 0x04010203, 0x08050607, 0, 0, 10, 30, 1},
        {"INTEGERS BusyColors = 1 2 3 4 5 6 7", 0x04010203, 0x04010203, 0, 0, 10, 30, 1},
        {"INTEGERS BusyColors = 1 2 3", 0xFF808080, 0xFF808080, 0, 0, 10, 30, 1},
        // Out-of-range values are combined without masking.
        {"INTEGERS BusyColors = 256 0 0 0", 0x01000000, 0x01000000, 0, 0, 10, 30, 1},
        {"ATOMS BusyBlends = add sub", 0xFF808080, 0xFF808080, A("add"), A("sub"), 10, 30, 1},
        {"ATOMS BusyBlends = add", 0xFF808080, 0xFF808080, A("add"), A("add"), 10, 30, 1},
        {"INTEGERS BusySetup = 4 8 2", 0xFF808080, 0xFF808080, 0, 0, 4, 8, 2},
        {"INTEGERS BusySetup = 0 -3 0", 0xFF808080, 0xFF808080, 0, 0, 1, 1, 1},
        {"INTEGERS BusySetup = 5 6 -2", 0xFF808080, 0xFF808080, 0, 0, 5, 6, -2},
        {"INTEGERS BusySetup = 5 6", 0xFF808080, 0xFF808080, 0, 0, 10, 30, 1},
    };
    for (const Case& c : cases) {
        // The folder does not reset busySignal, so a default expected after a case with other
        // values also checks that setup writes the defaults again.
        GameFolder game;
        blendCalls.clear();
        // A row that installs nothing still sets the indicator up.
        mainFromText(std::string("BEGIN database X\nATOMS Flags = EXPORT\n") + c.lines + "\nEND\n");
        databaseSetup();
        EXPECT_EQ(databaseCount(), 0);
        EXPECT_EQ(busySignal.busyColors[0], c.color0) << c.lines;
        EXPECT_EQ(busySignal.busyColors[1], c.color1) << c.lines;
        // Must stop the test here, since the next checks index the first call.
        ASSERT_EQ(blendCalls.size(), 1u) << c.lines;
        EXPECT_EQ(blendCalls[0].first, c.blend0) << c.lines;
        EXPECT_EQ(blendCalls[0].second, c.blend1) << c.lines;
        EXPECT_EQ(busySignal.busyBarHeight, c.height) << c.lines;
        EXPECT_EQ(busySignal.busyBarGap, c.gap) << c.lines;
        EXPECT_EQ(busySignal.busyStep, c.step) << c.lines;
    }
}

TEST_F(Rows, FlagsAndFolders) {
    struct Case {
        const char* lines;
        // A row without Flags is installed; once it has Flags, INSTALL must be among them, so USER
        // IMPORT alone installs nothing.
        bool installed, skipPacked, writePacked;
        const char* resource;  // under the game folder; the user folder is the root here
        const char* folder;
    } cases[] = {
        {"", true, false, false, "", ""},
        {"ATOMS Flags = INSTALL", true, false, false, "", ""},
        {"ATOMS Flags = EXPORT", false, false, false, "", ""},
        {"ATOMS Flags = USER IMPORT", false, false, false, "", ""},
        {"ATOMS Flags = INSTALL IMPORT EXPORT", true, true, true, "", ""},
        // Flags are compared exactly, case included.
        {"ATOMS Flags = install", false, false, false, "", ""},
        {"ATOMS Resource = art work\nATOMS Source = src", true, false, false, "art work", "src"},
    };
    for (const Case& c : cases) {
        GameFolder game;
        mainFromText(std::string("BEGIN database LEVELS\n") + c.lines + "\nEND\n");
        databaseSetup();
        ASSERT_EQ(databaseCount(), c.installed ? 1 : 0) << c.lines;
        if (!c.installed) continue;
        Database* db = databaseAt(0);
        EXPECT_EQ(db->zone, A("LEVELS"));
        EXPECT_EQ(db->name, A("LEVELS"));
        EXPECT_EQ(db->skipPacked, c.skipPacked) << c.lines;
        EXPECT_EQ(db->writePacked, c.writePacked) << c.lines;
        EXPECT_EQ(takeText(databaseFolder(0, A("resource"))), game / c.resource) << c.lines;
        // Paths are compared without normalizing, so an empty name means the game path with a
        // trailing "/". The game folder starts empty, so "src" does not exist and its folderDir
        // stays null.
        EXPECT_EQ(std::string(stringChars(db->folder)), game / c.folder) << c.lines;
        // A folder that cannot be listed builds nothing.
        EXPECT_EQ(db->folderDir != nullptr, *c.folder == 0) << c.lines;
    }
}

TEST_F(Rows, UserFlagPutsFoldersUnderTheUserFolder) {
    GameFolder game;
    game.write("user.txt", "kim\n");
    game.write("Users/kim/levels/maps/a.tme", "BEGIN map a\nEND\n");
    // The user's folder has to exist by now: a name without a folder under Users falls back to the
    // root, and the user paths below would fail.
    gameConfigOpenFolders();
    mainFromText(
        "BEGIN database LEVELS\nATOMS Flags = INSTALL USER\nATOM Name = levels\n"
        "ATOM Resource = res\nATOM Save = saves\nEND\n"
        "BEGIN database PLAIN\nATOM Save = saves\nATOM Resource = res\nEND\n");
    databaseSetup();
    ASSERT_EQ(databaseCount(), 2);
    std::string user = game / "Users/kim";
    EXPECT_EQ(normal(databaseFolder(0, A("resource"))), user + "/res");
    EXPECT_EQ(normal(databaseFolder(0, A("save"))), user + "/saves");
    // LEVELS is read from Users/kim/levels, where the subfolder gives the cluster "maps" and the
    // file name gives the entry "a".
    EXPECT_NE(databaseFindEntryAt(0, A("maps"), A("a")), nullptr);
    // Resources stay under the root without USER; saves never do.
    EXPECT_EQ(normal(databaseFolder(1, A("resource"))), game / "res");
    EXPECT_EQ(normal(databaseFolder(1, A("save"))), user + "/saves");
}

TEST_F(Rows, ZoneIndexFollowsTheZoneAndTheList) {
    GameFolder game;
    mainFromText("BEGIN database ONE\nEND\nBEGIN database TWO\nEND\n");
    // Asked before setup on purpose: an answer remembered from here would wrongly still be 0 for
    // TWO afterwards.
    EXPECT_EQ(zoneCurrentIndex(A("TWO")), 0);  // no database yet
    databaseSetup();
    struct Case {
        const char* zone;
        int32_t index;
    } cases[] = {{"TWO", 1}, {"ONE", 0}, {"TWO", 1}, {"NONE", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(zoneCurrentIndex(A(c.zone)), c.index) << c.zone;
}

}  // namespace
