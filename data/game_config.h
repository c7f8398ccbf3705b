#pragma once
// The game's configuration and the per-user folders. At start-up the MAIN
// record is filled from the configuration stored in the game's packed
// database, then the user folder's text configuration ("<game>.tmi") is
// merged over it in RESET mode; with "-tmi" the MAIN record is written back
// to that file at shutdown.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_string.h"

struct VfsDir;

struct GameConfig {
    SharedString userName;  // empty until first computed
    VfsDir* rootFolder;     // ">", the start-up folder
    VfsDir* userFolder;     // "Users/<user name>" when it exists, else the root
    VfsDir* workFolder;     // "Work" in the user folder when it exists, else the user folder
    bool mainConfigRead;    // the main database's packed configuration was read
    Atom gameName;
    Atom mainZone;          // "MAIN"
};

extern GameConfig gameConfig;

// The first line of "user.txt" in the current folder, else the login name;
// line ends turned into blanks and blanks collapsed.
SharedString userName();
// Opens the root folder and sets the user and work folders up, computing the
// user name first when it is still empty. A user name that is no plain name
// (a separator, a device or drive mark, "." or "..") makes the user folder
// the root.
void gameConfigOpenFolders();
// The whole start-up: user name, folders, the main database opened, the MAIN
// record filled.
void databaseStartup(Atom gameName);
// Writes the MAIN record as text over the user's configuration file; the old
// file stays whole until the new one is complete. False when it could not.
bool gameConfigSave();
// The text "<folder>/<name>.tmi" of the user's configuration file.
SharedString gameConfigPath();
// Releases the folders and forgets the user name and the game: at the end of
// the process, or before another game starts in the same one.
void gameConfigReset();
