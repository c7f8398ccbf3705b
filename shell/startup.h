#pragma once
// Start-up configuration: the game named by the command line, the game's
// configuration loaded into the settings store, the screen settings and the
// seed of the random generator.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_string.h"
#include "data/settings.h"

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

// The window caption set at start-up.
inline constexpr const char* startupCaption = "tolmi beta 1.5";
// The largest screen side the settings may ask for, in game pixels.
inline constexpr int32_t startupMaxScreenSize = 16384;

// What the game argument names: a "tmi" or "tmd" path (any case) gives its
// folder and its base name; a text without any '.' is the game's name as it
// stands; a text with any other extension (the text after the last '.',
// folders included) names nothing. Double quotes count as blanks and outer
// blanks are trimmed; an empty argument names nothing (false).
struct GameArgument {
    SharedString folder;  // up to and including the last "/"; empty for none
    SharedString name;
};
bool startupParseGameArgument(const char* text, GameArgument* out);
void gameArgumentRelease(GameArgument* argument);

// The caption, the game from the arguments (programPath names it when gameArg
// names nothing), the option "-tmi", the configuration and the VISUAL group.
// False when the game's folder cannot be made the current folder.
bool startupConfigure(const char* programPath, const char* gameArg, const char* optionArg);
// The same from the engine's command line: argv[1] the game, argv[2] "-tmi".
bool startupConfigure(int argc, char** argv);
// ScreenX, ScreenY and FullScreen from the group VISUAL of the settings
// store, over the defaults 540 x 660 windowed; a size outside
// 1..startupMaxScreenSize keeps the default.
void startupReadVisual();
// True when the game has a packed database or a text configuration.
bool startupGameFound();
// True when the settings store installs a database named "MAIN".
bool startupHasMainDatabase();
// Why the configured game cannot run: "game not found" (neither a packed
// database nor a text configuration) or "no MAIN database"; null when it can.
const char* startupGameProblem();
// After the boot: one line on standard error and the default log (so the
// error console), "PROGRAM: N compile errors, see FOLDER/Compiler.txt", when
// compiling the game's scripts logged any.
void startupReportCompileErrors(const char* program);
// Seeds the random generator (PLUMBEX RndSeed, else the tick count) and
// reads the fixed frame time.
void startupSeed(uint32_t ticks);

// The settings keys the start-up reads: VISUAL's window and PLUMBEX's seed.
extern const SettingsKeyTable startupVisualKeys;
extern const SettingsKeyTable startupPlumbexKeys;
