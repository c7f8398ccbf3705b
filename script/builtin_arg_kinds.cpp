#include "script/builtin_arg_kinds.h"

#include <string>

#include "core/diagnostics.h"
#include "script/builtin_registry.h"
#include "script/code_node.h"
#include "script/engine_kind_flow.h"
#include "script/module.h"
#include "script/run_site.h"
#include "script/script_class.h"
#include "script/script_messages.h"

namespace {

// The member's type when every class running the module gives it the same
// one: its flag word's, since a REFERENCE's default is the ATOM naming a class.
uint32_t memberType(Atom name, const std::vector<const ScriptClass*>* listers) {
    uint32_t type = typeNone;
    if (!listers || listers->empty()) return typeNone;
    for (const ScriptClass* c : *listers) {
        const VariableSet& set = c->memberDefaults;
        uint32_t found = typeNone;
        for (int32_t i = 0; i < set.names.count && i < c->memberFlags.count; i++)
            if (set.names.data[i] == name) found = memberFlagType(c->memberFlags.data[i]);
        if (found == typeNone || (type != typeNone && found != type)) return typeNone;
        type = found;
    }
    return type;
}

// What the code tells of an argument: its type, the class of the engine
// object it holds, and whether it is a literal that reads as none or 0.
struct KnownArg {
    uint32_t type = typeNone;
    char kind = 0;         // an object letter for an INSTANCE of one class
    bool literal = false;
    bool empty = false;    // the empty atom, or the INTEGER 0
};

uint32_t typeOf(const CodeNode* a, const ArgKindsScope& scope) {
    switch (a->kind) {
    case nodeKindConstant: return a->value.payload ? a->value.type : typeNone;
    case nodeKindConstruct: return valueTypeValid(a->word) ? uint32_t(a->word) : uint32_t(typeNone);  // a cast: INTEGER{x}
    case nodeKindGlobal: return a->value.type;
    case nodeKindSelfMember:
        if (!(a->flags & nodeFlagCaller) && a->value.type == typeAtom && a->value.payload)
            return memberType(*valueAtomCell(a->value), scope.listers);
        return typeNone;
    case nodeKindLocal:
        if (a->slot >= 0 && size_t(a->slot) < scope.localTypes.size()) return scope.localTypes[size_t(a->slot)];
        return typeNone;
    default: return typeNone;
    }
}

KnownArg knownArg(const CodeNode* a, const ArgKindsScope& scope) {
    KnownArg k;
    k.type = typeOf(a, scope);
    if (a->kind == nodeKindConstant && a->value.payload) {
        k.literal = true;
        if (k.type == typeAtom) k.empty = *valueAtomCell(a->value) == 0;
        if (k.type == typeInteger) k.empty = *valueIntegerCell(a->value) == 0;
    }
    if (scope.flow) {
        char kind = engineKindFlowOf(*scope.flow, scope.owner, a);
        if (argKindIsObject(kind)) k.type = typeInstance, k.kind = kind;
    }
    return k;
}

// Whether the letter's conversion leaves the call nothing of what was
// given. An INTEGER variable where an object is read may hold 0 (none), a
// REFERENCE there is named while the game runs with its class.
bool misread(char letter, const KnownArg& k) {
    if (k.empty) return false;
    bool number = k.type == typeInteger || k.type == typeFloat;
    bool object = k.kind != 0;
    switch (letter) {
    case 'n':
    case 'c':
    case 'v': return k.type == typeAtom || object;
    case 't': return number || object;
    case 's': return k.type == typeFloat || object;
    case 'a':
    case 'k': return number || object;
    default: break;
    }
    if (!argKindIsObject(letter)) return false;
    if (object) return k.kind != letter;
    return k.type == typeAtom || k.type == typeFloat || (k.type == typeInteger && k.literal);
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

uint32_t argKindsTypeOf(const CodeNode* node, const ArgKindsScope& scope) { return typeOf(node, scope); }

ArgKindsScope builtinArgKindsScope(const Branch* branch, const std::vector<const ScriptClass*>* listers) {
    ArgKindsScope scope;
    scope.listers = listers;
    scope.owner = branch;
    if (!branch) return scope;
    std::vector<bool> seen;
    for (int32_t j = 0; j < branch->paramNames.count; j++)
        noteLocal(scope.localTypes, seen, j, j < branch->paramTypes.count ? uint32_t(branch->paramTypes.data[j]) : 0);
    codeTreeVisit(branch->body, [&scope, &seen](const CodeNode* node) {
        if (node->kind == nodeKindDeclareLocal) noteLocal(scope.localTypes, seen, node->slot, node->word);
    });
    return scope;
}

void builtinArgKindsCheck(const char* file, const CodeNode* call, const ArgKindsScope& scope) {
    if (call->value.type != typeAtom || !call->value.payload) return;
    CallSignature signature = builtinSignatureOf(*valueAtomCell(call->value));
    argKindsCheck(file, call, std::span<const CallSignature>(&signature, 1), scope);
}

void argKindsCheck(const char* file, const CodeNode* call, std::span<const CallSignature> signatures,
                   const ArgKindsScope& scope) {
    if (call->value.type != typeAtom || !call->value.payload) return;
    argKindsCheckFrom(file, call, *valueAtomCell(call->value), call->childB, signatures, scope);
}

void argKindsCheckFrom(const char* file, const CodeNode* call, Atom name, const CodeNode* first,
                       std::span<const CallSignature> signatures, const ArgKindsScope& scope) {
    if (!name || signatures.empty()) return;
    int32_t i = 0;
    for (const CodeNode* a = first; a; a = a->next, i++) {
        char letter = callSignatureArg(signatures[0], i);
        bool agreed = true;
        for (const CallSignature& s : signatures) agreed = agreed && callSignatureArg(s, i) == letter;
        KnownArg k = knownArg(a, scope);
        if (!agreed || !misread(letter, k)) continue;
        diagWarning(file, a->sourceLine > 0 ? a->sourceLine : call->sourceLine, ScriptMsg::argumentKind, i + 1,
                    atomName(name), runSiteOperandText(a), k.kind ? argKindWanted(k.kind) : typeText(k.type),
                    argKindWanted(letter));
    }
}
