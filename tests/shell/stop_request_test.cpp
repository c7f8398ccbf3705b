// A game whose script never returns (an endless loop in its update, or a
// packed game whose compiled code a damaged byte turned into one) ends on
// SIGTERM in both programs: the script stops, the game shuts down as after
// "sys:shutdown", and one line says where the script was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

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
        // The deep recursions must fit the native stack in every build: a
        // sanitizer's frames are several times larger.
        rlimit stack = {};
        if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
            stack.rlim_cur = std::max(stack.rlim_cur, std::min<rlim_t>(rlim_t(64) << 20, stack.rlim_max));
            setrlimit(RLIMIT_STACK, &stack);
        }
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

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The source line the stop line names, after its file's name; empty when
// there is none.
std::string stoppedLine(const std::string& err, const std::string& file, const std::string& source) {
    size_t at = err.find(file + ":");
    if (at == std::string::npos) return "";
    int line = std::atoi(err.c_str() + at + file.size() + 1);
    std::vector<std::string> lines = linesOf(source);
    return line >= 1 && size_t(line) <= lines.size() ? lines[size_t(line) - 1] : "";
}

// Long work (straight code of sorts, sorts after every return of a deep
// recursion, calls without a loop, the largest sorts) logs a number before
// each sort, and the update logs "end" after it. SIGTERM once the first
// number is logged: the statement running then is the last, so no more than
// a few numbers follow the ones seen at the signal and no "end", and the
// game's quit and free still run whole. The stop is named where it was
// taken: a sort, or the entry of a call.
TEST(StopRequest, ASignalEndsLongWorkAtTheStatementItCameIn) {
    std::string straight;
    for (int k = 1; k <= 100; k++) straight += "lwriteln(" + std::to_string(k) + ")\n  B = sort(A)\n  ";
    auto largest = [](const std::string& make, const std::string& sort) {
        std::string work = make;
        for (int k = 1; k <= 3; k++) work += "\n  lwriteln(" + std::to_string(k) + ")\n  B = " + sort;
        return work;
    };
    const std::string ints = "A = rand(0, 1000000, 16777216)", floats = "F = rand(0.0, 1.0, 16777216)";
    struct Case {
        const char* name;
        std::string work;  // the body of the branch the update calls
        const char* branch;
        const char* line;  // what the line named holds
    } cases[] = {
        {"straight code", straight, "work", "sort("},
        {"300 deep", "down(300)", "down", "sort("},
        {"3000 deep", "down(3000)", "down", "sort("},
        {"calls alone", "lwriteln(1)\n  spin(0)", "spin", "if n < 40"},
        {"sort of the most integers", largest(ints, "sort(A)"), "work", "sort("},
        {"sort of the most floats", largest(floats, "sort(F)"), "work", "sort("},
        {"isort of the most integers", largest(ints, "isort(A)"), "work", "sort("},
        {"isort of the most floats", largest(floats, "isort(F)"), "work", "sort("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameCopy game("stopwork");
        std::string source = game.read("stopwork/Scripta/game.tme");
        source.replace(source.find("  sys:shutdown()", source.find("branch work()")), 16, "  " + c.work);
        std::ofstream(game.path("stopwork/Scripta/game.tme")) << source;
        Started run = start("tolmi-headless", "stopwork/stopwork.tmi", game.path(".."));
        ASSERT_GT(run.pid, 0);
        size_t seen = 0;
        for (int i = 0; i < 3000 && (seen = linesOf(game.read("stopwork.txt")).size()) < 2; i++) usleep(10000);
        kill(run.pid, SIGTERM);
        int status = 0;
        ASSERT_TRUE(endsAfter(run.pid, &status)) << "still running after SIGTERM";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        std::string err = readFile(run.errPath);
        EXPECT_EQ(WEXITSTATUS(status), 0) << err;
        std::vector<std::string> log = linesOf(game.read("stopwork.txt"));
        ASSERT_GE(log.size(), seen + 2) << err;
        EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
                  (std::vector<std::string>{"quit 3 ", "free shutdown "}));
        size_t worked = log.size() - 2;
        EXPECT_LE(worked, seen + 3) << "numbers logged after the signal";
        EXPECT_NE(log[worked - 1], "end ");
        EXPECT_NE(err.find(std::string(": warning: stopped on request in branch ") + c.branch + "\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(stoppedLine(err, "stopwork/Scripta/game.tme", source).find(c.line), std::string::npos) << err;
    }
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
