/*
 * Turns database rows into texture, brush, fx, piece and sprite templates, and builds sprites from
 * them. The settings are read first because the row readers scale by them; then the clusters are
 * read so that a row finds what it names: textures, brushes, fx, pieces, sprites. Records go to
 * the head of their list in factoryLists, so a lookup by name gives the newest. Templates hold
 * textures, brushes and emitters by handle but each other by plain pointer, so the lists must be
 * freed together. spriteFromTemplate creates the parts and emitters that spriteApplyTemplate later
 * fills in.
 */
#include "objects/factories.h"

#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "data/data_record.h"
#include "data/database.h"
#include "data/row_sites.h"
#include "data/settings.h"
#include "objects/factory_handles.h"
#include "objects/fx.h"
#include "objects/objects_messages.h"
#include "objects/sprite.h"
#include "objects/template_checks.h"
#include "render/brush.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "script/engine_kinds.h"

FactorySettings factorySettings;
FactoryLists factoryLists;

namespace {

// These values index the key names below, so both must keep the same order.
enum { factorySpriteScale, factoryTextureShift, factoryParticleDensity, factoryParticleIntensity };
constexpr const char* factorySettingsKeyNames[] = {"SpriteScale", "TextureShift", "ParticleDensity",
                                                   "ParticleIntensity"};

// The fields are filled in the order of the strings in factoryAtoms: the sixth field,
// clusterTexture, takes the sixth argument, "Texture". A field added or moved here needs the same
// change there.
struct FactoryAtoms {
    Atom visual, spriteScale, textureShift, particleDensity, particleIntensity;
    Atom clusterTexture, clusterBrush, clusterFx, clusterSprite, rowPiece, rowSprite;
    Atom source, aniName, aniStart, aniStop, clone, downscale;
    Atom renderer, blending;
    Atom texture, palette, parent, brush, typeFloat, typeAtom;
    Atom fieldPalette;  // field names; texture and brush fields share the cluster names
    Atom redMin, redMax, greenMin, greenMax, blueMin, blueMax, alphaMin, alphaMax, pRate;
    Atom fx, ani, collider, colliderFilter, colliderMatch, plane;
    Atom duration, piecePos, piece;
};
// Interned by the first load, before any row is read.
const FactoryAtoms& factoryAtoms() {
    const char* const* keys = factorySettingsKeyNames;
    return atomsInterned<FactoryAtoms>(
        factorySettingsKeys.group, keys[factorySpriteScale], keys[factoryTextureShift], keys[factoryParticleDensity],
        keys[factoryParticleIntensity], "Texture", "Brush", "FX",
        "Sprite", "piece", "sprite", "Source", "AniName", "AniStart", "AniStop", "Clone", "Downscale", "Renderer",
        "Blending", "texture", "palette", "Parent", "brush", "FLOAT", "ATOM", "Palette", "redMin", "redMax",
        "greenMin", "greenMax", "blueMin", "blueMax", "alphaMin", "alphaMax", "pRate", "FX", "Ani", "Collider",
        "ColliderFilter", "ColliderMatch", "Plane", "Duration", "PiecePos", "Piece");
}

// Template records start zeroed: the readers rely on empty fields.
template <typename T>
T* templateNew(T*& list, Atom name) {
    auto* t = static_cast<T*>(memAlloc(int32_t(sizeof(T)), memFlagZeroFill, 4));
    if (!t) return nullptr;
    t->name = name;
    t->next = list;
    // The record is on the list before its row is read, so a lookup made during the read can find
    // the row itself. After a failed allocation the list is unchanged.
    list = t;
    return t;
}

template <typename T>
T* templateFind(T* list, Atom name) {
    // The first match is the row read last, so a later row hides an earlier one of the same name.
    for (T* t = list; t; t = t->next)
        if (t->name == name) return t;
    return nullptr;
}

template <typename T>
T** pointerArrayNew(int32_t n) {
    // No elements gives null, as a failed allocation does; callers then set their count to 0 and
    // never index the array.
    if (n <= 0) return nullptr;
    return static_cast<T**>(memAlloc(int32_t(sizeof(T*)) * n, memFlagZeroFill, 4));
}

// ---- settings ----

void settingsRead() {
    const FactoryAtoms& fa = factoryAtoms();
    if (!settingsSelectGroup(fa.visual)) return;
    const DataRecord* r = settingsMain();
    FactorySettings& s = factorySettings;
    // Each current value is passed as the default, so a key missing from the group leaves its
    // setting as it was.
    Vector4 scale = recordVectorByName(r, fa.spriteScale, s.spriteScaleX, s.spriteScaleY, s.spriteScaleZ,
                                       s.spriteScaleW);
    s.spriteScaleX = scale.x;
    s.spriteScaleY = scale.y;
    s.spriteScaleZ = scale.z;
    s.spriteScaleW = scale.w;
    s.textureShift = recordIntByName(r, fa.textureShift, s.textureShift);
    // Density and intensity are read as integers but kept as floats, because they multiply float
    // fields of the fx rows.
    s.particleDensity = float(recordIntByName(r, fa.particleDensity, floatToInt(s.particleDensity)));
    s.particleIntensity = float(recordIntByName(r, fa.particleIntensity, floatToInt(s.particleIntensity)));
}

// ---- texture rows ----

Texture* textureByName(Atom name) {
    if (!name) return nullptr;
    // A template's texture wins over a loaded texture of the same name, so fx rows get the cloned
    // or downscaled one. The plain lookup serves names with no template, or with a template that
    // has no texture.
    if (TextureTemplate* t = textureTemplateFind(name))
        if (Texture* tex = textureTemplateTexture(t)) return tex;
    return textureFindByName(name);
}

void textureRowRead(TextureTemplate* t, DataRecord* r) {
    const FactoryAtoms& fa = factoryAtoms();
    Atom source = recordAtomByName(r, fa.source, 0);
    Texture* texture = textureFindByName(source);
    templateCheckFound(r, fa.source, source, texture, "texture", textureNames(0));
    templateCheckKeys(r, textureTemplateKeys);
    // The template owns these three arrays until factoriesFree releases them. They are read before
    // the test for a missing texture, so the frame ranges are there even without one.
    t->aniName = recordAtomsByName(r, fa.aniName);
    t->aniStart = recordIntsByName(r, fa.aniStart);
    t->aniStop = recordIntsByName(r, fa.aniStop);
    t->clone = recordIntByName(r, fa.clone, 0) != 0;
    if (!texture) return;
    // With no halving to follow, this copy is what gives the template pixels apart from the
    // source's.
    if (t->clone && texture->bitmap.width > 0) texture = textureClone(texture);
    // Summed wide: a count past the integer range still halves the texture away.
    int64_t n = int64_t(recordIntByName(r, fa.downscale, 0)) + factorySettings.textureShift;
    // A 64 by 32 texture with Downscale 1 and a TextureShift of 1 ends at 16 by 8. A sixth halving
    // would need a height of 0, so textureHalve gives null, which ends the loop and leaves the
    // template without a texture.
    for (int64_t i = 0; texture && i < n; i++) texture = textureHalve(texture);
    t->texture = textureHandle(texture);
    // The pin is held until factoriesFree takes it off.
    objectTablePin(t->texture, true);
}

// ---- brush rows ----

// The brush is set up as the current brush for the setters, and the render
// state's brush and node are put back at once: loading changes no drawing.
void brushRowRead(BrushTemplate* t, DataRecord* r) {
    const FactoryAtoms& fa = factoryAtoms();
    templateCheckKeys(r, brushTemplateKeys);
    templateCheckKeyword(r, fa.renderer, brushRenderers);
    templateCheckKeyword(r, fa.blending, brushBlendModes);
    if (Brush* old = brushTemplateBrush(t)) brushFree(old);
    // Cleared before the new brush is made, so a failed brushCreate leaves no handle to the freed
    // one.
    t->brush = 0;
    Brush* brush = brushCreate();
    if (!brush) return;
    objectTablePin(brush->handle, true);
    Brush* savedBrush = renderState.currentBrush;
    BrushNode* savedNode = renderGlobals.currentNode;
    renderState.currentBrush = brush;
    renderGlobals.currentNode = &brush->root;
    brushSetRenderer(recordAtomByName(r, fa.renderer, 0));
    brushSetBlending(recordAtomByName(r, fa.blending, 0));
    renderState.currentBrush = savedBrush;
    renderGlobals.currentNode = savedNode;
    t->brush = brush->handle;
}

// ---- fx rows ----

bool isColourKey(Atom name) {
    const FactoryAtoms& fa = factoryAtoms();
    const Atom keys[] = {fa.redMin, fa.redMax, fa.greenMin, fa.greenMax,
                         fa.blueMin, fa.blueMax, fa.alphaMin, fa.alphaMax};
    for (Atom k : keys)
        if (k == name) return true;
    return false;
}

void fxRowFields(FxEmitter* e, DataRecord* r) {
    const FactoryAtoms& fa = factoryAtoms();
    int32_t n = recordFieldCount(r);
    for (int32_t c = 0; c < n; c++) {
        Atom type = recordFieldTypeAt(r, c);
        Atom name = recordFieldNameAt(r, c);
        if (type == fa.typeFloat) {
            float v = recordFloatAt(r, c, 0.0f);
            if (isColourKey(name)) {
                // The product is capped at the top of a colour byte: 200 with an intensity of 2
                // gives 400 and is stored as 255.
                v *= factorySettings.particleIntensity;
                if (v > 255.0f) v = 255.0f;
            } else if (name == fa.pRate) {
                v *= factorySettings.particleDensity;
            }
            // A name that gives no parameter is passed over. The value is written through the
            // pointer, after any scaling above.
            if (float* p = setFxParam(e, name)) *p = v;
        } else if (type == fa.typeAtom) {
            fxSetAtomParam(e, name, recordAtomAt(r, c, 0));
        }
    }
}

void fxRowRead(FxTemplate* t, DataRecord* r) {
    const FactoryAtoms& fa = factoryAtoms();
    if (FxEmitter* old = fxTemplateEmitter(t)) fxDestroy(old);
    t->emitter = 0;
    // Kept even when no emitter can be made here, since spriteFromTemplate creates its own
    // emitters from this type.
    t->rowType = recordRowType(r);
    FxEmitter* e = fxCreate(t->rowType);
    if (!e) return;
    t->emitter = e->handle;
    objectTablePin(e->handle, true);
    templateCheckKeys(r, fxTemplateKeys, e);
    Atom textureName = recordAtomByName(r, fa.clusterTexture, 0), paletteName = recordAtomByName(r, fa.fieldPalette, 0);
    Atom brushName = recordAtomByName(r, fa.clusterBrush, 0);
    Texture* texture = textureByName(textureName);
    Texture* palette = textureByName(paletteName);
    Atom parentName = recordAtomByName(r, fa.parent, 0);
    BrushTemplate* brush = brushTemplateFind(brushName);
    // A row naming itself as its parent would copy its emitter onto itself.
    FxTemplate* parent = parentName ? fxTemplateFind(parentName) : nullptr;
    templateCheckFound(r, fa.clusterTexture, textureName, texture, "texture", textureNames(0));
    templateCheckFound(r, fa.fieldPalette, paletteName, palette, "texture", textureNames(0));
    templateCheckFound(r, fa.clusterBrush, brushName, brush, "Brush template", templateNames(factoryLists.brushes));
    // The new record is the head of the list, so the names from t->next on are those of the rows
    // read earlier, the ones that can serve as a parent.
    templateCheckFound(r, fa.parent, parentName, parent && parent != t, "FX template read before it",
                       templateNames(t->next));
    // The order here sets what wins: the parent's parameters go in first, then the objects this
    // row names, then its own fields, so a row needs to give only what differs from its parent.
    if (parent && parent != t)
        if (FxEmitter* pe = fxTemplateEmitter(parent)) fxCopyParams(e, pe);
    // A brush, texture or palette that was not found is not set at all, rather than set to
    // nothing.
    if (brush && brushTemplateBrush(brush)) fxSetObject(e, fa.brush, brush->brush);
    if (texture) fxSetObject(e, fa.texture, texture->handle);
    if (palette) fxSetObject(e, fa.palette, palette->handle);
    fxRowFields(e, r);
}

// ---- piece and sprite rows ----

void pieceRowRead(PieceTemplate* t, DataRecord* r) {
    const FactoryAtoms& fa = factoryAtoms();
    templateCheckKeys(r, pieceTemplateKeys);
    SharedArray<Atom> fxNames = recordAtomsByName(r, fa.fx);
    t->fx = pointerArrayNew<FxTemplate>(fxNames.count);
    // The count follows the array, so a failed allocation reads as a piece without fx.
    t->fxCount = t->fx ? fxNames.count : 0;
    for (int32_t i = 0; i < t->fxCount; i++) {
        // An unknown name leaves a null entry, which the users of this array must test for.
        t->fx[i] = fxTemplateFind(fxNames.data[i]);
        templateCheckFound(r, fa.fx, fxNames.data[i], t->fx[i], "FX template", templateNames(factoryLists.fx));
    }
    arrayRelease(fxNames);
    Atom brushName = recordAtomByName(r, fa.clusterBrush, 0), textureName = recordAtomByName(r, fa.clusterTexture, 0);
    // The piece keeps the texture's template, not just its texture, because partApplyAnimation
    // needs the frame ranges stored there.
    t->brush = brushTemplateFind(brushName);
    t->texture = textureTemplateFind(textureName);
    templateCheckFound(r, fa.clusterBrush, brushName, t->brush, "Brush template", templateNames(factoryLists.brushes));
    templateCheckFound(r, fa.clusterTexture, textureName, t->texture, "Texture template",
                       templateNames(factoryLists.textures));
    t->ani = recordIntsByName(r, fa.ani);
    Vector4 c = recordVectorByName(r, fa.collider, 0, 0, 0, 0);
    // The default of 1, 0, 0, 1 makes the two axes the unit x and y directions before scaling.
    Vector4 p = recordVectorByName(r, fa.plane, 1, 0, 0, 1);
    t->colliderFilter = recordIntByName(r, fa.colliderFilter, 0);
    t->colliderMatch = recordIntByName(r, fa.colliderMatch, 0);
    float sx = factorySettings.spriteScaleX, sy = factorySettings.spriteScaleY;
    // The four numbers are two x, y pairs, so x and z take the horizontal scale and y and w the
    // vertical one. With scales 0.5 and 2, a collider of 0, 0, 20, 10 becomes 0, 0, 10, 20.
    t->collider[0] = c.x * sx;
    t->collider[1] = c.y * sy;
    t->collider[2] = c.z * sx;
    t->collider[3] = c.w * sy;
    t->plane[0] = p.x * sx;
    t->plane[1] = p.y * sy;
    t->plane[2] = p.z * sx;
    t->plane[3] = p.w * sy;
}

void spriteRowRead(SpriteTemplate* t, DataRecord* r) {
    const FactoryAtoms& fa = factoryAtoms();
    t->duration = recordFloatByName(r, fa.duration, 0.0f);
    SharedArray<Atom> names = recordAtomsByName(r, fa.piece);
    t->pieces = pointerArrayNew<PieceTemplate>(names.count);
    // Two floats for each piece, x then y. The zero fill places a piece at 0, 0 when the row gives
    // it no position.
    t->positions = names.count > 0 ? static_cast<float*>(memAlloc(int32_t(sizeof(float)) * 2 * names.count,
                                                                  memFlagZeroFill, 4))
                                   : nullptr;
    // Both arrays must exist for the count to be set, so code that stays below pieceCount can
    // index either one.
    t->pieceCount = t->pieces && t->positions ? names.count : 0;
    templateCheckKeys(r, spriteTemplateKeys);
    for (int32_t i = 0; i < t->pieceCount; i++) {
        t->pieces[i] = pieceTemplateFind(names.data[i]);
        templateCheckFound(r, fa.piece, names.data[i], t->pieces[i], "piece template",
                           templateNames(factoryLists.pieces));
    }
    arrayRelease(names);
    SharedArray<float> pos = recordFloatsByName(r, fa.piecePos);
    // Only whole pairs are used: five numbers for three pieces place the first two pieces, drop
    // the fifth number and leave the third piece at 0, 0.
    for (int32_t i = 0; i < pos.count / 2 && i < t->pieceCount; i++) {
        t->positions[2 * i] = pos.data[2 * i] * factorySettings.spriteScaleX;
        t->positions[2 * i + 1] = pos.data[2 * i + 1] * factorySettings.spriteScaleY;
    }
    arrayRelease(pos);
}

// Every row (of the type, 0 for any) of every entry of the cluster, newest
// database first for each key.
// The database that holds the entry, newest first as the lookup goes.
int32_t databaseOfEntry(Atom cluster, Atom key, const DataRecord* r) {
    // The match is by record pointer, not by content. The result is -1 if no database gives this
    // very record.
    for (int32_t i = databaseCount() - 1; i >= 0; i--)
        if (databaseFindEntryIn(databaseAt(i), cluster, key) == r) return i;
    return -1;
}

// Every row (of the type, 0 for any) of every entry of the cluster, newest
// database first for each key; kind names a template of the rows, for the
// check of a name defined twice.
template <typename Read>
void clusterRows(Atom cluster, Atom rowType, const char* kind, Read read) {
    SharedArray<Atom> keys = databaseClusterKeys(cluster);
    for (int32_t k = 0; k < keys.count; k++) {
        // One entry is read for each key, so rows under the same key in a database that lost the
        // lookup are not merged in.
        DataRecord* r = databaseFindEntry(cluster, keys.data[k]);
        if (!r) continue;
        int32_t database = databaseOfEntry(cluster, keys.data[k], r);
        // The cursor belongs to the record, and the Sprite cluster is walked several times; the
        // resets before and after let each walk start at the first row.
        recordResetCursor(r);
        while (recordStepRow(r)) {
            if (rowType && recordRowType(r) != rowType) continue;
            if (kind) templateCheckAgain(r, kind, database);
            read(r);
        }
        recordResetCursor(r);
    }
    arrayRelease(keys);
}

// A row of the Sprite cluster of a type no factory reads.
void spriteRowTypeCheck(DataRecord* r) {
    const FactoryAtoms& fa = factoryAtoms();
    Atom type = recordRowType(r);
    // The two types that have a reader pass silently; other rows get a warning with a hint drawn
    // from the names below.
    if (type == fa.rowPiece || type == fa.rowSprite) return;
    static constexpr const char* types[] = {"piece", "sprite"};
    DiagSite site = recordRowSite(r);
    std::string row = std::string(atomName(type)) + " " + atomName(recordRowName(r));
    diagWarning(site.file, site.line, ObjectsMsg::spriteRowOfNoKind, atomName(type), row, nameHint(atomName(type), types));
}

void handleRetire(FactoryHandle*& h) {
    factoryHandleFree(h);
    h = nullptr;
}

}  // namespace

const SettingsKeyTable factorySettingsKeys{"VISUAL", factorySettingsKeyNames};

// ---- textures ----

Texture* textureHalve(const Texture* source) {
    if (!source || !source->bitmap.pixels) return nullptr;
    // An odd last column or row is dropped: 5 by 4 becomes 2 by 2.
    int32_t w = source->bitmap.width / 2, h = source->bitmap.height / 2;
    if (w < 1 || h < 1) return nullptr;
    // The height comes before the width in this call.
    Texture* half = textureCreate(h, w, 0, source);
    if (!half) return nullptr;
    const uint32_t* src = source->bitmap.pixels;
    int32_t sw = source->bitmap.width;
    for (int32_t y = 0; y < h; y++) {
        // Rows are stepped by the full source width, which also skips the dropped column when the
        // width is odd.
        const uint32_t* row0 = src + int64_t(2 * y) * sw;
        const uint32_t* row1 = row0 + sw;
        uint32_t* out = half->bitmap.pixels + int64_t(y) * w;
        for (int32_t x = 0; x < w; x++) {
            uint32_t a = row0[2 * x], b = row0[2 * x + 1], c = row1[2 * x], d = row1[2 * x + 1];
            uint32_t word = 0;
            for (int32_t shift = 0; shift < 32; shift += 8) {
                // Each byte of the four pixels is averaged on its own, and adding 2 rounds to
                // nearest: 1, 2, 2 and 2 sum to 7, and 9 >> 2 gives 2. Four bytes of 255 give 1022
                // >> 2 = 255, so nothing carries into the next byte.
                uint32_t sum = ((a >> shift) & 255) + ((b >> shift) & 255) + ((c >> shift) & 255) +
                               ((d >> shift) & 255);
                word |= ((sum + 2) >> 2) << shift;
            }
            out[x] = word;
        }
    }
    return half;
}

Texture* textureClone(const Texture* source) {
    if (!source || !source->bitmap.pixels) return nullptr;
    Texture* copy = textureCreate(source->bitmap.height, source->bitmap.width, 0, source);
    if (!copy) return nullptr;
    // A single copy is enough because rows lie one after another with no padding, as textureHalve
    // also assumes.
    memcpy(copy->bitmap.pixels, source->bitmap.pixels,
           size_t(source->bitmap.width) * size_t(source->bitmap.height) * sizeof(uint32_t));
    return copy;
}

// ---- lookups ----

TextureTemplate* textureTemplateFind(Atom name) { return templateFind(factoryLists.textures, name); }
BrushTemplate* brushTemplateFind(Atom name) { return templateFind(factoryLists.brushes, name); }
FxTemplate* fxTemplateFind(Atom name) { return templateFind(factoryLists.fx, name); }
PieceTemplate* pieceTemplateFind(Atom name) { return templateFind(factoryLists.pieces, name); }
SpriteTemplate* spriteTemplateFind(Atom name) { return templateFind(factoryLists.sprites, name); }

TextureTemplate* textureTemplateOf(uint32_t textureHandle) {
    // Templates without a texture hold handle 0, so searching for 0 would match one of them.
    if (!textureHandle) return nullptr;
    TextureTemplate* found = nullptr;
    // The walk goes on past a match, so of several templates sharing a texture the one read first
    // is returned. Two rows with the same Source can share one when neither clones nor downscales.
    for (TextureTemplate* t = factoryLists.textures; t; t = t->next)
        if (t->texture == textureHandle) found = t;  // the list is newest first
    return found;
}

// These three accept a null template, so the result of a lookup can be passed on untested.
Texture* textureTemplateTexture(const TextureTemplate* t) { return t ? textureFromHandle(t->texture) : nullptr; }
Brush* brushTemplateBrush(const BrushTemplate* t) { return t ? brushFromHandle(t->brush) : nullptr; }
FxEmitter* fxTemplateEmitter(const FxTemplate* t) { return t ? fxFromHandle(t->emitter) : nullptr; }

// ---- load and free ----

void factoriesLoad() {
    const FactoryAtoms& fa = factoryAtoms();
    settingsRead();
    templateChecksStart();
    clusterRows(fa.clusterTexture, 0, "Texture template", [](DataRecord* r) {
        if (TextureTemplate* t = templateNew(factoryLists.textures, recordRowName(r))) textureRowRead(t, r);
    });
    clusterRows(fa.clusterBrush, 0, "Brush template", [](DataRecord* r) {
        if (BrushTemplate* t = templateNew(factoryLists.brushes, recordRowName(r))) brushRowRead(t, r);
    });
    clusterRows(fa.clusterFx, 0, "FX template", [](DataRecord* r) {
        if (FxTemplate* t = templateNew(factoryLists.fx, recordRowName(r))) fxRowRead(t, r);
    });
    // This pass gives no kind, so the check for names defined twice is left to the two passes that
    // follow.
    clusterRows(fa.clusterSprite, 0, nullptr, spriteRowTypeCheck);
    // All piece rows of the cluster are read before its first sprite row, so a sprite can name a
    // piece that stands after it in the data.
    clusterRows(fa.clusterSprite, fa.rowPiece, "piece template", [](DataRecord* r) {
        if (PieceTemplate* t = templateNew(factoryLists.pieces, recordRowName(r))) pieceRowRead(t, r);
    });
    clusterRows(fa.clusterSprite, fa.rowSprite, "sprite template", [](DataRecord* r) {
        if (SpriteTemplate* t = templateNew(factoryLists.sprites, recordRowName(r))) spriteRowRead(t, r);
    });
}

void factoriesFree() {
    // Users go before what they use: sprites, pieces, fx, brushes, then textures. Each list head
    // ends as null, so a later load starts from empty lists.
    FactoryLists& l = factoryLists;
    while (SpriteTemplate* t = l.sprites) {
        l.sprites = t->next;
        handleRetire(t->handle);
        // Only the array of pointers goes here; the pieces themselves are freed from their own
        // list below.
        if (t->pieces) memFree(t->pieces);
        if (t->positions) memFree(t->positions);
        memFree(t);
    }
    while (PieceTemplate* t = l.pieces) {
        l.pieces = t->next;
        if (t->fx) memFree(t->fx);
        arrayRelease(t->ani);
        memFree(t);
    }
    while (FxTemplate* t = l.fx) {
        l.fx = t->next;
        handleRetire(t->handle);
        // The emitter is reached through the handle in the template, so it must be destroyed
        // before the template's memory is freed.
        if (FxEmitter* e = fxTemplateEmitter(t)) fxDestroy(e);
        memFree(t);
    }
    while (BrushTemplate* t = l.brushes) {
        l.brushes = t->next;
        handleRetire(t->handle);
        if (Brush* b = brushTemplateBrush(t)) brushFree(b);
        memFree(t);
    }
    // The textures stay on the texture list, which owns them.
    while (TextureTemplate* t = l.textures) {
        l.textures = t->next;
        handleRetire(t->handle);
        objectTablePin(t->texture, false);
        arrayRelease(t->aniName);
        arrayRelease(t->aniStart);
        arrayRelease(t->aniStop);
        memFree(t);
    }
}

// ---- sprites from templates ----

Sprite* spriteFromTemplate(const SpriteTemplate* t) {
    if (!t) return nullptr;
    Sprite* s = spriteCreate(0);
    if (!s) return nullptr;
    s->colliderBoundsValid = 0;
    spritePartsAlloc(s, t->pieceCount);
    // Bounded by both counts, as the sprite may have fewer parts than were asked for.
    for (int32_t i = 0; i < t->pieceCount && i < s->partCount; i++) {
        const PieceTemplate* p = t->pieces[i];
        if (!p) continue;
        // Attaching runs from the last fx to the first, while partApplyEffects walks the part's
        // emitters from the head with k rising from 0. The pairing of emitter and template depends
        // on these two orders.
        for (int32_t k = p->fxCount - 1; k >= 0; k--) {
            const FxTemplate* f = p->fx[k];
            if (!f) continue;
            // Only the type is used here; the parameters are copied in by partApplyEffects.
            if (FxEmitter* e = fxCreate(f->rowType)) fxAttach(e, s, i, false);
        }
    }
    return s;
}

namespace {

void partApplyTexture(SpritePart* part, const PieceTemplate* p) {
    // If the template has no texture, the sizes stay 0 and the part gets an empty window.
    const Texture* tex = textureTemplateTexture(p->texture);
    int32_t hx = 0, hy = 0, w = 0, h = 0;
    if (tex) {
        hx = tex->bitmap.frameWidth >> 1;
        hy = tex->bitmap.frameHeight >> 1;
        // With a frame grid the window covers one frame, otherwise the whole bitmap. A 32 by 48
        // frame gives a window of 0, 0, 32, 48, a hotspot of 16, 24 and a draw offset of -16, -24.
        bool grid = tex->bitmap.frameTotal != 0;
        w = grid ? tex->bitmap.frameWidth : tex->bitmap.width;
        h = grid ? tex->bitmap.frameHeight : tex->bitmap.height;
    }
    part->texture = textureHandle(tex);
    part->hotspotX = hx;
    part->hotspotY = hy;
    part->windowLeft = 0;
    part->windowTop = 0;
    part->windowRight = w;
    part->windowBottom = h;
    part->drawOffsetX = -hx;
    part->drawOffsetY = -hy;
}

void partApplyEffects(SpritePart* part, const PieceTemplate* p) {
    FxEmitter* e = part->fx;
    // Stops at the shorter of the two lists, so a part with no emitters is left alone.
    for (int32_t k = 0; k < p->fxCount && e; k++, e = e->next) {
        const FxTemplate* f = p->fx[k];
        if (!f) continue;
        if (const FxEmitter* src = fxTemplateEmitter(f)) fxCopyParams(e, src);
        // Set after the copy, so the piece's plane replaces any axes the copy brought along.
        e->axisXx = p->plane[0];
        e->axisXy = p->plane[1];
        e->axisYx = p->plane[2];
        e->axisYy = p->plane[3];
    }
}

void partApplyAnimation(SpritePart* part, const PieceTemplate* p) {
    int32_t start = 0, end = 0;
    // Only the first number of the list is used, as an index from zero into the texture template's
    // ranges; -1 stands for no animation.
    int32_t a = p->ani.count > 0 ? p->ani.data[0] : -1;
    if (a >= 0 && p->texture) {
        const TextureTemplate* tt = p->texture;
        // An index past the end of either array gives frame 0 for that end of the range.
        start = a < tt->aniStart.count ? tt->aniStart.data[a] : 0;
        end = a < tt->aniStop.count ? tt->aniStop.data[a] : 0;
    }
    part->frame = start;
    part->framePosition = float(start);
    part->startFrame = start;
    part->endFrame = end;
    // Starts of 0 and 8 with stops of 7 and 15 make animation 1 run from 8 to 15 with direction 1.
    // A start above the stop gives -1, and equal frames, as with no animation, give 0.
    part->direction = end > start ? 1 : end < start ? -1 : 0;
    part->loop = 1;
}

}  // namespace

void spriteApplyTemplate(const SpriteTemplate* t, Sprite* sprite) {
    if (!t || !sprite) return;
    for (int32_t i = 0; i < sprite->partCount && i < t->pieceCount; i++) {
        const PieceTemplate* p = t->pieces[i];
        if (!p) continue;
        // The part's position and collider change below, so bounds worked out earlier no longer
        // hold.
        sprite->colliderBoundsValid = 0;
        SpritePart* part = &sprite->parts[i];
        // Positions and colliders were scaled when the rows were read, so they are only turned
        // into integers here.
        part->x = floatToInt(t->positions[2 * i]);
        part->y = floatToInt(t->positions[2 * i + 1]);
        // A piece without a texture template leaves the part's texture, window and hotspot as they
        // were; likewise the brush below is replaced only if the template has one.
        if (p->texture) partApplyTexture(part, p);
        part->colliderX0 = floatToInt(p->collider[0]);
        part->colliderY0 = floatToInt(p->collider[1]);
        part->colliderX1 = floatToInt(p->collider[2]);
        part->colliderY1 = floatToInt(p->collider[3]);
        part->filterBits = p->colliderFilter;
        part->matchBits = p->colliderMatch;
        if (const Brush* b = brushTemplateBrush(p->brush)) part->brush = b->handle;
        partApplyEffects(part, p);
        // This runs for every piece that was found, so applying a template to a sprite already in
        // use restarts its frames.
        partApplyAnimation(part, p);
    }
}
