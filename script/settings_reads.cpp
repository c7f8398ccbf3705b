/*
 * Walks the branch bodies and eval expressions of each module in the list and sorts every ini:read
 * call by how much of its group and key is a literal.
 */
#include "script/settings_reads.h"

#include "script/code_node.h"
#include "script/module.h"

namespace {

// Gives 0 for an argument that is absent, computed or not an atom constant, so callers treat all
// of these as unknown until run time.
Atom literalAtom(const CodeNode* n) {
    if (!n || n->kind != nodeKindConstant || n->value.type != typeAtom || !n->value.payload) return 0;
    return *valueAtomCell(n->value);
}

void gatherBody(const CodeNode* body, Atom iniRead, SettingsReads& reads) {
    codeTreeVisit(body, [&](const CodeNode* n) {
        if (n->kind != nodeKindBuiltin || n->value.type != typeAtom || !n->value.payload ||
            *valueAtomCell(n->value) != iniRead)
            return;
        const CodeNode* groupArg = n->childB;
        const CodeNode* keyArg = groupArg ? groupArg->next : nullptr;
        Atom group = literalAtom(groupArg), key = literalAtom(keyArg);
        // The group is tested first: without it a literal key is dropped. Group "video" with a
        // computed key adds "video" to anyKey.
        if (!group) reads.anyGroup = true;
        else if (!key) reads.anyKey.insert(group);
        else reads.keys.emplace(group, key);
    });
}

}  // namespace

SettingsReads settingsReadsGather() {
    SettingsReads reads;
    Atom iniRead = atomIntern("ini:read");
    for (const ScriptModule* m = moduleList.head; m; m = m->next) {
        for (const Branch* b = m->firstBranch; b; b = b->next) gatherBody(b->body, iniRead, reads);
        for (const EvalProgram* e = m->firstEval; e; e = e->next) gatherBody(e->expression, iniRead, reads);
    }
    return reads;
}
