/*
 * Keeps built-in names, handlers and signatures in parallel vectors and finds them by linear
 * search, so one index serves all three and the first entry with a name wins. The first lookup
 * fills the registry: table rows are appended and renamed in place, hosted names are noted and
 * bound to their export records, then engine kinds and method tables register. Hosted rows that no
 * record answered keep their placeholder, so a later builtinResolveHosted can still bind them.
 */
#include "script/builtin_registry.h"

#include <algorithm>

#include "script/engine_kinds.h"
#include "script/method_tables.h"

BuiltinRegistry builtinRegistry;

void builtinNothing(CallRecord*) {}
void builtinHosted(CallRecord*) {}

void builtinRegister(const char* name, BuiltinHandler handler, CallSignature signature) {
    builtinRegistry.builtinNames.push_back(atomIntern(name));
    builtinRegistry.builtinHandlers.push_back(handler ? handler : builtinNothing);
    builtinRegistry.builtinSignatures.push_back(signature);
}

static int32_t builtinIndexOf(Atom name) {
    const std::vector<Atom>& names = builtinRegistry.builtinNames;
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] == name) return int32_t(i);
    }
    return -1;
}

void builtinAlias(const char* newName, const char* existingName) {
    int32_t i = builtinIndexOf(atomIntern(existingName));
    // Only the name changes, so handler, signature and index stay as they were, and the old name
    // stops answering unless another row also carries it.
    if (i >= 0) builtinRegistry.builtinNames[size_t(i)] = atomIntern(newName);
}

// Hosted names get their handlers and signatures from the export records
// above, asked by the name scripts call, so renames have to be done first.
void builtinResolveHosted() {
    BuiltinRegistry& r = builtinRegistry;
    if (r.builtinsPending) return;  // the first lookup resolves them
    for (size_t i = 0; i < r.builtinNames.size(); i++) {
        if (r.builtinHandlers[i] != builtinHosted) continue;
        if (BuiltinHandler h = scriptExportBuiltin(r.builtinNames[i])) {
            r.builtinHandlers[i] = h;
            r.builtinSignatures[i] = scriptExportBuiltinSignature(r.builtinNames[i]);
        }
    }
}

bool builtinIsHosted(Atom name) {
    const std::vector<Atom>& hosted = builtinRegistry.hostedNames;
    return name && std::find(hosted.begin(), hosted.end(), name) != hosted.end();
}

void builtinRegisterAll() {
    for (const BuiltinRow& row : builtinNamed) builtinRegister(row.name, row.handler, {row.leastArgs, row.argKinds});
    for (const BuiltinRow& row : builtinTable) builtinRegister(row.name, row.handler, {row.leastArgs, row.argKinds});
    for (const BuiltinRename& rename : builtinRenames) {
        builtinAlias(rename.newName, rename.existingName);
    }
    // Noted after the renames and before resolving, because resolving replaces the builtinHosted
    // pointer that marks these rows.
    builtinRegistry.hostedNames.clear();
    for (size_t i = 0; i < builtinRegistry.builtinNames.size(); i++) {
        if (builtinRegistry.builtinHandlers[i] == builtinHosted) {
            builtinRegistry.hostedNames.push_back(builtinRegistry.builtinNames[i]);
        }
    }
    builtinRegistry.builtinsPending = false;
    builtinResolveHosted();
    engineKindsRegister();
    methodTablesRegister();
}

BuiltinHandler builtinLookup(Atom name) {
    if (builtinRegistry.builtinsPending) {
        // Cleared before filling, so a lookup made during registration does not start a second
        // fill.
        builtinRegistry.builtinsPending = false;
        builtinRegisterAll();
    }
    if (name == 0) return nullptr;
    int32_t i = builtinIndexOf(name);
    return i < 0 ? nullptr : builtinRegistry.builtinHandlers[size_t(i)];
}

CallSignature builtinSignatureOf(Atom name) {
    // Called only to fill the registry if it is still pending; the name 0 itself finds nothing.
    builtinLookup(0);
    int32_t i = name ? builtinIndexOf(name) : -1;
    return i < 0 ? CallSignature{} : builtinRegistry.builtinSignatures[size_t(i)];
}
