// A game whose script never returns (an endless loop in its update, or a
// packed game whose compiled code a damaged byte turned into one) ends on
// SIGTERM in both programs: the script stops, the game shuts down as after
// "sys:shutdown", and one line says where the script was.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;

struct Started {
    pid_t pid = -1;
    std::string errPath;
};

Started start(const char* program, const std::string& arg, const std::string& cwd) {
    Started s;
    s.errPath = cwd + "/.stderr";
    std::string path = std::string(TOLMI_BIN) + "/" + program;
    s.pid = fork();
    if (s.pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        int devNull = open("/dev/null", O_WRONLY);
        int err = open(s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (devNull < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(devNull, 1);
        dup2(err, 2);
        std::string own = arg;
        char* argv[] = {path.data(), own.data(), nullptr};
        execv(path.c_str(), argv);
        _exit(127);
    }
    return s;
}

// CPU time the process has used, in clock ticks: past its start-up it
// spins in the script.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 0; i < 14 && in >> field; i++) {}
    return in ? std::stol(field) : 0;
}

// Waits generously; a program that never ends is killed and reported.
bool endsAfter(pid_t pid, int* status) {
    for (int i = 0; i < 3000; i++) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

TEST(StopRequest, AGameStuckInAScriptEndsOnSigtermInBothPrograms) {
    struct Case {
        const char* program;
        bool packed;  // the damaged packed game, else the endless loop
    } cases[] = {{"tolmi-headless", false}, {"tolmi", false}, {"tolmi-headless", true}, {"tolmi", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.packed ? " damaged packed game" : " endless loop"));
        GameCopy game("endless");
        std::string arg = "endless/endless.tmi";
        if (c.packed) {
            std::string bytes = readFile(std::string(TOLMI_SOURCE) + "/fuzz/corpus/fuzz_shell_packed_game/plain.tmd");
            ASSERT_GT(bytes.size(), 1308u);
            bytes[1308] = 12;  // a loop in the compiled code that never ends
            std::ofstream(game.path("plain.tmd"), std::ios::binary) << bytes;
            arg = "endless/plain.tmd";
        }
        Started run = start(c.program, arg, game.path(".."));
        ASSERT_GT(run.pid, 0);
        // Signalled once the script has started spinning.
        for (int i = 0; i < 2000; i++) {
            if (c.packed ? cpuTicks(run.pid) > 20 : game.read("endless.txt").find("init") != std::string::npos) break;
            usleep(10000);
        }
        kill(run.pid, SIGTERM);
        int status = 0;
        ASSERT_TRUE(endsAfter(run.pid, &status)) << "still running after SIGTERM";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        std::string err = readFile(run.errPath);
        if (c.packed) {
            EXPECT_NE(err.find("warning: stopped on request in branch new of module MAIN:game\n"), std::string::npos) << err;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << err;
            EXPECT_NE(err.find("endless/Scripta/game.tme:10: warning: stopped on request in branch update"),
                      std::string::npos)
                << err;
            EXPECT_EQ(game.read("endless.txt"), "init \nquit \n");  // shut down as after "sys:shutdown"
        }
    }
}

// Each frame spends its time in edits and searches of arrays of 300,000
// elements (once a minute's scanning each): a signal during one ends the
// game as promptly as a loop check would.
TEST(StopRequest, AGameInLongArrayBuiltinsEndsOnSigterm) {
    GameCopy game("longedit");
    Started run = start("tolmi-headless", "longedit/longedit.tmi", game.path(".."));
    ASSERT_GT(run.pid, 0);
    // Two frames done: the third is in its built-ins.
    for (int i = 0; i < 3000; i++) {
        std::string log = game.read("longedit.txt");
        if (log.find("300000 \n150000") != std::string::npos) break;
        usleep(10000);
    }
    kill(run.pid, SIGTERM);
    auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_TRUE(endsAfter(run.pid, &status)) << "still running after SIGTERM";
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    std::string err = readFile(run.errPath);
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(err.find("warning: stopped on request in branch update"), std::string::npos) << err;
    std::string log = game.read("longedit.txt");
    EXPECT_EQ(log.substr(log.size() - 6), "quit \n");
    EXPECT_LT(seconds, 10.0);
}

TEST(StopRequest, ASecondSigtermEndsTheProgramAtOnce) {
    // The game's "quit" hangs too: the first signal ends the update, the
    // second the shutdown.
    GameCopy game("endless");
    std::string source = game.read("endless/Scripta/game.tme");
    source.replace(source.find("lwriteln('quit')"), 16, "lwriteln('quit')\n  while 1\n  endwhile");
    std::ofstream(game.path("endless/Scripta/game.tme")) << source;
    Started run = start("tolmi-headless", "endless/endless.tmi", game.path(".."));
    ASSERT_GT(run.pid, 0);
    for (int i = 0; i < 2000 && game.read("endless.txt").find("init") == std::string::npos; i++) usleep(10000);
    kill(run.pid, SIGTERM);
    for (int i = 0; i < 2000 && game.read("endless.txt").find("quit") == std::string::npos; i++) usleep(10000);
    kill(run.pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(endsAfter(run.pid, &status)) << "still running after two SIGTERMs";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
