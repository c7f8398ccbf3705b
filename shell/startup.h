#pragma once
// Start-up configuration: the game named by the command line, the game's
// configuration loaded into the settings store, the screen settings and the
// seed of the random generator.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_string.h"

struct StartupState {
    Atom gameName;
    uint8_t writeBackSettings;  // "-tmi": shutdown writes the settings back as text
    int32_t screenX;
    int32_t screenY;
    uint8_t fullScreen;
    int32_t fixedFrameTime;  // milliseconds; 0 = the measured frame time
    uint32_t seed;           // the seed the random generator got
};

extern StartupState startupState;

// What the game argument names: a "tmi" or "tmd" path (any case) gives its
// folder and its base name; any other text is the game's name as it stands.
// Double quotes count as blanks and outer blanks are trimmed; an empty
// argument names nothing (false).
struct GameArgument {
    SharedString folder;  // up to and including the last "/"; empty for none
    SharedString name;
};
bool startupParseGameArgument(const char* text, GameArgument* out);
void gameArgumentRelease(GameArgument* argument);

// The game from the arguments (programPath names it when gameArg names
// nothing), the option "-tmi", the configuration and the VISUAL group. False
// when the game's folder cannot be made the current folder.
bool startupConfigure(const char* programPath, const char* gameArg, const char* optionArg);
// True when the game has a packed database or a text configuration.
bool startupGameFound();
// True when the settings store installs a database named "MAIN".
bool startupHasMainDatabase();
// Seeds the random generator (PLUMBEX RndSeed, else the tick count) and
// reads the fixed frame time.
void startupSeed(uint32_t ticks);
