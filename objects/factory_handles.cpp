/*
 * Lets scripts reach the loaded templates, either through factory handle objects and their methods
 * or through built-ins that take a template name. A handle pairs a kind number with an untyped
 * template pointer, and the kind decides what that pointer is cast to, so both are set together. A
 * lookup goes from name to template to handle, which is made on first request and then kept in the
 * template. Sprites and effects are made as new objects filled from the template, while brushes
 * and textures are handed out as the template's own. Names find nothing until loadFactories has
 * filled the lists.
 */
#include "objects/factory_handles.h"

#include "core/memory.h"
#include "core/object_table.h"
#include "objects/engine_classes.h"
#include "objects/factories.h"
#include "objects/fx.h"
#include "objects/objects_messages.h"
#include "objects/sprite.h"
#include "objects/template_checks.h"
#include "render/brush.h"
#include "render/texture.h"
#include "render/texture_class.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"
#include "script/name_args.h"

namespace {

// Returns the template's handle, building it on the first call. The template stores the pointer
// only after the object table has accepted the record, so a failed attempt leaves nothing behind
// and the next request tries again.
template <typename T>
FactoryHandle* handleOf(T* t, int32_t kind) {
    if (!t) return nullptr;
    if (t->handle) return t->handle;
    auto* h = static_cast<FactoryHandle*>(memAlloc(int32_t(sizeof(FactoryHandle)), memFlagZeroFill, 4));
    if (!h) return nullptr;
    memSetKind(h, kindFactoryHandle);
    h->kind = kind;
    // The pointer loses its type here. Later casts rely on kind alone, so the caller must pass the
    // kind that belongs to T.
    h->templ = t;
    h->handle = objectTableAdd(h);
    if (!h->handle) {
        memFree(h);
        return nullptr;
    }
    t->handle = h;
    return h;
}

FactoryHandle* self(void* o) { return static_cast<FactoryHandle*>(o); }

// A new emitter with the template's parameters; the axis only on request.
FxEmitter* fxFromTemplate(const FxTemplate* t, bool withAxis) {
    // The new emitter starts from the defaults of fxCreate. It keeps them when the template's own
    // emitter can't be resolved, so the caller still gets a usable object.
    FxEmitter* e = fxCreate(0);
    if (!e) return nullptr;
    if (const FxEmitter* src = fxTemplateEmitter(t)) {
        fxCopyParams(e, src);
        if (withAxis) fxCopyAxisFrom(e, src);
    }
    return e;
}

// The sprite is built first and filled second, because spriteApplyTemplate writes onto parts that
// must already exist. The result is 0 when no sprite could be made.
uint32_t spriteMade(const SpriteTemplate* t) {
    Sprite* s = spriteFromTemplate(t);
    if (!s) return 0;
    spriteApplyTemplate(t, s);
    return s->handle;
}

// Only sprite and effect templates can make new objects. For a brush or texture handle the result
// stays 0. An effect made here also takes the template's axis, unlike one made by the built-in
// factory:fx.
void factoryNew(void* o, CallRecord* r) {
    FactoryHandle* h = self(o);
    uint32_t made = 0;
    if (h->kind == factoryKindSprite) {
        made = spriteMade(static_cast<SpriteTemplate*>(h->templ));
    } else if (h->kind == factoryKindFx) {
        FxEmitter* e = fxFromTemplate(static_cast<FxTemplate*>(h->templ), true);
        made = e ? e->handle : 0;
    }
    callResultInstance(r, made);
}

// The template keeps owning what "get" hands out; "free" leaves it alone.
void factoryGet(void* o, CallRecord* r) {
    FactoryHandle* h = self(o);
    uint32_t object = 0;
    if (h->kind == factoryKindBrush) {
        if (Brush* b = brushTemplateBrush(static_cast<BrushTemplate*>(h->templ))) object = b->handle;
    } else if (h->kind == factoryKindTexture) {
        object = textureHandle(textureTemplateTexture(static_cast<TextureTemplate*>(h->templ)));
    } else if (h->kind == factoryKindFx) {
        if (FxEmitter* e = fxTemplateEmitter(static_cast<FxTemplate*>(h->templ))) object = e->handle;
    }
    callResultInstance(r, object);
}

// Applies the template to an object that already exists. The argument must be of the kind the
// handle stands for, a sprite or an effect; handles of the other kinds do nothing.
void factoryUpload(void* o, CallRecord* r) {
    FactoryHandle* h = self(o);
    if (h->kind == factoryKindSprite) {
        if (auto* s = static_cast<Sprite*>(callArgInstanceOfKind(0, r, kindSprite)))
            spriteApplyTemplate(static_cast<SpriteTemplate*>(h->templ), s);
    } else if (h->kind == factoryKindFx) {
        auto* e = static_cast<FxEmitter*>(callArgInstanceOfKind(0, r, kindFx));
        const FxEmitter* src = fxTemplateEmitter(static_cast<FxTemplate*>(h->templ));
        // A script can pass back the very emitter that "get" gave it, so source and target may be
        // the same object and there is nothing to copy.
        if (e && src && e != src) {
            fxCopyParams(e, src);
            fxCopyAxisFrom(e, src);
        }
    }
}

void factoryObjClass(void* o, CallRecord* r) {
    // Indexed by the handle's kind number, so the order must follow FactoryHandleKind: kind 4
    // gives "sprite" and kind 5 gives "fx". Numbers 0 and 3 are no factory kinds and yield atom 0.
    const char* names[] = {nullptr, "brush", "texture", nullptr, "sprite", "fx"};
    int32_t kind = self(o)->kind;
    const char* name = kind >= 0 && kind <= 5 ? names[kind] : nullptr;
    callResultAtom(r, name ? atomIntern(name) : 0);
}

const ExportMethod factoryMethods[] = {
    {"new", factoryNew},
    {"get", factoryGet},
    {"upload", factoryUpload, 1, "."},
    {"objClass", factoryObjClass},
};

// ---- built-ins ----

template <typename T>
DiagText noTemplateNote(const T* list) {
    // The note is added only when the list is empty, to tell "nothing was loaded" apart from "this
    // name is not among the loaded ones".
    return list ? DiagText{} : diagText(ObjectsMsg::noTemplateLoaded);
}

// The templates come from the records alone: no code makes one.
constexpr HeldNameRow brushNameRows[] = {{"factory:brush", 0, 0, false}, {"factory", 1, 0, false, "brush"}};
constexpr HeldNameRow fxNameRows[] = {{"factory:fx", 0, 0, false}, {"factory", 1, 0, false, "fx"}};
constexpr HeldNameRow spriteNameRows[] = {{"factory:sprite", 0, 0, false}, {"factory", 1, 0, false, "sprite"}};
// Textures have a single row because no built-in "factory:texture" exists; their templates are
// reached through the general factory call.
constexpr HeldNameRow textureTemplateNameRows[] = {{"factory", 1, 0, false, "texture"}};
const HeldLateKind textureTemplateHeldKind{
    "Texture template", [](Atom name) { return textureTemplateFind(name) != nullptr; },
    [] { return templateNames(factoryLists.textures); }, textureTemplateNameRows,
    [] { return noTemplateNote(factoryLists.textures); }};
const HeldLateKind brushHeldKind{"Brush template", [](Atom name) { return brushTemplateFind(name) != nullptr; },
                                 [] { return templateNames(factoryLists.brushes); }, brushNameRows,
                                 [] { return noTemplateNote(factoryLists.brushes); }};
const HeldLateKind fxHeldKind{"FX template", [](Atom name) { return fxTemplateFind(name) != nullptr; },
                              [] { return templateNames(factoryLists.fx); }, fxNameRows,
                              [] { return noTemplateNote(factoryLists.fx); }};
const HeldLateKind spriteHeldKind{"sprite template", [](Atom name) { return spriteTemplateFind(name) != nullptr; },
                                  [] { return templateNames(factoryLists.sprites); }, spriteNameRows,
                                  [] { return noTemplateNote(factoryLists.sprites); }};
const HeldLateKind* const heldLateKinds[] = {&textureHeldKind, &textureTemplateHeldKind, &brushHeldKind, &fxHeldKind,
                                             &spriteHeldKind};

// Once the templates are read, what every script names of them and of the
// textures is known.
void builtinLoadFactories(CallRecord*) {
    // The lists must be filled before the check, since the checks look each name up in them.
    factoriesLoad();
    heldLateCheck(heldLateKinds);
}
void builtinFreeFactories(CallRecord*) { factoriesFree(); }

// A name that finds no template of its list; what the list is, for the text.
template <typename T>
void warnNoTemplate(const T* found, const T* list, int32_t i, const CallRecord* r, const char* what) {
    // A found template needs no warning, and neither does a call that callArgMissingNamed turns
    // down.
    if (found || !callArgMissingNamed(i, r)) return;
    callArgWarnMissing(i, what, templateNames(list), noTemplateNote(list));
}

void builtinFactoryBrush(CallRecord* r) {
    BrushTemplate* t = brushTemplateFind(callArgAtom(0, r));
    warnNoTemplate(t, factoryLists.brushes, 0, r, "Brush template");
    // Hands out the template's own brush rather than a copy, so changes made through it show
    // wherever the template's brush is used.
    Brush* b = brushTemplateBrush(t);
    callResultInstance(r, b ? b->handle : 0);
}

void builtinFactoryFx(CallRecord* r) {
    FxTemplate* t = fxTemplateFind(callArgAtom(0, r));
    warnNoTemplate(t, factoryLists.fx, 0, r, "FX template");
    // The axis is left out here, so the new emitter keeps the identity axis of its defaults.
    FxEmitter* e = t ? fxFromTemplate(t, false) : nullptr;
    callResultInstance(r, e ? e->handle : 0);
}

void builtinFactorySprite(CallRecord* r) {
    SpriteTemplate* t = spriteTemplateFind(callArgAtom(0, r));
    warnNoTemplate(t, factoryLists.sprites, 0, r, "sprite template");
    callResultInstance(r, t ? spriteMade(t) : 0);
}

const ExportBuiltin factoryBuiltins[] = {
    {"loadFactories", builtinLoadFactories}, {"freeFactories", builtinFreeFactories},
    {"factory:brush", builtinFactoryBrush, 1, "a>B"},  {"factory:fx", builtinFactoryFx, 1, "a>F"},
    {"factory:sprite", builtinFactorySprite, 1, "a>S"},
};

Atom kindName(void* object) { return factoryHandleName(static_cast<FactoryHandle*>(object)); }

}  // namespace

const BuiltinTable factoryBuiltinTable = factoryBuiltins;
const MethodTableRows factoryMethodTable = factoryMethods;
const EngineKindOps factoryHandleKindOps = {.name = kindName};

// Asked by the built-in factory (kind, name): its name is argument 2.
uint32_t factoryHandleLookup(int32_t kind, Atom name) {
    // A handle found ends the lookup at once. Otherwise the kind picks which list the warning
    // names, and an unknown kind returns 0 without a warning. The template argument is spelled out
    // in each case because a bare nullptr gives the compiler no type to deduce.
    FactoryHandle* h = factoryHandleFind(kind, name);
    if (h) return h->handle;
    const FactoryLists& l = factoryLists;
    switch (kind) {
    case factoryKindBrush: warnNoTemplate<BrushTemplate>(nullptr, l.brushes, 1, nullptr, "Brush template"); break;
    case factoryKindTexture: warnNoTemplate<TextureTemplate>(nullptr, l.textures, 1, nullptr, "Texture template"); break;
    case factoryKindSprite: warnNoTemplate<SpriteTemplate>(nullptr, l.sprites, 1, nullptr, "sprite template"); break;
    case factoryKindFx: warnNoTemplate<FxTemplate>(nullptr, l.fx, 1, nullptr, "FX template"); break;
    default: break;
    }
    return 0;
}

// Each case pairs a finder with its own kind, which keeps the untyped pointer in the handle
// matched to the casts made elsewhere.
FactoryHandle* factoryHandleFind(int32_t kind, Atom name) {
    switch (kind) {
    case factoryKindBrush: return handleOf(brushTemplateFind(name), kind);
    case factoryKindTexture: return handleOf(textureTemplateFind(name), kind);
    case factoryKindSprite: return handleOf(spriteTemplateFind(name), kind);
    case factoryKindFx: return handleOf(fxTemplateFind(name), kind);
    default: return nullptr;
    }
}

Atom factoryHandleName(const FactoryHandle* h) {
    if (!h || !h->templ) return 0;
    switch (h->kind) {
    case factoryKindBrush: return static_cast<const BrushTemplate*>(h->templ)->name;
    case factoryKindTexture: return static_cast<const TextureTemplate*>(h->templ)->name;
    case factoryKindSprite: return static_cast<const SpriteTemplate*>(h->templ)->name;
    case factoryKindFx: return static_cast<const FxTemplate*>(h->templ)->name;
    default: return 0;
    }
}

// The template's own pointer to the handle is not cleared. Call this only for a template that is
// going away too, or handleOf would return the freed record.
void factoryHandleFree(FactoryHandle* h) {
    if (!h) return;
    // The table entry goes first, so the script's handle stops resolving before the memory behind
    // it is released.
    objectTableRemove(h->handle);
    memFree(h);
}
