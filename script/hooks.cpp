/*
 * Maps the names scripts call to native handlers. Records and providers are gathered in one shared
 * index; the first lookup after a record is added flattens the record rows into lists keyed by
 * atom, and lookups scan those lists before asking the providers. Each new record or provider also
 * sets off another resolve of the hosted names, so the order of adding decides which row wins.
 */
#include "script/hooks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "script/builtin_registry.h"
#include "script/engine_kinds.h"
#include "script/method_tables.h"

static ScriptObject* nativeObjectNone(Atom, Atom) { return nullptr; }
static uint32_t factoryHandleNone(int32_t, Atom) { return 0; }
static bool nativeNameNone(Atom) { return false; }

ScriptHooks scriptHooks = {
    .nativeObjectCreate = nativeObjectNone,
    .factoryHandleFind = factoryHandleNone,
    .nativeNameKnown = nativeNameNone,
};

ScriptFrameClock scriptFrameClock;

namespace {

struct BuiltinEntry {
    Atom name;
    BuiltinHandler handler;
    CallSignature signature;
};
struct MethodEntry {
    int32_t kind;
    Atom name;
    MethodHandler handler;
    CallSignature signature;
};

// Every added record's rows flattened in asking order, by atom. Built on the
// first lookup after a record is added, so names are interned only when the
// engine asks for them.
struct ExportIndex {
    std::vector<const ScriptExports*> records;
    std::vector<const ScriptProvider*> providers;
    std::vector<BuiltinEntry> builtins;
    std::vector<MethodEntry> methods;
    // Starts true so the first lookup builds the rows. Providers never set it, since they are
    // asked afresh at each lookup.
    bool stale = true;
};

// A function-local static is constructed on first use, so it is ready even for a call made during
// static initialization.
ExportIndex& exportIndex() {
    static ExportIndex index;
    return index;
}

const ExportIndex& exportIndexBuilt() {
    ExportIndex& x = exportIndex();
    if (!x.stale) return x;
    x.stale = false;
    // Rebuilt from nothing, or earlier records would appear twice. With 3 built-ins in the first
    // record and 2 in the second, the list holds 5, the first record's in front.
    x.builtins.clear();
    x.methods.clear();
    for (const ScriptExports* e : x.records) {
        for (int32_t t = 0; t < e->builtins.count; t++) {
            const BuiltinTable& table = e->builtins.rows[t];
            for (int32_t i = 0; i < table.count; i++) {
                const ExportBuiltin& row = table.rows[i];
                x.builtins.push_back({atomIntern(row.name), row.handler, {row.leastArgs, row.argKinds}});
            }
        }
        for (int32_t k = 0; k < e->kinds.count; k++) {
            const ExportKind& row = e->kinds.rows[k];
            for (int32_t i = 0; i < row.methods.count; i++) {
                const ExportMethod& m = row.methods.rows[i];
                x.methods.push_back({row.kind, atomIntern(m.name), m.handler, {m.leastArgs, m.argKinds}});
            }
        }
    }
    return x;
}

void resolveAgain() {
    builtinResolveHosted();
    methodResolveHosted();
}

}  // namespace

void scriptExportsAdd(const ScriptExports* exports) {
    ExportIndex& x = exportIndex();
    // Duplicates are told by address, so a copy of a record counts as a new one and its rows queue
    // behind.
    if (!exports || std::find(x.records.begin(), x.records.end(), exports) != x.records.end()) return;
    x.records.push_back(exports);
    // Must come before resolving, or lookups made during it would search the old rows.
    x.stale = true;
    resolveAgain();
}

// Needs a non-null record. Installing one again adds no rows but sets operations and hooks once
// more.
void scriptExportsInstall(const ScriptExports* exports) {
    scriptExportsAdd(exports);
    for (int32_t k = 0; k < exports->kinds.count; k++) {
        const ExportKind& row = exports->kinds.rows[k];
        if (row.ops) engineKindSetOps(row.kind, *row.ops);
    }
    if (exports->fillHooks) exports->fillHooks();
}

static bool methodIsHosted(int32_t kind, Atom name) {
    // The kind indexes the registry's arrays, so it is checked first; 0 is no valid kind.
    if (kind <= 0 || kind >= kEngineKindCount) return false;
    const MethodRegistry& m = methodRegistry;
    for (int32_t i = m.methodFirst[kind]; i < m.methodEnd[kind]; i++) {
        if (m.methodNames[size_t(i)] == name) return true;
    }
    return false;
}

std::vector<std::string> scriptExportsUnmatched() {
    // Called only to make the registry fill itself; the result is dropped.
    builtinLookup(0);
    const ExportIndex& x = exportIndexBuilt();
    std::vector<std::string> unmatched;
    for (const BuiltinEntry& e : x.builtins) {
        if (!builtinIsHosted(e.name)) unmatched.push_back(atomName(e.name));
    }
    for (const MethodEntry& e : x.methods) {
        // Compares names only, so a row hidden behind an earlier one of the same name is not
        // reported.
        if (methodIsHosted(e.kind, e.name)) continue;
        // An out-of-range kind is still reported, with atom 0 in place of a class name.
        Atom className = e.kind > 0 && e.kind < kEngineKindCount ? engineKinds.kindClassNames[e.kind] : 0;
        unmatched.push_back(std::string(atomName(className)) + "." + atomName(e.name));
    }
    return unmatched;
}

// Compares text directly, without interning or touching the index.
BuiltinHandler exportBuiltinFind(const BuiltinTable& table, const char* name) {
    for (int32_t i = 0; i < table.count; i++) {
        if (strcmp(table.rows[i].name, name) == 0) return table.rows[i].handler;
    }
    return nullptr;
}

void scriptProviderAdd(const ScriptProvider* provider) {
    std::vector<const ScriptProvider*>& list = exportIndex().providers;
    if (!provider || std::find(list.begin(), list.end(), provider) != list.end()) return;
    // The rows stay valid, so nothing is marked stale; resolving alone lets the provider answer
    // names still open.
    list.push_back(provider);
    resolveAgain();
}

void scriptProviderRemove(const ScriptProvider* provider) {
    std::vector<const ScriptProvider*>& list = exportIndex().providers;
    list.erase(std::remove(list.begin(), list.end(), provider), list.end());
}

BuiltinHandler scriptExportBuiltin(Atom name) {
    const ExportIndex& x = exportIndexBuilt();
    for (const BuiltinEntry& e : x.builtins) {
        // The first matching row ends the search even if its handler is null; providers are then
        // not asked.
        if (e.name == name) return e.handler;
    }
    for (const ScriptProvider* p : x.providers) {
        if (!p->builtin) continue;
        if (BuiltinHandler h = p->builtin(atomName(name))) return h;
    }
    return nullptr;
}

CallSignature scriptExportBuiltinSignature(Atom name) {
    // Scans in the same order as the handler lookup, so signature and handler come from the same
    // row.
    for (const BuiltinEntry& e : exportIndexBuilt().builtins) {
        if (e.name == name) return e.signature;
    }
    return {};
}

MethodHandler scriptExportMethod(int32_t kind, Atom name) {
    const ExportIndex& x = exportIndexBuilt();
    for (const MethodEntry& e : x.methods) {
        // Kind and name must both match, as different kinds may share a method name.
        if (e.kind == kind && e.name == name) return e.handler;
    }
    for (const ScriptProvider* p : x.providers) {
        if (!p->method) continue;
        if (MethodHandler h = p->method(kind, atomName(name))) return h;
    }
    return nullptr;
}

CallSignature scriptExportMethodSignature(int32_t kind, Atom name) {
    for (const MethodEntry& e : exportIndexBuilt().methods) {
        if (e.kind == kind && e.name == name) return e.signature;
    }
    return {};
}

// Despite the name, record rows are asked before providers here too.
BuiltinHandler scriptProviderBuiltin(const char* name) { return scriptExportBuiltin(atomIntern(name)); }

MethodHandler scriptProviderMethod(int32_t kind, const char* name) {
    return scriptExportMethod(kind, atomIntern(name));
}
