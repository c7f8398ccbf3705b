#pragma once
// Base type names and truth atoms, interned once and kept for the run.
#include "core/atoms.h"

struct ClassAtoms {
    Atom game, object, player, plugin, actor, neural, window, facelist;
    Atom atomTrue, atomFalse;
    bool ready;
};
extern ClassAtoms classAtoms;
void classAtomsIntern();
