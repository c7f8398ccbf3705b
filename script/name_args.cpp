#include "script/name_args.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/module.h"
#include "script/operator_rules.h"
#include "script/run_site.h"
#include "script/run_warnings.h"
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
    std::unordered_set<const CodeNode*> named;  // sites named once already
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

}  // namespace

void nameProbesGather() {
    // Gathered anew over every module: the code of an earlier run is gone.
    ProbeState& s = probeState();
    s = ProbeState{};
    std::vector<std::pair<const CodeNode*, const CodeNode*>> stores;
    for (ScriptModule* m = moduleList.head; m; m = m->next) {
        for (const Branch* b = m->firstBranch; b; b = b->next) gatherBody(b->body, s, stores);
        for (const EvalProgram* e = m->firstEval; e; e = e->next) gatherBody(e->expression, s, stores);
    }
    for (const auto& [target, call] : stores) {
        Atom name = target->kind == nodeKindGlobal ? Atom(target->slot) : variableName(target);
        if (name && s.testedNames.count(name)) s.probes.insert(call);
    }
}

bool nameProbeSite(const CodeNode* call) { return call && probeState().probes.count(call) != 0; }

bool callArgMissingNamed(int32_t i, const CallRecord* record) {
    const CodeNode* call = runSiteCurrent();
    if (!call || nameProbeSite(call) || probeState().named.count(call)) return false;
    const char* word = literalWord(argumentAt(call, i));
    // 'none' names nothing on purpose, as it does for a keyword.
    if (!word || !strcmp(word, "none")) return false;
    if (!record) return true;
    Value v = callArg(i, record);
    return v.type == typeAtom && v.payload && *valueAtomCell(v);
}

void callArgWarnMissing(int32_t i, const char* what, std::span<const char* const> names, const DiagText& note) {
    const CodeNode* call = runSiteCurrent();
    const char* word = call ? literalWord(argumentAt(call, i)) : nullptr;
    if (!word) return;
    probeState().named.insert(call);
    Atom called = runSiteCalledName(call);
    runWarnAt(call, ScriptMsg::namesNothing, word, what, called ? atomName(called) : "?", note,
              nameHint(word, names, NameHintList::names));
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
