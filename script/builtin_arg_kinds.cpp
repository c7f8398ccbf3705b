#include "script/builtin_arg_kinds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "script/builtin_registry.h"
#include "script/code_node.h"
#include "script/module.h"
#include "script/run_site.h"
#include "script/script_class.h"

namespace {

// The member's type when every class running the module gives it the same one.
uint32_t memberType(Atom name, const std::vector<const ScriptClass*>* listers) {
    uint32_t type = typeNone;
    if (!listers || listers->empty()) return typeNone;
    for (const ScriptClass* c : *listers) {
        const VariableSet& set = c->memberDefaults;
        uint32_t found = typeNone;
        for (int32_t i = 0; i < set.names.count && i < set.values.count; i++)
            if (set.names.data[i] == name) found = set.values.data[i].type;
        if (found == typeNone || (type != typeNone && found != type)) return typeNone;
        type = found;
    }
    return type;
}

std::string floatText(float f) {
    char text[32];
    snprintf(text, sizeof text, "%g", double(f));
    return text;
}

// The type the argument is known to have here, and how the author wrote it.
uint32_t knownType(const CodeNode* a, const ArgKindsScope& scope, std::string* written) {
    *written = runSiteOperandText(a);
    switch (a->kind) {
    case nodeKindConstant:
        if (!a->value.payload) return typeNone;
        if (a->value.type == typeAtom) *written = std::string("'") + atomName(*valueAtomCell(a->value)) + "'";
        else if (a->value.type == typeInteger) *written = std::to_string(*valueIntegerCell(a->value));
        else if (a->value.type == typeFloat) *written = floatText(*valueFloatCell(a->value));
        else return typeNone;
        return a->value.type;
    case nodeKindGlobal: return a->value.type;
    case nodeKindSelfMember:
        if (a->flags & nodeFlagCaller || a->value.type != typeAtom || !a->value.payload) return typeNone;
        return memberType(*valueAtomCell(a->value), scope.listers);
    case nodeKindLocal:
        return a->slot >= 0 && size_t(a->slot) < scope.localTypes.size() ? scope.localTypes[size_t(a->slot)] : typeNone;
    default: return typeNone;
    }
}

const char* wantedText(char kind) { return kind == 'c' ? "a colour" : kind == 't' ? "text" : "a number"; }

bool meaningless(char kind, uint32_t type) {
    if (kind == 'n' || kind == 'c') return type == typeAtom;
    if (kind == 't') return type == typeInteger || type == typeFloat;
    return false;
}

const char* typeText(uint32_t type) {
    return type == typeAtom ? "an ATOM" : type == typeInteger ? "an INTEGER" : "a FLOAT";
}

void noteLocal(std::vector<uint32_t>& types, std::vector<bool>& seen, int32_t slot, uint32_t type) {
    if (slot < 0 || slot > 0xffff) return;
    if (size_t(slot) >= types.size()) {
        types.resize(size_t(slot) + 1, typeNone);
        seen.resize(size_t(slot) + 1, false);
    }
    // Two declarations of one slot that disagree leave it unknown.
    types[size_t(slot)] = seen[size_t(slot)] && types[size_t(slot)] != type ? typeNone : type;
    seen[size_t(slot)] = true;
}

}  // namespace

ArgKindsScope builtinArgKindsScope(const Branch* branch, const std::vector<const ScriptClass*>* listers) {
    ArgKindsScope scope;
    scope.listers = listers;
    if (!branch) return scope;
    std::vector<bool> seen;
    for (int32_t j = 0; j < branch->paramNames.count; j++)
        noteLocal(scope.localTypes, seen, j, j < branch->paramTypes.count ? uint32_t(branch->paramTypes.data[j]) : 0);
    std::vector<const CodeNode*> pending;
    if (branch->body) pending.push_back(branch->body);
    while (!pending.empty()) {
        const CodeNode* node = pending.back();
        pending.pop_back();
        if (node->kind == nodeKindDeclareLocal) noteLocal(scope.localTypes, seen, node->slot, node->word);
        for (const CodeNode* child : {node->next, node->childB, node->childA, node->link})
            if (child) pending.push_back(child);
    }
    return scope;
}

void builtinArgKindsCheck(const char* file, const CodeNode* call, const ArgKindsScope& scope) {
    if (call->value.type != typeAtom || !call->value.payload) return;
    Atom name = *valueAtomCell(call->value);
    const char* kinds = builtinArgKindsOf(name);
    if (!kinds) return;
    int32_t i = 0;
    for (const CodeNode* a = call->childB; a && kinds[i]; a = a->next, i++) {
        std::string written;
        uint32_t type = knownType(a, scope, &written);
        if (!meaningless(kinds[i], type)) continue;
        std::string place = written.empty() ? "" : " (" + written + ")";
        diagWarning(file, a->sourceLine > 0 ? a->sourceLine : call->sourceLine, "argument %d of %s%s is %s, not %s",
                    i + 1, atomName(name), place.c_str(), typeText(type), wantedText(kinds[i]));
    }
}
