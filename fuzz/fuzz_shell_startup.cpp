// A whole start-up from any bytes: the game configuration (its settings,
// the COMMANDS and JOYSTICK groups among them, and database rows), the
// records of two clusters, a "String" text file and a binary string of the
// source folder, the records of the clusters Texture, Brush and FX, and the
// frame descriptor beside an image of a texture library, all in the game's
// folder; then the command sets, the boot (which loads the library and the
// factory templates and makes a sprite of one) and the first game step. The
// scripts are the harness's own (a record part that holds "branch" or "eval"
// is dropped): what is fuzzed is the data a game starts from, not the script
// code, whose endless loops would be the game's own. Sections are separated
// by lines "%%", in the order above. The game's folder is a scratch folder
// (see fuzz_game_support.h).
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/drivers/platform_drivers.h"
#include "fuzz_game_support.h"
#include "render/render_state.h"
#include "shell/command_sets.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/input.h"
#include "shell/install.h"
#include "shell/startup.h"

namespace {

const char* kScript = R"(branch new(e)
  INTEGERS s = string:load('Key')
  INTEGERS b = binary:load('blob')
  lwriteln(e, Score, s, b, Name)
  rendLoadTextureLibrary('lib')
  loadFactories()
  INSTANCE hero = factory:sprite('hero')
  INSTANCE spark = factory:fx('base')
  lwriteln(factory('texture', 'tiles').get(), factory:brush('glow'), spark, hero)
  free(spark)
  free(hero)
end

branch init()
  lwriteln('init', ScreenX, ScreenY, RunMode)
end

branch update()
  Score = Score + 1
  sys:purge()
end
)";

// The files of the game, one per section; records must hold no code.
struct GameFile {
    const char* path;
    bool records;
};
const GameFile kFiles[] = {{"fz.tmi", false},
                           {"fz/Object/game.tme", true},
                           {"fz/Sprite/items.tme", true},
                           {"fz/String/text.txt", false},
                           {"fz/String/blob.bin", false},
                           {"fz/Texture/textures.tme", true},
                           {"fz/Brush/brushes.tme", true},
                           {"fz/FX/effects.tme", true},
                           {"fz/Texture/lib/tiles.txt", false}};
constexpr size_t kSections = sizeof kFiles / sizeof kFiles[0];

bool holdsCode(const std::string& text) {
    return text.find("branch") != std::string::npos || text.find("eval") != std::string::npos;
}

// An uncompressed 32-bit image of 16 x 8 pixels, every pixel different.
std::string tilesImage() {
    const int width = 16, height = 8;
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width);
    bytes[14] = char(height);
    bytes[16] = 32;
    bytes[17] = 8;
    for (int i = 0; i < width * height; i++) bytes += {char(i), char(i * 3), char(255 - i), char(255)};
    return bytes;
}

// No key is ever down.
uint8_t keysUp[inputKeyCount];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driversUse(platformDrivers);
    // The key names come from SDL's video, here on its dummy driver.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) abort();
    fuzzgame::engineStart();
    inputStartup();
    inputSetKeyStates(keysUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> part = fuzzgame::sections(data, size, kSections);
    for (size_t i = 0; i < kSections; i++)
        if (kFiles[i].records && holdsCode(part[i])) return 0;
    // Folders of the database rows stay inside the scratch folder: an
    // exported packed file is written into its database's folder.
    if (part[0].find("..") != std::string::npos) return 0;
    for (size_t i = 0; i < kSections; i++) fuzzgame::writeFile(kFiles[i].path, part[i]);
    fuzzgame::writeFile("fz/Texture/lib/tiles.tga", tilesImage());
    fuzzgame::writeFile("fz/Scripta/game.tme", kScript);
    Atom game = fuzzgame::configure();
    startupReadVisual();
    startupState.writeBackSettings = 0;
    loadCommandSets();
    gameFreeWorld();
    gameBoot(game);
    gameApplyDisplay();
    gameStep();
    updateCommandSets();
    gameShutdown();
    fuzzgame::forget();
    // From the emptied settings: the one empty set every load ends with.
    loadCommandSets();
    return 0;
}
