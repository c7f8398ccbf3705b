/*
 * Holds the four global sets and makes them empty, at first or again, each with the shift for its
 * kind.
 */
#include "script/global_sets.h"

VariableSet scriptTemporaries;
VariableSet scriptReturnValues;
VariableSet scriptGlobals;
VariableSet scriptConstants;

static void globalSetMake(VariableSet* set, int32_t shift) {
    // Having either pool means the set was made before.
    if (set->scalarPool || set->arrayPool) variableSetRelease(set);
    variableSetInit(set, shift);
}

void globalSetsMake() {
    globalSetMake(&scriptTemporaries, variableSetTempShift);
    globalSetMake(&scriptReturnValues, variableSetTempShift);
    globalSetMake(&scriptGlobals, variableSetGlobalShift);
    globalSetMake(&scriptConstants, variableSetGlobalShift);
}
