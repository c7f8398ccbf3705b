#include "script/name_args.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "data/row_sites.h"
#include "script/bind_call_counts.h"
#include "script/builtin_arg_kinds.h"
#include "script/builtin_registry.h"
#include "script/call_record.h"
#include "script/call_signature.h"
#include "script/code_node.h"
#include "script/engine_kind_flow.h"
#include "script/globals.h"
#include "script/module.h"
#include "script/operator_rules.h"
#include "script/run_site.h"
#include "script/script_class.h"
#include "script/script_messages.h"

namespace {

std::vector<std::span<const NameArgRow>>& nameArgTables() {
    static std::vector<std::span<const NameArgRow>> tables;
    return tables;
}

const CodeNode* argumentAt(const CodeNode* call, int32_t i) {
    const CodeNode* arg = call ? call->childB : nullptr;
    for (int32_t k = 0; arg && k < i; k++) arg = arg->next;
    return arg;
}

const char* literalWord(const CodeNode* node) {
    if (!node || node->kind != nodeKindConstant || node->value.type != typeAtom || !node->value.payload) return nullptr;
    Atom word = *valueAtomCell(node->value);
    return word ? atomName(word) : nullptr;
}

// The script engine's own list: the kinds the built-in factory makes handles of.
constexpr const char* factoryKinds[] = {"brush", "texture", "sprite", "fx"};
const NameArgRow engineArgs[] = {{"factory", 0, "factory kind", factoryKinds}};

// A variable a test may read: a local by its slot, a member or a global by
// its name (tested anywhere in the game, since another branch may test it).
struct ProbeState {
    std::unordered_set<const CodeNode*> probes;
    std::unordered_set<Atom> testedNames;
    std::unordered_set<std::string> named;  // sites named once already
    // Arguments of running calls whose finding is settled: named, or giving
    // no name to name. What an argument gives does not change as it runs.
    std::unordered_set<const CodeNode*> settled;
    EngineKindFlow flow;                    // its stores: what keeps its declared value
    GivenName pending;                      // what callArgMissingNamed found
    const CodeNode* pendingArg = nullptr;   // and in which argument
    // A parameter no code of its body changes, read as an argument: the
    // branch or eval (of a name only it has) and the parameter's place.
    std::unordered_map<const CodeNode*, std::pair<Atom, int32_t>> parameterReads;
    // What the calls of a name give each place: the argument and its site.
    std::map<std::pair<Atom, int32_t>, std::vector<std::pair<const CodeNode*, DiagSite>>> parameterGivers;
    bool lateChecked = false;  // heldLateCheck ran for this game
};

ProbeState& probeState() {
    static ProbeState state;
    return state;
}

bool isCall(const CodeNode* n) {
    return n && (n->kind == nodeKindBuiltin || n->kind == nodeKindCall || n->kind == nodeKindModuleCall);
}

Atom variableName(const CodeNode* n) {
    if (!n || n->value.type != typeAtom || !n->value.payload) return 0;
    if (n->kind == nodeKindSelfMember || n->kind == nodeKindDeclareMember) return *valueAtomCell(n->value);
    return 0;
}

// The operands a test reads: a condition, a comparison's sides, the operand of not.
template <typename Take>
void testedOperands(const CodeNode* n, Take take) {
    if ((n->kind == nodeKindIf || n->kind == nodeKindWhile) && n->link) take(n->link);
    if (n->kind == nodeKindBinary && (n->word == opIdEqual || n->word == opIdNotEqual)) {
        take(n->childA);
        take(n->childB);
    }
    if (n->kind == nodeKindUnary && n->word == opIdNot && n->childA) take(n->childA);
}

// One body: locals are its own, by slot.
void gatherBody(const CodeNode* body, ProbeState& s, std::vector<std::pair<const CodeNode*, const CodeNode*>>& stores) {
    std::unordered_set<int32_t> testedSlots;
    std::vector<std::pair<int32_t, const CodeNode*>> localStores;
    codeTreeVisit(body, [&](const CodeNode* n) {
        testedOperands(n, [&](const CodeNode* operand) {
            if (!operand) return;
            if (isCall(operand)) s.probes.insert(operand);
            if (operand->kind == nodeKindLocal) testedSlots.insert(operand->slot);
            if (Atom name = variableName(operand)) s.testedNames.insert(name);
            if (operand->kind == nodeKindGlobal) s.testedNames.insert(Atom(operand->slot));
        });
        if (n->kind != nodeKindAssign || !isCall(n->childB) || !n->childA) return;
        const CodeNode* target = n->childA;
        if (target->kind == nodeKindLocal || target->kind == nodeKindDeclareLocal) localStores.emplace_back(target->slot, n->childB);
        else stores.emplace_back(target, n->childB);
    });
    for (const auto& [slot, call] : localStores)
        if (testedSlots.count(slot)) s.probes.insert(call);
}

Atom atomOf(Value v) { return v.type == typeAtom && v.payload ? *valueAtomCell(v) : 0; }

Atom nodeAtom(const CodeNode* n) { return n ? atomOf(n->value) : 0; }

// The arguments a call by a constant name hands to the parameters of what
// it runs, from the first: f(a), $.f(a), m::f(a), q:queue('f', 10, a).
const CodeNode* handedArguments(const CodeNode* n, Atom* callee) {
    static const Atom queue = atomIntern("q:queue");
    *callee = 0;
    if (n->kind == nodeKindModuleCall && n->childA && n->childA->kind == nodeKindConstant) {
        *callee = nodeAtom(n->childA);
        return n->childB;
    }
    if (n->kind == nodeKindCall && !n->childA && (!n->link || n->link->kind == nodeKindSelf)) {
        *callee = nodeAtom(n);
        return n->childB;
    }
    if (n->kind != nodeKindBuiltin || nodeAtom(n) != queue) return nullptr;
    const CodeNode* name = timedCallName(n, builtinArgKindsScope(nullptr, nullptr));
    *callee = nodeAtom(name);
    return name && name->next ? name->next->next : nullptr;
}

// The locals of one body that some code of it may change.
std::unordered_set<int32_t> changedLocals(const CodeNode* body) {
    std::unordered_set<int32_t> slots;
    auto note = [&slots](const CodeNode* t) {
        if (t && (t->kind == nodeKindLocal || t->kind == nodeKindDeclareLocal)) slots.insert(t->slot);
    };
    codeTreeVisit(body, [&](const CodeNode* n) {
        if (n->kind == nodeKindAssign || n->kind == nodeKindFor) note(n->kind == nodeKindFor ? n->link : n->childA);
        if (n->kind == nodeKindAssignEach) codeTreeVisit(n->childA, note);
        if (n->kind == nodeKindBinary && (n->flags & nodeFlagStored)) note(n->childA);
        int32_t position = 0;
        if (n->kind == nodeKindBuiltin)
            for (const CodeNode* a = n->childB; a; a = a->next, position++)
                if (callSignatureArg(builtinSignatureOf(nodeAtom(n)), position) == '&') note(a);
    });
    return slots;
}

// Parameters read as arguments of a call or as the operand of a new, in a
// body of a name no other branch or eval has.
void gatherParameterReads(ProbeState& s, const CodeNode* body, Atom name, int32_t params,
                          const std::unordered_map<Atom, int32_t>& bodiesOfName) {
    auto count = bodiesOfName.find(name);
    if (params <= 0 || count == bodiesOfName.end() || count->second != 1) return;
    std::unordered_set<int32_t> changed = changedLocals(body);
    auto note = [&](const CodeNode* a) {
        if (a && a->kind == nodeKindLocal && a->slot >= 0 && a->slot < params && !changed.count(a->slot))
            s.parameterReads[a] = {name, a->slot};
    };
    codeTreeVisit(body, [&](const CodeNode* n) {
        if (n->kind == nodeKindUnary && n->word == opIdNew) note(n->childA);
        if (n->kind != nodeKindBuiltin && n->kind != nodeKindCall && n->kind != nodeKindModuleCall) return;
        for (const CodeNode* a = n->childB; a; a = a->next) note(a);
    });
}

void gatherParameterGivers(ProbeState& s, const ScriptModule* m, const CodeNode* body) {
    const char* file = atomName(m->sourcePath);
    if (!file) return;
    codeTreeVisit(body, [&](const CodeNode* n) {
        Atom callee = 0;
        int32_t position = 0;
        for (const CodeNode* a = handedArguments(n, &callee); a && callee; a = a->next, position++)
            s.parameterGivers[{callee, position}].push_back({a, DiagSite{file, a->sourceLine > 0 ? a->sourceLine
                                                                                                 : n->sourceLine}});
    });
}

// The record line of the nearest class up the parent chain that gives the
// member a line of its own (a parent's chain may loop: a few steps do).
bool memberLine(const ScriptClass* c, Atom member, DiagSite* site) {
    for (int32_t step = 0; c && step < 64; c = c->parent, step++)
        if (rowFieldSiteFind(c->baseType, c->name, member, site)) return true;
    return false;
}

// The record line of a member whose default is an ATOM (the given one when
// value is not 0), for each class self may be of that holds one.
template <typename Take>
void memberDeclarations(Atom member, Atom value, const std::vector<const ScriptClass*>* classes, Take take) {
    for (int32_t i = 0; i < classCount(); i++) {
        const ClassEntry* entry = classEntryAt(i);
        const ScriptClass* c = entry ? entry->scriptClass : nullptr;
        DiagSite site{nullptr, 0};
        if (classes && std::find(classes->begin(), classes->end(), c) == classes->end()) continue;
        if (!c || !memberLine(c, member, &site)) continue;
        const VariableSet& set = c->memberDefaults;
        // A REFERENCE's default is the ATOM naming its class: only an ATOM member counts.
        for (int32_t k = 0; k < set.names.count && k < set.values.count && k < c->memberFlags.count; k++) {
            bool atom = memberFlagType(c->memberFlags.data[k]) == typeAtom;
            Atom given = atom && set.names.data[k] == member ? atomOf(set.values.data[k]) : 0;
            if (given && (!value || given == value)) take(GivenName{given, site, false, nullptr});
        }
    }
}

// A global starts with the value of the constant of its name, if there is
// one: the constant's line gave it then.
bool globalDeclaration(Atom name, Atom value, DiagSite* site) {
    if (atomOf(constantFind(name)) == value && globalDeclarationSite(name, true, site)) return true;
    return globalDeclarationSite(name, false, site);
}

std::string givenKey(const GivenName& g) {
    if (g.atCall) return "argument " + std::to_string(reinterpret_cast<uintptr_t>(g.given));
    return std::string(g.site.file) + ":" + std::to_string(g.site.line) + ":" + atomName(g.word);
}

}  // namespace

void nameProbesGather(const EngineKindFlow& flow) {
    // Gathered anew over every module: the code of an earlier run is gone.
    ProbeState& s = probeState();
    s = ProbeState{};
    s.flow.storedMembers = flow.storedMembers;
    s.flow.storedGlobals = flow.storedGlobals;
    s.flow.quotedMembers = flow.quotedMembers;
    s.flow.membersOpen = flow.membersOpen;
    std::vector<std::pair<const CodeNode*, const CodeNode*>> stores;
    std::unordered_map<Atom, int32_t> bodiesOfName;
    for (ScriptModule* m = moduleList.head; m; m = m->next) {
        for (const Branch* b = m->firstBranch; b; b = b->next) bodiesOfName[b->name]++;
        for (const EvalProgram* e = m->firstEval; e; e = e->next) bodiesOfName[e->name]++;
    }
    for (ScriptModule* m = moduleList.head; m; m = m->next) {
        for (const Branch* b = m->firstBranch; b; b = b->next) {
            gatherBody(b->body, s, stores);
            gatherParameterReads(s, b->body, b->name, b->paramNames.count, bodiesOfName);
            gatherParameterGivers(s, m, b->body);
        }
        for (const EvalProgram* e = m->firstEval; e; e = e->next) {
            gatherBody(e->expression, s, stores);
            gatherParameterReads(s, e->expression, e->name, e->localCount, bodiesOfName);
            gatherParameterGivers(s, m, e->expression);
        }
    }
    for (const auto& [target, call] : stores) {
        Atom name = target->kind == nodeKindGlobal ? Atom(target->slot) : variableName(target);
        if (name && s.testedNames.count(name)) s.probes.insert(call);
    }
}

bool nameProbeSite(const CodeNode* call) { return call && probeState().probes.count(call) != 0; }

void namesGiven(const CodeNode* arg, const DiagSite& call, Atom value, const std::vector<const ScriptClass*>* classes,
                std::function<void(const GivenName&)> take) {
    // A parameter takes what the calls of its branch or eval give it (each
    // on an object of whatever class makes the call); a few steps of
    // parameters handed on do.
    static int32_t depth = 0;
    if (!arg || depth > 4) return;
    auto read = arg->kind == nodeKindLocal ? probeState().parameterReads.find(arg) : probeState().parameterReads.end();
    if (read != probeState().parameterReads.end()) {
        auto givers = probeState().parameterGivers.find(read->second);
        if (givers == probeState().parameterGivers.end()) return;
        depth++;
        for (const auto& [giver, site] : givers->second) namesGiven(giver, site, value, nullptr, take);
        depth--;
        return;
    }
    if (arg->kind == nodeKindConstant) {
        Atom word = atomOf(arg->value);
        if (!word || (value && word != value)) return;
        GivenName g{word, call, true, arg};
        if (Atom constant = moduleConstantUseOf(arg->value.payload))
            if (globalDeclarationSite(constant, true, &g.site)) g.atCall = false;
        take(g);
        return;
    }
    if (!engineKindFlowUnchanged(probeState().flow, arg)) return;
    if (arg->kind == nodeKindGlobal) {
        Atom word = value ? value : atomOf(arg->value);
        GivenName g{word, DiagSite{nullptr, 0}, false, nullptr};
        if (word && globalDeclaration(Atom(uint32_t(arg->slot)), word, &g.site)) take(g);
        return;
    }
    memberDeclarations(atomOf(arg->value), value, classes, take);
}

bool callArgMissingNamed(int32_t i, const CallRecord* record) {
    ProbeState& s = probeState();
    s.pending = GivenName{};
    const CodeNode* call = runSiteCurrent();
    const CodeNode* arg = argumentAt(call, i);
    DiagSite site{nullptr, 0};
    if (!arg || s.settled.count(arg) || nameProbeSite(call) || !runSiteOf(call, &site)) return false;
    Atom value = record ? atomOf(callArg(i, record)) : 0;
    if (record && !value) return false;
    namesGiven(arg, site, value, nullptr, [&](const GivenName& g) {
        // 'none' names nothing on purpose, as it does for a keyword.
        if (!s.pending.word && strcmp(atomName(g.word), "none") && !s.named.count(givenKey(g))) s.pending = g;
    });
    // A parameter is given by many calls; an argument of its own by one place.
    bool parameter = s.parameterReads.count(arg) != 0;
    if (!s.pending.word && !parameter) s.settled.insert(arg);
    s.pendingArg = parameter ? nullptr : arg;
    return s.pending.word != 0;
}

bool nameGivenSite(const CodeNode* arg, Atom value, DiagSite* site) {
    DiagSite own{nullptr, 0};
    if (!arg || !runSiteOf(arg, &own)) return false;
    *site = own;
    bool found = false;
    namesGiven(arg, own, value, nullptr, [&](const GivenName& g) {
        if (found) return;
        found = true;
        *site = probeState().named.insert(givenKey(g)).second ? g.site : DiagSite{nullptr, 0};
    });
    return true;
}

namespace {

// Takes the name callArgMissingNamed left pending, recording it as named.
bool settlePending(GivenName* given) {
    ProbeState& s = probeState();
    GivenName g = s.pending;
    s.pending = GivenName{};
    if (!runSiteCurrent() || !g.word) return false;
    s.named.insert(givenKey(g));
    if (s.pendingArg) s.settled.insert(s.pendingArg);
    *given = g;
    return true;
}

}  // namespace

bool callArgSettleMissing(DiagSite* site) {
    GivenName g;
    if (!settlePending(&g)) return false;
    *site = g.site;
    return true;
}

void callArgWarnMissing(int32_t, const char* what, std::span<const char* const> names, const DiagText& note) {
    GivenName g;
    if (!settlePending(&g)) return;
    Atom called = runSiteCalledName(runSiteCurrent());
    diagWarning(g.site.file, g.site.line, ScriptMsg::namesNothing, atomName(g.word), what,
                called ? atomName(called) : "?", note, nameHint(atomName(g.word), names, NameHintList::names));
}

namespace {

std::vector<const char*> moduleNames() {
    std::vector<const char*> names;
    for (const ScriptModule* m = moduleList.head; m; m = m->next) names.push_back(atomName(m->qualifiedName));
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end(), [](const char* a, const char* b) { return !strcmp(a, b); }),
                names.end());
    return names;
}

bool moduleNamed(Atom name, Atom) { return moduleFind(name) != nullptr; }

bool classNamed(Atom name, Atom) {
    for (int32_t i = 0; i < classCount(); i++) {
        const ClassEntry* e = classEntryAt(i);
        if (e && e->scriptClass && (e->scriptClass->name == name || e->scriptClass->qualifiedName == name)) return true;
    }
    return false;
}

std::vector<const char*> classNames(Atom) {
    std::vector<const char*> names;
    for (int32_t i = 0; i < classCount(); i++) {
        const ClassEntry* e = classEntryAt(i);
        if (e && e->scriptClass) names.push_back(atomName(e->scriptClass->name));
    }
    return names;
}

bool evalOfModule(Atom name, Atom module) {
    const ScriptModule* m = moduleFind(module);
    for (const EvalProgram* e = m ? m->firstEval : nullptr; e; e = e->next)
        if (e->name == name) return true;
    return !m;  // a module that is not there was named itself
}

std::vector<const char*> evalNames(Atom module) {
    std::vector<const char*> names;
    const ScriptModule* m = moduleFind(module);
    for (const EvalProgram* e = m ? m->firstEval : nullptr; e; e = e->next) names.push_back(atomName(e->name));
    return names;
}

// The things a game holds once it is bound, by their signature letter;
// before: the name the argument before gives, for a thing held in it.
struct HeldKind {
    char letter;
    const char* what;
    bool (*found)(Atom name, Atom before);
    std::vector<const char*> (*names)(Atom before);
};

const HeldKind heldKinds[] = {
    {'m', "module", moduleNamed, [](Atom) { return moduleNames(); }},
    {'k', "class", classNamed, classNames},
    {'e', "eval of the module", evalOfModule, evalNames},
};

const HeldKind* heldKindOf(char letter) {
    for (const HeldKind& k : heldKinds)
        if (k.letter == letter) return &k;
    return nullptr;
}

// The one name an argument gives where the game is bound; 0 for none or
// for several.
Atom givenOnly(const CodeNode* arg, const std::vector<const ScriptClass*>* classes) {
    Atom only = 0;
    int32_t count = 0;
    namesGiven(arg, DiagSite{nullptr, 0}, 0, classes, [&](const GivenName& g) { only = g.word, count++; });
    return count == 1 ? only : 0;
}

// Each name the argument gives that finds no thing of the kind, reported
// once per place that gave it.
template <typename Found, typename Report>
void heldNameCheck(Found found, const CodeNode* a, const DiagSite& at, const std::vector<const ScriptClass*>* classes,
                   Report report) {
    namesGiven(a, at, 0, classes, [&](const GivenName& g) {
        if (!strcmp(atomName(g.word), "none") || found(g.word) || !probeState().named.insert(givenKey(g)).second)
            return;
        report(g);
    });
}

int32_t argCount(const CodeNode* call) {
    int32_t n = 0;
    for (const CodeNode* a = call->childB; a; a = a->next) n++;
    return n;
}

bool rowCalls(const HeldNameRow& row, const CodeNode* n) {
    const char* name = nodeAtom(n) ? atomName(nodeAtom(n)) : nullptr;
    if (!name) return false;
    bool method = row.callee[0] == '.';
    // Any call of the method's name: what object it is on is not known here.
    if (method ? n->kind != nodeKindCall || strcmp(name, row.callee + 1)
               : n->kind != nodeKindBuiltin || strcmp(name, row.callee))
        return false;
    if (row.first && !(literalWord(argumentAt(n, 0)) && !strcmp(literalWord(argumentAt(n, 0)), row.first)))
        return false;
    return !row.args || argCount(n) == row.args;
}

// A call of a held kind's row, in the file of its body.
struct HeldCall {
    const char* file;
    const CodeNode* call;
    const HeldNameRow* row;
};

// The calls that read a name of the kind, and the names the code makes of
// it; false when a maker leaves the kind open.
bool heldLateCalls(const HeldLateKind& kind, std::vector<HeldCall>* reads, std::unordered_set<Atom>* made) {
    ProbeState& s = probeState();
    bool closed = true;
    auto visit = [&](const char* file, const CodeNode* body) {
        codeTreeVisit(body, [&](const CodeNode* n) {
            for (const HeldNameRow& row : kind.rows) {
                if (!rowCalls(row, n)) continue;
                if (!row.makes) {
                    reads->push_back({file, n, &row});
                    continue;
                }
                const CodeNode* a = row.arg < 0 ? nullptr : argumentAt(n, row.arg);
                if (row.arg >= 0 && !a) continue;  // made without a name
                int32_t given = 0;
                // A parameter may be handed a name its callers compute.
                if (a && !s.parameterReads.count(a))
                    namesGiven(a, DiagSite{file, n->sourceLine}, 0, nullptr, [&](const GivenName& g) {
                        made->insert(g.word);
                        given++;
                    });
                if (!given) closed = false;
            }
        });
    };
    for (const ScriptModule* m = moduleList.head; m; m = m->next) {
        const char* file = atomName(m->sourcePath);
        for (const Branch* b = m->firstBranch; b; b = b->next) visit(file, b->body);
        for (const EvalProgram* e = m->firstEval; e; e = e->next) visit(file, e->expression);
    }
    return closed;
}

}  // namespace

void heldArgsCheck(const char* file, const CodeNode* call, std::span<const CallSignature> signatures,
                   const std::vector<const ScriptClass*>* classes) {
    if (signatures.empty() || !call || call->value.type != typeAtom || !call->value.payload || nameProbeSite(call))
        return;
    const char* called = atomName(*valueAtomCell(call->value));
    int32_t i = 0;
    const CodeNode* before = nullptr;
    for (const CodeNode* a = call->childB; a; before = a, a = a->next, i++) {
        char letter = callSignatureArg(signatures[0], i);
        for (const CallSignature& other : signatures)
            if (callSignatureArg(other, i) != letter) letter = '.';
        const HeldKind* kind = heldKindOf(letter);
        if (!kind) continue;
        Atom in = before ? givenOnly(before, classes) : 0;
        if (kind->letter == 'e' && !in) continue;
        std::string what = kind->what;
        if (kind->letter == 'e') what += std::string(" ") + atomName(in);
        DiagSite at{file, a->sourceLine > 0 ? a->sourceLine : call->sourceLine};
        auto found = [&](Atom name) { return kind->found(name, in); };
        heldNameCheck(found, a, at, classes, [&](const GivenName& g) {
            const char* word = atomName(g.word);
            diagWarning(g.site.file, g.site.line, ScriptMsg::namesNothing, word, what, called, DiagText{},
                        nameHint(word, kind->names(in), NameHintList::names));
        });
    }
}

void heldNewCheck(const char* file, const CodeNode* node, const std::vector<const ScriptClass*>* classes) {
    if (!node || node->kind != nodeKindUnary || node->word != opIdNew || !node->childA) return;
    DiagSite at{file, node->sourceLine};
    auto found = [](Atom name) { return classNamed(name, 0); };
    heldNameCheck(found, node->childA, at, classes, [](const GivenName& g) {
        diagWarning(g.site.file, g.site.line, ScriptMsg::newOfNoClass, atomName(g.word), classNearest(g.word));
    });
}

const char* classNearest(Atom name) {
    std::vector<const char*> names = classNames(0);
    const char* near = atomName(name) ? nameNearest(atomName(name), names) : nullptr;
    return near ? near : "";
}

void heldLateCheck(std::span<const HeldLateKind* const> kinds) {
    ProbeState& s = probeState();
    if (s.lateChecked) return;
    s.lateChecked = true;
    for (const HeldLateKind* kind : kinds) {
        std::vector<HeldCall> reads;
        std::unordered_set<Atom> made;
        if (!heldLateCalls(*kind, &reads, &made)) continue;
        std::vector<const char*> names = kind->names();
        for (Atom m : made) names.push_back(atomName(m));
        DiagText note = kind->note ? kind->note() : DiagText{};
        auto found = [&](Atom name) { return made.count(name) || kind->found(name); };
        for (const HeldCall& r : reads) {
            const CodeNode* a = argumentAt(r.call, r.row->arg);
            if (!a || !r.file || nameProbeSite(r.call)) continue;
            const char* called = atomName(nodeAtom(r.call));
            DiagSite at{r.file, a->sourceLine > 0 ? a->sourceLine : r.call->sourceLine};
            heldNameCheck(found, a, at, nullptr, [&](const GivenName& g) {
                const char* word = atomName(g.word);
                diagWarning(g.site.file, g.site.line, ScriptMsg::namesNothing, word, kind->what, called, note,
                            nameHint(word, names, NameHintList::names));
            });
        }
    }
}

void nameArgsAdd(std::span<const NameArgRow> rows) {
    for (std::span<const NameArgRow> t : nameArgTables())
        if (t.data() == rows.data()) return;
    nameArgTables().push_back(rows);
}

bool nameArgKnown(const char* word, std::span<const char* const> words) {
    if (!word || !*word || !strcmp(word, "none")) return true;
    for (const char* w : words)
        if (!strcmp(w, word)) return true;
    return false;
}

DiagText nameArgText(const char* word, const char* what, const char* builtin, std::span<const char* const> words) {
    return diagText(ScriptMsg::noNameOfKind, word, what, builtin, nameHint(word, words));
}

void nameArgsCheck(const char* file, const CodeNode* call) {
    if (!call || call->value.type != typeAtom || !call->value.payload) return;
    const char* name = atomName(*valueAtomCell(call->value));
    if (!name) return;
    std::vector<std::span<const NameArgRow>> tables = nameArgTables();
    tables.push_back(engineArgs);
    for (std::span<const NameArgRow> t : tables)
        for (const NameArgRow& row : t) {
            if (strcmp(row.builtin, name) != 0) continue;
            const char* word = literalWord(argumentAt(call, row.arg));
            if (word && !nameArgKnown(word, row.words))
                diagRaise(DiagLevel::warning, file, call->sourceLine, nameArgText(word, row.what, name, row.words));
        }
}
