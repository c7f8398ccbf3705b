// Fixture games run by the headless program: their script logs and compile
// logs against the expected texts beside them, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_run_support.h"

namespace {

using namespace gamerun;

// Runs fixture games through the headless program and checks what each run leaves: exit status,
// error text, logs and the configuration file. A test makes a GameCopy of a fixture, lets
// runHeadless start the program in or above that copy, then reads the files back from it. Each run
// gets a fresh copy because the games write their logs there, and "-tmi" rewrites the
// configuration, so a reused folder could carry one run's output into the next.
struct LogCase {
    const char* game;
    std::vector<std::string> extraArgs;  // before the game
    const char* log;                     // written by the game, in its folder
    const char* expected;                // beside the fixture
};

// Where a script depends on time, the frame length is fixed too, so the log does not vary with the
// machine's speed: 50 frames of 20 ms make 1 second, 12 frames of 100 ms make 1.2 seconds.
TEST(WholeGame, LogsMatchTheirExpectedText) {
    // Games that end themselves get a frame limit too, so a fault cannot hang the test.
    const LogCase cases[] = {
        {"printing", {"--frames", "100"}, "printing.txt", "expected.txt"},
        {"phases", {"--frames", "100"}, "phases.txt", "expected.txt"},
        {"purging", {"--frames", "1"}, "purging.txt", "expected.txt"},
        {"timing", {"--frames", "50", "--frame-ms", "20"}, "timing.txt", "expected.txt"},
        {"restore", {"--frames", "3"}, "restore.txt", "expected.txt"},
        {"timers", {"--frames", "12", "--frame-ms", "100"}, "timers.txt", "expected.txt"},
        {"saving", {"--frames", "100"}, "saving.txt", "expected.txt"},
        {"broken", {"--frames", "100"}, "Compiler.txt", "expected_compiler.txt"},
        {"broken", {"--frames", "100"}, "broken.txt", "expected.txt"},
    };
    for (const LogCase& c : cases) {
        GameCopy game(c.game);
        std::vector<std::string> args = c.extraArgs;
        args.push_back(std::string(c.game) + "/" + c.game + ".tmi");
        // Started in the copy's parent, so that an argument such as "printing/printing.tmi" leads
        // into the copy.
        GameRun run = runHeadless(args, game.path(".."));
        // This holds for "broken" as well: scripts with compile errors do not make the run fail.
        EXPECT_EQ(run.status, 0) << c.game << ": " << run.err;
        // The whole text is compared, so a missing, extra or reordered line fails the case.
        EXPECT_EQ(game.read(c.log), GameCopy::expected(c.game, c.expected)) << c.game << " " << c.log;
    }
}

TEST(WholeGame, TheGameArgumentNamesTheGameAsTheEngineReadsIt) {
    struct Case {
        const char* label;
        std::string arg;
        std::string from;  // the folder the program starts in, inside the copy's parent
    } cases[] = {
        {"a text configuration's path", "printing/printing.tmi", "."},
        {"quoted, blank-padded, upper-case extension", "  \"printing/printing.TMI\" ", "."},
        {"a packed file's path names the game too", "printing/printing.tmd", "."},
        {"the game's name from its folder", "printing", "printing"},
    };
    for (const Case& c : cases) {
        GameCopy game("printing");
        // "." starts the program in the copy's parent, "printing" in the copy itself. The bare
        // name needs the latter, as it carries no folder to find the configuration by.
        GameRun run = runHeadless({"--frames", "100", c.arg}, game.path("../" + c.from));
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        EXPECT_EQ(game.read("printing.txt"), GameCopy::expected("printing", "expected.txt")) << c.label;
    }
}

TEST(WholeGame, StartupFailuresExitWithOneLine) {
    struct Case {
        const char* label;
        const char* game;
        std::vector<std::string> args;
        const char* message;
        // "no MAIN database" expects 2 because the configuration is found and its row is reported
        // before the failure.
        int64_t lines = 1;  // the database rows a configuration names come first
    } cases[] = {
        {"a folder that does not exist", "nomain", {"missing/missing.tmi"}, "game not found"},
        {"no configuration of that name", "nomain", {"nomain/other.tmi"}, "game not found"},
        {"no MAIN database", "nomain", {"nomain/nomain.tmi"}, "no MAIN database", 2},
        {"no game argument", "nomain", {}, "usage"},
        {"-h", "nomain", {"-h"}, "usage"},
        {"a frame count that is no number", "nomain", {"--frames", "x", "nomain/nomain.tmi"}, "usage"},
        {"a frame length that is no number", "nomain", {"--frame-ms", "-1", "nomain/nomain.tmi"}, "usage"},
    };
    for (const Case& c : cases) {
        GameCopy game(c.game);
        GameRun run = runHeadless(c.args, game.path(".."));
        EXPECT_NE(run.status, 0) << c.label;
        // A crash would also pass the check for a non-zero status; -1 is how a run ended by a
        // signal shows up.
        EXPECT_NE(run.status, -1) << c.label << ": ended by a signal";
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        // Counting line ends also requires the last line to be finished, and keeps the usage text
        // to a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << c.label << ": " << run.err;
    }
}

TEST(WholeGame, CompileErrorsAreCountedOnStandardError) {
    struct Case {
        const char* game;
        std::string err;  // the folder's path follows "see "
    } cases[] = {
        {"broken",
         "broken/Scripta/bad.tme:10: error: Variable already declared (n is the local of line 9)\n"
         "broken/Scripta/bad.tme:11: error: Unexpected keyword: endif\n"
         "broken/Scripta/bad.tme:15: error: Missing operand: if or elseif\n"
         "tolmi-headless: 3 compile errors, see "},
        {"solo", ""},
    };
    for (const Case& c : cases) {
        GameCopy game(c.game);
        GameRun run = runHeadless({"--frames", "5", std::string(c.game) + "/" + c.game + ".tmi"}, game.path(".."));
        EXPECT_EQ(run.status, 0) << c.game << ": " << run.err;
        // The program reports the resolved path, so symbolic links in the copy's path must be
        // resolved here too or the texts would differ.
        std::string folder = std::filesystem::canonical(game.folder).string();
        // An exact comparison: "solo" must print nothing at all, and "broken" its three errors,
        // then the count with the log's path.
        EXPECT_EQ(run.err, c.err.empty() ? "" : c.err + folder + "/Compiler.txt\n") << c.game;
    }
}

TEST(WholeGame, FrameLimitAndWriteBack) {
    GameCopy game("purging");
    // Read before the run, which overwrites the file. It also serves as the reference for the
    // second copy, made from the same fixture.
    std::string before = game.read("purging.tmi");
    // No "sys:shutdown" in this game: the frame count ends it, and "-tmi"
    // writes the configuration back as text.
    GameRun run = runHeadless({"--frames", "3", "purging/purging.tmi", "-TMI"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    std::string after = game.read("purging.tmi");
    // The rewritten text is not compared in full: it must differ from the fixture's and still
    // contain the words of a MAIN database block.
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("BEGIN"), std::string::npos) << after;
    EXPECT_NE(after.find("database"), std::string::npos) << after;
    EXPECT_NE(after.find("MAIN"), std::string::npos) << after;

    // A second copy is needed because the first one's configuration has been rewritten. With a
    // limit of 0 frames the program must still start, end with status 0 and leave the file as it
    // was.
    GameCopy plain("purging");
    run = runHeadless({"--frames", "0", "purging/purging.tmi"}, plain.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(plain.read("purging.tmi"), before) << "without -tmi nothing is written back";
}

}  // namespace
