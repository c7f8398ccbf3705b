#pragma once
// Whole games for the start-up targets. A game's folders are disk folders
// (folder texts carry no device), so each input's game is written into a
// scratch folder inside the folder the fuzzer was started in (CI's run
// removes that folder afterwards; libFuzzer's own exit skips clean-ups),
// which is the current folder, the root ">" of the game. Everything a boot
// leaves behind is dropped again, the file caches included, so that each
// input starts afresh.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/game_config.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "script/builtins_eval.h"
#include "script/expression_parser.h"
#include "script/module.h"
#include "script/temporaries.h"
#include "script/variable_set.h"
#include "render/render_state.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "tests/script/module_list_support.h"

namespace fuzzgame {

inline std::string& scratch() {
    static std::string folder;
    return folder;
}

// Makes the scratch folder the current folder; once per process.
inline void scratchEnter() {
    if (scratch().empty()) {
        std::string pattern = (std::filesystem::current_path() / "tolmi_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        scratch() = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
    }
    if (!vfsSetCurrentDir(scratch().c_str())) abort();
}

// The engine as the window program starts it, without a window: the clock,
// every subsystem's install, the renderer and the error console; then the
// scratch folder. Once per process.
inline void engineStart() {
    frameClockStart();
    shellInstall();
    renderStartup();
    errorConsoleCreate();
    scratchEnter();
}

// Splits the bytes at each "\n%%\n": the parts in order, n of them (missing
// ones empty, the last takes the rest).
inline std::vector<std::string> sections(const uint8_t* data, size_t size, size_t n) {
    std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < n) {
        size_t at = all.find("\n%%\n", start);
        if (at == std::string::npos) break;
        out.push_back(all.substr(start, at - start + 1));
        start = at + 4;
    }
    out.push_back(all.substr(start));
    out.resize(n);
    return out;
}

// One file of the game, by its path under the root, folders made first.
inline void writeFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = std::filesystem::path(scratch()) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The game "fz" started as the runner starts it: the user name, the folders,
// the main database opened (a packed file's configuration), the text
// configuration merged over it.
inline Atom configure() {
    scratchEnter();
    Atom game = atomIntern("fz");
    databaseStartup(game);
    return game;
}

// What a boot leaves: modules, eval programs, databases, folders, records,
// cached files and the game's files.
inline void forget() {
    modulesDropAll();
    compilerNamesReset();
    databaseListFree();
    gameConfigReset();
    recordClear(settingsMain());
    recordClear(settingsScratch());
    vfsCommitAll(true);
    tempReset();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace fuzzgame
