#include "script/engine_kind_flow.h"

#include <iterator>
#include <string>
#include <vector>

#include "script/builtin_arg_kinds.h"
#include "script/builtin_registry.h"
#include "script/call_signature.h"
#include "script/code_node.h"
#include "script/hooks.h"
#include "script/method_tables.h"
#include "script/module.h"
#include "script/script_class.h"

namespace {

// What a variable holds as far as its stores tell: nothing stored yet but
// none, one class letter, or unknown. A node reads as a letter, as none
// ('-') or as unknown (0).
constexpr char kindNone = 0;
constexpr char kindUnknown = '?';
constexpr char readNone = '-';

// How a node reads what the variable holds.
char heldRead(char held) { return held == kindNone ? readNone : held == kindUnknown ? 0 : held; }

char kindJoin(char held, char stored) {
    if (stored == kindNone || held == stored) return held;
    return held == kindNone ? stored : kindUnknown;
}

Atom nameOf(const CodeNode* node) {
    return node->value.type == typeAtom && node->value.payload ? *valueAtomCell(node->value) : 0;
}

// A variable a store may change: a local of the owner, or a member or a
// global by name.
struct Variable {
    enum Space : uint8_t { none, local, member, global } space = none;
    const void* owner = nullptr;
    int32_t slot = 0;
    Atom name = 0;
};

Variable variableOf(const void* owner, const CodeNode* node) {
    switch (node->kind) {
    case nodeKindLocal:
    case nodeKindDeclareLocal: return {Variable::local, owner, node->slot, 0};
    case nodeKindSelfMember:
    case nodeKindDeclareMember: return {Variable::member, nullptr, 0, nameOf(node)};
    case nodeKindMember: return node->childA ? Variable{} : Variable{Variable::member, nullptr, 0, nameOf(node)};
    case nodeKindGlobal: return {Variable::global, nullptr, 0, Atom(uint32_t(node->slot))};
    default: return {};
    }
}

// One store: the variable takes the node's object, or anything (null).
struct Store {
    Variable target;
    const void* owner;
    const CodeNode* value;
};

// A variable handed to a method: whether the method may write into it
// depends on the receiver's class, which the stores settle.
struct Handing {
    Variable target;
    const void* owner;
    const CodeNode* call;
    int32_t position;
};

// The parameters a call by name may hand a variable to, to be assigned there.
struct Aliasing {
    // By position, the untyped parameters some branch of the name may assign.
    std::unordered_map<Atom, std::vector<bool>> untypedParams;
    std::unordered_set<Atom> evals;
    const std::unordered_set<Atom>* quoted;
};

struct Gathering {
    EngineKindFlow& flow;
    const Aliasing& aliasing;
    std::vector<Store> stores;
    std::vector<Handing> handings;
    const ScriptModule* module = nullptr;  // whose code is read; null for an eval's
    std::unordered_set<const ScriptModule*> calledAsModule;  // run by m::f() on objects of any class
    // Modules an eval link may run on any object (e:link's module), by name;
    // any when one is given by a value the code computes.
    std::unordered_set<Atom> linkedModules;
    bool linksAnyModule = false;
};

// "e:link(o, name, module, branch)": the module, by its literal or by the
// value of the global or constant written there.
void noteLinkedModule(Gathering& g, const CodeNode* call) {
    static const Atom link = atomIntern("e:link");
    if (call->kind != nodeKindBuiltin || nameOf(call) != link) return;
    const CodeNode* module = call->childB && call->childB->next ? call->childB->next->next : nullptr;
    if (!module) return;
    if ((module->kind == nodeKindConstant || module->kind == nodeKindGlobal) && module->value.type == typeAtom &&
        module->value.payload)
        g.linkedModules.insert(*valueAtomCell(module->value));
    else
        g.linksAnyModule = true;
}

// The members a write under a computed name on self may reach: those of
// the classes that list the module, when only they run it (none when no
// class lists it and no code reaches it by name); else any.
void openMembersOfSelf(Gathering& g) {
    std::vector<const ScriptClass*> listers;
    bool byName = g.module && (g.linksAnyModule || g.linkedModules.count(g.module->name) ||
                               g.linkedModules.count(g.module->qualifiedName));
    if (g.module && !g.calledAsModule.count(g.module) && !byName) {
        for (int32_t i = 0; i < classCount(); i++) {
            const ClassEntry* entry = classEntryAt(i);
            const ScriptClass* c = entry ? entry->scriptClass : nullptr;
            for (int32_t k = 0; c && k < c->scripta.count; k++)
                if (moduleFind(c->scripta.data[k]) == g.module) {
                    listers.push_back(c);
                    break;
                }
        }
    }
    if (listers.empty() && (!g.module || g.calledAsModule.count(g.module) || byName)) {
        g.flow.membersOpen = true;
        return;
    }
    for (const ScriptClass* c : listers)
        for (int32_t k = 0; k < c->memberDefaults.names.count; k++) g.flow.openMembers.insert(c->memberDefaults.names.data[k]);
}

bool branchMayAssign(const Aliasing& a, Atom name, int32_t position) {
    if (!name || a.quoted->count(name) || a.evals.count(name) || scriptHooks.nativeNameKnown(name)) return true;
    auto at = a.untypedParams.find(name);
    return at != a.untypedParams.end() && position < int32_t(at->second.size()) && at->second[size_t(position)];
}

// Whether a call other than a method call may write into its argument at
// the position: a built-in whose signature says so, a branch whose untyped
// parameter aliases it, a name computed at run time.
bool callMayWrite(const Aliasing& a, const CodeNode* call, int32_t position) {
    switch (call->kind) {
    case nodeKindBuiltin: return callSignatureArg(builtinSignatureOf(nameOf(call)), position) == '&';
    case nodeKindModuleCall: return !call->childA || branchMayAssign(a, nameOf(call->childA), position);
    case nodeKindCall: return call->childA || branchMayAssign(a, nameOf(call), position);
    default: return true;
    }
}

// A method of the receiver's class when the stores tell it, else any method
// of the name, a branch or a native object.
bool methodMayWrite(const Gathering& g, const Handing& h) {
    Atom name = nameOf(h.call);
    if (int32_t kind = argKindEngineKind(engineKindFlowOf(g.flow, h.owner, h.call->link)))
        return callSignatureArg(methodSignatureOf(kind, name), h.position) == '&';
    if (branchMayAssign(g.aliasing, name, h.position)) return true;
    const MethodRegistry& r = methodRegistry;
    for (size_t i = 0; i < r.methodNames.size(); i++)
        if (r.methodNames[i] == name && callSignatureArg(r.methodSignatures[i], h.position) == '&') return true;
    return false;
}

void noteStores(Gathering& g, const void* owner, const CodeNode* node) {
    auto spoil = [&g, owner](const CodeNode* target) {
        Variable v = variableOf(owner, target);
        if (v.space != Variable::none) g.stores.push_back({v, owner, nullptr});
    };
    switch (node->kind) {
    case nodeKindAssign:
        if (node->childA) {
            const CodeNode* target = node->childA;
            Variable v = variableOf(owner, target);
            // A member by a computed name, or the member a call such as
            // p:declare hands back, may be any member; of self, any its
            // classes declare.
            bool computed = target->kind == nodeKindMember && target->childA;
            if (computed && target->link && target->link->kind == nodeKindSelf &&
                !(target->link->flags & nodeFlagCaller))
                openMembersOfSelf(g);
            else if (computed || target->kind == nodeKindBuiltin || target->kind == nodeKindCall)
                g.flow.membersOpen = true;
            if (v.space != Variable::none) g.stores.push_back({v, owner, node->childB});
        }
        break;
    case nodeKindAssignEach:
        // Every variable the bracketed target names may take an element.
        codeTreeVisit(node->childA, spoil);
        break;
    case nodeKindBinary:
        if (node->flags & nodeFlagStored) {
            if (node->childA) spoil(node->childA);
            if (node->childB) spoil(node->childB);
        }
        break;
    case nodeKindFor:
        if (node->link) spoil(node->link);
        break;
    case nodeKindConstruct:
        for (const CodeNode* a = node->childB; a; a = a->next) spoil(a);
        break;
    case nodeKindGlobal:
        // A global whose name the code writes may be set by value.
        if (g.aliasing.quoted->count(Atom(uint32_t(node->slot)))) spoil(node);
        break;
    case nodeKindBuiltin:
    case nodeKindCall:
    case nodeKindModuleCall: {
        bool method = node->kind == nodeKindCall && node->link && !node->childA;
        int32_t position = 0;
        for (const CodeNode* a = node->childB; a; a = a->next, position++) {
            Variable v = variableOf(owner, a);
            if (v.space == Variable::none) continue;
            if (method) g.handings.push_back({v, owner, node, position});
            else if (callMayWrite(g.aliasing, node, position)) spoil(a);
        }
        break;
    }
    default:
        break;
    }
}

// Locals of the owner typed INSTANCE by every declaration; parameters are
// given by the callers, so they hold anything.
void noteLocals(Gathering& g, const Branch* branch) {
    ArgKindsScope scope = builtinArgKindsScope(branch, nullptr);
    for (size_t slot = 0; slot < scope.localTypes.size(); slot++)
        g.flow.instanceLocals[{branch, int32_t(slot)}] = scope.localTypes[slot] == typeInstance;
    for (int32_t j = 0; j < branch->paramNames.count; j++)
        g.stores.push_back({{Variable::local, branch, j, 0}, branch, nullptr});
}

void noteMemberType(std::unordered_map<Atom, bool>& instance, Atom name, uint32_t type) {
    auto at = instance.find(name);
    instance[name] = (at == instance.end() || at->second) && type == typeInstance;
}

// Whether the body changes the parameter in its slot: then what it hands
// on is not what the caller gave.
bool parameterAssigned(const Branch* branch, int32_t slot) {
    bool assigned = false;
    auto isSlot = [slot](const CodeNode* n) {
        return n && (n->kind == nodeKindLocal || n->kind == nodeKindDeclareLocal) && n->slot == slot;
    };
    codeTreeVisit(branch->body, [&](const CodeNode* n) {
        if ((n->kind == nodeKindAssign || n->kind == nodeKindAssignEach) && isSlot(n->childA)) assigned = true;
        if (n->kind == nodeKindBinary && (n->flags & nodeFlagStored) && isSlot(n->childA)) assigned = true;
        if (n->kind == nodeKindFor && isSlot(n->link)) assigned = true;
    });
    return assigned;
}

bool isUntyped(const Branch* b, int32_t j) { return j >= b->paramTypes.count || b->paramTypes.data[j] == 0; }

// Whether the body hands the parameter in its slot to a call that may
// write into it: a built-in that writes its argument, a method of the name
// that may, a call by a computed name, a constructor, or a branch or eval
// whose parameter there is untyped (which aliases it), told by the names
// alone.
bool parameterHandedToWriter(const Aliasing& a, const Branch* branch, int32_t slot) {
    bool handed = false;
    codeTreeVisit(branch->body, [&](const CodeNode* call) {
        int32_t position = 0;
        for (const CodeNode* arg = call->childB; arg && !handed; arg = arg->next, position++) {
            if (arg->kind != nodeKindLocal || arg->slot != slot) continue;
            switch (call->kind) {
            case nodeKindBuiltin:
                handed = callSignatureArg(builtinSignatureOf(nameOf(call)), position) == '&';
                break;
            case nodeKindCall:
            case nodeKindModuleCall: {
                const CodeNode* named = call->kind == nodeKindModuleCall ? call->childA : call;
                if (!named || (call->kind == nodeKindCall && call->childA)) {
                    handed = true;
                    break;
                }
                Atom name = nameOf(named);
                handed = branchMayAssign(a, name, position);
                const MethodRegistry& r = methodRegistry;
                for (size_t i = 0; i < r.methodNames.size() && !handed; i++)
                    handed = r.methodNames[i] == name && callSignatureArg(r.methodSignatures[i], position) == '&';
                break;
            }
            case nodeKindConstruct: handed = true; break;
            default: break;
            }
        }
    });
    return handed;
}

// The parameters a call may hand a variable to and have it assigned: an
// untyped one (which aliases the argument) that its branch assigns or
// hands on to a writer. Every untyped one counts at first; those that do
// neither drop out in rounds, since handing on counts by those still in.
Aliasing aliasingGather(const std::unordered_set<Atom>& quoted) {
    Aliasing a;
    a.quoted = &quoted;
    std::vector<const Branch*> branches;
    for (const ScriptModule* m = moduleList.head; m; m = m->next) {
        for (const Branch* b = m->firstBranch; b; b = b->next) {
            branches.push_back(b);
            std::vector<bool>& untyped = a.untypedParams[b->name];
            if (untyped.size() < size_t(b->paramNames.count)) untyped.resize(size_t(b->paramNames.count), false);
            for (int32_t j = 0; j < b->paramNames.count; j++)
                if (isUntyped(b, j)) untyped[size_t(j)] = true;
        }
        for (const EvalProgram* e = m->firstEval; e; e = e->next) a.evals.insert(e->name);
    }
    for (bool changed = true; changed;) {
        changed = false;
        std::unordered_map<Atom, std::vector<bool>> next;
        for (const Branch* b : branches) {
            std::vector<bool>& writes = next[b->name];
            if (writes.size() < size_t(b->paramNames.count)) writes.resize(size_t(b->paramNames.count), false);
            for (int32_t j = 0; j < b->paramNames.count; j++)
                if (isUntyped(b, j) && (parameterAssigned(b, j) || parameterHandedToWriter(a, b, j)))
                    writes[size_t(j)] = true;
        }
        if (next != a.untypedParams) {
            a.untypedParams = std::move(next);
            changed = true;
        }
    }
    return a;
}

char* heldBy(EngineKindFlow& flow, const Variable& v) {
    if (v.space == Variable::local) return &flow.locals[{v.owner, v.slot}];
    if (v.space == Variable::member) return &flow.members[v.name];
    if (v.space == Variable::global) return &flow.globals[v.name];
    return nullptr;
}

bool settleRound(Gathering& g, const std::vector<bool>& written) {
    bool changed = false;
    auto join = [&g, &changed](const Variable& v, char stored) {
        char* held = heldBy(g.flow, v);
        char joined = held ? kindJoin(*held, stored == 0 ? kindUnknown : stored == readNone ? kindNone : stored) : 0;
        if (held && joined != *held) *held = joined, changed = true;
    };
    for (const Store& s : g.stores) join(s.target, s.value ? engineKindFlowOf(g.flow, s.owner, s.value) : kindUnknown);
    for (size_t i = 0; i < g.handings.size(); i++)
        if (written[i]) join(g.handings[i].target, kindUnknown);
    return changed;
}

// The stores only ever widen what a variable holds, so the rounds end once
// one changes nothing. Which methods may write into the variables handed to
// them follows from the receivers the rounds settle; those writes, assumed
// away at first, are added and the rounds run afresh until no more appear.
void settle(Gathering& g) {
    std::vector<bool> written(g.handings.size(), false);
    for (;;) {
        g.flow.locals.clear();
        g.flow.members.clear();
        g.flow.globals.clear();
        while (settleRound(g, written)) {
        }
        bool more = false;
        for (size_t i = 0; i < g.handings.size(); i++)
            if (!written[i] && methodMayWrite(g, g.handings[i])) written[i] = more = true;
        if (!more) break;
    }
    auto note = [&g](const Variable& v) {
        if (v.space == Variable::member) g.flow.storedMembers.insert(v.name);
        if (v.space == Variable::global) g.flow.storedGlobals.insert(v.name);
    };
    for (const Store& s : g.stores) note(s.target);
    for (size_t i = 0; i < g.handings.size(); i++)
        if (written[i]) note(g.handings[i].target);
}

template <typename Visit>
void walkCode(const ScriptModule* m, Visit visit) {
    for (const Branch* b = m->firstBranch; b; b = b->next) codeTreeVisit(b->body, visit);
    for (const EvalProgram* e = m->firstEval; e; e = e->next) codeTreeVisit(e->expression, visit);
}

// What a branch's parameter is wanted as, while the rounds run: nothing
// asked yet (wantOpen, which agrees with anything), one class letter, or
// wantNone: handed on to nothing that reads a class, or to two classes.
constexpr char wantOpen = 0;
constexpr char wantNone = '.';

char wantJoin(char held, char wanted) {
    if (wanted == wantOpen || held == wanted) return held;
    return held == wantOpen ? wanted : wantNone;
}

// What a call reads its argument at the position as: a built-in's or a
// method's letter (of a receiver whose class the stores tell), or what the
// branches of the name want so far; wantOpen where that is not settled
// yet, wantNone where nothing reads a class.
char argumentWanted(const EngineKindFlow& flow, const std::unordered_map<Atom, std::string>& wants,
                    const void* owner, const CodeNode* call, int32_t position) {
    if (call->flags & nodeFlagEach) return wantNone;
    char letter = wantNone;
    if (call->kind == nodeKindBuiltin) {
        letter = callSignatureArg(builtinSignatureOf(nameOf(call)), position);
        return argKindIsObject(letter) ? letter : wantNone;
    }
    bool module = call->kind == nodeKindModuleCall;
    if ((call->kind != nodeKindCall && !module) || (!module && call->childA)) return wantNone;
    const CodeNode* target = call->link;
    if (!module && target && target->kind != nodeKindSelf) {
        if (int32_t kind = argKindEngineKind(engineKindFlowOf(flow, owner, target))) {
            letter = callSignatureArg(methodSignatureOf(kind, nameOf(call)), position);
            return argKindIsObject(letter) ? letter : wantNone;
        }
    }
    auto at = wants.find(module ? (call->childA ? nameOf(call->childA) : 0) : nameOf(call));
    if (at == wants.end()) return wantNone;
    return size_t(position) < at->second.size() ? at->second[size_t(position)] : wantNone;
}

// Rounds over every branch body, from every parameter open: a want only
// ever goes from open to a letter to none, so the rounds end. What stays
// open at the end is wanted as nothing. Every branch of a name must agree,
// and an eval of the name answers anything.
void gatherBranchWants(EngineKindFlow& flow, const Aliasing& aliasing) {
    std::vector<const Branch*> branches;
    for (const ScriptModule* m = moduleList.head; m; m = m->next)
        for (const Branch* b = m->firstBranch; b; b = b->next) branches.push_back(b);
    std::unordered_map<const Branch*, std::vector<bool>> handsOn;
    std::unordered_map<Atom, std::string> wants;  // by name, every parameter open
    for (const Branch* b : branches) {
        std::vector<bool>& kept = handsOn[b];
        for (int32_t j = 0; j < b->paramNames.count; j++) {
            int32_t type = j < b->paramTypes.count ? b->paramTypes.data[j] : 0;
            kept.push_back((type == 0 || type == int32_t(typeInstance)) && !parameterAssigned(b, j));
        }
        std::string& open = wants[b->name];
        if (open.size() < size_t(b->paramNames.count)) open.resize(size_t(b->paramNames.count), wantOpen);
    }
    // A bound no game reaches: the rounds end by themselves.
    for (int32_t round = 0; round < 64; round++) {
        std::unordered_map<Atom, std::string> next;
        std::unordered_set<Atom> seen;
        for (const Branch* b : branches) {
            std::string want(size_t(b->paramNames.count), wantNone);
            std::vector<bool> used(want.size(), false);
            const std::vector<bool>& kept = handsOn[b];
            codeTreeVisit(b->body, [&](const CodeNode* call) {
                int32_t position = 0;
                for (const CodeNode* a = call->childB; a; a = a->next, position++) {
                    if (a->kind != nodeKindLocal || a->slot < 0 || a->slot >= b->paramNames.count ||
                        !kept[size_t(a->slot)])
                        continue;
                    char wanted = argumentWanted(flow, wants, b, call, position);
                    if (wanted == wantNone) continue;
                    size_t j = size_t(a->slot);
                    want[j] = used[j] ? wantJoin(want[j], wanted) : wanted;
                    used[j] = true;
                }
            });
            std::string& agreed = next[b->name];
            if (seen.insert(b->name).second) {
                agreed = want;
                continue;
            }
            for (size_t j = 0; j < agreed.size(); j++) agreed[j] = j < want.size() ? wantJoin(agreed[j], want[j]) : wantNone;
            if (agreed.size() < want.size()) agreed.resize(want.size(), wantNone);
        }
        for (Atom e : aliasing.evals)
            if (next.count(e)) next[e].assign(next[e].size(), wantNone);
        if (next == wants) break;
        wants = std::move(next);
    }
    flow.branchWants.clear();
    for (auto& [name, want] : wants) {
        bool object = false;
        for (char& c : want) {
            if (!argKindIsObject(c)) c = wantNone;
            object = object || c != wantNone;
        }
        if (object) flow.branchWants.emplace(name, want);
    }
}

}  // namespace

CallSignature engineKindFlowBranchWants(const EngineKindFlow& flow, Atom name) {
    auto at = flow.branchWants.find(name);
    return at == flow.branchWants.end() ? CallSignature{} : CallSignature{0, at->second.c_str()};
}

EngineKindFlow engineKindFlowGather(const std::unordered_set<Atom>& quoted) {
    EngineKindFlow flow;
    Aliasing aliasing = aliasingGather(quoted);
    Gathering g{flow, aliasing, {}, {}, nullptr, {}, {}, false};
    std::unordered_map<Atom, bool> instanceMember;
    for (int32_t i = 0; i < classCount(); i++) {
        const ClassEntry* entry = classEntryAt(i);
        const ScriptClass* c = entry ? entry->scriptClass : nullptr;
        if (!c) continue;
        const VariableSet& set = c->memberDefaults;
        for (int32_t k = 0; k < set.names.count && k < set.values.count; k++)
            noteMemberType(instanceMember, set.names.data[k], set.values.data[k].type);
    }
    for (const ScriptModule* m = moduleList.head; m; m = m->next)
        walkCode(m, [&g](const CodeNode* node) {
            noteLinkedModule(g, node);
            if (node->kind != nodeKindModuleCall) return;
            for (const ScriptModule* called = moduleList.head; called; called = called->next)
                if (called->name == nameOf(node) || called->qualifiedName == nameOf(node)) g.calledAsModule.insert(called);
        });
    for (const ScriptModule* m = moduleList.head; m; m = m->next) {
        g.module = m;
        for (const Branch* b = m->firstBranch; b; b = b->next) {
            noteLocals(g, b);
            codeTreeVisit(b->body, [&](const CodeNode* node) {
                if (node->kind == nodeKindDeclareMember) noteMemberType(instanceMember, nameOf(node), node->word);
                noteStores(g, b, node);
            });
        }
        g.module = nullptr;
        for (const EvalProgram* e = m->firstEval; e; e = e->next)
            codeTreeVisit(e->expression, [&](const CodeNode* node) { noteStores(g, e, node); });
    }
    for (const auto& [name, instance] : instanceMember) {
        if (instance && !quoted.count(name)) flow.instanceMembers.insert(name);
        if (quoted.count(name)) flow.quotedMembers.insert(name);
    }
    settle(g);
    gatherBranchWants(flow, aliasing);
    return flow;
}

char engineKindFlowOf(const EngineKindFlow& flow, const void* owner, const CodeNode* node) {
    switch (node->kind) {
    case nodeKindConstant:
        if (!node->value.payload || node->value.type == typeNone) return readNone;
        if (node->value.type == typeInteger && *valueIntegerCell(node->value) == 0) return readNone;
        return 0;
    case nodeKindBuiltin:
        return node->flags & nodeFlagEach ? 0 : callSignatureResult(builtinSignatureOf(nameOf(node)));
    case nodeKindCall: {
        if (node->childA || !node->link || (node->flags & nodeFlagEach)) return 0;
        int32_t kind = argKindEngineKind(engineKindFlowOf(flow, owner, node->link));
        return kind ? callSignatureResult(methodSignatureOf(kind, nameOf(node))) : 0;
    }
    case nodeKindLocal: {
        auto typed = flow.instanceLocals.find({owner, node->slot});
        if (typed == flow.instanceLocals.end() || !typed->second) return 0;
        auto at = flow.locals.find({owner, node->slot});
        return heldRead(at == flow.locals.end() ? kindNone : at->second);
    }
    case nodeKindSelfMember:
    case nodeKindMember: {
        Atom name = node->kind == nodeKindMember && node->childA ? 0 : nameOf(node);
        if (!name || flow.membersOpen || flow.openMembers.count(name) || !flow.instanceMembers.count(name)) return 0;
        auto at = flow.members.find(name);
        return heldRead(at == flow.members.end() ? kindNone : at->second);
    }
    case nodeKindGlobal: {
        if (node->value.type != typeInstance) return 0;
        auto at = flow.globals.find(Atom(uint32_t(node->slot)));
        return heldRead(at == flow.globals.end() ? kindNone : at->second);
    }
    default:
        return 0;
    }
}

bool engineKindFlowUnchanged(const EngineKindFlow& flow, const CodeNode* node) {
    if (node->kind == nodeKindGlobal) return !flow.storedGlobals.count(Atom(uint32_t(node->slot)));
    // A member of self by name: "Lane" or "$.Lane".
    bool self = node->kind == nodeKindSelfMember && !(node->flags & nodeFlagCaller);
    const CodeNode* object = node->kind == nodeKindMember && !node->childA ? node->link : nullptr;
    if (object && object->kind == nodeKindSelf && !(object->flags & nodeFlagCaller)) self = true;
    if (!self) return false;
    Atom name = nameOf(node);
    return name && !flow.membersOpen && !flow.storedMembers.count(name) && !flow.quotedMembers.count(name);
}
