#pragma once
// The arguments of a call against what its signature says each reads
// (script/call_signature.h), checked when the game is bound. An argument
// whose type the code tells (a literal, a typed local or parameter, a
// global, a member of self, an engine object a call of one class gave)
// and that the entry's conversion would make pointless is named at the
// call, in the words the same mistake gets while the game runs.
#include <span>
#include <vector>

#include "core/atoms.h"
#include "script/call_signature.h"

struct Branch;
struct CodeNode;
struct EngineKindFlow;
struct ScriptClass;

// What the code around a call knows of its variables' types.
struct ArgKindsScope {
    // The classes whose module list holds the calling module (their members
    // give self's member types); null for none.
    const std::vector<const ScriptClass*>* listers = nullptr;
    std::vector<uint32_t> localTypes;  // by slot: the type every declaration of it gives; 0 unknown
    const void* owner = nullptr;       // the branch or eval whose locals the code reads
    const EngineKindFlow* flow = nullptr;  // which variables hold objects of one class; null: none known
};

// The type the code tells a node has (a literal, a typed local or
// parameter, a global, a member of self); 0 when it does not tell.
uint32_t argKindsTypeOf(const CodeNode* node, const ArgKindsScope& scope);

// The scope of a branch (null: an eval, whose locals are untyped).
ArgKindsScope builtinArgKindsScope(const Branch* branch, const std::vector<const ScriptClass*>* listers);
// A call of a built-in by its signature.
void builtinArgKindsCheck(const char* file, const CodeNode* call, const ArgKindsScope& scope);
// A call that one of several signatures answers (a method of every class
// that has it, when the receiver's class is not known): an argument is
// named only when each of them reads it by the same letter.
void argKindsCheck(const char* file, const CodeNode* call, std::span<const CallSignature> signatures,
                   const ArgKindsScope& scope);
// The same for the arguments from first on, of a call that names the
// callable (a module call, a timed call of a branch).
void argKindsCheckFrom(const char* file, const CodeNode* call, Atom name, const CodeNode* first,
                       std::span<const CallSignature> signatures, const ArgKindsScope& scope);
