#include "objects/objects_install.h"

#include "objects/animation_class.h"
#include "objects/matrix_class.h"

void objectsInstall() {
    matrixClassInstall();
    animationClassInstall();
}
