/*
 * Fills one shared table of atoms from fixed names; its fields hold no interned atom until
 * classAtomsIntern runs.
 */
#include "script/class_atoms.h"

// Static storage starts zeroed, so ready is false at first.
ClassAtoms classAtoms;

void classAtomsIntern() {
    classAtoms.game = atomIntern("game");
    classAtoms.object = atomIntern("object");
    classAtoms.player = atomIntern("player");
    classAtoms.plugin = atomIntern("plugin");
    classAtoms.actor = atomIntern("actor");
    classAtoms.neural = atomIntern("neural");
    classAtoms.window = atomIntern("window");
    classAtoms.facelist = atomIntern("facelist");
    classAtoms.atomTrue = atomIntern("TRUE");
    classAtoms.atomFalse = atomIntern("FALSE");
    // Set last, after each atom above is stored.
    classAtoms.ready = true;
}
