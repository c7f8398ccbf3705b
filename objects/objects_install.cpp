#include "objects/objects_install.h"

void objectsInstall() {}
