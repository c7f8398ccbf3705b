#pragma once
// The argument count of every call of a branch by name, checked once the game
// is bound against the branches the call can reach: on self, those the
// classes that may run the calling module find first; through a module, that
// module's; on another object, every branch of the name. Fewer arguments
// than the parameters without a default, or more than any of the branches
// takes, is a warning at the call; a branch reading "&" takes any number.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/atoms.h"

struct CodeNode;
struct ScriptClass;
struct ScriptModule;

// How many arguments the branches a call may reach read.
struct BranchArity {
    int32_t least;  // the fewest any of them must be given
    int32_t most;   // the most any of them takes; -1: any number
};

struct BranchCallCounts {
    std::unordered_map<Atom, BranchArity> byName;  // over every branch of the name
    // The classes whose module list holds the module.
    std::unordered_map<const ScriptModule*, std::vector<const ScriptClass*>> listedBy;
    // The classes whose objects may run the module's branches as self: those
    // listing it and, through module calls ("m::f()"), those running a module
    // that calls it.
    std::unordered_map<const ScriptModule*, std::vector<const ScriptClass*>> runBy;
    // Modules that may run on any object: called from an eval.
    std::unordered_set<const ScriptModule*> runByAny;
};

// The classes whose objects may run the module as self; null when any
// object may (or none is known).
const std::vector<const ScriptClass*>* branchCallCountsRunners(const BranchCallCounts& counts,
                                                              const ScriptModule* module);

// Whether the tree (a branch body: the statements after it too) reads "&".
bool treeReadsArgumentList(const CodeNode* root);

BranchCallCounts branchCallCountsGather();
// A call by a constant name or a module call; the caller passes only names
// that a branch alone answers (no method, eval link or native object).
// selfKnown: self is an object of a class listing the module (not in an
// eval, which runs on whatever it is linked to).
void branchCallCountsCheck(const BranchCallCounts& counts, const char* file, const ScriptModule* module,
                           const CodeNode* call, bool selfKnown);
// Whether a call on self is answered by a branch in every class listing the
// module: a branch answers before an engine method or native name of the
// same name would, so such a call is checked even when those exist.
bool branchCallCountsSelfAnswered(const BranchCallCounts& counts, const ScriptModule* module, const CodeNode* call,
                                  bool selfKnown);
