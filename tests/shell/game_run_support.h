#pragma once
// Runs the headless program on a copy of a fixture game in a fresh temporary
// folder and hands back its exit status, its standard error and the files
// the game wrote.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace gamerun {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string fixturePath(const std::string& name) { return std::string(TOLMI_FIXTURES) + "/games/" + name; }

struct GameRun {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string err;
};

// A temporary folder holding a copy of one fixture game, removed afterwards.
struct GameCopy {
    std::string folder;  // the copy of the game's folder
    explicit GameCopy(const char* fixture) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_run_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder = pattern + "/" + fixture;
        std::filesystem::copy(fixturePath(fixture), folder, std::filesystem::copy_options::recursive);
    }
    ~GameCopy() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(std::filesystem::path(folder).parent_path(), ec);
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    std::string read(const std::string& name) const { return readFile(path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // The fixture's own file of that name, as written in the source tree.
    static std::string expected(const char* fixture, const std::string& name) {
        return readFile(fixturePath(fixture) + "/" + name);
    }
};

// Files of a game: each name (relative to the game's folder), then its text.
using GameFiles = std::vector<std::pair<std::string, std::string>>;

// A game written into a fresh temporary folder from its files, removed
// afterwards.
struct GameFolder {
    std::string root;
    explicit GameFolder(const GameFiles& files) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_game_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        root = pattern;
        for (const auto& [name, text] : files) write(name, text);
    }
    ~GameFolder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    std::string path(const std::string& name) const { return root + "/" + name; }
    std::string read(const std::string& name) const { return readFile(path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
    }
};

// Runs one of the built programs with the arguments from the given folder,
// with the environment variables given set (an empty value unsets one);
// standard output is dropped, standard error kept.
inline GameRun runProgram(const char* name, const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::string errPath = cwd + "/.stderr";
    std::string program = std::string(TOLMI_BIN) + "/" + name;
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> own = args;
    for (std::string& a : own) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A child that could not start the program says so on its standard
    // error; a loaded machine may refuse a fork or an exec for a moment, and
    // that is tried again rather than taken for the program's own result.
    const std::string notStarted = "runProgram: not started: ";
    GameRun run;
    for (int attempt = 0; attempt < 5; attempt++) {
        if (attempt > 0) usleep(200000);
        pid_t pid = fork();
        if (pid == 0) {
            for (const auto& [key, value] : env) {
                if (value.empty()) unsetenv(key.c_str());
                else setenv(key.c_str(), value.c_str(), 1);
            }
            int devNull = open("/dev/null", O_WRONLY);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (devNull < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
            dup2(devNull, 1);
            dup2(err, 2);
            execv(program.c_str(), argv.data());
            std::string why = notStarted + strerror(errno) + "\n";
            if (write(2, why.data(), why.size()) < 0) _exit(127);
            _exit(127);
        }
        int status = 0;
        run.status = -1;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
        run.err = readFile(errPath);
        std::filesystem::remove(errPath);
        if (pid > 0 && run.err.rfind(notStarted, 0) != 0) break;
    }
    return run;
}

inline GameRun runHeadless(const std::vector<std::string>& args, const std::string& cwd) {
    return runProgram("tolmi-headless", args, cwd);
}

// The window program on SDL's dummy video and audio drivers unless env says
// otherwise.
inline GameRun runWindow(const std::vector<std::string>& args, const std::string& cwd,
                         std::vector<std::pair<std::string, std::string>> env = {}) {
    env.insert(env.begin(), {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    return runProgram("tolmi", args, cwd, env);
}

}  // namespace gamerun
