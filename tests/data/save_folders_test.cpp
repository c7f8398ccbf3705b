/*
 * Runs the save functions against real files in a temporary game folder with two databases, MAIN
 * and EXTRA. The current zone, supplied through a hook, decides whose folders are used, and the
 * extension and version range held in a global complete the path and the check on opening. The
 * fixture sets these up before each test and restores the globals after it. The tests write a
 * save, read it back and look at the disk, which shows which names and extensions are refused and
 * that an existing save survives an abandoned one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/log_sink.h"
#include "data/chunk_stream.h"
#include "data/database.h"
#include "data/game_config.h"
#include "data/save_folders.h"
#include "data/vfs.h"
#include "tests/data/game_test_support.h"
#include "tests/diag_capture.h"

namespace {

using namespace gametest;

// Shared by the tests and the hook: a test assigns a zone here and the next folder lookup sees it.
Atom zoneOfTest = 0;
Atom testZone() { return zoneOfTest; }

// A game of two databases with their own folders, set up in a fresh
// temporary folder; the save extension and version range start afresh.
struct Saves : ::testing::Test {
    // Both copies are taken when the fixture is constructed, before SetUp changes the globals, so
    // that TearDown can restore what other tests rely on.
    SaveFolders saved = saveFolders;
    DataHooks savedHooks = dataHooks;
    GameFolder game;
    void SetUp() override {
        // With these zeros the extension is "tms" and new saves carry version 0.
        saveFolders = SaveFolders{0, 0, 0};
        dataHooks.saveCurrentZone = testZone;
        zoneOfTest = 0;
        // The file has to be on disk before databaseStartup is called with its name.
        game.write("g.tmi",
                   "BEGIN database MAIN\nATOM Save = saves\nATOM Resource = res\nEND\n"
                   "BEGIN database EXTRA\nATOM Save = extra_saves\nATOM Resource = extra_res\nEND\n");
        databaseStartup(A("g"));
        databaseSetup();
        // Saving makes no folders, so MAIN's save folder is created here. EXTRA's is left out,
        // which a later test uses to make a save fail.
        std::filesystem::create_directory(game / "saves");
    }
    void TearDown() override {
        saveFolders = saved;
        dataHooks = savedHooks;
    }

    // A save holding the version and one more int, flushed.
    bool writeSave(const char* name, int32_t payload) {
        ChunkStream* s = saveCreate(A(name));
        if (!s) return false;
        // The save takes its place under its name at the flushing close; a plain streamClose would
        // drop it.
        return streamWriteInts(s, &payload, 1) && streamFlushClose(s);
    }
    // The int after the version, or -1 when the save does not open.
    int32_t readSave(const char* name) {
        // Opening already reads and checks the version, so the next int in the stream is the
        // payload.
        ChunkStream* s = saveOpen(A(name));
        if (!s) return -1;
        // No test writes -2, so it cannot be mistaken for a payload or for the -1 of a save that
        // did not open.
        int32_t payload = -2;
        streamReadInts(s, &payload, 1);
        streamClose(s);
        return payload;
    }
    bool exists(const std::string& name) { return std::filesystem::exists(game / name); }
};

TEST_F(Saves, FoldersOfTheCurrentZone) {
    struct Case {
        const char* zone;
        std::string texture, sound, music, animation, saves, quick;
    } cases[] = {
        {"MAIN", game / "res/Texture", game / "res/Sound", game / "res/Music", game / "res/Animation",
         game / "saves", game / "saves/quick.tms"},
        {"EXTRA", game / "extra_res/Texture", game / "extra_res/Sound", game / "extra_res/Music",
         game / "extra_res/Animation", game / "extra_saves", game / "extra_saves/quick.tms"},
        // A zone no database serves reads the first database.
        {"NOWHERE", game / "res/Texture", game / "res/Sound", game / "res/Music", game / "res/Animation",
         game / "saves", game / "saves/quick.tms"},
    };
    for (const Case& c : cases) {
        // The zone is matched with the database of the same name. The paths are asked for anew
        // after each change, so nothing may be remembered from the previous zone.
        zoneOfTest = A(c.zone);
        EXPECT_EQ(takeText(resourceTextureDir()), c.texture) << c.zone;
        EXPECT_EQ(takeText(resourceSoundDir()), c.sound) << c.zone;
        EXPECT_EQ(takeText(resourceMusicDir()), c.music) << c.zone;
        EXPECT_EQ(takeText(resourceAnimationDir()), c.animation) << c.zone;
        EXPECT_EQ(takeText(saveDir()), c.saves) << c.zone;
        EXPECT_EQ(takeText(savePath(A("quick"))), c.quick) << c.zone;
    }
    saveSetExtension(A("dat"));
    EXPECT_EQ(takeText(savePath(A("quick"))), game / "saves/quick.dat");
    // Atom 0 brings back the default extension.
    saveSetExtension(0);
    EXPECT_EQ(takeText(savePath(A("quick"))), game / "saves/quick.tms");
}

TEST_F(Saves, WithoutDatabasesTheRootAndUserFoldersServe) {
    // From here no database can supply folders, so the paths come from the root and user folders
    // of the game configuration.
    databaseListFree();
    std::string root = takeText(vfsDirFilePath(*gameConfig.rootFolder, "", nullptr));
    std::string user = takeText(vfsDirFilePath(*gameConfig.userFolder, "", nullptr));
    // Stops the test before it writes anything if the root folder lies outside the temporary game
    // folder.
    ASSERT_NE(root.find(game.path), std::string::npos);
    EXPECT_EQ(takeText(resourceTextureDir()), root + "/Texture");
    EXPECT_EQ(takeText(resourceMusicDir()), root + "/Music");
    EXPECT_EQ(takeText(saveDir()), user);
    ASSERT_TRUE(writeSave("lonely", 4));
    EXPECT_EQ(readSave("lonely"), 4);
    // The file appears beside g.tmi and not under saves, since the user folder is the game folder
    // itself in this setup.
    EXPECT_TRUE(exists("lonely.tms"));
}

TEST_F(Saves, NamesOutsideTheSaveFolderNameNoSave) {
    // These two files lie where some of the names would lead if they were resolved: "../victim"
    // from the save folder reaches the first, and "inner\victim" with the backslash taken as a
    // separator reaches the second.
    game.write("victim.tms", "keep");
    game.write("saves/inner/victim.tms", "keep");
    const char* names[] = {"../victim", "inner/../../victim", "/victim", "inner/", "inner\\victim", "..",
                           "RAM>victim", "NUL>victim", "c:victim", ""};
    diagSetStderr(false);
    // The warnings go to a file so that their exact text and number can be compared.
    logSinkSetFile(&defaultLog, (game / "diagnostics.txt").c_str());
    for (const char* name : names) {
        // A warning is given once per name until the reset, so each name has to start from a clean
        // state.
        diagReset();
        EXPECT_EQ(takeText(savePath(A(name))), "") << name;
        EXPECT_EQ(saveCreate(A(name)), nullptr) << name;
        EXPECT_EQ(saveOpen(A(name)), nullptr) << name;
        EXPECT_EQ(saveOpen(A(name), "sys:import"), nullptr) << name;
        // Deletion returns nothing to check; its effect is judged by the two victim files after
        // the loop.
        saveDelete(A(name));
        // One line however often the name comes.
        EXPECT_EQ(game.read("diagnostics.txt"),
                  "warning: '" + std::string(name) + "' is not a save name inside the save folder\n");
        // Setting the file again starts it empty. Otherwise the next name would find the previous
        // warning in front of its own.
        logSinkSetFile(&defaultLog, (game / "diagnostics.txt").c_str());
    }
    // The sink and the stderr switch belong to the whole process, so they are put back before
    // other tests run.
    logSinkFree(&defaultLog);
    defaultLog.fileOn = 0;
    diagReset();
    diagSetStderr(true);
    EXPECT_EQ(game.read("victim.tms"), "keep");
    EXPECT_EQ(game.read("saves/inner/victim.tms"), "keep");
    EXPECT_EQ(saveCreate(0), nullptr);
}

// A save under an extension of the engine's own files would list, replace or
// delete the game's settings, databases, images, logs and sounds.
TEST_F(Saves, ExtensionsOfTheEnginesOwnFilesAreRefused) {
    // The list covers more than the plain extensions: "TMD" and "Tga" show that case does not
    // matter, and the last entries have a blank, a second dot, path separators or a device prefix.
    const char* refused[] = {"tmi", "TMD", "tme", "tmg", "Tga", "txt", "bin", "wav", "ogg", "it", "pak",
                             "log", " ", "tms.tmi", "tms/../../victim", "NUL>x", "c:x"};
    // A non-default extension is set first, so a refusal that fell back to the default would show
    // as "tms" instead of "dat".
    ASSERT_TRUE(saveSetExtension(A("dat")));
    for (const char* extension : refused) {
        EXPECT_FALSE(saveSetExtension(A(extension))) << extension;
        EXPECT_EQ(takeText(savePath(A("quick"))), game / "saves/quick.dat") << extension;
    }
    game.write("saves/g.tmi", "settings");
    // This call is refused, so the deletion and the listing that follow still look for "dat" files
    // and leave g.tmi alone.
    saveSetExtension(A("tmi"));
    saveDelete(A("g"));
    EXPECT_TRUE(atomNames(saveList()).empty());
    EXPECT_EQ(game.read("saves/g.tmi"), "settings");
    EXPECT_TRUE(saveSetExtension(0));
    EXPECT_EQ(takeText(savePath(A("quick"))), game / "saves/quick.tms");
}

TEST_F(Saves, SavesInSubFoldersOfTheSaveFolder) {
    // Makes slots as well as old; the saves below need both to exist.
    std::filesystem::create_directories(game / "saves/slots/old");
    ASSERT_TRUE(writeSave("slots/one", 1));
    ASSERT_TRUE(writeSave("slots/old/two", 2));
    EXPECT_EQ(readSave("slots/one"), 1);
    EXPECT_EQ(readSave("slots/old/two"), 2);
    EXPECT_TRUE(exists("saves/slots/old/two.tms"));
    EXPECT_TRUE(atomNames(saveList()).empty());  // the listing is the save folder's own
    saveDelete(A("slots/one"));
    EXPECT_FALSE(exists("saves/slots/one.tms"));
    // No folder is made: into a missing sub-folder the save fails whole.
    EXPECT_FALSE(writeSave("missing/three", 3));
    EXPECT_FALSE(exists("saves/missing"));
}

TEST_F(Saves, VersionRange) {
    ASSERT_TRUE(writeSave("zero", 10));  // written with 0
    EXPECT_EQ(readSave("zero"), 10);

    // A new save is stamped with the upper end of the range, so a range of one number fixes the
    // version written.
    saveSetVersionRange(1, 1);
    ASSERT_TRUE(writeSave("one", 11));
    saveSetVersionRange(5, 5);
    ASSERT_TRUE(writeSave("five", 15));

    // Both ends belong to the range: version 5 opens, while 0 and 1 are too low. A missing file
    // gives the same -1 as a refused version.
    saveSetVersionRange(2, 5);
    struct Case {
        const char* name;
        int32_t payload;
    } cases[] = {{"zero", -1}, {"one", -1}, {"five", 15}, {"missing", -1}};
    for (const Case& c : cases) EXPECT_EQ(readSave(c.name), c.payload) << c.name;

    // New saves carry the highest version of the range.
    ASSERT_TRUE(writeSave("new", 16));
    // The save was stamped 5 under the range 2 to 5, so it opens with 5 as the lower end and is
    // refused once that end is 6.
    saveSetVersionRange(5, 9);
    EXPECT_EQ(readSave("new"), 16);
    saveSetVersionRange(6, 9);
    EXPECT_EQ(readSave("new"), -1);

    game.write("saves/empty.tms", "");
    // Even when version 0 is accepted an empty file does not open, so a missing version is not
    // taken for 0.
    saveSetVersionRange(0, 0);
    EXPECT_EQ(readSave("empty"), -1);

    // Read for a script, a save outside the range is named with the range.
    DiagCapture capture;
    saveSetVersionRange(2, 5);
    // The second argument names the script place that the warning ends with.
    EXPECT_EQ(saveOpen(A("one"), "sys:import"), nullptr);
    EXPECT_EQ(saveOpen(A("empty"), "sys:import"), nullptr);
    EXPECT_EQ(capture.take(), "saves/one.tms: warning: save of version 1, outside 2 to 5 (sys:import)\n"
                              "saves/empty.tms: warning: damaged save: no version (sys:import)\n");
}

TEST_F(Saves, AnUnfinishedSaveLeavesTheOldOne) {
    ASSERT_TRUE(writeSave("slot", 1));
    ChunkStream* s = saveCreate(A("slot"));
    ASSERT_NE(s, nullptr);
    int32_t payload = 2;
    streamWriteInts(s, &payload, 1);
    streamClose(s);  // given up before the flush
    EXPECT_EQ(readSave("slot"), 1);
    ASSERT_TRUE(writeSave("slot", 3));
    EXPECT_EQ(readSave("slot"), 3);
    // The folder must hold a single file, so neither the abandoned write nor the finished ones
    // left a temporary file behind.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(game / "saves")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"slot.tms"});

    // No folder is made for a save: into a missing one it fails whole.
    zoneOfTest = A("EXTRA");
    EXPECT_FALSE(writeSave("slot", 4));
    EXPECT_FALSE(exists("extra_saves"));
}

TEST_F(Saves, DeleteAndList) {
    ASSERT_TRUE(writeSave("first", 1));
    // The listing wants the extension at the end of the name and in the same case, so neither
    // second.TMS nor third.tms.bak counts as a save.
    game.write("saves/second.TMS", "x");
    game.write("saves/notes.dat", "x");
    game.write("saves/third.tms.bak", "x");
    EXPECT_EQ(atomNames(saveList()), std::vector<std::string>{"first"});

    saveSetExtension(A("dat"));
    EXPECT_EQ(atomNames(saveList()), std::vector<std::string>{"notes"});
    saveSetExtension(0);

    // Deleting a save that does not exist has to pass without effect.
    saveDelete(A("missing"));
    saveDelete(A("first"));
    EXPECT_FALSE(exists("saves/first.tms"));
    // The file is gone before this commit, and the commit must not bring it back into the listing.
    vfsCommitAll(false);
    EXPECT_TRUE(atomNames(saveList()).empty());

    // The save folder is now the user folder, where g.tmi also lies; its extension keeps it out of
    // the list.
    databaseListFree();
    game.write("g2.tms", "x");  // the user folder is the root here
    EXPECT_EQ(atomNames(saveList()), std::vector<std::string>{"g2"});
}

}  // namespace
