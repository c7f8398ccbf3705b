// Script workloads run whole by the headless program: each iteration starts
// tolmi-headless on a small game whose "new" branch does the work and ends
// the game. A baseline game that does nothing shows the cost of the start-up
// and the compile, which every other figure includes.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const kClasses = R"(
BEGIN object GAME
  OBJECT Scripta = game
END
BEGIN object point
  INTEGER X = 1
  INTEGER Y = 2
END
)";

struct BenchGame {
    const char* name;
    const char* body;  // the statements of GAME's "new" branch
};

// A name serves as folder, as .tmi file name and as the argument of a benchmark registered at the
// end, so all of these must change together. The empty baseline body leaves just the shutdown call
// in the branch.
const BenchGame kGames[] = {
    {"baseline", ""},
    {"intloop",
     "  INTEGER i = 0\n"
     "  INTEGER s = 0\n"
     "  while i < 1000000\n"
     "    s = s + i * 3 % 7 - i / 5\n"
     "    i = i + 1\n"
     "  endwhile\n"},
    {"fibonacci", "  INTEGER f = fib(24)\n"},
    {"intarrays",
     "  INTEGERS a = seqi(0, 1000000)\n"
     "  INTEGERS b\n"
     "  for INTEGER k = 1 .. 20\n"
     "    b = a * 3 + a - 7\n"
     "  next\n"},
    {"floatarrays",
     "  FLOATS a = seqf(0.0, 1000000)\n"
     "  FLOATS b\n"
     "  for INTEGER k = 1 .. 20\n"
     "    b = a * 0.5 + a - 7.25\n"
     "  next\n"},
    {"members",
     "  REFERENCES all\n"
     "  for INTEGER k = 1 .. 10000\n"
     "    include(all, new 'point')\n"
     "  next\n"
     "  for INTEGER pass = 1 .. 50\n"
     "    for REFERENCE p = all\n"
     "      p.X = p.X + p.Y\n"
     "    next\n"
     "  next\n"},
};

// Appended to every game, the baseline too, so that all of them compile it. fib(24) makes 150049
// calls in all, the first one included.
const char* const kFib =
    "branch fib(INTEGER n)\n"
    "  if n < 2\n"
    "    return n\n"
    "  endif\n"
    "  return fib(n - 1) + fib(n - 2)\n"
    "end\n";

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The games, written once into a temporary folder removed at exit.
struct BenchFolder {
    // Stays empty when no temporary folder could be made; the destructor then has nothing to
    // remove.
    std::string root;
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_bench_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a string of its own
        // that can be written to.
        if (!mkdtemp(pattern.data())) return;
        root = pattern;
        for (const BenchGame& g : kGames) {
            std::string dir = root + "/" + g.name;
            writeFile(dir + "/" + g.name + ".tmi", "BEGIN database MAIN\nEND\n");
            writeFile(dir + "/" + g.name + "/Object/classes.tme", kClasses);
            writeFile(dir + "/" + g.name + "/Scripta/game.tme",
                      std::string("branch new(e)\n") + g.body + "  sys:shutdown()\nend\n" + kFib);
        }
    }
    ~BenchFolder() {
        // With an error code remove_all reports failure through it instead of throwing a
        // filesystem error out of a destructor.
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

// Built on the first call and destroyed at normal exit, so a run that selects none of these
// benchmarks writes no files.
const BenchFolder& benchFolder() {
    static BenchFolder folder;
    return folder;
}

// The headless program is expected in the same folder as the running benchmark, which Linux names
// through /proc/self/exe.
std::string headlessPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "tolmi-headless").string();
}

// One run of the game; false when the program did not end normally.
bool runGame(const std::string& program, const std::string& tmi) {
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            // The game's output and error text is thrown away, so it neither mixes with the
            // benchmark report nor costs terminal time.
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        // A broken game must not run forever.
        execl(program.c_str(), program.c_str(), "--frames", "10", tmi.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit skips the destructors of static objects; a plain
        // exit would run BenchFolder's in the child and delete the games the parent still needs.
        _exit(127);
    }
    int status = 0;
    // The test of pid comes first because a failed fork gives -1, and waitpid would take that as
    // any child. A game ended by a signal counts as failed too.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The path and, on first use, the game files are made before the loop, so they are not timed.
void BM_HeadlessGame(benchmark::State& state, const char* name) {
    std::string program = headlessPath();
    std::string tmi = benchFolder().root + "/" + name + "/" + name + ".tmi";
    for (auto _ : state) {
        if (!runGame(program, tmi)) {
            state.SkipWithError("tolmi-headless failed");
            break;
        }
    }
}

}  // namespace

// Real time is used because the work happens in a child process, which the benchmark's own
// processor time does not include.
BENCHMARK_CAPTURE(BM_HeadlessGame, baseline, "baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HeadlessGame, int_loop_1M, "intloop")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HeadlessGame, fibonacci_24, "fibonacci")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HeadlessGame, integers_1M_x20, "intarrays")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HeadlessGame, floats_1M_x20, "floatarrays")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HeadlessGame, members_10k_x50, "members")->Unit(benchmark::kMillisecond)->UseRealTime();
