#pragma once
// The four global sets: temporaries, return values, globals and constants.
// They live for the whole run; valueSystemInit makes them.
#include "script/variable_set.h"

extern VariableSet scriptTemporaries;
extern VariableSet scriptReturnValues;
extern VariableSet scriptGlobals;
extern VariableSet scriptConstants;

// The four in the order above.
inline constexpr VariableSet* globalSets[4] = {&scriptTemporaries, &scriptReturnValues, &scriptGlobals,
                                               &scriptConstants};

// Makes the four sets empty, releasing what they held when made before.
void globalSetsMake();
