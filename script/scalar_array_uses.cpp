/*
 * Finds variables whose declared type is a single value but which the code uses as an array, and
 * warns at the declaration rather than at the use. scalarArrayUseNote takes one node of a body at
 * a time, works out which variable it treats as an array, and files the use in the caller's
 * ScalarArrayUses under the declaration's file, line and name. scalarArrayUsesReport then turns
 * the collected entries into warnings, so it has to run after the bodies have been noted. Where a
 * type or a declaration cannot be determined, nothing is recorded.
 */
#include "script/scalar_array_uses.h"

#include <unordered_set>
#include <vector>

#include "data/row_sites.h"
#include "script/builtin_arg_kinds.h"
#include "script/code_node.h"
#include "script/globals.h"
#include "script/module.h"
#include "script/operand_checks.h"
#include "script/operator_table.h"
#include "script/run_site.h"
#include "script/script_class.h"
#include "script/script_messages.h"

namespace {

// Gives 0 when the node's value is not an atom or has no payload; callers treat 0 as no name.
Atom nameOf(const CodeNode* node) {
    return node->value.type == typeAtom && node->value.payload ? *valueAtomCell(node->value) : 0;
}

// The built-ins that change the array they are given first, in place.
bool changesFirstArray(const CodeNode* call) {
    // Built on the first call and kept, so later checks compare interned atoms instead of strings.
    static const std::unordered_set<Atom> names = [] {
        std::unordered_set<Atom> s;
        for (const char* n : {"insert", "feedin", "delete", "remove", "include", "exclude", "excludef", "resize",
                              "pack", "unpack"})
            s.insert(atomIntern(n));
        return s;
    }();
    return call->kind == nodeKindBuiltin && !(call->flags & nodeFlagEach) && names.count(nameOf(call));
}

// The type every return of the branch gives, when the code tells it.
uint32_t branchResultType(const Branch* branch) {
    if (!branch || !branch->body) return typeNone;
    ArgKindsScope scope = builtinArgKindsScope(branch, nullptr);
    uint32_t type = typeNone;
    bool agreed = true;
    codeTreeVisit(branch->body, [&](const CodeNode* n) {
        if (n->kind != nodeKindReturn) return;
        uint32_t one = n->childA ? argKindsTypeOf(n->childA, scope) : typeNone;
        if (one == typeNone || (type != typeNone && one != type)) agreed = false;
        type = one;
    });
    return agreed ? type : typeNone;
}

// What a stored value is: its own type, or a module branch's result.
uint32_t storedType(const CodeNode* value, const ArgKindsScope& scope) {
    if (value->kind == nodeKindModuleCall && value->childA && value->childA->kind == nodeKindConstant) {
        Atom name = nameOf(value), callee = nameOf(value->childA);
        if (!name || !callee) return typeNone;
        // Every module the name may stand for, by its plain or qualified name.
        uint32_t type = typeNone;
        // The call is resolved by name only, so every matching branch must agree; a single match
        // of unknown or different type makes the whole answer typeNone.
        for (const ScriptModule* m = moduleList.head; m; m = m->next) {
            if (m->name != name && m->qualifiedName != name) continue;
            for (const Branch* b = m->firstBranch; b; b = b->next)
                if (b->name == callee) {
                    uint32_t one = branchResultType(b);
                    if (one == typeNone || (type != typeNone && one != type)) return typeNone;
                    type = one;
                }
        }
        return type;
    }
    return argKindsTypeOf(value, scope);
}

// The variable a use of it as an array reads, or null.
const CodeNode* usedAsArray(const CodeNode* node, const ArgKindsScope& scope) {
    // Subscripts, counts and array-changing built-ins are uses in themselves. An assignment or
    // declaration counts only when the stored value is known to be an array, which is why it alone
    // needs storedType.
    switch (node->kind) {
    case nodeKindBinary:
        if ((node->word == opIdSubscript || node->word == opIdSubscriptRefs) && node->childB) return node->childA;
        return nullptr;
    case nodeKindUnary: return node->word == opIdCount ? node->childA : nullptr;
    case nodeKindBuiltin: return changesFirstArray(node) ? node->childB : nullptr;
    case nodeKindAssign:
    case nodeKindDeclareLocal:
        if (!node->childA || !node->childB) return nullptr;
        return valueIsArrayType(storedType(node->childB, scope)) ? node->childA : nullptr;
    default: return nullptr;
    }
}

// Where the local in the slot is declared in the body: its first declaration.
DiagSite localDeclaration(const char* file, const CodeNode* body, int32_t slot) {
    // The visit does not stop early, so the empty site.file test is what keeps the first
    // declaration. A local with no declaring node leaves the file null, and the caller drops that
    // site.
    DiagSite site{nullptr, 0};
    codeTreeVisit(body, [&](const CodeNode* n) {
        if (!site.file && n->kind == nodeKindDeclareLocal && n->slot == slot && n->sourceLine > 0)
            site = DiagSite{file, n->sourceLine};
    });
    return site;
}

}  // namespace

void scalarArrayUseNote(ScalarArrayUses& uses, const char* file, const CodeNode* body, const CodeNode* node,
                        const ArgKindsScope& scope) {
    const CodeNode* variable = usedAsArray(node, scope);
    if (!variable || node->sourceLine <= 0) return;
    uint32_t type = argKindsTypeOf(variable, scope);
    // A declaring node takes its type from the slot's entry in localTypes; the bounds test keeps
    // the earlier answer when the slot has no entry.
    if (variable->kind == nodeKindDeclareLocal && variable->slot >= 0 &&
        size_t(variable->slot) < scope.localTypes.size())
        type = scope.localTypes[size_t(variable->slot)];
    // A REFERENCE counts the objects of its class and reads its members by
    // position; a VECTOR's positions are its components.
    bool ownUse = node->kind == nodeKindUnary || node->kind == nodeKindBinary;
    // Only types from typeInteger to typeInstance go on. Subscripting a VECTOR is dropped but
    // counting one is kept; a REFERENCE is dropped for both, yet kept when an array is assigned to
    // it.
    if (type < typeInteger || type > typeInstance || (type == typeReference && ownUse) ||
        (type == typeVector && node->kind == nodeKindBinary))
        return;
    std::string name = runSiteOperandText(variable);
    std::vector<DiagSite> sites;
    if (variable->kind == nodeKindLocal || variable->kind == nodeKindDeclareLocal) {
        if (variable->kind == nodeKindDeclareLocal) name = atomName(nameOf(variable)) ? atomName(nameOf(variable)) : "";
        sites.push_back(localDeclaration(file, body, variable->slot));
    } else if (variable->kind == nodeKindGlobal && variable->slot != 0) {
        DiagSite site{nullptr, 0};
        if (globalDeclarationSite(Atom(uint32_t(variable->slot)), false, &site)) sites.push_back(site);
    } else if (variable->kind == nodeKindSelfMember && scope.listers) {
        Atom member = nameOf(variable);
        // A member can be declared by several classes, so one use may be filed against several row
        // fields; fields with the same site and name share one entry.
        for (const ScriptClass* c : *scope.listers) {
            DiagSite site{nullptr, 0};
            if (rowFieldSiteFind(c->baseType, c->name, member, &site)) sites.push_back(site);
        }
    }
    if (name.empty()) return;
    for (const DiagSite& site : sites) {
        if (!site.file || site.line <= 0) continue;
        // The first use of the file's order is the one named.
        uses.found.emplace(std::make_tuple(std::string(site.file), site.line, name),
                           ScalarArrayUse{name, type, file, node->sourceLine});
    }
}

void scalarArrayUsesReport(const ScalarArrayUses& uses) {
    for (const auto& [key, use] : uses.found)
        diagWarning(std::get<0>(key).c_str(), std::get<1>(key), ScriptMsg::scalarUsedAsArray, use.name,
                    typeWithArticle(use.type), diagFirstWhere(use.file, use.line, std::get<0>(key).c_str()),
                    use.type >= typeInteger && use.type <= typeInstance ? valueTypeName(arrayTypeOf(use.type)) : "");
}
