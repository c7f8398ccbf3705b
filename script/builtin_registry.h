#pragma once
// The built-in registry: every function the engine offers scripts, by name.
// The compiler and the module loader bind calls through builtinLookup; the
// registry fills itself, method tables included, on the first lookup.
#include <cstdint>
#include <span>
#include <vector>

#include "core/atoms.h"
#include "script/call_signature.h"
#include "script/hooks.h"

struct BuiltinRegistry {
    std::vector<Atom> builtinNames;               // parallel to builtinHandlers
    std::vector<BuiltinHandler> builtinHandlers;  // never null
    std::vector<CallSignature> builtinSignatures;  // parallel too: what a call must give and what it reads
    std::vector<Atom> hostedNames;                // the names served from above
    bool builtinsPending = true;                  // cleared by the first lookup
};

extern BuiltinRegistry builtinRegistry;

// Appends the name with its handler and signature; a null handler is bound
// to builtinNothing. A hosted row takes its signature from the export row
// that answers it.
void builtinRegister(const char* name, BuiltinHandler handler, CallSignature signature = {});
// The first entry named existingName answers as newName only; no entry, no change.
void builtinAlias(const char* newName, const char* existingName);
void builtinRegisterAll();
// Asks the export records again for every hosted name still answering none.
void builtinResolveHosted();
// Whether the name was bound to builtinHosted when the registry filled itself.
bool builtinIsHosted(Atom name);
// The handler of the first entry with the name; null for an unknown name or 0.
BuiltinHandler builtinLookup(Atom name);
// The signature of the first entry with the name; empty when unknown.
CallSignature builtinSignatureOf(Atom name);

// The handler bound to names that do nothing by design.
void builtinNothing(CallRecord* record);
// Bound to names served from above while no export record answers them;
// answers none.
void builtinHosted(CallRecord* record);

// The registration tables, in order.
struct BuiltinRow {
    const char* name;
    BuiltinHandler handler;
    int32_t leastArgs = 0;
    const char* argKinds = nullptr;
};
struct BuiltinRename {
    const char* newName;
    const char* existingName;
};

// The named list, then the table, then the renames (in place). Each holds
// the engine's original rows first, as many as these counts say; a name
// added since goes at the end of the table, after them.
constexpr int32_t kBuiltinNamedCount = 101;
constexpr int32_t kBuiltinTableCount = 195;
constexpr int32_t kBuiltinRenameCount = 27;

extern const std::span<const BuiltinRow> builtinNamed;
extern const std::span<const BuiltinRow> builtinTable;
extern const std::span<const BuiltinRename> builtinRenames;
