#pragma once
// What the script engine needs from the renderer, the game objects and the
// shell above it. Each of those subsystems has one install function, called
// by the shell in layer order before the first script is compiled; it adds
// its provider of built-ins and methods and fills the operations of the
// engine kinds it owns. Until then hosted names answer none, engine objects
// are never torn down by "free" and every hook answers null.
#include <cstdint>

#include "core/atoms.h"

struct CallRecord;
struct ScriptObject;

using BuiltinHandler = void (*)(CallRecord* record);
// A method of an engine class: the live engine object and the call.
using MethodHandler = void (*)(void* object, CallRecord* record);

// One upper subsystem's answers for the hosted names. The registry asks the
// providers in the order they were added; the first handler found wins.
struct ScriptProvider {
    const char* name;  // the subsystem, for diagnostics
    // The handler of a hosted built-in by the name scripts call; null: not ours.
    BuiltinHandler (*builtin)(const char* name);
    // The handler of an engine kind's method; null: not ours.
    MethodHandler (*method)(int32_t kind, const char* name);
};

// Adds a provider (kept by pointer; adding one twice does nothing). Names
// still answering none are resolved again at once when the registry has
// already filled itself.
void scriptProviderAdd(const ScriptProvider* provider);
// Removes a provider; names it answered keep their handlers until the
// registry is filled again.
void scriptProviderRemove(const ScriptProvider* provider);
// The first provider's handler for a hosted built-in or a method; null when
// no provider answers.
BuiltinHandler scriptProviderBuiltin(const char* name);
MethodHandler scriptProviderMethod(int32_t kind, const char* name);

struct ScriptHooks {
    // A new native object for a script class of the given base type, with
    // zeroed fields; null for a base type without one ("window" included).
    ScriptObject* (*nativeObjectCreate)(Atom baseType, Atom qualifiedName);
    // The factory handle of a template (handle kinds 1 brush, 2 texture,
    // 4 sprite, 5 fx): the same handle for every lookup; 0 when none.
    uint32_t (*factoryHandleFind)(int32_t handleKind, Atom templateName);
};

extern ScriptHooks scriptHooks;

// Set by the shell's frame clock once per frame, before the game step; the
// timed-call queue counts down by it.
struct ScriptFrameClock {
    int32_t frameDuration = 0;  // milliseconds
};

extern ScriptFrameClock scriptFrameClock;
