#pragma once
// What the script engine needs from the renderer, the game objects and the
// shell above it. Each of those subsystems declares one export record: its
// built-ins, its engine kinds with their operations and methods, and one
// function that fills the hook tables below it. The shell installs the
// records in layer order before the first script is compiled. Until then
// hosted names answer none, engine objects are never torn down by "free"
// and every hook answers null.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "script/call_signature.h"

struct CallRecord;
struct EngineKindOps;
struct ScriptObject;

using BuiltinHandler = void (*)(CallRecord* record);
// A method of an engine class: the live engine object and the call.
using MethodHandler = void (*)(void* object, CallRecord* record);

// One row of a built-in table: the name scripts call, its handler and its
// signature (script/call_signature.h): the arguments a call must give and
// what each reads.
struct ExportBuiltin {
    const char* name;
    BuiltinHandler handler;
    int32_t leastArgs = 0;
    const char* argKinds = nullptr;
};
// One row of an engine class's method table, with its signature likewise.
struct ExportMethod {
    const char* name;
    MethodHandler handler;
    int32_t leastArgs = 0;
    const char* argKinds = nullptr;
};

// A table of rows with its length; a file that owns handlers exports one.
template <typename Row>
struct ExportTable {
    const Row* rows = nullptr;
    int32_t count = 0;
    constexpr ExportTable() = default;
    template <size_t N>
    constexpr ExportTable(const Row (&table)[N]) : rows(table), count(int32_t(N)) {}
};
using BuiltinTable = ExportTable<ExportBuiltin>;
using MethodTableRows = ExportTable<ExportMethod>;

// One engine kind served by a subsystem: its operations (null: the row
// leaves them alone) and methods. A kind may take several rows when several
// files answer its methods; they are asked in row order.
struct ExportKind {
    int32_t kind;
    const EngineKindOps* ops;
    MethodTableRows methods;
};

// One upper subsystem's side of the seam. Names are asked record by record
// in the order the records were added, each record's tables in order; the
// first row with the name wins.
struct ScriptExports {
    const char* name;  // the subsystem, for diagnostics
    ExportTable<BuiltinTable> builtins;
    ExportTable<ExportKind> kinds;
    void (*fillHooks)();  // fills the lower hook tables it serves; may be null
};

// Makes the record's built-ins and methods answer (kept by pointer; adding
// one twice does nothing). Names still answering none are resolved again at
// once when the registry has already filled itself.
void scriptExportsAdd(const ScriptExports* exports);
// Adds the record, sets the operations of its kinds and fills its hooks.
void scriptExportsInstall(const ScriptExports* exports);

// The rows of the added records that match no name the engine hosts: a
// built-in by its name, a method as "class.method". Such a row is never
// called; the list is empty when every row lands. Fills the registry first.
std::vector<std::string> scriptExportsUnmatched();

// The handler of a row of one table; null when the table has no such name.
BuiltinHandler exportBuiltinFind(const BuiltinTable& table, const char* name);

// A stand-in subsystem for tests: lookup functions asked after every record.
struct ScriptProvider {
    const char* name;
    BuiltinHandler (*builtin)(const char* name);
    MethodHandler (*method)(int32_t kind, const char* name);
};
void scriptProviderAdd(const ScriptProvider* provider);
// Removes a provider; names it answered keep their handlers until the
// registry is filled again.
void scriptProviderRemove(const ScriptProvider* provider);

// The first handler for a hosted built-in or a method; null when no record
// or provider answers.
BuiltinHandler scriptExportBuiltin(Atom name);
// The signature of the first record row with the name; empty when no
// record has one (a provider's names take anything).
CallSignature scriptExportBuiltinSignature(Atom name);
MethodHandler scriptExportMethod(int32_t kind, Atom name);
CallSignature scriptExportMethodSignature(int32_t kind, Atom name);
BuiltinHandler scriptProviderBuiltin(const char* name);
MethodHandler scriptProviderMethod(int32_t kind, const char* name);

struct ScriptHooks {
    // A new native object for a script class of the given base type, with
    // zeroed fields; null for a base type without one ("window" included).
    ScriptObject* (*nativeObjectCreate)(Atom baseType, Atom qualifiedName);
    // The factory handle of a template (handle kinds 1 brush, 2 texture,
    // 4 sprite, 5 fx): the same handle for every lookup; 0 when none.
    uint32_t (*factoryHandleFind)(int32_t handleKind, Atom templateName);
    // Whether a native object of some base class answers the name as a
    // method or holds it as a member; for the checks after binding.
    bool (*nativeNameKnown)(Atom name);
};

extern ScriptHooks scriptHooks;

// Set by the shell's frame clock once per frame, before the game step; the
// timed-call queue counts down by it.
struct ScriptFrameClock {
    int32_t frameDuration = 0;  // milliseconds
};

extern ScriptFrameClock scriptFrameClock;
