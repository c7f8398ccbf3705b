/*
 * Resolves the user name and the nested root, user and work folders, then fills the MAIN record in
 * two layers. databaseStartup needs the folders first: the database's folder text comes from the
 * root folder, and the text configuration's path from the user folder and the game name. The
 * global gameConfig carries this state between calls and holds one reference per folder field,
 * even when several fields name the same folder. Saving depends on that state, so it has to happen
 * before gameConfigReset.
 */
#include "data/game_config.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/database.h"
#include "data/path.h"
#include "data/record_text.h"
#include "data/settings.h"
#include "data/vfs.h"

GameConfig gameConfig = {{}, nullptr, nullptr, nullptr, false, 0, 0};

namespace {

// Line ends become blanks, then runs of blanks one blank, ends trimmed.
SharedString collapsedName(const char* text) {
    SharedString name;
    stringFromText(name, text);
    stringReplaceChar(name, '\r', ' ');
    stringReplaceChar(name, '\n', ' ');
    stringCollapseSpaces(name);
    return name;
}

SharedString loginName() {
    const passwd* entry = getpwuid(getuid());
    const char* login = entry && entry->pw_name && *entry->pw_name ? entry->pw_name : getenv("USER");
    char buffer[1024] = {};
    if (login) snprintf(buffer, sizeof buffer, "%s", login);
    return collapsedName(buffer);
}

bool usableAsFolder(const SharedString& name) {
    const char* text = stringChars(name);
    // "." is refused separately because "Users/." would name the Users folder itself.
    return pathIsPlainName(text) && strcmp(text, ".") != 0;
}

void releaseFolders() {
    vfsReleaseDir(gameConfig.workFolder);
    vfsReleaseDir(gameConfig.userFolder);
    vfsReleaseDir(gameConfig.rootFolder);
    gameConfig.workFolder = gameConfig.userFolder = gameConfig.rootFolder = nullptr;
}

// A packed game installs every declared database, none importing or
// exporting unless the text configuration brings its Flags back.
void dropDatabaseFlags(DataRecord* main) {
    Atom database = atomIntern("database"), flags = atomIntern("Flags");
    // The walk continues from the record's cursor, so it is rewound before the loop and again for
    // the next reader.
    recordResetCursor(main);
    while (recordNextRow(main, database, 0)) recordRemoveField(main, flags, 0);
    recordResetCursor(main);
}

}  // namespace

SharedString userName() {
    SharedString name;
    SharedString text = readWholeFile("user.txt");
    if (text.size > 0) {
        // The first line, at most 1023 bytes of it.
        char line[1024] = {};
        const char* all = stringChars(text);
        // Stopping at index 1022 keeps the last byte zero. A copied line end is cleaned up
        // afterwards: "Ann  Lee\r\n" gives "Ann Lee".
        for (size_t i = 0; i + 1 < sizeof line && all[i]; i++) {
            line[i] = all[i];
            if (all[i] == '\n') break;
        }
        name = collapsedName(line);
    }
    arrayRelease(text);
    // A file whose first line is blank counts as no name too.
    if (stringLength(name) == 0) {
        arrayRelease(name);
        name = loginName();
    }
    return name;
}

void gameConfigOpenFolders() {
    releaseFolders();
    VfsDir* root = vfsOpenDir(nullptr, ">");
    gameConfig.rootFolder = root;
    if (stringLength(gameConfig.userName) == 0) {
        arrayRelease(gameConfig.userName);
        gameConfig.userName = userName();
    }
    VfsDir* user = nullptr;
    if (usableAsFolder(gameConfig.userName)) {
        SharedString inUsers;
        stringFromText(inUsers, "Users/");
        stringAppendText(inUsers, stringChars(gameConfig.userName));
        user = vfsOpenDirIn(root, stringChars(inUsers));
        arrayRelease(inUsers);
    }
    if (!user) {
        user = root;
        // Each field is released separately, so an alias needs its own reference. With neither
        // Users nor Work found, the root holds three: one from opening, two retained.
        vfsRetainDir(root);
    }
    gameConfig.userFolder = user;
    VfsDir* work = vfsOpenDirIn(user, "Work");
    if (!work) {
        work = user;
        vfsRetainDir(user);
    }
    gameConfig.workFolder = work;
}

void databaseStartup(Atom gameName) {
    gameConfig.mainZone = atomIntern("MAIN");
    gameConfig.gameName = gameName;
    gameConfigOpenFolders();
    // packedOpenConfig reads into the current record, so MAIN must be selected before the database
    // opens.
    settingsSelectMain();

    databaseListFree();
    Database* db = databaseNew();
    db->name = gameName;
    db->zone = gameConfig.mainZone;
    db->folder = vfsDirFilePath(*gameConfig.rootFolder, "", nullptr);
    databaseList.mainDatabase = db;
    // An unlistable folder also answers true, yet no configuration came.
    gameConfig.mainConfigRead = databaseOpen(db) && db->folderDir;

    DataRecord* main = settingsMain();
    // Must precede the text merge, or it would also strip Flags the user's file supplies.
    if (gameConfig.mainConfigRead) dropDatabaseFlags(main);
    SharedString path = gameConfigPath();
    if (path.size > 0) recordReadText(stringChars(path), main, mergeReset, false);
    arrayRelease(path);
    settingsSelectScratch();
}

SharedString gameConfigPath() {
    // The empty result makes gameConfigSave answer false without writing.
    if (!gameConfig.userFolder || !gameConfig.gameName) return SharedString{};
    return vfsDirFilePath(*gameConfig.userFolder, atomName(gameConfig.gameName), "tmi");
}

bool gameConfigSave() {
    SharedString path = gameConfigPath();
    bool ok = path.size > 0 && recordWriteText(stringChars(path), settingsMain());
    arrayRelease(path);
    return ok;
}

void gameConfigReset() {
    releaseFolders();
    // An empty name makes the next gameConfigOpenFolders compute it afresh.
    arrayRelease(gameConfig.userName);
    gameConfig.mainConfigRead = false;
    gameConfig.gameName = 0;
}
