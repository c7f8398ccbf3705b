/*
 * Unpacks script call records into renderer calls: start-up reset, colour, viewport, clipping,
 * shape options, vertex streams, pass data and texture lookup. Argument counts and type tags
 * choose the form of a call; one that fits no form either changes nothing or, for the viewport and
 * shape options, resets. Array arguments go through arrayArg, and coordsRead or attributesRead
 * then match their types to a vertex layout. Streams go to the global stream or to one pass.
 */
#include "render/state_builtins.h"

#include <string>

#include "render/brush.h"
#include "render/builtin_args.h"
#include "render/font.h"
#include "render/pass.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/name_args.h"

// ---- render state ----

void builtinRendInit(CallRecord*) {
    // Freeing comes first so that it cannot take away anything the following steps create.
    textureFreeAll();
    systemFontCreate();
    renderStateReset();
    renderSetTarget(nullptr);
    renderSetTestTarget(nullptr);
}

// With two arguments the key comes first and the colour second; other counts change nothing. The
// cast keeps the bits, so -1 becomes 0xFFFFFFFF.
void builtinRendSetColor(CallRecord* r) {
    int32_t n = r->args.count;
    if (n == 1) renderSetColor(uint32_t(callArgInteger(0, r)));
    else if (n == 2) renderSetKeyedColor(uint32_t(callArgInteger(1, r)), callArgAtom(0, r));
}

// A wrong count is not ignored: three arguments reset the viewport just as none do.
void builtinRendSetViewport(CallRecord* r) {
    if (r->args.count == 4)
        viewportSet(callArgInteger(0, r), callArgInteger(1, r), callArgInteger(2, r), callArgInteger(3, r));
    else
        viewportReset();
}

// Every argument must be an out-argument, or nothing is clipped.
void builtinRendClip(CallRecord* r) {
    int32_t n = r->args.count;
    if (n != 2 && n != 4) return;
    for (int32_t i = 0; i < n; i++) {
        Value v = callArg(i, r);
        // An empty array is refused because it has no first cell to write back to.
        if (v.type == typeInteger && v.payload) continue;
        if (v.type == typeIntegers && v.payload && valueTypedCell<int32_t>(v)->count > 0) continue;
        return;
    }
    int32_t* cells[4];
    // Pointers are fetched only once all arguments have passed, so a refused call has written
    // nothing.
    for (int32_t i = 0; i < n; i++) cells[i] = callArgIntegerOut(i, r);
    if (n == 2) {
        // The clamp works on local copies, so x and y stay separate even if both arguments name
        // the same cell; the later store then wins.
        int32_t x = *cells[0], y = *cells[1];
        viewportClampPoint(&x, &y);
        *cells[0] = x;
        *cells[1] = y;
    } else {
        int32_t x0 = *cells[0], y0 = *cells[1], x1 = *cells[2], y1 = *cells[3];
        viewportClipRect(&x0, &y0, &x1, &y1);
        *cells[0] = x0;
        *cells[1] = y0;
        *cells[2] = x1;
        *cells[3] = y1;
    }
}

// An INTEGER value sets any option; any other value sets "smoothing" alone,
// on unless it reads as atom 0.
void builtinRendSetShape(CallRecord* r) {
    // A keyword without a value also lands here and resets the options.
    if (r->args.count < 2) {
        shapeReset();
        return;
    }
    Atom keyword = callArgAtom(0, r);
    // The keyword test keeps a keyword of 0 from matching should the smoothing atom itself be 0.
    if (callArg(1, r).type == typeInteger) shapeSet(keyword, callArgInteger(1, r));
    else if (keyword && keyword == renderOptionAtoms().smoothing) shapeSet(keyword, callArgAtom(1, r) != 0);
}

// ---- vertex streams and passes ----

namespace {

// A borrowed view of an array argument: data points at the script array's own storage and is not
// freed here.
struct ArrayArg {
    uint32_t type;
    void* data;
    int32_t count;
};

// The type is kept even when there is no data, so an INTEGERS argument without a payload still
// selects an INTEGERS form, with count 0. Both readers also ask for positions past the argument
// count, so a result means something only together with their test of n.
ArrayArg arrayArg(int32_t i, const CallRecord* r) {
    Value v = callArg(i, r);
    if (!valueIsArrayType(v.type) || !v.payload) return ArrayArg{v.type, nullptr, 0};
    const ArrayCell* cell = valueArrayCell(v);
    return ArrayArg{v.type, cell->data, cell->data ? cell->count : 0};
}

// Parallel arrays are cut to the shortest: 10 x values and 8 y values give 8 vertices, so no array
// is read past its end.
int32_t minCount(int32_t a, int32_t b) { return a < b ? a : b; }

// The stream from the arguments of rendSetCoords starting at first; false
// when the types do not form a stream (nothing changes then).
bool coordsRead(VertexStream* stream, int32_t first, const CallRecord* r) {
    int32_t n = r->args.count - first;
    ArrayArg a = arrayArg(first, r), b = arrayArg(first + 1, r), c = arrayArg(first + 2, r);
    if (n == 2 && a.type == typeIntegers && b.type == typeIntegers) {
        vertexStreamTakePositions(stream, vertexIntsXY, minCount(a.count, b.count), a.data, b.data, nullptr);
    } else if (n == 3 && a.type == typeIntegers && b.type == typeIntegers && c.type == typeIntegers) {
        vertexStreamTakePositions(stream, vertexIntsXYZ, minCount(minCount(a.count, b.count), c.count), a.data,
                                  b.data, c.data);
    } else if (n == 1 && a.type == typeFloats) {
        // One float array holds two values per vertex; 7 floats give 3 vertices and the last is
        // dropped.
        vertexStreamTakePositions(stream, vertexFloatPairs, a.count / 2, a.data, nullptr, nullptr);
    } else if (n == 2 && a.type == typeFloats && b.type == typeFloats) {
        vertexStreamTakePositions(stream, vertexFloatsXY, minCount(a.count, b.count), a.data, b.data, nullptr);
    } else if (n == 3 && a.type == typeFloats && b.type == typeFloats && c.type == typeFloats) {
        vertexStreamTakePositions(stream, vertexFloatsXYZ, minCount(minCount(a.count, b.count), c.count), a.data,
                                  b.data, c.data);
    } else if (n == 1 && a.type == typeVectors) {
        vertexStreamTakePositions(stream, vertexVectors, a.count, a.data, nullptr, nullptr);
    } else {
        return false;
    }
    return true;
}

// The attributes alone, from float pairs, two float arrays or vectors.
bool attributesRead(VertexStream* stream, int32_t first, const CallRecord* r) {
    // Looser than coordsRead: arguments after two float arrays or after a vector array are
    // ignored. A float array on its own must be the last argument, since followed by anything but
    // floats it matches no form.
    int32_t n = r->args.count - first;
    ArrayArg a = arrayArg(first, r), b = arrayArg(first + 1, r);
    if (n == 1 && a.type == typeFloats)
        vertexStreamTakeAttributes(stream, vertexFloatPairs, a.count / 2, a.data, nullptr);
    else if (n >= 2 && a.type == typeFloats && b.type == typeFloats)
        vertexStreamTakeAttributes(stream, vertexFloatsXY, minCount(a.count, b.count), a.data, b.data);
    else if (n >= 1 && a.type == typeVectors)
        vertexStreamTakeAttributes(stream, vertexVectors, a.count, a.data, nullptr);
    else
        return false;
    return true;
}

}  // namespace

// The result is dropped, so a call that fits no form leaves the earlier stream in place instead of
// clearing it.
void builtinRendSetCoords(CallRecord* r) { coordsRead(&renderState.globalStream, 0, r); }

void builtinRendClearCoords(CallRecord*) { vertexStreamClear(&renderState.globalStream); }

void builtinRendSetPassParams(CallRecord* r) {
    if (r->args.count < 2) return;
    // Argument 0 is the pass index, hence attributes are read from argument 1; an index without a
    // pass is ignored.
    if (Pass* p = passGet(callArgIndex(0, r))) attributesRead(&p->attributes, 1, r);
}

void builtinRendSetPassColors(CallRecord* r) {
    Value v = callArg(1, r);
    // Only a wrong type or absent payload stops here; an empty array still reaches passSetColors,
    // with count 0.
    if (v.type != typeIntegers || !v.payload) return;
    const SharedArray<int32_t>* colours = valueTypedCell<int32_t>(v);
    passSetColors(callArgIndex(0, r), colours->count, reinterpret_cast<uint32_t*>(colours->data));
}

// ---- textures ----

// By name alone, or by name in a library.
void builtinRendGetTexture(CallRecord* r) {
    int32_t n = r->args.count;
    Texture* found;
    // Any count but one or two asks for the texture of the current brush node, and a miss there
    // gives no warning since no name was passed.
    if (n == 1) found = textureFindByName(callArgAtom(0, r));
    else if (n == 2) found = textureFind(callArgAtom(0, r), callArgAtom(1, r));
    else found = textureFromHandle(brushCurrentNode()->texture);
    if (!found && (n == 1 || n == 2) && callArgMissingNamed(0, r)) {
        Atom library = n == 2 ? callArgAtom(1, r) : 0;
        // Library 0 adds nothing to the message, so the one-argument form warns about a plain
        // "texture".
        std::string of = library ? std::string(" of library ") + atomName(library) : "";
        callArgWarnMissing(0, ("texture" + of).c_str(), textureNames(library));
    }
    callResultInstance(r, textureHandle(found));
}
