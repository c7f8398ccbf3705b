#pragma once
// The script methods of the engine classes: one contiguous range of names and
// handlers per kind, dispatched through the call site's cache.
#include <cstdint>
#include <vector>

#include "core/atoms.h"
#include "script/call_signature.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"

struct MethodRegistry {
    std::vector<Atom> methodNames;              // parallel to methodHandlers
    std::vector<MethodHandler> methodHandlers;  // never null
    std::vector<CallSignature> methodSignatures;  // parallel too, from the rows that answer
    int32_t methodFirst[kEngineKindCount];      // [first, end) of each kind
    int32_t methodEnd[kEngineKindCount];
};

extern MethodRegistry methodRegistry;

// One kind's method names, in dispatch order.
struct MethodTable {
    int32_t kind;
    const char* const* names;
    int32_t count;
};

// The kinds with methods, in registration order.
extern const MethodTable methodTables[];
extern const int32_t methodTableCount;

// Appends the kind's methods after the running count; handlers come from
// the export records, or methodHosted when none answers.
void methodTableRegister(const MethodTable& table);
// Empties the method registry and registers every kind's table.
void methodTablesRegister();
// Asks the export records again for every method still answering none.
void methodResolveHosted();

// The signature of the kind's method of the name; empty when the kind has
// no such method or no row answers it.
CallSignature methodSignatureOf(int32_t kind, Atom name);

// Bound to methods whose handler the subsystems above do not give; answers none.
void methodHosted(void* object, CallRecord* record);

// Calls the named method on the object of the handle. record->siteCache holds
// (kind << 16 | offset) of the last method found at this call site; it is a
// hint, checked against the kind's range and the name before use. A null or
// stale handle, a kind without methods or an unknown name does nothing and
// gives false; true when a method ran.
bool methodCall(uint32_t handle, Atom name, CallRecord* record);
