#include "script/run_site.h"

#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/module.h"

RunSites runSites;

namespace {

uint32_t originAdd(Atom sourcePath, const Branch* branch) {
    runSites.origins.push_back(RunOrigin{sourcePath, branch});
    return uint32_t(runSites.origins.size() - 1);
}

// Statements and operands chain through next; the children hang off link,
// childA and childB.
void stampTree(CodeNode* node, uint32_t origin) {
    for (; node; node = node->next) {
        node->sourceOrigin = origin;
        stampTree(node->link, origin);
        stampTree(node->childA, origin);
        stampTree(node->childB, origin);
    }
}

const RunOrigin* originOf(const CodeNode* node) {
    uint32_t k = node ? node->sourceOrigin : 0;
    return k > 0 && k < runSites.origins.size() ? &runSites.origins[k] : nullptr;
}

bool siteHook(DiagSite* site) {
    if (interpreter.callDepth <= 0) return false;
    return runSiteOf(runSites.node, site);
}

Atom atomOf(const Value& v) { return v.type == typeAtom && v.payload ? *valueAtomCell(v) : 0; }

}  // namespace

void runSiteStampModule(ScriptModule* module) {
    if (!module || !module->sourcePath) return;
    if (!runSites.hookInstalled) {
        diagSetSiteHook(siteHook);
        runSites.hookInstalled = true;
    }
    for (Branch* b = module->firstBranch; b; b = b->next) stampTree(b->body, originAdd(module->sourcePath, b));
    uint32_t evals = 0;
    for (EvalProgram* e = module->firstEval; e; e = e->next) {
        if (!evals) evals = originAdd(module->sourcePath, nullptr);
        stampTree(e->expression, evals);
    }
}

bool runSiteOf(const CodeNode* node, DiagSite* site) {
    const RunOrigin* origin = originOf(node);
    if (!origin || node->sourceLine <= 0) return false;
    site->file = atomName(origin->sourcePath);
    site->line = node->sourceLine;
    return true;
}

const Branch* runSiteBranch(const CodeNode* node) {
    const RunOrigin* origin = originOf(node);
    return origin ? origin->branch : nullptr;
}

const CodeNode* runSiteCurrent() { return interpreter.callDepth > 0 ? runSites.node : nullptr; }

Atom runSiteCalledName(const CodeNode* call) { return call && !call->childA ? atomOf(call->value) : 0; }

std::string runSiteOperandText(const CodeNode* operand, const CodeNode* site) {
    if (!operand) return {};
    switch (operand->kind) {
    case nodeKindSelfMember: {
        Atom name = atomOf(operand->value);
        return name ? atomName(name) : std::string();
    }
    case nodeKindMember: {
        Atom name = atomOf(operand->value);
        if (!name || operand->childA) return {};
        std::string target = runSiteOperandText(operand->link, site);
        if (target.empty()) return {};
        return target + "." + atomName(name);
    }
    case nodeKindGlobal:
        // A global node keeps its name in the slot.
        return operand->slot != 0 ? atomName(Atom(uint32_t(operand->slot))) : std::string();
    case nodeKindLocal: {
        const Branch* branch = runSiteBranch(site);
        if (!branch || operand->slot < 0 || operand->slot >= branch->paramNames.count) return {};
        return atomName(branch->paramNames.data[operand->slot]);
    }
    case nodeKindSelf:
        return (operand->flags & nodeFlagCaller) ? "*" : "$";
    default:
        return {};
    }
}
