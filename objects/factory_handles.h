#pragma once
// Factory handles: the engine objects (kind 60, script class "factory")
// that name one template each. A template makes its handle on the first
// request and keeps it; freeing the template retires the handle, so a
// script that still holds it reads none.
#include <cstdint>

#include "core/atoms.h"

// The factory's own kinds, not engine-object kinds.
enum FactoryHandleKind : int32_t {
    factoryKindBrush = 1,
    factoryKindTexture = 2,
    factoryKindSprite = 4,
    factoryKindFx = 5,
};

struct FactoryHandle {
    int32_t kind;
    void* templ;      // the BrushTemplate, TextureTemplate, SpriteTemplate or FxTemplate
    uint32_t handle;  // the handle's own object-table handle
};

// The handle of the named template of that kind, made on first use; null
// for another kind, no such template, or no memory.
FactoryHandle* factoryHandleFind(int32_t kind, Atom name);
// The template's name; 0 for another kind.
Atom factoryHandleName(const FactoryHandle* h);
// Retires the handle's object-table entry and frees it; null does nothing.
void factoryHandleFree(FactoryHandle* h);
// The handle's object-table handle of the named template; 0 when none.
uint32_t factoryHandleLookup(int32_t kind, Atom name);
