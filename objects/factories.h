#pragma once
// Factories: the rows of the clusters "Texture", "Brush", "FX" and "Sprite"
// of the open databases become templates (textures with named animation
// ranges, ready-made brushes, effect parameter sets, pieces and sprites made
// of pieces) that scripts instantiate by name. The templates live in five
// lists, newest first, until the factories are freed (freeFactories, or the
// reboot's freeing of the world).
//
// Ownership. Templates hold the objects they own (their brush, their effect
// emitter, their texture) by object-table handle, resolved at each use, and
// pin them in the object table while they hold them. Those objects are
// handed to scripts by "get" and "factory:brush"; "free", a sprite's freeing
// of its parts' emitters and every other destruction by kind leave them
// alone: only freeing the templates destroys them (their textures stay on
// the texture list).
// A texture's template link lives here, not in the texture: the template of
// a texture is the earliest read one that uses it, found by walking the list.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "data/settings.h"
#include "script/hooks.h"

struct EngineKindOps;
struct Brush;
struct FactoryHandle;
struct FxEmitter;
struct Sprite;
struct Texture;

struct FactorySettings {
    float spriteScaleX = 1.0f, spriteScaleY = 1.0f, spriteScaleZ = 1.0f, spriteScaleW = 1.0f;
    int32_t textureShift = 0;
    float particleDensity = 1.0f;
    float particleIntensity = 1.0f;
};
extern FactorySettings factorySettings;

struct TextureTemplate {
    Atom name;
    uint32_t texture;  // texture handle, 0 for none
    SharedArray<Atom> aniName;
    SharedArray<int32_t> aniStart;
    SharedArray<int32_t> aniStop;
    uint8_t clone;
    FactoryHandle* handle;
    TextureTemplate* next;
};

struct BrushTemplate {
    Atom name;
    uint32_t brush;  // owned brush handle
    FactoryHandle* handle;
    BrushTemplate* next;
};

struct FxTemplate {
    Atom name;
    Atom rowType;
    uint32_t emitter;  // owned emitter handle
    FactoryHandle* handle;
    FxTemplate* next;
};

struct PieceTemplate {
    Atom name;
    FxTemplate** fx;  // one entry per FX name, null where none was found
    int32_t fxCount;
    BrushTemplate* brush;
    TextureTemplate* texture;
    SharedArray<int32_t> ani;
    float collider[4];  // x0, y0, x1, y1
    int32_t colliderFilter, colliderMatch;
    float plane[4];  // axis a, b, c, d of the piece's emitters
    PieceTemplate* next;
};

struct SpriteTemplate {
    Atom name;
    PieceTemplate** pieces;  // null entries for names that found nothing
    float* positions;        // x, y per piece
    int32_t pieceCount;
    float duration;
    FactoryHandle* handle;
    SpriteTemplate* next;
};

struct FactoryLists {
    TextureTemplate* textures;
    BrushTemplate* brushes;
    FxTemplate* fx;
    PieceTemplate* pieces;
    SpriteTemplate* sprites;
};
extern FactoryLists factoryLists;

// Reads the VISUAL factory settings and every row of the four clusters.
void factoriesLoad();
// Frees every template with the objects it owns and its handle.
void factoriesFree();

TextureTemplate* textureTemplateFind(Atom name);
BrushTemplate* brushTemplateFind(Atom name);
FxTemplate* fxTemplateFind(Atom name);
PieceTemplate* pieceTemplateFind(Atom name);
SpriteTemplate* spriteTemplateFind(Atom name);

// The template a texture is linked to (the earliest read template that
// uses it), or null.
TextureTemplate* textureTemplateOf(uint32_t textureHandle);
// The live objects of a template; null when it has none.
Texture* textureTemplateTexture(const TextureTemplate* t);
Brush* brushTemplateBrush(const BrushTemplate* t);
FxEmitter* fxTemplateEmitter(const FxTemplate* t);

// A new sprite with one part per piece and the pieces' emitters; null when
// memory runs out.
Sprite* spriteFromTemplate(const SpriteTemplate* t);
// Positions, textures, colliders, brushes, effect parameters and starting
// animations of the template onto the sprite's first parts.
void spriteApplyTemplate(const SpriteTemplate* t, Sprite* sprite);

// The half-size texture (2 x 2 box average per channel, frame layout from
// the source), or null when a half side would be below 1.
Texture* textureHalve(const Texture* source);
// An exact nameless copy of the pixels with the source's frame layout.
Texture* textureClone(const Texture* source);

// The rows this file adds to the game objects' export record.
extern const BuiltinTable factoryBuiltinTable;
extern const MethodTableRows factoryMethodTable;
extern const EngineKindOps factoryHandleKindOps;

// The settings keys loadFactories reads, of VISUAL.
extern const SettingsKeyTable factorySettingsKeys;
