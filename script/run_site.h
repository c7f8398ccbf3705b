#pragma once
// Where running script code came from, for the problems found while it runs.
// Every node of a module compiled from a source file is stamped with its
// origin (the file it was compiled from); the call nodes note
// themselves just before a built-in or method handler runs; the diagnostics
// channel asks for that call's file and line through its site hook.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/atoms.h"
#include "core/diagnostics.h"

struct CodeNode;
struct ScriptModule;

struct RunSites {
    // The call whose handler runs (or ran last); null when it was freed.
    const CodeNode* node = nullptr;
    // The full path of origin k's source file; entry 0 stands for none.
    std::vector<Atom> originPaths = {0};
    // The name of the local each stamped local read stands for.
    std::unordered_map<const CodeNode*, Atom> localNames;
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
// A freed node is nobody's site and names no local any longer.
void runSiteForget(const CodeNode* node);

// The operand as the author wrote it: a member ("Ball", "$.Ball", "h.Pos"),
// a global, a local or a parameter, a literal name or number ("'red'",
// "12"); empty for anything else (an expression, code without stamps).
std::string runSiteOperandText(const CodeNode* operand);
// The name a call node calls: its constant name; 0 for a computed one.
Atom runSiteCalledName(const CodeNode* call);
// The running call, while a script runs; null otherwise.
const CodeNode* runSiteCurrent();
