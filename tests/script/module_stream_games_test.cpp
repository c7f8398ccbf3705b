// Whole games booted from their source folders with EXPORT, then booted again
// from the packed files alone: the script log of the bootup is the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/log_sink.h"
#include "data/database.h"
#include "data/game_config.h"
#include "script/builtins_eval.h"
#include "script/compiler_setup.h"
#include "script/expression_parser.h"
#include "script/module.h"
#include "script/runtime.h"
#include "script/script_object.h"
#include "script/value.h"
#include "tests/data/game_test_support.h"
#include "tests/script/module_list_support.h"

namespace {

using namespace gametest;
namespace fs = std::filesystem;

struct PackedGames : ::testing::Test {
    DataHooks saved = dataHooks;
    ModuleList savedModules = moduleList;
    void SetUp() override { moduleList = {}; }
    void TearDown() override {
        dataHooks = saved;
        moduleList = savedModules;
        compilerNamesReset();
    }

    // One run of the engine's script side: boot, read the log, shut down and
    // forget everything a next boot would find.
    std::string boot(GameFolder& game) {
        fs::remove(game / "run.txt");
        gameStateReset();
        valueSystemInit();
        databaseStartup(A("packed"));
        runtimeBootup(A("MAIN:GAME"));
        std::string log = game.read("run.txt");
        runtimeShutdown();
        modulesDropAll();
        gameStateReset();
        return log;
    }
};

// Members, the global reset from its constant, a module call, an eval, a
// run-time eval and a loop; the EXTRA branch's value comes last.
const char* const kRunLog =
    "bootup 3 1.500000 42 { ann , bob } \n"
    "6 102 6 43 \n"
    "16 |1.000000 2.000000 3.000000 4.000000| { 2.500000 , 1.000000 } \n"
    "1 2 3 ";

TEST_F(PackedGames, AnExportedGameRunsTheSameFromItsPackedFileAlone) {
    GameFolder game("packed");
    game.write("packed.tmi", "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\nEND\n");
    std::string fromSource = boot(game);
    EXPECT_EQ(fromSource, std::string(kRunLog) + " \n");
    ASSERT_TRUE(fs::exists(game / "packed.tmd"));

    fs::remove_all(game / "packed");
    fs::remove_all(game / "extra");
    fs::remove(game / "packed.tmi");
    fs::remove(game / "Compiler.txt");
    EXPECT_EQ(boot(game), fromSource);
    EXPECT_FALSE(fs::exists(game / "Compiler.txt"));  // nothing was compiled
}

TEST_F(PackedGames, TwoDatabasesWithOnlyOnePacked) {
    GameFolder game("packed");
    game.write("packed.tmi",
               "BEGIN database MAIN\n  ATOMS Flags = INSTALL\nEND\n"
               "BEGIN database EXTRA\n  ATOM Name = extra\n  ATOMS Flags = INSTALL EXPORT\nEND\n");
    std::string fromSource = boot(game);
    EXPECT_EQ(fromSource, std::string(kRunLog) + "7 \n");
    ASSERT_TRUE(fs::exists(game / "extra.tmd"));
    EXPECT_FALSE(fs::exists(game / "packed.tmd"));

    fs::remove_all(game / "extra");
    EXPECT_EQ(boot(game), fromSource);
}

// A game's end takes its log file and its stored-reference form with it: a
// second game in the process starts as the first one did.
TEST_F(PackedGames, NothingOfAGameOutlivesItsShutdown) {
    ObjectStreamRefs before = objectStreamRefs;
    GameFolder game("packed");
    game.write("packed.tmi", "BEGIN database MAIN\n  ATOMS Flags = INSTALL\nEND\n");
    std::string log = boot(game);
    EXPECT_EQ(log, std::string(kRunLog) + " \n");
    EXPECT_EQ(objectStreamRefs.read, before.read);
    EXPECT_EQ(objectStreamRefs.write, before.write);
    logSinkWriteText(&scriptLog, "after the game");  // before any lopen: nowhere
    EXPECT_EQ(game.read("run.txt"), log);
}

// A packed file cut short is refused whole: the game runs from its source.
TEST_F(PackedGames, ACutPackedFileFallsBackToTheSource) {
    GameFolder game("packed");
    game.write("packed.tmi", "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\n  INTEGER Cluster = 255\nEND\n");
    std::string fromSource = boot(game);
    std::string bytes = game.read("packed.tmd");
    game.write("packed.tmi", "BEGIN database MAIN\n  ATOMS Flags = INSTALL\nEND\n");
    for (size_t n : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 40, bytes.size() - 1}) {
        game.write("packed.tmd", bytes.substr(0, n));
        EXPECT_EQ(boot(game), fromSource) << n;
    }
}

}  // namespace
