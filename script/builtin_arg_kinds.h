#pragma once
// What a built-in reads its plain arguments as, one letter an argument on
// its export row (builtinArgKindsOf): 'n' a number, 'c' a colour word, 't'
// text, '.' anything (an object, an array, a keyword, a value whose type
// the built-in asks). Checked when the game is bound: an ATOM for a number or colour converts to 1, and a number
// for text to one character, so a literal or a variable of known type that
// gives one makes the call meaningless and is named at the call.
#include <vector>

#include "core/atoms.h"

struct Branch;
struct CodeNode;
struct ScriptClass;

// What the code around a call knows of its variables' types.
struct ArgKindsScope {
    // The classes whose module list holds the calling module (their members
    // give self's member types); null for none.
    const std::vector<const ScriptClass*>* listers = nullptr;
    std::vector<uint32_t> localTypes;  // by slot: the type every declaration of it gives; 0 unknown
};

// The scope of a branch (null: an eval, whose locals are untyped).
ArgKindsScope builtinArgKindsScope(const Branch* branch, const std::vector<const ScriptClass*>* listers);
void builtinArgKindsCheck(const char* file, const CodeNode* call, const ArgKindsScope& scope);
