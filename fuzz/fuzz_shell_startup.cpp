// A whole start-up from any bytes: the game configuration (its settings and
// database rows), the records of two clusters, a "String" text file and a
// binary string of the source folder, all in the game's folder, then the boot
// and the first game step. The scripts are the harness's own (a record part
// that holds "branch" or "eval" is dropped): what is fuzzed is the data a
// game starts from, not the script code, whose endless loops would be the
// game's own. Sections are separated by lines "%%". The game's folder is a
// scratch folder (see fuzz_game_support.h).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_game_support.h"
#include "render/render_state.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "shell/startup.h"

namespace {

const char* kScript = R"(branch new(e)
  INTEGERS s = string:load('Key')
  INTEGERS b = binary:load('blob')
  lwriteln(e, Score, s, b, Name)
end

branch init()
  lwriteln('init', ScreenX, ScreenY, RunMode)
end

branch update()
  Score = Score + 1
  sys:purge()
end
)";

bool holdsCode(const std::string& text) {
    return text.find("branch") != std::string::npos || text.find("eval") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzgame::engineStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> part = fuzzgame::sections(data, size, 5);
    for (size_t i = 1; i < 3; i++)
        if (holdsCode(part[i])) return 0;
    // Folders of the database rows stay inside the scratch folder: an
    // exported packed file is written into its database's folder.
    if (part[0].find("..") != std::string::npos) return 0;
    fuzzgame::writeFile("fz.tmi", part[0]);
    fuzzgame::writeFile("fz/Object/game.tme", part[1]);
    fuzzgame::writeFile("fz/Sprite/items.tme", part[2]);
    fuzzgame::writeFile("fz/String/text.txt", part[3]);
    fuzzgame::writeFile("fz/String/blob.bin", part[4]);
    fuzzgame::writeFile("fz/Scripta/game.tme", kScript);
    Atom game = fuzzgame::configure();
    startupReadVisual();
    startupState.writeBackSettings = 0;
    gameFreeWorld();
    gameBoot(game);
    gameApplyDisplay();
    gameStep();
    gameShutdown();
    fuzzgame::forget();
    return 0;
}
