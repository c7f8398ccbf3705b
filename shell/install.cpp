#include "shell/install.h"

#include "objects/objects_install.h"
#include "render/render_install.h"
#include "shell/busy_signal.h"
#include "shell/http_post.h"
#include "shell/shell_builtins.h"
#include "shell/sound.h"

void shellInstall() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    renderInstall();
    objectsInstall();
    soundInstall();
    shellBuiltinsInstall();
    httpPostInstall();
    busySignalInstall();
}
