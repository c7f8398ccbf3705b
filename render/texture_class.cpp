// The script class "texture": inspect a texture, read and write its pixels,
// bind it to the current brush node or make it a target, and draw with it.
// Drawing methods bind the texture to the current node for the one draw and
// put the node's previous texture back afterwards.
#include "render/texture_class.h"

#include <algorithm>
#include <cstring>

#include "core/object_table.h"
#include "render/brush.h"
#include "render/builtin_args.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/text.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/name_args.h"
#include "script/engine_kinds.h"
#include "script/value.h"

namespace {

// The cast checks nothing, so the object a method receives must be a Texture record.
Texture* self(void* object) { return static_cast<Texture*>(object); }

// An INTEGER variable (one element) or an INTEGERS array, used in place;
// any other type is no array. Arrays written are made the variable's own
// first, so other holders of a shared block keep their contents.
struct WordArray {
    // Null when the argument gives no usable array; callers test only this, since wordArrayArg
    // also returns null for an empty array.
    uint32_t* data;
    int32_t count;
};

// Integers are handed out as colour words through a reinterpreted pointer, which works because
// both are 32 bits wide. An INTEGER gives its own cell, so a write to element 0 changes the
// variable itself.
WordArray wordArrayArg(int32_t i, const CallRecord* r, bool writable) {
    Value v = callArg(i, r);
    if (!v.payload) return WordArray{nullptr, 0};
    if (v.type == typeInteger) return WordArray{reinterpret_cast<uint32_t*>(valueIntegerCell(v)), 1};
    if (v.type != typeIntegers) return WordArray{nullptr, 0};
    SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
    if (!a->data || a->count <= 0) return WordArray{nullptr, 0};
    // This must come before a->data is read below, since making the array unique may move it to
    // another block.
    if (writable) arrayMakeUnique(*a);
    return WordArray{reinterpret_cast<uint32_t*>(a->data), a->count};
}

// Runs the draw with the texture bound to the current brush node.
template <typename Draw>
void withBound(Texture* t, Draw draw) {
    // brushSetTexture returns the texture it replaces, which is all that is needed to restore the
    // node. The draw runs once, before this function returns, so lambdas may capture the caller's
    // locals by reference.
    Texture* previous = brushSetTexture(t);
    draw();
    brushSetTexture(previous);
}

void mObjName(void* o, CallRecord* r) { callResultAtom(r, self(o)->name); }
// Only the record's name changes. The texture keeps its place on the list, and nothing here stops
// two textures from bearing the same name.
void mSetName(void* o, CallRecord* r) { self(o)->name = callArgAtom(0, r); }
// An argument that yields no texture leaves the layout as it was.
void mSetFormatCopy(void* o, CallRecord* r) {
    if (Texture* other = callArgTexture(0, r)) bitmapCopyFrameLayout(&self(o)->bitmap, &other->bitmap);
}
void mSetFormat(void* o, CallRecord* r) {
    // The first argument is the log2 of the column count, not the count: 3 asks for 8 columns.
    // Then come the rows, the cell width and the cell height.
    bitmapSetFrameGrid(&self(o)->bitmap, callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r),
                       callArgInteger(3, r));
}
void mGetX(void* o, CallRecord* r) { callResultInteger(r, self(o)->bitmap.width); }
void mGetY(void* o, CallRecord* r) { callResultInteger(r, self(o)->bitmap.height); }
// 0 means the texture has no frame grid, not that it is empty.
void mGetFrames(void* o, CallRecord* r) { callResultInteger(r, self(o)->bitmap.frameTotal); }
void mGetFrameX(void* o, CallRecord* r) { callResultInteger(r, self(o)->bitmap.frameWidth); }
void mGetFrameY(void* o, CallRecord* r) { callResultInteger(r, self(o)->bitmap.frameHeight); }

// The font call runs with the texture bound, as a text draw would, and its result leaves the
// lambda through h.
void mGetTextY(void* o, CallRecord* r) {
    int32_t h = 0;
    withBound(self(o), [&] { h = fontLineHeight(self(o)); });
    callResultInteger(r, h);
}

void mGetTextX(void* o, CallRecord* r) {
    const char* text = callArgText(0, r);
    int32_t w = 0;
    // The length is counted in bytes up to the terminating zero, not in characters of a multi-byte
    // encoding.
    withBound(self(o), [&] { w = fontTextWidth(self(o), reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text))); });
    callResultInteger(r, w);
}

// The point count is cut to what all three arrays hold.
void mSampleColorArray(void* o, CallRecord* r) {
    // Only the destination is asked for as writable, so the coordinate arrays are read from their
    // blocks, shared or not, without a copy.
    WordArray xs = wordArrayArg(1, r, false), ys = wordArrayArg(2, r, false), dest = wordArrayArg(3, r, true);
    if (!xs.data || !ys.data || !dest.data) return;
    // A count of 10 with arrays of 8, 12 and 6 elements gives 6 points. A negative count survives
    // the minimum and is stopped by the next test.
    int32_t n = std::min({callArgInteger(0, r), xs.count, ys.count, dest.count});
    if (n <= 0) return;
    textureSamplePoints(self(o), n, reinterpret_cast<const int32_t*>(xs.data), reinterpret_cast<const int32_t*>(ys.data),
                        dest.data);
}

void mSampleColor(void* o, CallRecord* r) {
    WordArray dest = wordArrayArg(4, r, true);
    if (!dest.data) return;
    // The four coordinates are passed on unchecked. The element count goes with them because the
    // rectangle is not compared with the array here.
    textureSampleRect(self(o), callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r),
                      dest.data, dest.count);
}

void mSampleColorLine(void* o, CallRecord* r) {
    WordArray dest = wordArrayArg(5, r, true);
    if (!dest.data) return;
    // Only the destination limits the count here, as the points come from a start and a step given
    // as four floats.
    int32_t n = std::min(callArgInteger(0, r), dest.count);
    if (n <= 0) return;
    textureSampleLine(self(o), n, callArgFloat(1, r), callArgFloat(2, r), callArgFloat(3, r), callArgFloat(4, r),
                      dest.data);
}

void mUploadColorPixel(void* o, CallRecord* r) {
    // Scripts hold colours as signed integers; the cast keeps the bits, so -1 becomes 0xffffffff.
    textureUploadPixel(self(o), callArgInteger(0, r), callArgInteger(1, r), uint32_t(callArgInteger(2, r)));
}

void mUploadColor(void* o, CallRecord* r) {
    // The source is only read, so it is not made unique, and a single INTEGER variable serves as
    // an array of one pixel.
    WordArray source = wordArrayArg(4, r, false);
    if (!source.data) return;
    textureUploadRect(self(o), callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r),
                      source.data, source.count);
}

void mUploadColorFill(void* o, CallRecord* r) {
    textureFillRect(self(o), callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r),
                    uint32_t(callArgInteger(4, r)));
}

// Unlike in the drawing methods, the texture stays bound after the call. The script gets the
// handle of the texture it replaced, or 0 if there was none, and can use it to restore the old
// one.
void mSetTexture(void* o, CallRecord* r) { callResultInstance(r, textureHandle(brushSetTexture(self(o)))); }
void mSetTarget(void* o, CallRecord* r) { callResultInstance(r, textureHandle(renderSetTarget(self(o)))); }
void mSetTestTexture(void* o, CallRecord* r) { callResultInstance(r, textureHandle(brushSetTestTexture(self(o)))); }
void mSetTestTarget(void* o, CallRecord* r) { callResultInstance(r, textureHandle(renderSetTestTarget(self(o)))); }

void mRendSprite(void* o, CallRecord* r) {
    // The arguments are read before the bind, so only the draw itself runs while the node's
    // texture is exchanged.
    int32_t x = callArgInteger(0, r), y = callArgInteger(1, r);
    withBound(self(o), [&] { spriteDrawWhole(x, y); });
}

void mRendSpriteSub(void* o, CallRecord* r) {
    int32_t x = callArgInteger(0, r), y = callArgInteger(1, r);
    int32_t sx0 = callArgInteger(2, r), sy0 = callArgInteger(3, r), sx1 = callArgInteger(4, r), sy1 = callArgInteger(5, r);
    // The -1 stands where rendSpriteFrameSub passes its frame; bitmapFrameRect takes a negative
    // frame as the whole bitmap.
    withBound(self(o), [&] { brushDrawSprite(x, y, sx0, sy0, sx1, sy1, -1); });
}

void mRendText(void* o, CallRecord* r) {
    int32_t x = callArgInteger(0, r), y = callArgInteger(1, r);
    const char* text = callArgText(2, r);
    int32_t end = x;
    // What textDraw returns becomes the method's result.
    withBound(self(o), [&] { end = textDraw(reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text)), x, y); });
    callResultInteger(r, end);
}

// The stored handle is looked up on each read, so one whose object is gone from the table is
// answered as 0 and never reaches the script.
void mGetData(void* o, CallRecord* r) { callResultInstance(r, objectTableGet(self(o)->data) ? self(o)->data : 0); }
// The link is kept as a handle and not as a pointer, so the linked object may go before the
// texture does.
void mSetData(void* o, CallRecord* r) { self(o)->data = callArgInstanceHandle(0, r); }

void mRendSpriteFrame(void* o, CallRecord* r) {
    int32_t x = callArgInteger(0, r), y = callArgInteger(1, r), frame = callArgInteger(2, r);
    withBound(self(o), [&] { spriteDrawFrame(x, y, frame); });
}

void mRendSpriteFrameSub(void* o, CallRecord* r) {
    int32_t x = callArgInteger(0, r), y = callArgInteger(1, r);
    int32_t sx0 = callArgInteger(2, r), sy0 = callArgInteger(3, r), sx1 = callArgInteger(4, r), sy1 = callArgInteger(5, r);
    // The frame follows the six coordinates, so the first six arguments mean the same as in
    // rendSpriteSub.
    int32_t frame = callArgInteger(6, r);
    withBound(self(o), [&] { brushDrawSprite(x, y, sx0, sy0, sx1, sy1, frame); });
}

void mAlphaGenerate(void* o, CallRecord*) { textureAlphaGenerate(self(o)); }
void mAlphaMultiply(void* o, CallRecord*) { textureAlphaMultiply(self(o)); }

// "splitToSprites" is answered by the sprites, which own the parts it makes.
const ExportMethod textureMethodRows[] = {
    {"objName", mObjName},
    {"setName", mSetName, 1, "a"},
    {"setFormatCopy", mSetFormatCopy, 1, "T"},
    {"setFormat", mSetFormat, 2, "nnnn"},
    {"getX", mGetX},
    {"getY", mGetY},
    {"getFrames", mGetFrames},
    {"getFrameX", mGetFrameX},
    {"getFrameY", mGetFrameY},
    {"getTextY", mGetTextY},
    {"getTextX", mGetTextX, 1, "t"},
    {"sampleColorArray", mSampleColorArray, 4, "n..."},
    {"sampleColor", mSampleColor, 5, "nnnn&"},
    {"sampleColorLine", mSampleColorLine, 6, "nnnnn&"},
    {"uploadColorPixel", mUploadColorPixel, 3, "nnc"},
    {"uploadColor", mUploadColor, 5, "nnnn."},
    {"uploadColorFill", mUploadColorFill, 5, "nnnnc"},
    {"setTexture", mSetTexture, 0, ">T"},
    {"setTarget", mSetTarget, 0, ">T"},
    {"setTestTexture", mSetTestTexture, 0, ">T"},
    {"setTestTarget", mSetTestTarget, 0, ">T"},
    {"rendSprite", mRendSprite, 2, "nn"},
    {"rendSpriteSub", mRendSpriteSub, 6, "nnnnnn"},
    {"rendText", mRendText, 3, "nnt"},
    {"getData", mGetData},
    {"setData", mSetData},
    {"rendSpriteFrame", mRendSpriteFrame, 3, "nnn"},
    {"rendSpriteFrameSub", mRendSpriteFrameSub, 7, "nnnnnnn"},
    {"alphaGenerate", mAlphaGenerate},
    {"alphaMultiply", mAlphaMultiply},
};

// A texture of the size, named by the optional third argument; none when the
// size is refused.
void builtinNewTexture(CallRecord* r) {
    // Scripts give the width first, textureCreate takes the height first: a call with 640 and 480
    // becomes textureCreate(480, 640, ...).
    Texture* t = textureCreate(callArgInteger(1, r), callArgInteger(0, r), callArgAtom(2, r), nullptr);
    callResultInstance(r, t ? engineObjectKeep(t, textureHandle(t)) : 0);
}

// The first texture of the name on the list.
void builtinFactoryTexture(CallRecord* r) {
    Texture* t = textureFindByName(callArgAtom(0, r));
    // The list of names is built only when the search has failed and a warning is due. The result
    // is then handle 0.
    if (!t && callArgMissingNamed(0, r)) callArgWarnMissing(0, "texture", textureNames(0));
    callResultInstance(r, textureHandle(t));
}

// new:texture states 2 beside a pattern of three arguments because the name may be left out.
const ExportBuiltin textureBuiltinRows[] = {
    {"new:texture", builtinNewTexture, 2, "nna.>T"},
    {"factory:texture", builtinFactoryTexture, 1, "a.>T"},
};

// rendGetTexture of two arguments reads a library's own; a library file and
// a font make textures of names no code gives.
constexpr HeldNameRow textureNameRows[] = {
    {"rendGetTexture", 0, 1, false},         {"factory:texture", 0, 0, false}, {"rendSaveTextureLibrary", 1, 0, false},
    {"new:texture", 2, 0, true},             {".setName", 0, 0, true},         {"new:font", -1, 0, true},
    {"rendLoadTextureLibrary", -1, 0, true},
};

}  // namespace

// Both lambdas ask the texture list when they are called, so textures created or renamed since
// start-up are taken into account.
const HeldLateKind textureHeldKind{"texture", [](Atom name) { return textureFindByName(name) != nullptr; },
                                   [] { return textureNames(0); }, textureNameRows};

// A const object at namespace scope is local to its file by default; the extern declarations in
// the included header are what make these tables visible elsewhere.
const BuiltinTable textureBuiltins = textureBuiltinRows;
const MethodTableRows textureMethods = textureMethodRows;
