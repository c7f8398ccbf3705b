#pragma once
// The argument count of every call of a branch or eval by a name known when
// the game is bound, checked against what the call can reach: on self, what
// the classes that may run the calling module answer (an eval linked to the
// object first, then the last module's branch); one module further down
// ("@.f()"), what those classes' earlier modules hold; through a module, that
// module's first branch of the name; on an object of a class the code does
// not know, every branch and eval of the name. A timed call (q:queue)
// reaches branches alone. Fewer arguments than every callable it may reach
// needs, or more than any of them takes, is a warning at the call; a branch
// or eval reading "&" takes any number.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/atoms.h"

struct ArgKindsScope;
struct CodeNode;
struct ScriptClass;
struct ScriptModule;

// How many arguments the callables a call may reach read.
struct BranchArity {
    int32_t least;  // the fewest any of them must be given
    int32_t most;   // the most any of them takes; -1: any number
    bool evals;     // every one of them is an eval
};

struct BranchCallCounts {
    std::unordered_map<Atom, BranchArity> branches;  // over every branch of the name
    std::unordered_map<Atom, BranchArity> evals;     // over every eval of the name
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

// How a call finds what it runs.
enum CallReach : uint8_t {
    callReachSelf,    // f(), $.f(): self's class
    callReachSuper,   // @.f(): the modules of self's class before the running one
    callReachModule,  // m::f(): the module's first branch of the name
    callReachObject,  // x.f(): the class of an object the code does not know
};

// One call by a constant name, as the count sees it.
struct CallForm {
    Atom name;
    Atom module;    // callReachModule: the module as written
    uint8_t reach;  // CallReach
    bool queued;    // a timed call: a branch answers it, an eval link never
    int32_t given;  // the arguments the call gives
    int32_t line;
};

// Where a call stands: its module, and the classes whose objects run the
// code as self (branchCallCountsRunners). Null classes: self's class is not
// known (an eval runs on whatever it is linked to).
struct CallScope {
    const ScriptModule* module;
    const std::vector<const ScriptClass*>* selfClasses;
};

// Whether the tree (a branch body: the statements after it too) reads "&".
bool treeReadsArgumentList(const CodeNode* root);

BranchCallCounts branchCallCountsGather();
// The form of a call node (kind 5 or a module call) by a constant name;
// false for a name computed at run time and for arguments handed on as a
// list ("&"), which count only when the call runs.
bool callFormOf(const CodeNode* call, CallForm* form);
// The constant branch name a timed-call built-in gives (q:queue, q:unqueue,
// q:pause, q:unpause), its place told by the types the scope knows; null
// when there is none or its place cannot be told.
const CodeNode* timedCallName(const CodeNode* call, const ArgKindsScope& types);
// The form of the timed call a q:queue call adds: its branch name and the
// arguments after the delay, the targets and the tag told apart by the
// types the scope knows. False when the name is no constant, a place cannot
// be told, or no delay follows the name (*noDelay is then set).
bool callFormQueued(const CodeNode* call, const ArgKindsScope& types, CallForm* form, bool* noDelay);
// The caller passes only names that a branch or eval alone answers (no
// method, eval link made at run time or native object), unless
// branchCallCountsSelfAnswered.
void branchCallCountsCheck(const BranchCallCounts& counts, const char* file, const CallScope& scope,
                           const CallForm& form);
// Whether anything the call may reach is known: false for a call one module
// further down ("@.f()") that no module before the running one answers.
bool branchCallCountsReached(const BranchCallCounts& counts, const CallScope& scope, const CallForm& form);
// Whether a call on self is answered by a branch or an eval in every class
// running the code: those answer before an engine method or native name of
// the same name would, so such a call is checked even when those exist.
bool branchCallCountsSelfAnswered(const BranchCallCounts& counts, const CallScope& scope, const CallForm& form);
