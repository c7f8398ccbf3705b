#include "script/bind_call_counts.h"

#include <algorithm>
#include <vector>

#include "core/diagnostics.h"
#include "script/code_node.h"
#include "script/module.h"
#include "script/script_class.h"
#include "script/script_messages.h"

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
    if (treeReadsArgumentList(branch->body)) return {0, -1};
    int32_t required = 0;
    for (int32_t j = 0; j < branch->paramNames.count; j++) {
        bool fallback = j < branch->paramDefaults.count && branch->paramDefaults.data[j].type != typeNone;
        if (!fallback) required = j + 1;
    }
    return {required, branch->paramNames.count};
}

void widen(BranchArity& into, BranchArity with) {
    into.least = std::min(into.least, with.least);
    into.most = into.most < 0 || with.most < 0 ? -1 : std::max(into.most, with.most);
}

const Branch* branchIn(const ScriptModule* module, Atom name) {
    for (const Branch* b = module ? module->firstBranch : nullptr; b; b = b->next)
        if (b->name == name) return b;
    return nullptr;
}

// The first branch of the name along the class's module list.
const Branch* branchOfClass(const ScriptClass* c, Atom name) {
    for (int32_t k = 0; k < c->scripta.count; k++)
        if (const Branch* b = branchIn(moduleFind(c->scripta.data[k]), name)) return b;
    return nullptr;
}

bool isSelfCall(const CodeNode* call) {
    if (call->flags & nodeFlagSuper) return false;
    const CodeNode* target = call->link;
    return !target || (target->kind == nodeKindSelf && !(target->flags & nodeFlagCaller));
}

// The module a module call names, as the call finds it.
const ScriptModule* calledModule(const ScriptModule* caller, const CodeNode* call) {
    Atom name = call->value.type == typeAtom && call->value.payload ? *valueAtomCell(call->value) : 0;
    const ScriptModule* target = moduleFindInZone(name, caller->zone);
    return target ? target : moduleFind(name);
}

// What the call can reach; false when the check cannot tell.
bool reachable(const BranchCallCounts& counts, const ScriptModule* module, const CodeNode* call, Atom name,
               bool selfKnown, BranchArity* out) {
    if (call->kind == nodeKindModuleCall) {
        const ScriptModule* target = calledModule(module, call);
        const Branch* b = target && !target->catchAll ? branchIn(target, name) : nullptr;
        if (b) *out = arityOf(b);
        return b != nullptr;
    }
    const std::vector<const ScriptClass*>* runners = branchCallCountsRunners(counts, module);
    if (selfKnown && isSelfCall(call) && runners) {
        bool found = false;
        for (const ScriptClass* c : *runners) {
            const Branch* b = branchOfClass(c, name);
            if (!b) continue;
            if (!found) *out = arityOf(b);
            else widen(*out, arityOf(b));
            found = true;
        }
        return found;
    }
    // A module no class lists runs through module calls on the caller's
    // self, an eval on whatever it is linked to: any branch of the name may
    // answer.
    auto at = counts.byName.find(name);
    if (at == counts.byName.end()) return false;
    *out = at->second;
    return true;
}

Atom callName(const CodeNode* call) {
    const CodeNode* nameNode = call->kind == nodeKindModuleCall ? call->childA : call;
    if (!nameNode || nameNode->value.type != typeAtom || !nameNode->value.payload) return 0;
    return *valueAtomCell(nameNode->value);
}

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
                    if (const ScriptModule* to = calledModule(m, node)) edges.push_back({m, to, fromEval});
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

bool branchCallCountsSelfAnswered(const BranchCallCounts& counts, const ScriptModule* module, const CodeNode* call,
                                  bool selfKnown) {
    Atom name = callName(call);
    if (!name || call->kind == nodeKindModuleCall || !selfKnown || !isSelfCall(call)) return false;
    const std::vector<const ScriptClass*>* runners = branchCallCountsRunners(counts, module);
    if (!runners) return false;
    for (const ScriptClass* c : *runners)
        if (!branchOfClass(c, name)) return false;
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
    for (const ScriptModule* m = moduleList.head; m; m = m->next)
        for (const Branch* b = m->firstBranch; b; b = b->next) {
            auto at = counts.byName.find(b->name);
            if (at == counts.byName.end()) counts.byName.emplace(b->name, arityOf(b));
            else widen(at->second, arityOf(b));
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

void branchCallCountsCheck(const BranchCallCounts& counts, const char* file, const ScriptModule* module,
                           const CodeNode* call, bool selfKnown) {
    Atom name = callName(call);
    // Arguments handed on as a list ("&") count only when the call runs.
    for (const CodeNode* a = call->childB; a; a = a->next)
        if (a->kind == nodeKindArguments) return;
    BranchArity arity{0, -1};
    if (!name || !reachable(counts, module, call, name, selfKnown, &arity)) return;
    int32_t given = codeNodeChainLength(call->childB);
    if (given < arity.least)
        diagWarning(file, call->sourceLine, ScriptMsg::branchWants, atomName(name), arity.least, given);
    else if (arity.most >= 0 && given > arity.most)
        diagWarning(file, call->sourceLine, ScriptMsg::branchTakes, atomName(name), arity.most, given);
}
