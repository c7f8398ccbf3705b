// Any command line: the bytes split at NUL bytes into the arguments after
// the program's name. The game argument is parsed on its own and then the
// whole start-up configuration runs on it from a scratch folder: the folder
// it names becomes the current one, the game's configuration is read and
// the game looked for. Nothing is written; the scratch folder is made the
// current folder again after each input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/drivers/platform_drivers.h"
#include "data/database.h"
#include "data/game_config.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "shell/startup.h"

namespace {

std::string scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driversUse(platformDrivers);
    // Inside the folder the fuzzer was started in: CI's run removes it.
    std::string pattern = (std::filesystem::current_path() / "tolmi_fuzz_cmdline_XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    scratch = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
    // A small game to be found: "g.tmi" beside a folder "g".
    std::string game = scratch + "/g";
    if (mkdir(game.c_str(), 0755) != 0) abort();
    FILE* f = fopen((scratch + "/g.tmi").c_str(), "w");
    if (!f) abort();
    fputs("BEGIN settings VISUAL\n  INTEGER ScreenX = 320\nEND\nBEGIN database MAIN\nEND\n", f);
    fclose(f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vfsSetCurrentDir(scratch.c_str())) abort();
    std::vector<std::string> args = {"tolmi"};
    std::string all(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; args.size() < 6;) {
        size_t nul = all.find('\0', start);
        args.push_back(all.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    GameArgument game;
    if (startupParseGameArgument(args[1].c_str(), &game)) {
        // A folder, when there is one, ends with its separator.
        const char* folder = stringChars(game.folder);
        size_t n = strlen(folder);
        if (n > 0 && folder[n - 1] != '/') abort();
    }
    gameArgumentRelease(&game);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    startupState.writeBackSettings = 0;
    if (startupConfigure(int(args.size()), argv.data())) {
        startupGameFound();
        startupHasMainDatabase();
    }
    startupState.writeBackSettings = 0;
    databaseListFree();
    gameConfigReset();
    recordClear(settingsMain());
    recordClear(settingsScratch());
    return 0;
}
