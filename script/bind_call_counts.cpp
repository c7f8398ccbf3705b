#include "script/bind_call_counts.h"

#include <algorithm>
#include <vector>

#include "core/diagnostics.h"
#include "script/builtin_arg_kinds.h"
#include "script/code_node.h"
#include "script/module.h"
#include "script/script_class.h"

// Walked without deep recursion.
bool treeReadsArgumentList(const CodeNode* root) {
    std::vector<const CodeNode*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        const CodeNode* node = pending.back();
        pending.pop_back();
        if (node->kind == nodeKindArguments) return true;
        for (const CodeNode* child : {node->next, node->childB, node->childA, node->link})
            if (child) pending.push_back(child);
    }
    return false;
}

namespace {

// Parameters up to the last one without a default must be given; a branch
// reading "&" takes its arguments as a list, any number of them.
BranchArity arityOf(const Branch* branch) {
    if (treeReadsArgumentList(branch->body)) return {0, -1, false};
    int32_t required = 0;
    for (int32_t j = 0; j < branch->paramNames.count; j++) {
        bool fallback = j < branch->paramDefaults.count && branch->paramDefaults.data[j].type != typeNone;
        if (!fallback) required = j + 1;
    }
    return {required, branch->paramNames.count, false};
}

// An eval's parameters have no defaults: each must be given.
BranchArity arityOf(const EvalProgram* eval) {
    if (treeReadsArgumentList(eval->expression)) return {0, -1, true};
    return {eval->localCount, eval->localCount, true};
}

void widen(BranchArity& into, BranchArity with) {
    into.least = std::min(into.least, with.least);
    into.most = into.most < 0 || with.most < 0 ? -1 : std::max(into.most, with.most);
    into.evals = into.evals && with.evals;
}

// What the call may reach so far.
struct Reach {
    bool found = false;
    BranchArity arity{0, -1, false};
    void add(BranchArity with) {
        if (found) widen(arity, with);
        else arity = with;
        found = true;
    }
};

// A module call runs the first branch of the name in its file.
const Branch* firstBranchIn(const ScriptModule* module, Atom name) {
    for (const Branch* b = module ? module->firstBranch : nullptr; b; b = b->next)
        if (b->name == name) return b;
    return nullptr;
}

// A class's table keeps the last branch and the last eval of a name.
const Branch* lastBranchIn(const ScriptModule* module, Atom name) {
    const Branch* found = nullptr;
    for (const Branch* b = module ? module->firstBranch : nullptr; b; b = b->next)
        if (b->name == name) found = b;
    return found;
}

const EvalProgram* lastEvalIn(const ScriptModule* module, Atom name) {
    const EvalProgram* found = nullptr;
    for (const EvalProgram* e = module ? module->firstEval : nullptr; e; e = e->next)
        if (e->name == name) found = e;
    return found;
}

const ScriptModule* chainModule(const ScriptClass* c, int32_t k) { return moduleFind(c->scripta.data[k]); }

// The place of the module in the class's chain: its last one, where a call
// on an object finds its branches; -1 when the class does not list it.
int32_t chainPlace(const ScriptClass* c, const ScriptModule* module) {
    for (int32_t k = c->scripta.count - 1; k >= 0; k--)
        if (chainModule(c, k) == module) return k;
    return -1;
}

// What the class answers for the name: an eval its objects are linked to
// (unless only a branch may answer), else the branch of the last of its
// modules before place `below` that has one.
bool classAnswer(const ScriptClass* c, Atom name, int32_t below, bool evals, BranchArity* out) {
    for (int32_t k = c->scripta.count - 1; evals && k >= 0; k--)
        if (const EvalProgram* e = lastEvalIn(chainModule(c, k), name)) {
            *out = arityOf(e);
            return true;
        }
    for (int32_t k = std::min(below, c->scripta.count) - 1; k >= 0; k--)
        if (const Branch* b = lastBranchIn(chainModule(c, k), name)) {
            *out = arityOf(b);
            return true;
        }
    return false;
}

// The chain place a call in the scope searches below, for one class; -1
// when the class cannot run it.
int32_t searchedBelow(const ScriptClass* c, const CallScope& scope, const CallForm& form) {
    if (form.reach != callReachSuper) return c->scripta.count;
    return chainPlace(c, scope.module);
}

bool classesKnown(const CallScope& scope, const CallForm& form) {
    bool onSelf = form.reach == callReachSelf || form.reach == callReachSuper;
    return onSelf && scope.selfClasses && !scope.selfClasses->empty();
}

// The module a module call names, as the call finds it.
const ScriptModule* calledModule(const ScriptModule* caller, Atom name) {
    const ScriptModule* target = moduleFindInZone(name, caller->zone);
    return target ? target : moduleFind(name);
}

// What the call can reach; false when the check cannot tell.
bool reachable(const BranchCallCounts& counts, const CallScope& scope, const CallForm& form, BranchArity* out) {
    Reach reach;
    // A call one module further down from a module none of the classes
    // lists (run through a module call) starts at no place of theirs.
    bool placed = false;
    if (form.reach == callReachModule) {
        if (const Branch* b = firstBranchIn(calledModule(scope.module, form.module), form.name)) reach.add(arityOf(b));
        placed = true;
    } else if (classesKnown(scope, form)) {
        for (const ScriptClass* c : *scope.selfClasses) {
            BranchArity one{};
            int32_t below = searchedBelow(c, scope, form);
            placed = placed || below >= 0;
            if (below >= 0 && classAnswer(c, form.name, below, !form.queued, &one)) reach.add(one);
        }
    }
    if (!placed) {
        // Any class's branch or eval of the name may answer.
        auto branch = counts.branches.find(form.name);
        if (branch != counts.branches.end()) reach.add(branch->second);
        auto eval = form.queued ? counts.evals.end() : counts.evals.find(form.name);
        if (eval != counts.evals.end()) reach.add(eval->second);
    }
    if (reach.found) *out = reach.arity;
    return reach.found;
}

const char* plural(int32_t n) { return n == 1 ? "" : "s"; }

Atom atomOf(const CodeNode* node) {
    if (!node || node->value.type != typeAtom || !node->value.payload) return 0;
    return *valueAtomCell(node->value);
}

bool handsOnList(const CodeNode* arguments) {
    for (const CodeNode* a = arguments; a; a = a->next)
        if (a->kind == nodeKindArguments) return true;
    return false;
}

bool isNameConstant(const CodeNode* node) { return node && node->kind == nodeKindConstant && atomOf(node); }

// "$" and "*" are objects; other arguments have the type the scope knows.
uint32_t queuedArgType(const CodeNode* a, const ArgKindsScope& types) {
    if (a->kind == nodeKindSelf) return typeReference;
    return argKindsTypeOf(a, types);
}

bool isObject(uint32_t type) { return type == typeReference || type == typeReferences; }

std::vector<const CodeNode*> argumentList(const CodeNode* call) {
    std::vector<const CodeNode*> args;
    for (const CodeNode* a = call->childB; a; a = a->next) args.push_back(a);
    return args;
}

// Where q:queue finds the branch name: after the targets (objects) and the
// tag (an INTEGER) when there are any; -1 when the name is no constant or
// an argument before it is of a type the scope does not know.
int32_t queuedNamePlace(const std::vector<const CodeNode*>& args, const ArgKindsScope& types) {
    size_t at = 0;
    if (at < args.size() && !isNameConstant(args[at]) && isObject(queuedArgType(args[at], types))) at++;
    if (at < args.size() && !isNameConstant(args[at]) && queuedArgType(args[at], types) == typeInteger) at++;
    return at < args.size() && isNameConstant(args[at]) ? int32_t(at) : -1;
}

struct TimedAtoms {
    Atom queue, unqueue, pause, unpause;
};

const TimedAtoms& timedAtoms() { return atomsInterned<TimedAtoms>("q:queue", "q:unqueue", "q:pause", "q:unpause"); }

struct ModuleCallEdge {
    const ScriptModule* from;
    const ScriptModule* to;
    bool fromEval;
};

void addRunners(std::vector<const ScriptClass*>& into, const std::vector<const ScriptClass*>& from, bool* grew) {
    for (const ScriptClass* c : from)
        if (std::find(into.begin(), into.end(), c) == into.end()) {
            into.push_back(c);
            *grew = true;
        }
}

// A module call runs the called module on the caller's self: the runners of
// the calling module run it too, until nothing grows.
void gatherRunners(BranchCallCounts& counts) {
    std::vector<ModuleCallEdge> edges;
    for (const ScriptModule* m = moduleList.head; m; m = m->next) {
        auto collect = [&edges, m](const CodeNode* root, bool fromEval) {
            codeTreeVisit(root, [&](const CodeNode* node) {
                if (node->kind == nodeKindModuleCall)
                    if (const ScriptModule* to = calledModule(m, atomOf(node))) edges.push_back({m, to, fromEval});
            });
        };
        for (const Branch* b = m->firstBranch; b; b = b->next) collect(b->body, false);
        for (const EvalProgram* e = m->firstEval; e; e = e->next) collect(e->expression, true);
    }
    counts.runBy = counts.listedBy;
    for (bool grew = true; grew;) {
        grew = false;
        for (const ModuleCallEdge& e : edges) {
            if (e.fromEval || counts.runByAny.count(e.from)) {
                grew |= counts.runByAny.insert(e.to).second;
            } else if (e.from != e.to && counts.runBy.count(e.from)) {
                std::vector<const ScriptClass*>& into = counts.runBy[e.to];  // before the find: it may rehash
                addRunners(into, counts.runBy.find(e.from)->second, &grew);
            }
        }
    }
}

}  // namespace

bool callFormOf(const CodeNode* call, CallForm* form) {
    if (handsOnList(call->childB)) return false;
    bool module = call->kind == nodeKindModuleCall;
    if (module ? !isNameConstant(call->childA) : call->childA != nullptr) return false;
    Atom name = atomOf(module ? call->childA : call);
    if (!name) return false;
    *form = CallForm{name, 0, callReachObject, false, codeNodeChainLength(call->childB), call->sourceLine};
    const CodeNode* target = call->link;
    if (module) {
        form->reach = callReachModule;
        form->module = atomOf(call);
    } else if (call->flags & nodeFlagSuper) {
        form->reach = callReachSuper;
    } else if (!target || (target->kind == nodeKindSelf && !(target->flags & nodeFlagCaller))) {
        form->reach = callReachSelf;
    }
    return true;
}

const CodeNode* timedCallName(const CodeNode* call, const ArgKindsScope& types) {
    const TimedAtoms& a = timedAtoms();
    Atom called = atomOf(call);
    if (called == a.queue) {
        std::vector<const CodeNode*> args = argumentList(call);
        int32_t at = queuedNamePlace(args, types);
        return at >= 0 ? args[size_t(at)] : nullptr;
    }
    // The others take a selection first: the name is the second argument.
    bool selects = called == a.unqueue || called == a.pause || called == a.unpause;
    const CodeNode* second = selects && call->childB ? call->childB->next : nullptr;
    return isNameConstant(second) ? second : nullptr;
}

bool callFormQueued(const CodeNode* call, const ArgKindsScope& types, CallForm* form, bool* noDelay) {
    *noDelay = false;
    if (atomOf(call) != timedAtoms().queue) return false;
    std::vector<const CodeNode*> args = argumentList(call);
    int32_t at = queuedNamePlace(args, types);
    if (at < 0 || handsOnList(call->childB)) return false;
    Atom name = atomOf(args[size_t(at)]);
    int32_t given = int32_t(args.size()) - at - 2;
    bool targets = at > 0 && isObject(queuedArgType(args[0], types));
    *form = CallForm{name, 0, targets ? callReachObject : callReachSelf, true, given < 0 ? 0 : given,
                     call->sourceLine};
    // With no target or tag before the name, too few arguments is the
    // built-in's own count.
    if (given < 0) *noDelay = at > 0;
    return given >= 0;
}

bool branchCallCountsReached(const BranchCallCounts& counts, const CallScope& scope, const CallForm& form) {
    BranchArity arity{};
    return reachable(counts, scope, form, &arity);
}

bool branchCallCountsSelfAnswered(const BranchCallCounts&, const CallScope& scope, const CallForm& form) {
    if (!classesKnown(scope, form)) return false;
    for (const ScriptClass* c : *scope.selfClasses) {
        BranchArity one{};
        int32_t below = searchedBelow(c, scope, form);
        if (below < 0 || !classAnswer(c, form.name, below, !form.queued, &one)) return false;
    }
    return true;
}

const std::vector<const ScriptClass*>* branchCallCountsRunners(const BranchCallCounts& counts,
                                                              const ScriptModule* module) {
    if (counts.runByAny.count(module)) return nullptr;
    auto at = counts.runBy.find(module);
    return at != counts.runBy.end() && !at->second.empty() ? &at->second : nullptr;
}

BranchCallCounts branchCallCountsGather() {
    BranchCallCounts counts;
    auto note = [](std::unordered_map<Atom, BranchArity>& into, Atom name, BranchArity arity) {
        auto at = into.find(name);
        if (at == into.end()) into.emplace(name, arity);
        else widen(at->second, arity);
    };
    for (const ScriptModule* m = moduleList.head; m; m = m->next) {
        for (const Branch* b = m->firstBranch; b; b = b->next) note(counts.branches, b->name, arityOf(b));
        for (const EvalProgram* e = m->firstEval; e; e = e->next) note(counts.evals, e->name, arityOf(e));
    }
    for (int32_t i = 0; i < classCount(); i++) {
        const ClassEntry* entry = classEntryAt(i);
        if (!entry || !entry->scriptClass) continue;
        const ScriptClass* c = entry->scriptClass;
        for (int32_t k = 0; k < c->scripta.count; k++)
            if (const ScriptModule* m = moduleFind(c->scripta.data[k])) counts.listedBy[m].push_back(c);
    }
    gatherRunners(counts);
    return counts;
}

void branchCallCountsCheck(const BranchCallCounts& counts, const char* file, const CallScope& scope,
                           const CallForm& form) {
    BranchArity arity{0, -1, false};
    if (!reachable(counts, scope, form, &arity)) return;
    const char* what = arity.evals ? "eval" : "branch";
    const char* by = form.queued ? "q:queue" : "the call";
    if (form.given < arity.least)
        diagWarning(file, form.line, "%s %s wants %d argument%s, %s gives %d", what, atomName(form.name),
                    arity.least, plural(arity.least), by, form.given);
    else if (arity.most >= 0 && form.given > arity.most)
        diagWarning(file, form.line, "%s %s takes %d argument%s, %s gives %d", what, atomName(form.name),
                    arity.most, plural(arity.most), by, form.given);
}
