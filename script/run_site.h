#pragma once
// Where running script code came from, for the problems found while it runs.
// Every node of a module compiled from a source file is stamped with its
// origin (the file and the branch it was compiled in); the call nodes note
// themselves just before a built-in or method handler runs; the diagnostics
// channel asks for that call's file and line through its site hook.
#include <cstdint>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "core/diagnostics.h"

struct Branch;
struct CodeNode;
struct ScriptModule;

struct RunOrigin {
    Atom sourcePath;       // the full path of the source file
    const Branch* branch;  // null for the module's evals
};

struct RunSites {
    // The call whose handler runs (or ran last); null when it was freed.
    const CodeNode* node = nullptr;
    // Entry k is origin k; entry 0 stands for none.
    std::vector<RunOrigin> origins = {RunOrigin{0, nullptr}};
    bool hookInstalled = false;
};

extern RunSites runSites;

// The one store of a call path: the handler about to run answers this node.
inline void runSiteEnter(const CodeNode* node) { runSites.node = node; }

// Engine entries into scripts keep the site of the handler that made them,
// so a handler that calls back into scripts still warns at its own call.
struct RunSiteKeep {
    const CodeNode* saved = runSites.node;
    ~RunSiteKeep() { runSites.node = saved; }
};

// Stamps every node of the module's branches and evals with its origin and
// installs the channel's site hook; a module without a source path is left
// alone.
void runSiteStampModule(ScriptModule* module);
// The file and line a stamped node was compiled from; false for code loaded
// compiled or made at run time, which has neither.
bool runSiteOf(const CodeNode* node, DiagSite* site);
// The branch a stamped node was compiled in; null when unknown.
const Branch* runSiteBranch(const CodeNode* node);
// A freed node is nobody's site any longer.
inline void runSiteForget(const CodeNode* node) {
    if (runSites.node == node) runSites.node = nullptr;
}

// The operand as the author wrote it: a member ("Ball", "$.Ball", "h.Pos"),
// a global or a parameter of the branch the site was compiled in; empty for
// anything else (an expression, a local that is no parameter).
std::string runSiteOperandText(const CodeNode* operand, const CodeNode* site);
// The name a call node calls: its constant name; 0 for a computed one.
Atom runSiteCalledName(const CodeNode* call);
// The running call, while a script runs; null otherwise.
const CodeNode* runSiteCurrent();
