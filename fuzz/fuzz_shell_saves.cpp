// Any bytes as a save of a small game in the game's folder: read back through
// "sys:import" (alone and appended) and through a reboot from the save, then
// one more game step. A save that does not read changes nothing or reboots
// the game afresh; it never faults.
#include <cstdint>
#include <string>

#include "shell/drivers/platform_drivers.h"
#include "fuzz_game_support.h"
#include "render/render_state.h"
#include "script/calls.h"
#include "script/runtime.h"
#include "script/script_object.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "shell/startup.h"

namespace {

const char* kConfig = "BEGIN database MAIN\n  ATOM Save = saves\nEND\n";

const char* kClasses = R"(BEGIN object GAME
  OBJECT Scripta = game
  OBJECT Datatype = import
  INTEGER Score = 1
  REFERENCE Hero =
  REFERENCES Party =
  ARRAY Bag =
  VECTORS Path =
END
BEGIN object hero
  OBJECT Scripta = hero
  INTEGER Hp = 10
  REFERENCE Next =
  ATOMS Tags =
END
BEGIN object relic
  OBJECT Datatype = import
  FLOAT Age = 0
END
BEGIN object pool
  OBJECT Datatype = share recycle
  INTEGER N = 0
END
BEGIN global vars
  INTEGER Lives = 3
  REFERENCE Boss =
  ARRAY Loot =
END
)";

const char* kGame = R"(branch new(e)
  if e == 'bootup'
    Hero = new 'hero'
    Hero.Next = new 'hero'
    Boss = Hero.Next
    Party = {Hero, Boss}
  endif
end

branch probe()
  REFERENCES a = sys:import('fz')
  REFERENCES b = sys:import('fz', 'append')
  Party = a
  sys:reboot('fz')
  return 0
end

branch update()
  Score = Score + 1
end
)";

const char* kHero = R"(branch free(e)
  Hp = 0
end
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driversUse(platformDrivers);
    fuzzgame::engineStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::writeFile("fz.tmi", kConfig);
    fuzzgame::writeFile("fz/Object/game.tme", kClasses);
    fuzzgame::writeFile("fz/Scripta/game.tme", kGame);
    fuzzgame::writeFile("fz/Scripta/hero.tme", kHero);
    fuzzgame::writeFile("saves/fz.tms", std::string(reinterpret_cast<const char*>(data), size));
    Atom game = fuzzgame::configure();
    startupState.writeBackSettings = 0;
    gameFreeWorld();
    gameBoot(game);
    if (ScriptObject* game = runtimeMainInstance()) objectCallByName(nullptr, game->handle, atomIntern("probe"));
    gameStep();  // serves the reboot from the save
    gameStep();
    gameShutdown();
    fuzzgame::forget();
    return 0;
}
