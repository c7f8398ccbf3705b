/*
 * Turns the command line and the loaded configuration into startupState, which later start-up
 * steps read. startupConfigure comes first: it settles the game's name and folder, loads the
 * databases and then fills in the screen settings. startupGameProblem and startupSeed read the
 * same settings store, so they belong after that call. Walks over the store's main record put its
 * cursor back, and the strings taken from paths are released by hand.
 */
#include "shell/startup.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "core/diagnostics.h"
#include "core/log_sink.h"
#include "core/random.h"
#include "data/data_record.h"
#include "data/database.h"
#include "data/game_config.h"
#include "data/path.h"
#include "data/row_sites.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "script/compiler_setup.h"
#include "shell/display.h"
#include "shell/settings_check.h"
#include "shell/shell_messages.h"

StartupState startupState;

namespace {

std::string withSlashes(const char* text) {
    // A null text becomes empty, since building a std::string from a null pointer is undefined.
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Quotes become blanks, then bytes that read as blanks go from both ends.
std::string trimmedArgument(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '"') c = ' ';
    size_t first = 0, last = s.size();
    while (first < last && charIsBlank(s[first])) first++;
    while (last > first && charIsBlank(s[last - 1])) last--;
    return s.substr(first, last - first);
}

// What the text after the last '.' says: no extension, a game file, or
// something else.
enum class ArgumentKind { plainName, gameFile, other };

ArgumentKind argumentKind(const char* path) {
    // The whole path is searched, so a '.' in a folder counts: "my.games/demo" is not a plain
    // name, and the text after its last '.', "games/demo", makes it other.
    if (!strchr(path, '.')) return ArgumentKind::plainName;
    SharedString ext = pathExtension(path);
    bool game = strcasecmp(stringChars(ext), "tmi") == 0 || strcasecmp(stringChars(ext), "tmd") == 0;
    arrayRelease(ext);
    return game ? ArgumentKind::gameFile : ArgumentKind::other;
}

enum { visualScreenX, visualScreenY, visualFullScreen };
// Indexed by the enumerators above, so both lists must keep the same order.
constexpr const char* visualKeyNames[] = {"ScreenX", "ScreenY", "FullScreen"};
enum { plumbexRndSeed, plumbexFixedFrameTime };
constexpr const char* plumbexKeyNames[] = {"RndSeed", "FixedFrameTime"};

int32_t settingInt(const char* key, int32_t fallback) {
    // Reads from the group selected last, so callers run settingsSelectGroup first.
    return recordIntByName(settingsMain(), atomIntern(key), fallback);
}

// A screen size outside 1..startupMaxScreenSize keeps the current value: the
// configuration is a text file the user may edit.
int32_t screenSize(const char* key, int32_t current) {
    // A missing key yields current, which passes the range test unreported; a ScreenX of 20000 is
    // warned about and leaves 540.
    int32_t v = settingInt(key, current);
    if (v >= 1 && v <= startupMaxScreenSize) return v;
    DiagSite site = {nullptr, 0};
    settingsKeySite(atomIntern("VISUAL"), atomIntern(key), &site);
    diagWarning(site.file, site.line, ShellMsg::screenSizeOutside, key, v, startupMaxScreenSize, current);
    return current;
}

}  // namespace

const SettingsKeyTable startupVisualKeys{"VISUAL", visualKeyNames};
const SettingsKeyTable startupPlumbexKeys{"PLUMBEX", plumbexKeyNames};

bool startupParseGameArgument(const char* text, GameArgument* out) {
    std::string arg = withSlashes(trimmedArgument(text).c_str());
    if (arg.empty()) return false;
    switch (argumentKind(arg.c_str())) {
    case ArgumentKind::plainName: stringAssignText(out->name, arg.c_str(), -1); return true;
    case ArgumentKind::gameFile:
        // Both fields are assigned outright, so out should come in fresh; gameArgumentRelease
        // gives them back.
        out->folder = pathDirectory(arg.c_str());
        out->name = pathBaseName(arg.c_str());
        return true;
    case ArgumentKind::other: return false;
    }
    return false;
}

void gameArgumentRelease(GameArgument* argument) {
    arrayRelease(argument->folder);
    arrayRelease(argument->name);
}

void startupReadVisual() {
    // The defaults go in first: they stand when the group is missing and are the fallback for a
    // size out of range.
    startupState.screenX = 540;
    startupState.screenY = 660;
    startupState.fullScreen = 0;
    if (!settingsSelectGroup(atomIntern(startupVisualKeys.group))) return;
    startupState.screenX = screenSize(visualKeyNames[visualScreenX], startupState.screenX);
    startupState.screenY = screenSize(visualKeyNames[visualScreenY], startupState.screenY);
    startupState.fullScreen = settingInt(visualKeyNames[visualFullScreen], 0) != 0;
}

bool startupConfigure(int argc, char** argv) {
    return startupConfigure(argc > 0 ? argv[0] : nullptr, argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr);
}

bool startupConfigure(const char* programPath, const char* gameArg, const char* optionArg) {
    displaySetCaption(startupCaption);
    // The program's own name is the game until an argument names another.
    SharedString program = pathBaseName(withSlashes(programPath).c_str());
    startupState.gameName = atomIntern(stringChars(program));
    arrayRelease(program);
    startupState.writeBackSettings = optionArg && strcasecmp(optionArg, "-tmi") == 0;

    GameArgument game;
    // A failed folder change is only noted here, so that game is released on both ways out.
    bool ok = true;
    if (startupParseGameArgument(gameArg, &game)) {
        if (stringLength(game.folder) > 0) ok = vfsSetCurrentDir(stringChars(game.folder));
        startupState.gameName = atomIntern(stringChars(game.name));
    }
    gameArgumentRelease(&game);
    if (!ok) return false;

    // Runs after the folder change and with the final name; startupReadVisual follows because it
    // reads the settings loaded here.
    databaseStartup(startupState.gameName);
    vfsCommitAll(false);
    startupReadVisual();
    return true;
}

bool startupGameFound() {
    std::string name = atomName(startupState.gameName);
    return vfsFileExists(gameConfig.rootFolder, (name + ".tmd").c_str()) ||
           vfsFileExists(gameConfig.userFolder, (name + ".tmi").c_str());
}

bool startupHasMainDatabase() {
    DataRecord* main = settingsMain();
    Atom database = atomIntern("database"), mainName = atomIntern("MAIN");
    bool found = false;
    // The record is shared, so its cursor is saved and put back for whoever else is walking it.
    int32_t cursor = main->cursor;
    recordResetCursor(main);
    while (!found && recordNextRow(main, database, mainName)) found = databaseRowInstalls(main);
    main->cursor = cursor;
    return found;
}

namespace {

// Named at the configuration's first database row, with the databases it
// names; without one in a text (a damaged file, say) the failure line says
// all there is.
void reportNoMainDatabase() {
    Atom database = atomIntern("database");
    DiagSite site{nullptr, 0};
    if (!rowSiteFirstOfType(database, &site)) return;
    DataRecord* main = settingsMain();
    std::string names;
    int32_t cursor = main->cursor;
    recordResetCursor(main);
    // The name 0 matches rows of any name; rows A and B give "A, B".
    while (recordNextRow(main, database, 0))
        names += std::string(names.empty() ? "" : ", ") + atomName(recordRowName(main));
    main->cursor = cursor;
    diagWarning(site.file, site.line, ShellMsg::noMainDatabase, names);
}

}  // namespace

const char* startupGameProblem() {
    // Tested first, so a missing MAIN database is reported only for a game that exists.
    if (!startupGameFound()) return "game not found";
    if (!startupHasMainDatabase()) {
        reportNoMainDatabase();
        return "no MAIN database";
    }
    return nullptr;
}

void startupReportCompileErrors(const char* program) {
    int32_t n = compilerState.errorsLogged;
    if (n <= 0) return;
    // With a null buffer getcwd allocates the text, hence the free below; on failure it is null,
    // the line shows "." and free does nothing.
    char* folder = getcwd(nullptr, 0);
    std::string line = std::string(program) + ": " + std::to_string(n) + " compile error" + (n == 1 ? "" : "s") +
                       ", see " + (folder ? folder : ".") + "/Compiler.txt\n";
    free(folder);
    fputs(line.c_str(), stderr);
    logSinkWriteText(&defaultLog, line.c_str());
}

void startupSeed(uint32_t ticks) {
    uint32_t seed = ticks;
    if (settingsSelectGroup(atomIntern(startupPlumbexKeys.group))) {
        // A group without RndSeed seeds with 0, not the ticks; a negative value wraps, -1 becoming
        // 4294967295.
        seed = uint32_t(settingInt(plumbexKeyNames[plumbexRndSeed], 0));
        startupState.fixedFrameTime = settingInt(plumbexKeyNames[plumbexFixedFrameTime], startupState.fixedFrameTime);
    }
    startupState.seed = seed;
    rngSeed(seed);
}
