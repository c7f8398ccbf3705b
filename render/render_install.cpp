#include "render/render_install.h"

void renderInstall() {}
