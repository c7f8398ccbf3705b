/*
 * Gives a test a disposable game on disk with clean global state, and turns atoms and shared
 * strings into standard types for comparison. The current folder and the records are shared by the
 * whole process, so a second live GameFolder would clear the state of the first.
 */
#pragma once
// A fixture game copied into a fresh temporary folder that becomes the
// current folder (the root ">") for the test, with the databases, the game
// configuration and the MAIN record emptied before and after.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/game_config.h"
#include "data/hooks.h"
#include "data/settings.h"
#include "data/vfs.h"

namespace gametest {

// Tests also call this midway to imitate a new program start: memory is emptied while the files
// stay.
inline void gameStateReset() {
    databaseListFree();
    gameConfigReset();
    recordClear(settingsMain());
    recordClear(settingsScratch());
}

struct GameFolder {
    std::string path;
    std::string previous;
    explicit GameFolder(const char* fixture = nullptr) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "tolmi_game_XXXXXX").string();
        // Fills in the X characters of pattern in place, so pattern is the real path afterwards.
        // On failure the constructor ends with path empty and the state untouched.
        if (!mkdtemp(pattern.data())) return;
        path = pattern;
        if (fixture)
            fs::copy(std::string(TOLMI_FIXTURES) + "/games/" + fixture, path, fs::copy_options::recursive);
        // With a null buffer getcwd allocates the result, which has to be freed here.
        if (char* cwd = getcwd(nullptr, 0)) {
            previous = cwd;
            free(cwd);
        }
        vfsSetCurrentDir(path.c_str());
        gameStateReset();
    }
    ~GameFolder() {
        // Emptied while the folder still exists; the old current folder comes back next, and the
        // files go last.
        gameStateReset();
        if (!previous.empty()) vfsSetCurrentDir(previous.c_str());
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const {
        // Missing parent folders are made too, so one call can set up
        // "Users/kim/levels/maps/a.tme".
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        // A file that can't be opened reads as an empty string.
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

inline Atom A(const char* name) { return atomIntern(name); }

inline std::vector<std::string> namesOf(const SharedArray<Atom>& atoms) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < atoms.count; i++) names.push_back(atomName(atoms.data[i]));
    return names;
}

// Takes the array and releases it.
inline std::vector<std::string> atomNames(SharedArray<Atom> atoms) {
    std::vector<std::string> names = namesOf(atoms);
    arrayRelease(atoms);
    return names;
}

inline std::string textOf(const SharedString* s) { return s ? std::string(stringChars(*s)) : "<none>"; }

inline std::string takeText(SharedString s) {
    // The text is copied before the release, which may free it.
    std::string out = stringChars(s);
    arrayRelease(s);
    return out;
}

}  // namespace gametest
