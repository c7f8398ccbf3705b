#include "objects/objects_install.h"

#include "objects/animation_class.h"
#include "objects/animator.h"
#include "objects/matrix_class.h"
#include "objects/text_console.h"

void objectsInstall() {
    matrixClassInstall();
    animationClassInstall();
    animatorClassInstall();
    textConsoleInstall();
}
