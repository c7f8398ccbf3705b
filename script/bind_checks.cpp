#include "script/bind_checks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <span>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "data/row_sites.h"
#include "data/settings.h"
#include "script/bind_call_counts.h"
#include "script/builtin_arg_kinds.h"
#include "script/builtin_registry.h"
#include "script/code_node.h"
#include "script/compiler_setup.h"
#include "script/engine_kind_flow.h"
#include "script/global_sets.h"
#include "script/hooks.h"
#include "script/method_tables.h"
#include "script/module.h"
#include "script/name_args.h"
#include "script/operand_checks.h"
#include "script/operators.h"
#include "script/run_site.h"
#include "script/scalar_array_uses.h"
#include "script/script_class.h"
#include "script/script_messages.h"
#include "script/syntax_hints.h"

namespace {

// What the game's code and classes can answer, gathered before any check.
struct KnownNames {
    std::unordered_set<Atom> callable;   // branches, evals, built-ins, methods
    std::unordered_set<Atom> methods;    // of the engine classes
    std::unordered_set<Atom> variables;  // members, globals, constants
    std::unordered_set<Atom> modules;       // every module by its name and its qualified name
    // Atoms written as literals anywhere: a name the code may reach by
    // value (a computed call, a link, a member declared at run time).
    std::unordered_set<Atom> quoted;
    std::unordered_set<Atom> scripted;  // branches and evals, which answer before a method
    // The commands of the COMMANDS groups: their names arrive as ATOMs in a
    // player's update, never as variables, so a quoted one declares nothing.
    std::unordered_set<Atom> commands;
    // Names an eval link may be made under at run time (e:link's name), which
    // then answers calls of that name with any count; every quoted name when
    // some link's name is computed.
    std::unordered_set<Atom> linkable;
    bool linksComputed = false;
    BranchCallCounts branchCounts;
    EngineKindFlow kindFlow;
    bool catchAll = false;  // some module answers any module call
    // Modules whose code names members of self by a value it computes
    // (p:name($, n, name), INTEGER $.(name)): the objects running them may
    // hold any name.
    std::unordered_set<const ScriptModule*> namingSelf;
    std::unordered_set<const ScriptClass*> namingClasses;  // the classes running them
    bool namingAnyObject = false;  // one of them may run on any object
    // Some class gives objects members; in a game without one no code runs
    // on an object, and names of self are not judged.
    bool classes = false;
};

Atom nodeName(const CodeNode* node) {
    if (node->value.type == typeAtom && node->value.payload) return *valueAtomCell(node->value);
    return 0;
}

template <typename Visit>
void walkModuleCode(const ScriptModule* module, Visit visit) {
    for (const Branch* b = module->firstBranch; b; b = b->next) codeTreeVisit(b->body, visit);
    for (const EvalProgram* e = module->firstEval; e; e = e->next) codeTreeVisit(e->expression, visit);
}

void addSetNames(std::unordered_set<Atom>& out, const VariableSet& set) {
    for (int32_t i = 0; i < set.names.count; i++) {
        Atom name = set.names.data[i];
        out.insert(name);
        // A qualified global also answers by its plain name in its own zone.
        const char* text = atomName(name);
        const char* colon = text ? strrchr(text, ':') : nullptr;
        if (colon && colon[1]) out.insert(atomIntern(colon + 1));
    }
}

bool isSelf(const CodeNode* node) {
    return !node || (node->kind == nodeKindSelf && !(node->flags & nodeFlagCaller));
}

// A member of self named by a value the code computes.
bool namesSelfAtRun(const CodeNode* node) {
    if (node->kind == nodeKindDeclareMember) return node->childA && isSelf(node->link);
    if (node->kind != nodeKindBuiltin || !node->childB) return false;
    static const Atom namers[] = {atomIntern("p:name"), atomIntern("pname")};
    Atom name = nodeName(node);
    if (name != namers[0] && name != namers[1]) return false;
    const CodeNode* given = node->childB->next ? node->childB->next->next : nullptr;
    return given && node->childB->kind == nodeKindSelf && isSelf(node->childB) && given->kind != nodeKindConstant;
}

struct BindAtoms {
    Atom link, commands, object;
};

const BindAtoms& bindAtoms() { return atomsInterned<BindAtoms>("e:link", "COMMANDS", "OBJECT"); }

void gatherLinkName(KnownNames& known, const CodeNode* call) {
    if (nodeName(call) != bindAtoms().link || !call->childB || !call->childB->next) return;
    const CodeNode* name = call->childB->next;
    if (name->kind == nodeKindConstant && nodeName(name)) known.linkable.insert(nodeName(name));
    else known.linksComputed = true;
}

void gatherModule(KnownNames& known, const ScriptModule* module) {
    if (module->catchAll) known.catchAll = true;
    known.modules.insert(module->name);
    known.modules.insert(module->qualifiedName);
    for (const Branch* b = module->firstBranch; b; b = b->next) known.scripted.insert(b->name);
    for (const EvalProgram* e = module->firstEval; e; e = e->next) known.scripted.insert(e->name);
    known.callable.insert(known.scripted.begin(), known.scripted.end());
    // The name of a module call, and the branch name a timed call gives, are
    // constants no value reaches: not quoted.
    std::unordered_set<const CodeNode*> calledNames;
    ArgKindsScope untyped = builtinArgKindsScope(nullptr, nullptr);
    walkModuleCode(module, [&](const CodeNode* node) {
        if (namesSelfAtRun(node)) known.namingSelf.insert(module);
        if (node->kind == nodeKindDeclareMember) {
            if (Atom name = nodeName(node)) known.variables.insert(name);
        }
        if (node->kind == nodeKindModuleCall && node->childA) calledNames.insert(node->childA);
        if (node->kind == nodeKindBuiltin) {
            if (const CodeNode* queued = timedCallName(node, untyped)) calledNames.insert(queued);
            gatherLinkName(known, node);
        }
        if (node->kind != nodeKindConstant || !node->value.payload || calledNames.count(node)) return;
        if (node->value.type == typeAtom) {
            known.quoted.insert(*valueAtomCell(node->value));
        } else if (node->value.type == typeAtoms) {
            const SharedArray<Atom>* atoms = valueTypedCell<Atom>(node->value);
            for (int32_t i = 0; atoms->data && i < atoms->count; i++) known.quoted.insert(atoms->data[i]);
        }
    });
}

void gatherCommands(KnownNames& known) {
    Atom commands = bindAtoms().commands, object = bindAtoms().object;
    DataRecord* settings = settingsMain();
    for (bool on = settingsSelectGroup(commands); on; on = settingsNextGroup(commands))
        for (int32_t column = 0; column < recordFieldCount(settings); column++)
            if (recordFieldTypeAt(settings, column) != object) known.commands.insert(recordFieldNameAt(settings, column));
    recordResetCursor(settings);
}

KnownNames gatherKnownNames() {
    KnownNames known;
    gatherCommands(known);
    for (ScriptModule* m = moduleList.head; m; m = m->next) gatherModule(known, m);
    builtinLookup(0);
    known.callable.insert(builtinRegistry.builtinNames.begin(), builtinRegistry.builtinNames.end());
    known.methods.insert(methodRegistry.methodNames.begin(), methodRegistry.methodNames.end());
    known.callable.insert(known.methods.begin(), known.methods.end());
    for (int32_t i = 0; i < classCount(); i++) {
        const ClassEntry* entry = classEntryAt(i);
        if (!entry || !entry->scriptClass) continue;
        addSetNames(known.variables, entry->scriptClass->memberDefaults);
        known.classes = true;
    }
    addSetNames(known.variables, scriptGlobals);
    addSetNames(known.variables, scriptConstants);
    known.branchCounts = branchCallCountsGather();
    known.kindFlow = engineKindFlowGather(known.quoted);
    for (const ScriptModule* m : known.namingSelf) {
        if (known.branchCounts.runByAny.count(m)) known.namingAnyObject = true;
        auto runners = known.branchCounts.runBy.find(m);
        if (runners != known.branchCounts.runBy.end())
            known.namingClasses.insert(runners->second.begin(), runners->second.end());
    }
    return known;
}

// Whether self, an object of one of the classes (null: of any), may hold
// members named at run time: a read of a name nothing declares may be one
// it made.
bool selfNamedAtRun(const KnownNames& known, const std::vector<const ScriptClass*>* classes) {
    if (known.namingAnyObject) return true;
    if (!classes) return !known.namingClasses.empty();
    for (const ScriptClass* c : *classes)
        if (known.namingClasses.count(c)) return true;
    return false;
}

bool nameAnswered(const KnownNames& known, Atom name) {
    return known.callable.count(name) || known.quoted.count(name) || scriptHooks.nativeNameKnown(name);
}

// One body of code the game holds, with what the checks know around it.
// Every body is checked alike; only its scope differs.
struct CheckSite {
    const char* file;
    const KnownNames& known;
    CallScope calls;             // its module, and the classes running it as self
    const ArgKindsScope& scope;  // what the code knows of its variables' types
    // Self may hold members named at run time: names of self are not judged.
    bool selfOpen;
    // Loop variables of the body named at their for line: their reads are
    // not named again.
    std::unordered_set<Atom>* loopNamed;
    // Every name in scope in the body, for the nearest to a name nothing
    // declares: its locals and parameters, the members of the classes
    // running it, globals and constants.
    const std::vector<const char*>* inScope;
};

// target: what the call was made on ("s" of "s.copy"), or empty. Arguments
// handed on as a list ("&") count only when the call runs.
void checkLeastCount(const CheckSite& site, const CodeNode* node, int32_t least, const std::string& target) {
    for (const CodeNode* a = node->childB; a; a = a->next)
        if (a->kind == nodeKindArguments) return;
    int32_t given = codeNodeChainLength(node->childB);
    if (given < least)
        diagWarning(site.file, node->sourceLine, ScriptMsg::readsArguments, atomName(nodeName(node)), least, given,
                    target);
}

void checkBuiltinCall(const CheckSite& site, const CodeNode* node) {
    CallSignature signature = builtinSignatureOf(nodeName(node));
    checkLeastCount(site, node, signature.leastArgs, "");
    builtinArgKindsCheck(site.file, node, site.scope);
    if (site.known.classes)
        heldArgsCheck(site.file, node, std::span<const CallSignature>(&signature, 1), site.calls.selfClasses);
    nameArgsCheck(site.file, node);
}

// A method call on another object: by the signature of the receiver's
// class when the code tells it, else by those of every class with a method
// of the name. A script object answers by its branches, and one the code
// cannot tell may be one unless no branch, eval link or native object
// answers the name.
void checkMethodCall(const CheckSite& site, const CodeNode* node) {
    Atom name = nodeName(node);
    const KnownNames& known = site.known;
    int32_t kind = argKindEngineKind(engineKindFlowOf(known.kindFlow, site.scope.owner, node->link));
    uint32_t type = argKindsTypeOf(node->link, site.scope);
    if (!kind && (type == typeReference || type == typeReferences)) return;
    bool engineObject = kind || type == typeInstance || type == typeInstances;
    if (!engineObject &&
        (known.scripted.count(name) || known.quoted.count(name) || scriptHooks.nativeNameKnown(name)))
        return;
    std::vector<CallSignature> signatures;
    const MethodRegistry& r = methodRegistry;
    for (int32_t k = kind ? kind : 0; k < (kind ? kind + 1 : kEngineKindCount); k++)
        for (int32_t i = r.methodFirst[k]; i < r.methodEnd[k]; i++)
            if (r.methodNames[size_t(i)] == name) signatures.push_back(r.methodSignatures[size_t(i)]);
    if (signatures.empty()) return;
    int32_t least = signatures[0].leastArgs;
    for (const CallSignature& s : signatures) least = std::min(least, s.leastArgs);
    checkLeastCount(site, node, least, runSiteOperandText(node->link));
    argKindsCheck(site.file, node, signatures, site.scope);
    if (known.classes) heldArgsCheck(site.file, node, signatures, site.calls.selfClasses);
}

bool linkedAtRunTime(const KnownNames& known, Atom name) {
    return known.linksComputed ? known.quoted.count(name) != 0 : known.linkable.count(name) != 0;
}

// The arguments of a call of a branch against what the branches of the
// name want of their parameters: an engine object of another class than
// the one the branch hands its parameter on as.
void checkBranchKinds(const CheckSite& site, const CodeNode* call, Atom name, const CodeNode* first) {
    CallSignature wants = engineKindFlowBranchWants(site.known.kindFlow, name);
    if (wants.argKinds) argKindsCheckFrom(site.file, call, name, first, std::span(&wants, 1), site.scope);
}

// A name that an eval link made at run time, a method or a native object may
// answer takes any arguments, unless a branch or eval of self answers it
// first; a count is checked against what the call can reach.
void checkBranchCount(const CheckSite& site, const CodeNode* node) {
    CallForm form{};
    if (!callFormOf(node, &form)) return;
    const KnownNames& known = site.known;
    // A module call runs the module's branch, whatever else has the name.
    if (form.reach != callReachModule) {
        if (linkedAtRunTime(known, form.name)) return;
        if ((known.methods.count(form.name) || scriptHooks.nativeNameKnown(form.name)) &&
            !branchCallCountsSelfAnswered(known.branchCounts, site.calls, form))
            return;
    }
    branchCallCountsCheck(known.branchCounts, site.file, site.calls, form);
    checkBranchKinds(site, node, form.name, node->childB);
}

Atom keyAtom(Atom a) { return a; }
template <class Pair> Atom keyAtom(const Pair& p) { return p.first; }

// The name of the set or map nearest the word, when near enough to be the
// one meant; "" for none. Sorted first, so that of two as near the same one
// is named every run.
template <class Names> const char* nearestOf(const Names& names, const char* word) {
    std::vector<const char*> candidates;
    for (const auto& n : names)
        if (const char* text = atomName(keyAtom(n))) candidates.push_back(text);
    std::sort(candidates.begin(), candidates.end(), [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    const char* near = word ? nameNearest(word, candidates) : nullptr;
    return near ? near : "";
}

// q:queue('tick', 100, x) and the calls that end or hold timed calls name a
// branch, which alone answers them; q:queue's arguments after the delay are
// the branch's.
void checkTimedCall(const CheckSite& site, const CodeNode* node) {
    const CodeNode* named = timedCallName(node, site.scope);
    if (!named) return;
    Atom name = nodeName(named);
    if (!site.known.branchCounts.branches.count(name)) {
        diagWarning(site.file, node->sourceLine, ScriptMsg::noTimedBranch, atomName(name), atomName(nodeName(node)),
                    nearestOf(site.known.branchCounts.branches, atomName(name)));
        return;
    }
    CallForm form{};
    bool noDelay = false;
    if (callFormQueued(node, site.scope, &form, &noDelay)) {
        branchCallCountsCheck(site.known.branchCounts, site.file, site.calls, form);
        checkBranchKinds(site, node, name, named->next ? named->next->next : nullptr);
    } else if (noDelay)
        diagWarning(site.file, node->sourceLine, ScriptMsg::queueWithoutDelay, atomName(name));
}

// "@.fly()" in a module of classes none of which has a branch or eval fly in
// the modules before it: nothing answers. True when it was named.
bool checkSuperReached(const CheckSite& site, const CodeNode* node) {
    CallForm form{};
    if (!(node->flags & nodeFlagSuper) || !callFormOf(node, &form) || !site.calls.selfClasses) return false;
    const KnownNames& known = site.known;
    if (linkedAtRunTime(known, form.name) || scriptHooks.nativeNameKnown(form.name) ||
        branchCallCountsReached(known.branchCounts, site.calls, form))
        return false;
    diagWarning(site.file, node->sourceLine, ScriptMsg::noBranchBefore, atomName(form.name),
                atomName(site.calls.module->name));
    return true;
}

// The name nearest one nothing answers: of the methods of the receiver's
// engine class where the code knows it, else of every branch, eval,
// built-in and method; "" when none is near.
const char* callableNear(const CheckSite& site, const CodeNode* call, Atom name) {
    const CodeNode* receiver = call ? call->link : nullptr;
    int32_t kind = receiver && receiver->kind != nodeKindSelf
                       ? argKindEngineKind(engineKindFlowOf(site.known.kindFlow, site.scope.owner, receiver))
                       : 0;
    if (!kind) return nearestOf(site.known.callable, atomName(name));
    const MethodRegistry& r = methodRegistry;
    std::span<const Atom> methods(r.methodNames.data() + r.methodFirst[kind],
                                  size_t(r.methodEnd[kind] - r.methodFirst[kind]));
    return nearestOf(methods, atomName(name));
}

void checkNamedCall(const CheckSite& site, const CodeNode* node) {
    Atom name = nodeName(node);
    if (!name) return;
    if (!nameAnswered(site.known, name)) {
        diagWarning(site.file, node->sourceLine, ScriptMsg::noBranchOrBuiltin, atomName(name),
                    callableNear(site, node, name));
        const_cast<CodeNode*>(node)->namedAtBind = 1;
        return;
    }
    if (!checkSuperReached(site, node)) checkBranchCount(site, node);
}

// "Score" for "score": a known name that differs in letter case alone; ""
// when there is none.
const char* caseNear(const KnownNames& known, Atom name) {
    const char* text = atomName(name);
    for (Atom other : known.variables)
        if (!strcasecmp(atomName(other), text)) return atomName(other);
    return "";
}

// A name that begins with a digit was meant as a number the language does
// not read ("0x204060", "0b101", "3f"): it is read as a member that no
// object has. True when it was named.
bool checkNumberLikeName(const CheckSite& site, const CodeNode* node) {
    Atom name = nodeName(node);
    const char* text = name ? atomName(name) : "";
    if (!isdigit(static_cast<unsigned char>(text[0]))) return false;
    int base = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16;
    if (text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) base = 2;
    char* end = nullptr;
    errno = 0;
    long long value = base && text[2] ? strtoll(text + 2, &end, base) : 0;
    if (base && end && !*end && errno == 0 && text[2] != '-' && text[2] != '+')
        diagWarning(site.file, node->sourceLine, ScriptMsg::hexNumber, text, value);
    else
        diagWarning(site.file, node->sourceLine, ScriptMsg::digitName, text);
    return true;
}

// What another language's literal is written as here: a truth is a number,
// and no value is the empty atom; "" for any other name.
const char* foreignLiteral(const char* name) {
    static const char* const literals[][2] = {{"true", "1"},  {"false", "0"}, {"null", "''"},
                                              {"nil", "''"},  {"none", "''"}, {"nullptr", "''"}};
    for (const auto& l : literals)
        if (nameDistance(name, l[0]) == 0) return l[1];
    return "";
}

// Whether a name read on self is no variable anything declares; hint gets
// the known name it differs from in letter case alone, or the command its
// name is.
bool noVariableNamed(const KnownNames& known, Atom name, const char** near, const char** command) {
    if (!name || known.variables.count(name) || scriptHooks.nativeNameKnown(name)) return false;
    // "&&" read as a name was named as an operator of another language.
    if (syntaxForeignOperatorText(atomName(name))) return false;
    // A name written in quotes may be declared by value, unless it is a
    // known name in other letter case ('score' beside Score) or a command,
    // which the game compares as an ATOM.
    *near = caseNear(known, name);
    *command = known.commands.count(name) ? atomName(name) : "";
    return !known.quoted.count(name) || **near || **command;
}

// A member of self by name, read or assigned; locals (an eval's parameters
// among them) and globals were bound when compiled. Self may be an object
// of any class: of one that runs the module in its branches, of whatever an
// eval is linked to.
void checkSelfMember(const CheckSite& site, const CodeNode* node) {
    if ((node->flags & nodeFlagCaller) || node->namedAtBind) return;
    Atom name = nodeName(node);
    const char *near = "", *command = "";
    if (site.loopNamed && site.loopNamed->count(name)) return;
    if (!noVariableNamed(site.known, name, &near, &command)) return;
    if (!*near && site.inScope) near = nameNearest(atomName(name), *site.inScope);
    if (!near || !*near) near = foreignLiteral(atomName(name));
    diagWarning(site.file, node->sourceLine, ScriptMsg::noVariable, atomName(name), near ? near : "", command);
}

// Names of self are judged where some class gives objects members and
// nothing names them at run time.
bool selfJudged(const CheckSite& site) { return site.known.classes && !site.selfOpen; }

// "for i = 1 .. n" with no type: i is a member of self, which nothing
// declares. Named once at the for line; its reads in the body are not.
void checkLoopVariable(const CheckSite& site, const CodeNode* node) {
    const CodeNode* variable = node->link;
    if (!selfJudged(site) || !variable || variable->kind != nodeKindSelfMember || (variable->flags & nodeFlagCaller))
        return;
    Atom name = nodeName(variable);
    const char *near = "", *command = "";
    if (!noVariableNamed(site.known, name, &near, &command)) return;
    site.loopNamed->insert(name);
    if (node->word == forModeElements)
        diagWarning(site.file, node->sourceLine, ScriptMsg::loopVariableOfElements, atomName(name));
    else
        diagWarning(site.file, node->sourceLine, ScriptMsg::loopVariableOfRange, atomName(name));
}

// The module name nearest the name, by the name after the zone: a zone
// shared alone ("MAIN:sfx", "MAIN:game") is no likeness.
const char* moduleNearest(const std::unordered_set<Atom>& modules, Atom module) {
    const char* text = atomName(module);
    const char* colon = text ? strrchr(text, ':') : nullptr;
    if (!colon) return nearestOf(modules, text);
    std::unordered_set<Atom> plain;
    for (Atom m : modules)
        if (atomName(m) && !strchr(atomName(m), ':')) plain.insert(m);
    return nearestOf(plain, colon + 1);
}

// "sfx::eat()": a module no database holds, by its name or zone:name; true
// when it was named, which says all there is about the call.
bool checkModuleCallee(const CheckSite& site, const CodeNode* node) {
    Atom module = nodeName(node);
    if (!module || site.known.modules.count(module) || site.known.quoted.count(module)) return false;
    diagWarning(site.file, node->sourceLine, ScriptMsg::noModuleCalled, atomName(module),
                node->childA && nodeName(node->childA) ? atomName(nodeName(node->childA)) : "...",
                moduleNearest(site.known.modules, module));
    return true;
}

void checkNode(const CheckSite& site, const CodeNode* node) {
    // A line with a compile error was named once already.
    if (node->sourceLine <= 0 || diagErrorAt(site.file, node->sourceLine)) return;
    // Element-wise calls spread their arguments: their count says nothing.
    bool each = node->flags & nodeFlagEach;
    switch (node->kind) {
    case nodeKindBuiltin:
        if (each) break;
        checkBuiltinCall(site, node);
        checkTimedCall(site, node);
        break;
    case nodeKindCall:
        // A name computed at run time (child A) is not known here.
        if (node->childA || each) break;
        checkNamedCall(site, node);
        if (node->link && node->link->kind != nodeKindSelf && !node->namedAtBind) checkMethodCall(site, node);
        break;
    case nodeKindModuleCall:
        if (checkModuleCallee(site, node)) break;
        if (node->childA && node->childA->kind == nodeKindConstant && nodeName(node->childA) &&
            !nameAnswered(site.known, nodeName(node->childA)) && !site.known.catchAll)
            diagWarning(site.file, node->sourceLine, ScriptMsg::noBranchOrBuiltin,
                        atomName(nodeName(node->childA)), callableNear(site, nullptr, nodeName(node->childA)));
        else if (!each)
            checkBranchCount(site, node);
        break;
    case nodeKindSelfMember:
        if (!checkNumberLikeName(site, node) && selfJudged(site)) checkSelfMember(site, node);
        break;
    case nodeKindBinary:
        operandKindsCheck(site.file, node, site.scope);
        positionBelowFirstCheck(site.file, node, site.scope);
        break;
    case nodeKindUnary:
        operandKindsCheck(site.file, node, site.scope);
        // In a game of no class no code runs: what it names is not judged.
        if (site.known.classes) heldNewCheck(site.file, node, site.calls.selfClasses);
        break;
    case nodeKindFor:
        checkLoopVariable(site, node);
        loopPositionBelowFirstCheck(site.file, node);
        break;
    default:
        break;
    }
}

// One body of a module: a branch's statements or an eval's expression.
struct Body {
    int32_t line;  // its first source line
    const CodeNode* root;
    const Branch* branch;  // null for an eval
    const EvalProgram* eval;
};

int32_t firstLine(const CodeNode* root) {
    int32_t line = 0;
    codeTreeVisit(root, [&line](const CodeNode* node) {
        if (node->sourceLine > 0 && (line == 0 || node->sourceLine < line)) line = node->sourceLine;
    });
    return line;
}

// Each name of the set as code writes it: a qualified global by its plain name.
void addPlainNames(std::vector<const char*>& out, const VariableSet& set) {
    for (int32_t i = 0; i < set.names.count; i++) {
        const char* text = atomName(set.names.data[i]);
        const char* colon = text ? strrchr(text, ':') : nullptr;
        if (colon) text = colon + 1;
        if (text && *text) out.push_back(text);
    }
}

void addAtomNames(std::vector<const char*>& out, const SharedArray<Atom>& names) {
    for (int32_t i = 0; i < names.count; i++)
        if (const char* text = atomName(names.data[i]); text && *text) out.push_back(text);
}

// The names a body sees: its parameters and the locals it declares, the
// members of the classes running it (every class's when none is known),
// globals and constants.
std::vector<const char*> namesInScope(const KnownNames& known, const Body& body,
                                      const std::vector<const ScriptClass*>* runners) {
    std::vector<const char*> names;
    addAtomNames(names, body.branch ? body.branch->paramNames : body.eval->paramNames);
    codeTreeVisit(body.root, [&names](const CodeNode* node) {
        if (node->kind == nodeKindDeclareLocal && nodeName(node)) names.push_back(atomName(nodeName(node)));
    });
    if (!runners) {
        std::vector<const char*> variables;
        for (Atom a : known.variables)
            if (const char* text = atomName(a); text && *text && !strchr(text, ':')) variables.push_back(text);
        std::sort(variables.begin(), variables.end(), [](const char* a, const char* b) { return strcmp(a, b) < 0; });
        names.insert(names.end(), variables.begin(), variables.end());
        return names;
    }
    for (const ScriptClass* c : *runners) addPlainNames(names, c->memberDefaults);
    addPlainNames(names, scriptGlobals);
    addPlainNames(names, scriptConstants);
    return names;
}

// Every body of the module in the order of its file, each with its scope: a
// branch runs on an object of a class that runs the module (a lister, or one
// running a module that calls it as m::f()), its members typed by those
// classes; an eval runs on whatever it is linked to, its parameters its only
// locals.
void checkModule(const KnownNames& known, const ScriptModule* module, ScalarArrayUses& arrayUses) {
    std::vector<Body> bodies;
    for (const Branch* b = module->firstBranch; b; b = b->next)
        bodies.push_back({firstLine(b->body), b->body, b, nullptr});
    for (const EvalProgram* e = module->firstEval; e; e = e->next)
        bodies.push_back({firstLine(e->expression), e->expression, nullptr, e});
    std::stable_sort(bodies.begin(), bodies.end(), [](const Body& a, const Body& b) { return a.line < b.line; });
    const char* file = atomName(module->sourcePath);
    const std::vector<const ScriptClass*>* runners = branchCallCountsRunners(known.branchCounts, module);
    for (const Body& body : bodies) {
        const std::vector<const ScriptClass*>* selfClasses = body.branch ? runners : nullptr;
        ArgKindsScope scope = builtinArgKindsScope(body.branch, selfClasses);
        if (body.eval) scope.owner = body.eval;
        scope.flow = &known.kindFlow;
        std::unordered_set<Atom> loopNamed;
        std::vector<const char*> inScope = namesInScope(known, body, runners);
        CheckSite site{file, known, CallScope{module, selfClasses}, scope, selfNamedAtRun(known, selfClasses),
                       &loopNamed, &inScope};
        codeTreeVisit(body.root, [&](const CodeNode* node) {
            checkNode(site, node);
            if (!diagErrorAt(file, node->sourceLine)) scalarArrayUseNote(arrayUses, file, body.root, node, scope);
        });
    }
}

// "OBJECT Scripta = bal": a module of a class's list that no database
// holds; the class answers none of its branches. Named at the class's row,
// unless a compile error may have cost the module.
void checkClassModules(const KnownNames& known) {
    if (diagErrorCount() > 0) return;
    std::vector<const char*> names;
    for (Atom m : known.modules) names.push_back(atomName(m));
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    Atom parents = atomIntern("@");
    for (int32_t i = 0; i < classCount(); i++) {
        const ClassEntry* entry = classEntryAt(i);
        const ScriptClass* c = entry ? entry->scriptClass : nullptr;
        if (!c) continue;
        for (int32_t k = 0; k < c->scripta.count; k++) {
            Atom m = c->scripta.data[k];
            if (m == parents || moduleFind(m)) continue;
            const char* written = k < c->scriptaAsWritten.count ? atomName(c->scriptaAsWritten.data[k]) : atomName(m);
            DiagSite site{nullptr, 0};
            if (!rowSiteFind(c->baseType, c->name, &site)) site = DiagSite{nullptr, 0};
            const char* near = nameNearest(written, names);
            diagWarning(site.file, site.line, ScriptMsg::noModuleListed, written, atomName(c->name), near);
        }
    }
}

// Whether the class's own Scripta line names the module.
bool classWritesModule(const ScriptClass* c, const ScriptModule* module) {
    for (int32_t k = 0; k < c->scriptaAsWritten.count; k++) {
        Atom written = c->scriptaAsWritten.data[k];
        if (written == module->name || written == module->qualifiedName) return true;
    }
    return false;
}

// An eval answers a call on an object before any branch of its name: a
// branch in a module the class lists after the eval's, meant to override
// it, never answers one. Named at the class's Scripta line, once a name.
void checkBranchesUnderEvals(const ScriptClass* c) {
    std::unordered_map<Atom, const ScriptModule*> evals;  // the first module of each eval name
    std::unordered_set<Atom> named;
    Atom atomNew = atomIntern("new"), atomFree = atomIntern("free");
    for (int32_t j = 0; j < c->scripta.count; j++) {
        const ScriptModule* m = moduleFind(c->scripta.data[j]);
        if (!m) continue;
        for (const Branch* b = m->firstBranch; b; b = b->next) {
            auto eval = evals.find(b->name);
            if (eval == evals.end() || eval->second == m || b->name == atomNew || b->name == atomFree ||
                !classWritesModule(c, m) || !named.insert(b->name).second)
                continue;
            DiagSite site = rowFieldSiteOrRow(c->baseType, c->name, atomIntern("Scripta"));
            diagWarning(site.file, site.line, ScriptMsg::branchUnderEval, atomName(b->name), atomName(m->name),
                        atomName(c->name), atomName(eval->second->name));
        }
        for (const EvalProgram* e = m->firstEval; e; e = e->next) evals.emplace(e->name, m);
    }
}

}  // namespace

void bindChecksRun() {
    std::vector<ScriptModule*> fresh;
    for (ScriptModule* m = moduleList.head; m; m = m->next)
        if (m->sourcePath && !m->bindChecked) fresh.push_back(m);
    if (fresh.empty()) return;
    KnownNames known = gatherKnownNames();
    nameProbesGather(known.kindFlow);
    checkClassModules(known);
    for (int32_t i = 0; i < classCount(); i++)
        if (const ClassEntry* entry = classEntryAt(i); entry && entry->scriptClass)
            checkBranchesUnderEvals(entry->scriptClass);
    // The list is newest first; files are checked in the order they were compiled.
    ScalarArrayUses arrayUses;
    for (auto m = fresh.rbegin(); m != fresh.rend(); ++m) {
        checkModule(known, *m, arrayUses);
        (*m)->bindChecked = 1;
    }
    scalarArrayUsesReport(arrayUses);
}
