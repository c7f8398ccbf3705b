#include "shell/install.h"

#include "shell/game_loop.h"

void shellInstall() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    gameLoopInstall();
}
