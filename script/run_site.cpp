/*
 * Maps running nodes back to a source file, a line and readable operand text. Stamping a module
 * appends its path to originPaths, writes that entry's index into the nodes of its branches and
 * evals, and records which name each local read stands for. When a diagnostic asks for its site,
 * siteHook takes the node last noted in runSites and turns its index back into a path. The tables
 * hold raw node pointers, so a node has to go through runSiteForget before its memory is released.
 */
#include "script/run_site.h"

#include <cstdio>

#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/module.h"

RunSites runSites;

namespace {

// A literal as the author wrote it: 'name', 12, 2.5; empty for the others.
std::string constantText(Value v) {
    if (!v.payload) return {};
    char text[32];
    // typeArray is left out because its elements are Values of mixed types; it falls through to
    // the switch and gives empty text.
    if (valueIsArrayType(v.type) && v.type != typeArray) {
        // A literal array, its first elements as written.
        const ArrayCell* cell = valueArrayCell(v);
        std::string list = "{";
        for (int32_t i = 0; i < cell->count && i < 4; i++) {
            std::string one = constantText(valueArrayElement(v.type, cell->data, i));
            // One element without a text, such as a vector, empties the whole result rather than
            // leaving a gap in the list.
            if (one.empty()) return {};
            list += (i ? ", " : "") + one;
        }
        // Five integers 1 to 5 give "{1, 2, 3, 4, ...}", exactly four close without the dots, and
        // an empty array gives "{}".
        return list + (cell->count > 4 ? ", ...}" : "}");
    }
    switch (v.type) {
    // atomName may give null, which std::string must not be built from; the quotes then stand
    // empty.
    case typeAtom: return std::string("'") + (atomName(*valueAtomCell(v)) ? atomName(*valueAtomCell(v)) : "") + "'";
    case typeInteger: snprintf(text, sizeof text, "%d", int(*valueIntegerCell(v))); return text;
    // %g keeps six significant digits, so a float 0.1 prints as 0.1 and not with the digits that
    // widening to double exposes.
    case typeFloat: snprintf(text, sizeof text, "%g", double(*valueFloatCell(v))); return text;
    default: return {};
    }
}

// Statements and operands chain through next; the children hang off link,
// childA and childB, walked in source order. A slot serves another local
// only once the scope of the one before has closed, so a local read is the
// last local declared in its slot before it.
struct Stamper {
    uint32_t origin;
    std::vector<Atom> slotNames;  // parameters first

    // A later declaration overwrites the slot's earlier name, which is how a reused slot follows
    // source order. Growing the table fills skipped slots with 0, meaning no name.
    void nameSlot(int32_t slot, Atom name) {
        if (slot < 0) return;
        if (size_t(slot) >= slotNames.size()) slotNames.resize(size_t(slot) + 1, 0);
        slotNames[size_t(slot)] = name;
    }
    // Siblings are looped over and only children recurse, so a long statement list does not deepen
    // the stack. A declaration names its slot before its children and later siblings are visited,
    // so their reads find it.
    void stamp(CodeNode* node) {
        for (; node; node = node->next) {
            node->sourceOrigin = origin;
            if (node->kind == nodeKindDeclareLocal && node->value.type == typeAtom && node->value.payload)
                nameSlot(node->slot, *valueAtomCell(node->value));
            if (node->kind == nodeKindLocal && node->slot >= 0 && size_t(node->slot) < slotNames.size() &&
                slotNames[size_t(node->slot)])
                runSites.localNames[node] = slotNames[size_t(node->slot)];
            stamp(node->link);
            stamp(node->childA);
            stamp(node->childB);
        }
    }
};

// Gives 0 for a null node, for origin 0 and for an index beyond the table.
Atom originPath(const CodeNode* node) {
    uint32_t k = node ? node->sourceOrigin : 0;
    return k < runSites.originPaths.size() ? runSites.originPaths[k] : 0;
}

bool siteHook(DiagSite* site) {
    // runSites.node outlives the call that set it, so without this test a problem raised while no
    // script runs would be blamed on the last call.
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
    runSites.originPaths.push_back(module->sourcePath);
    // Entry 0 is the placeholder for no file, so the first stamped module gets origin 1. Each
    // stamping adds an entry, even for a path already listed.
    uint32_t origin = uint32_t(runSites.originPaths.size() - 1);
    for (Branch* b = module->firstBranch; b; b = b->next) {
        // A fresh Stamper for each branch keeps slot names from leaking into the next; parameters
        // take slots 0 upward before the body is walked.
        Stamper stamper{origin, {}};
        for (int32_t i = 0; i < b->paramNames.count; i++) stamper.nameSlot(i, b->paramNames.data[i]);
        stamper.stamp(b->body);
    }
    for (EvalProgram* e = module->firstEval; e; e = e->next) {
        Stamper stamper{origin, {}};
        stamper.stamp(e->expression);
    }
}

// The node is still read here, so call this before freeing it. A stale entry would give its local
// name to a new node allocated at the same address.
void runSiteForget(const CodeNode* node) {
    if (runSites.node == node) runSites.node = nullptr;
    if (node->sourceOrigin) runSites.localNames.erase(node);
}

bool runSiteOf(const CodeNode* node, DiagSite* site) {
    Atom path = originPath(node);
    // A null node yields no path, so the test stops before sourceLine is read. On false, site is
    // left untouched.
    if (!path || node->sourceLine <= 0) return false;
    site->file = atomName(path);
    site->line = node->sourceLine;
    return true;
}

const CodeNode* runSiteCurrent() { return interpreter.callDepth > 0 ? runSites.node : nullptr; }

Atom runSiteCalledName(const CodeNode* call) { return call && !call->childA ? atomOf(call->value) : 0; }

std::string runSiteOperandText(const CodeNode* operand) {
    if (!operand) return {};
    switch (operand->kind) {
    case nodeKindSelfMember: {
        Atom name = atomOf(operand->value);
        return name ? atomName(name) : std::string();
    }
    case nodeKindMember: {
        Atom name = atomOf(operand->value);
        if (!name || operand->childA) return {};
        // The target is rendered recursively: for h.Pos the link gives "h" and the result is
        // "h.Pos". A target without text empties the whole, so no partial name is shown.
        std::string target = runSiteOperandText(operand->link);
        if (target.empty()) return {};
        return target + "." + atomName(name);
    }
    case nodeKindGlobal:
        // A global node keeps its name in the slot.
        return operand->slot != 0 ? atomName(Atom(uint32_t(operand->slot))) : std::string();
    case nodeKindLocal: {
        auto found = runSites.localNames.find(operand);
        return found != runSites.localNames.end() ? atomName(found->second) : std::string();
    }
    case nodeKindSelf:
        return (operand->flags & nodeFlagCaller) ? "*" : "$";
    case nodeKindConstant:
        return constantText(operand->value);
    default:
        return {};
    }
}
