#pragma once
// What each built-in reads its plain arguments as, one letter an argument:
// 'n' a number, 'c' a colour word, 't' text, '.' anything (an object, an
// array, a keyword, a value whose type the built-in asks). Checked when the
// game is bound: an ATOM for a number or colour converts to 1, and a number
// for text to one character, so a literal or a variable of known type that
// gives one makes the call meaningless and is named at the call.
#include <vector>

#include "core/atoms.h"

struct CodeNode;
struct ScriptClass;

// The kinds of the built-in's arguments; null for one that lists none.
const char* builtinArgKinds(Atom name);

// A built-in call; listers are the classes whose module list holds the
// calling module (their members give self's member types), null for none.
void builtinArgKindsCheck(const char* file, const CodeNode* call, const std::vector<const ScriptClass*>* listers);
