#pragma once
// What the script engine needs from the renderer, the game objects and the
// shell above it. Those subsystems fill scriptHooks in at start-up, before the
// first script is compiled; until then every hook does nothing or answers
// null, so the engine runs without them. Engine objects they put in the object
// table are managed blocks carrying their kind word.
#include <cstdint>

#include "core/atoms.h"

struct CallRecord;
struct ScriptObject;

using BuiltinHandler = void (*)(CallRecord* record);
// A method of an engine class: the live engine object and the call.
using MethodHandler = void (*)(void* object, CallRecord* record);

struct ScriptHooks {
    // Asked once per hosted built-in name (the name scripts call) while the
    // registry fills itself; null leaves the name answering none. Several
    // subsystems serve names: each keeps the hook it found and asks it for
    // the names it does not serve.
    BuiltinHandler (*builtinHandler)(const char* name);
    // Asked once per method of an engine kind while the method tables are
    // registered; null leaves the method answering none. Chained the same way.
    MethodHandler (*methodHandler)(int32_t kind, const char* name);

    // A new native object for a script class of the given base type, with
    // zeroed fields; null for a base type without one ("window" included).
    ScriptObject* (*nativeObjectCreate)(Atom baseType, Atom qualifiedName);
    // The factory handle of a template (handle kinds 1 brush, 2 texture,
    // 4 sprite, 5 fx): the same handle for every lookup; 0 when none.
    uint32_t (*factoryHandleFind)(int32_t handleKind, Atom templateName);
    // The template name of a factory handle; 0 for other handle kinds.
    Atom (*factoryHandleName)(void* factoryHandle);
    // The owner word of a physics body, sprite or layer: a script object
    // handle, 0 when none.
    uint32_t (*engineObjectOwner)(void* object, int32_t kind);
    void (*engineObjectSetOwner)(void* object, int32_t kind, uint32_t ownerHandle);

    // Destruction by kind; the object's handle is already gone. Each hook
    // also clears whatever native links point at the object (render state,
    // parent sprite or layer) and removes the handles of what it frees besides.
    void (*textureDropPixels)(void* texture);  // the texture record stays
    void (*brushFree)(void* brush);            // frees the block too
    // Kind 3 is shared by matrices and the renderer's area records: true when
    // the block was an area and is now freed with its span storage.
    bool (*areaFree)(void* block);
    void (*physicsDestroy)(void* body);  // frees the block too
    void (*fxDetach)(void* fx);          // off its sprite part's effect list
    void (*fxFree)(void* fx);            // contents only; the caller frees the block
    void (*spriteUnlink)(void* sprite);  // off its layer's list and its neighbours
    void (*spriteDestroy)(void* sprite); // sprite, parts and body, block included
    void (*layerDestroy)(void* layer);   // off the layer list, sprites' links cleared, block freed
    void (*animationDestroy)(void* animation);  // frees the block too
    void (*puppetDestroy)(void* puppet);        // frees the block too
};

extern ScriptHooks scriptHooks;

// Set by the shell's frame clock once per frame, before the game step; the
// timed-call queue counts down by it.
struct ScriptFrameClock {
    int32_t frameDuration = 0;  // milliseconds
};

extern ScriptFrameClock scriptFrameClock;
