/*
 * Runs particle emitters: it creates them, links them into the lists of sprite parts, steps and
 * draws them, and copies or destroys them. Each step runs the animators, ages the existing
 * particles, then emits new ones, either from random ranges or from a table of source points.
 * Emitters in layer space store particles at layer positions and spread births along the path
 * since the last step; the others store them relative to the emitter. The emitter owns its
 * particles, animators and source arrays, but refers to brush, texture and palette by handle.
 * Source words draw on one random state shared by all emitters.
 */
#include "objects/fx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "core/random.h"
#include "objects/animator.h"
#include "objects/particles.h"
#include "objects/sprite.h"
#include "render/brush.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "script/engine_kinds.h"

namespace {

// Treats 32767 as the largest value of rngNext, so a scaled draw runs from 0 to 1 with both ends
// included.
constexpr float kRandScale = 1.0f / 32767.0f;

// The names are interned in the order of these members, so the 25 parameter names, the member
// order and the table in paramField must change together.
struct FxAtoms {
    Atom params[25];
    Atom pClass, pSpace, layer, brush, texture, palette, axis;
};

// The parameter keys in the order of paramField.
const FxAtoms& fxAtoms() {
    return atomsInterned<FxAtoms>("pRate", "lifeMin", "lifeMax", "redMin", "redMax", "greenMin", "greenMax",
                                  "blueMin", "blueMax", "alphaMin", "alphaMax", "xVelMin", "xVelMax", "yVelMin",
                                  "yVelMax", "xMin", "xMax", "yMin", "yMax", "axisXx", "axisXy", "axisYx", "axisYy",
                                  "xGrav", "yGrav", "pClass", "pSpace", "layer", "brush", "texture", "palette",
                                  "axis");
}

// The float fields in key order; the 19 emission parameters come first.
float* paramField(FxEmitter* e, int32_t i) {
    // The order matters beyond lookup: fxCopyParams copies indexes 0 to 18, so a field moved
    // across that boundary would start or stop being copied.
    float* const fields[25] = {
        &e->pRate,   &e->lifeMin, &e->lifeMax,  &e->redMin,   &e->redMax,   &e->greenMin, &e->greenMax,
        &e->blueMin, &e->blueMax, &e->alphaMin, &e->alphaMax, &e->xVelMin,  &e->xVelMax,  &e->yVelMin,
        &e->yVelMax, &e->xMin,    &e->xMax,     &e->yMin,     &e->yMax,     &e->axisXx,   &e->axisXy,
        &e->axisYx,  &e->axisYy,  &e->xGrav,    &e->yGrav,
    };
    return fields[i];
}

// A colour bound: the parameter truncated toward zero, kept to 16 bits so
// that the products below stay inside 64 bits.
int32_t colourBound(float v) {
    // The negated test catches NaN as well, which becomes 0. Converting NaN or an out-of-range
    // float straight to an integer is undefined in C++.
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;
    return v < 32767.0f ? int32_t(v) : 32767;
}

int16_t channel16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The emission count of one step: whole particles only, saturated.
int32_t emitCount(float rate, float dt) {
    // The fraction is dropped and not carried to the next step: a rate of 100 over 0.035 seconds
    // gives 3.5 and emits 3, while over 0.005 seconds it emits none. The negated test also turns
    // NaN into 0.
    float n = rate * dt;
    if (!(n >= 1.0f)) return 0;
    return n >= float(kFxEmitCap) ? kFxEmitCap : int32_t(n);
}

float randRange(float lo, float hi) { return lo + float(rngNext()) * (hi - lo) * kRandScale; }

int16_t randChannel(int32_t lo, int32_t hi) {
    // The added 1 makes the upper bound reachable. For 10 to 128 the span is 119, so a draw of 0
    // gives 10 and a draw of 32767 gives 10 + 118 = 128.
    return channel16(lo + (int64_t(rngNext()) * (int64_t(hi) - lo + 1)) / 32768);
}

void axisApply(const FxEmitter* e, Particle& p) {
    // Both old coordinates are saved first, because p.x is overwritten before p.y is computed from
    // it. The velocity is turned the same way, so particles fly along the turned axis.
    float x = p.x, y = p.y;
    p.x = e->axisXx * x + e->axisXy * y;
    p.y = e->axisYx * x + e->axisYy * y;
    float vx = p.vx, vy = p.vy;
    p.vx = e->axisXx * vx + e->axisXy * vy;
    p.vy = e->axisYx * vx + e->axisYy * vy;
}

// Birth points spread along the path since the previous step.
void layerSpread(const FxEmitter* e, Particle& p, float x, float y) {
    // A draw of 1 puts the birth at the previous position and 0 at the current one. With a last x
    // of 100, a current x of 120 and t at 0.25, the particle gets 25 + 90 = 115 added. Without
    // this a fast emitter would leave separate clumps.
    float t = float(rngNext()) * kRandScale;
    p.x += e->lastX * t + (1.0f - t) * x;
    p.y += e->lastY * t + (1.0f - t) * y;
}

uint32_t fxLastWord = 0;

bool axisIsIdentity(const FxEmitter* e) {
    return e->axisXx == 1.0f && e->axisXy == 0.0f && e->axisYx == 0.0f && e->axisYy == 1.0f;
}

}  // namespace

// Two 15-bit draws fill bits 0 to 14 and 16 to 30. Bits 15 and 31 would stay empty, so they are
// taken from bits 14 and 30 of the previous word, which is why the last word is kept between
// calls.
uint32_t fxRandomWord() {
    uint32_t r1 = uint32_t(rngNext()), r2 = uint32_t(rngNext());
    uint32_t d = r1 << 16 | r2;
    d |= ((fxLastWord >> 14) & 1u) << 15 | ((fxLastWord >> 30) & 1u) << 31;
    fxLastWord = d;
    return d;
}

// The same random sequence gives the same words again only if this carried-over state is reset as
// well.
void fxRandomWordReset() { fxLastWord = 0; }

// ---- records ----

constexpr FxEmitter fxDefaults = {
    .part = nullptr, .sprite = nullptr, .particles = nullptr, .animators = nullptr, .next = nullptr,
    .brush = 0, .texture = 0, .palette = 0,
    .pRate = 0.0f, .lifeMin = 0.3f, .lifeMax = 0.7f,
    .redMin = 10, .redMax = 128, .greenMin = 10, .greenMax = 128,
    .blueMin = 10, .blueMax = 255, .alphaMin = 200, .alphaMax = 255,
    .xVelMin = -80, .xVelMax = -15, .yVelMin = -10, .yVelMax = 10,
    .xMin = -1.5f, .xMax = 1.5f, .yMin = -1.5f, .yMax = 1.5f,
    .xGrav = 0, .yGrav = 0,
    .lastX = 0, .lastY = 0,
    .classAtom = 0,
    .lastValid = 0, .terminating = 0, .layerSpace = 0, .shown = 1,
    .speed = 1.0f,
    .axisUsed = 0,
    .sourceWords = nullptr, .sourcePositions = nullptr, .lastSourceIndex = 0, .nextSource = 0,
    .axisXx = 1.0f, .axisXy = 0, .axisYx = 0, .axisYy = 1.0f,
    .handle = 0,
};

// Overwrites the whole record, pointers and handle included, without freeing anything. Use it only
// on a record that owns nothing, and before the handle is assigned.
void fxInit(FxEmitter* e) { *e = fxDefaults; }

FxEmitter* fxCreate(Atom classAtom) {
    void* block = memAllocDefault(int32_t(sizeof(FxEmitter)));
    if (!block) return nullptr;
    // The kind mark is what fxFromHandle checks before it casts.
    memSetKind(block, kindFx);
    FxEmitter* e = static_cast<FxEmitter*>(block);
    fxInit(e);
    e->classAtom = classAtom;
    e->handle = objectTableAdd(e);
    return e;
}

// Handles of other object kinds share the same table, so the kind is checked as well. A null
// result covers handle 0, an entry that is gone and an object that is no emitter.
FxEmitter* fxFromHandle(uint32_t handle) {
    void* object = handle ? objectTableGet(handle) : nullptr;
    return object && memKind(object) == kindFx ? static_cast<FxEmitter*>(object) : nullptr;
}

// ---- attaching ----

void fxDetach(FxEmitter* e) {
    if (SpritePart* part = e->part) {
        // Walks the links rather than the emitters, so removing the first one needs no special
        // case.
        for (FxEmitter** link = &part->fx; *link; link = &(*link)->next) {
            if (*link == e) {
                *link = e->next;
                break;
            }
        }
    }
    e->next = nullptr;
    e->part = nullptr;
    e->sprite = nullptr;
    // Forgetting the last position keeps a later attachment from spreading births along a line
    // from the old place to the new.
    e->lastValid = 0;
}

void fxAttach(FxEmitter* e, Sprite* sprite, int32_t index, bool append) {
    // Detaching first keeps an emitter in at most one list. If the sprite or the part is missing,
    // the emitter simply stays detached.
    fxDetach(e);
    SpritePart* part = sprite ? spritePart(sprite, index) : nullptr;
    if (!part) return;
    e->sprite = sprite;
    e->part = part;
    // The position in the list sets the drawing order. Since fxDraw walks from the tail, an
    // appended emitter is drawn before the others and one put at the head is drawn after them.
    if (append) {
        FxEmitter** link = &part->fx;
        while (*link) link = &(*link)->next;
        *link = e;
        e->next = nullptr;
    } else {
        e->next = part->fx;
        part->fx = e;
    }
}

// ---- emission ----

// An emitter's colour channels bounded and its life range as decrements,
// fixed for one emission.
struct EmitRanges {
    int32_t r0, r1, g0, g1, b0, b1, a0, a1;
    float d0, d1;
};

// Life in seconds becomes life lost per second: the default lifeMin of 0.3 gives about 13653 and
// lifeMax of 0.7 about 5851. The shorter life therefore yields the larger decrement, and d0 is
// normally above d1.
static EmitRanges emitRanges(const FxEmitter* e) {
    return {colourBound(e->redMin),   colourBound(e->redMax),   colourBound(e->greenMin),
            colourBound(e->greenMax), colourBound(e->blueMin),  colourBound(e->blueMax),
            colourBound(e->alphaMin), colourBound(e->alphaMax), 4096.0f / e->lifeMin,
            4096.0f / e->lifeMax};
}

// A new particle moved onto the emitter's axis and into layer space, then
// stored in its slot of the cursor's block.
static void emitPlace(FxEmitter* e, Particle& p, float x, float y, Particle* slot, ParticleBlock* cursor) {
    // The axis must be applied before the layer position is added, or the turn would also swing
    // the emitter's place around the layer's origin.
    if (e->axisUsed) axisApply(e, p);
    if (e->layerSpace) layerSpread(e, p, x, y);
    *slot = p;
    // The slot counts as used only once it has been filled.
    cursor->count++;
}

void fxEmit(FxEmitter* e, int32_t n, float x, float y) {
    if (n > kFxEmitCap) n = kFxEmitCap;
    const EmitRanges range = emitRanges(e);
    // Starts null and is set by particleChainSlot to the block that holds the returned slot, so
    // the count is raised in the right block.
    ParticleBlock* cursor = nullptr;
    for (int32_t i = 0; i < n; i++) {
        Particle* slot = particleChainSlot(&e->particles, &cursor);
        // When no slot is to be had, emission stops and the particles already placed stay.
        if (!slot) return;
        Particle p;
        // The draws come from one shared random sequence, so reordering these lines changes the
        // particles that the same sequence produces.
        p.x = randRange(e->xMin, e->xMax);
        p.y = randRange(e->yMin, e->yMax);
        p.r = randChannel(range.r0, range.r1);
        p.g = randChannel(range.g0, range.g1);
        p.b = randChannel(range.b0, range.b1);
        p.a = randChannel(range.a0, range.a1);
        p.vx = randRange(e->xVelMin, e->xVelMax);
        p.vy = randRange(e->yVelMin, e->yVelMax);
        p.life = kParticleBirthLife;
        p.decrement = randRange(range.d0, range.d1);
        emitPlace(e, p, x, y, slot, cursor);
    }
}

// Emits from a table of points, taking one source per particle in turn. Without a table it falls
// back to plain emission.
void fxEmitFromSources(FxEmitter* e, int32_t n, float x, float y) {
    if (!e->sourceWords || !e->sourcePositions) {
        fxEmit(e, n, x, y);
        return;
    }
    if (n > kFxEmitCap) n = kFxEmitCap;
    const EmitRanges range = emitRanges(e);
    ParticleBlock* cursor = nullptr;
    for (int32_t i = 0; i < n; i++) {
        Particle* slot = particleChainSlot(&e->particles, &cursor);
        if (!slot) return;
        // The index lives in the emitter, so the next step goes on where this one ended. It wraps
        // here, just before use, which also covers a table that was replaced by a shorter one.
        if (e->nextSource > e->lastSourceIndex || e->nextSource < 0) e->nextSource = 0;
        int32_t s = e->nextSource;
        e->nextSource += 2;
        float sx = e->sourcePositions[s], sy = e->sourcePositions[s + 1];
        // Each source has a mask of random bits and a base. fxSetSources keeps base plus mask
        // within 255 for each byte, so the sum never carries into the next byte.
        uint32_t w = e->sourceWords[s + 1] + (e->sourceWords[s] & fxRandomWord());
        // The lowest byte drives all four channels, so the colour lies on a line between the
        // minimum and maximum colours. Red from 10 to 128 with a byte of 128 gives 10 + 59 = 69.
        int32_t f = int32_t(w & 0xff);
        Particle p;
        p.r = channel16(range.r0 + ((int64_t(f) * (int64_t(range.r1) - range.r0)) >> 8));
        p.g = channel16(range.g0 + ((int64_t(f) * (int64_t(range.g1) - range.g0)) >> 8));
        p.b = channel16(range.b0 + ((int64_t(f) * (int64_t(range.b1) - range.b0)) >> 8));
        p.a = channel16(range.a0 + ((int64_t(f) * (int64_t(range.a1) - range.a0)) >> 8));
        p.x = sx + randRange(e->xMin, e->xMax);
        p.y = sy + randRange(e->yMin, e->yMax);
        p.vx = e->xVelMin + float((w >> 8) & 0xff) * (e->xVelMax - e->xVelMin) / 65536.0f;
        p.vy = e->yVelMin + float((w >> 16) & 0xff) * (e->yVelMax - e->yVelMin) / 65536.0f;
        p.life = kParticleBirthLife;
        // The top byte picks the lifetime: 0 gives the decrement of lifeMin, and 255 nearly that
        // of lifeMax.
        p.decrement = range.d0 + float(w >> 24) * (range.d1 - range.d0) / 256.0f;
        emitPlace(e, p, x, y, slot, cursor);
    }
}

// Adds particles with given values instead of random ones. Neither the axis nor the path spread is
// applied, so the positions are used as they come.
void fxInsertParticles(FxEmitter* e, int32_t n, const float* vectors, int32_t vectorFloats, const float* rates,
                       int32_t rateCount, const int32_t* colours, int32_t colourCount) {
    if (!vectors || !rates || !colours) return;
    // The count is cut to what the shortest array holds: 10 vector floats are enough for 2
    // particles, whatever n says.
    n = std::min({n, vectorFloats / 4, rateCount, colourCount, kFxEmitCap});
    if (n < 0) return;
    ParticleBlock* cursor = nullptr;
    if (!e->particles) e->particles = particleBlockTake();
    for (int32_t i = 0; i < n; i++) {
        Particle* slot = particleChainSlot(&e->particles, &cursor);
        if (!slot) return;
        const float* v = vectors + 4 * i;
        // The cast to unsigned makes the shift by 24 bring in zeros, so each channel lands in 0 to
        // 255. A rate is the inverse of a life in seconds: 2 gives a decrement of 8192, the same
        // as a life of half a second.
        uint32_t c = uint32_t(colours[i]);
        *slot = Particle{v[0],
                         v[1],
                         v[2],
                         v[3],
                         kParticleBirthLife,
                         rates[i] * 4096.0f,
                         int16_t((c >> 16) & 0xff),
                         int16_t((c >> 8) & 0xff),
                         int16_t(c & 0xff),
                         int16_t(c >> 24)};
        cursor->count++;
    }
}

// Replaces the source table. The old one is dropped before the arguments are checked, so null
// arrays or a count of 0 return the emitter to plain emission.
void fxSetSources(FxEmitter* e, int32_t n, const float* positions, int32_t positionCount, const int32_t* bits,
                  int32_t bitCount, const int32_t* bases, int32_t baseCount) {
    if (e->sourceWords) memFree(e->sourceWords);
    if (e->sourcePositions) memFree(e->sourcePositions);
    e->sourceWords = nullptr;
    e->sourcePositions = nullptr;
    e->lastSourceIndex = 0;
    if (!positions || !bits || !bases) return;
    // Each source needs two position floats, four bit counts and four bases. The cap of 2^24 keeps
    // n * 8 bytes well inside 32 bits.
    n = std::min({n, positionCount / 2, bitCount / 4, baseCount / 4, int32_t(1) << 24});
    if (n <= 0) return;
    e->sourceWords = static_cast<uint32_t*>(memAllocDefault(n * 8));
    e->sourcePositions = static_cast<float*>(memAllocDefault(n * 8));
    // Both arrays exist or neither does; a half-made table is given up.
    if (!e->sourceWords || !e->sourcePositions) {
        if (e->sourceWords) memFree(e->sourceWords);
        if (e->sourcePositions) memFree(e->sourcePositions);
        e->sourceWords = nullptr;
        e->sourcePositions = nullptr;
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        uint32_t mask = 0, base = 0;
        for (int32_t k = 0; k < 4; k++) {
            int32_t b = std::clamp(bits[4 * i + k], 0, 8);
            uint32_t m = (1u << b) - 1;
            uint32_t v = uint32_t(std::clamp(bases[4 * i + k], 0, 255));
            // Lowers the base so that base plus random bits stays in one byte. With 3 bits the
            // mask is 7, so a base of 252 becomes 248 and the results run from 248 to 255.
            if (v > 255 - m) v = 255 - m;
            mask |= m << (8 * k);
            base |= v << (8 * k);
        }
        e->sourceWords[2 * i] = mask;
        e->sourceWords[2 * i + 1] = base;
        e->sourcePositions[2 * i] = positions[2 * i];
        e->sourcePositions[2 * i + 1] = positions[2 * i + 1];
    }
    // An index into the interleaved arrays, not a count of sources: three sources give 4, where
    // the last pair starts.
    e->lastSourceIndex = 2 * (n - 1);
}

// ---- stepping and drawing ----

namespace {

// While an emitter terminates, every particle loses at least the life that
// ends it within kFxTerminatedSeconds, and none holds more than a newborn:
// a decrement of zero, below zero or too small to matter cannot keep the
// effect alive for ever.
void hastenEnd(ParticleBlock* block) {
    constexpr float least = kParticleBirthLife / kFxTerminatedSeconds;
    for (; block; block = block->next) {
        for (int32_t i = 0; i < block->count; i++) {
            Particle& p = block->particles[i];
            if (p.decrement < least) p.decrement = least;  // NaN stays: it dies at once
            if (p.life > kParticleBirthLife) p.life = kParticleBirthLife;
        }
    }
}

void fxStepOne(FxEmitter* e, float dt, int32_t x, int32_t y) {
    // The speed scales the time for animators, particles and emission alike. A result of zero,
    // below zero or NaN skips the whole step, and the last position is left as it was.
    float d = e->speed * dt;
    if (!(d > 0.0f)) return;
    // Animators run first so that the parameters they change already count for this step's
    // emission.
    if (e->animators) stepAnimators(e->animators, d);
    if (e->terminating) hastenEnd(e->particles);
    if (e->particles) {
        if (e->xGrav != 0.0f || e->yGrav != 0.0f) {
            particleChainStepGravity(&e->particles, d, e->xGrav * d, e->yGrav * d);
        } else {
            particleChainStep(&e->particles, d);
        }
    }
    // Emission comes after the existing particles have moved, so newborns are first drawn at their
    // birth place. A terminating emitter gets no new ones.
    int32_t n = e->terminating ? 0 : emitCount(e->pRate, d);
    // With no earlier position known, the path starts and ends at the current point and the births
    // don't spread.
    if (!e->lastValid) {
        e->lastX = float(x), e->lastY = float(y);
        e->lastValid = 1;
    }
    if (n != 0) {
        e->axisUsed = !axisIsIdentity(e);
        if (e->sourceWords) {
            fxEmitFromSources(e, n, float(x), float(y));
        } else {
            fxEmit(e, n, float(x), float(y));
        }
    }
    // Updated only after emission, because layerSpread still needs the previous position.
    e->lastX = float(x), e->lastY = float(y);
}

void fxDrawOne(FxEmitter* e, int32_t ox, int32_t oy, int32_t x, int32_t y) {
    // A hidden emitter is skipped only here; it goes on stepping and emitting.
    if (!e->shown || !e->particles) return;
    brushSelect(brushFromHandle(e->brush));
    Texture* palette = textureFromHandle(e->palette);
    paletteSet(palette);
    // Layer-space particles already contain the emitter's position from birth, so adding x and y
    // again would count it twice.
    int32_t dx = e->layerSpace ? ox : intAdd(ox, x);
    int32_t dy = e->layerSpace ? oy : intAdd(oy, y);
    // A texture takes precedence and draws sprites, a palette alone draws indexed particles, and
    // with neither they are drawn as points.
    if (Texture* texture = textureFromHandle(e->texture)) {
        brushSetTexture(texture);
        particleBlockDrawSprites(e->particles, dx, dy, texture->bitmap.frameShift);
    } else if (palette) {
        particleBlockDrawIndexed(e->particles, dx, dy);
    } else {
        particleBlockDrawPoints(e->particles, dx, dy);
    }
}

// Reverses a chain in place and returns its new head; stepping and drawing
// walk the reversed chain so the last emitter comes first without recursion.
FxEmitter* chainReverse(FxEmitter* head) {
    FxEmitter* previous = nullptr;
    while (head) {
        FxEmitter* next = head->next;
        head->next = previous;
        previous = head;
        head = next;
    }
    return previous;
}

}  // namespace

void fxStep(FxEmitter* e, float dt, int32_t, int32_t, int32_t x, int32_t y) {
    if (!e) return;
    // While the chain is reversed, the part's fx pointer leads to what is now the last emitter.
    // Nothing called in the loop may attach, detach or walk this list.
    FxEmitter* tail = chainReverse(e);
    for (FxEmitter* f = tail; f; f = f->next) fxStepOne(f, dt, x, y);
    // Restores the order. Without it the part would reach only its first emitter, whose next
    // pointer is null after the reversal.
    chainReverse(tail);
}

void fxDraw(FxEmitter* e, int32_t ox, int32_t oy, int32_t x, int32_t y) {
    if (!e) return;
    FxEmitter* tail = chainReverse(e);
    for (FxEmitter* f = tail; f; f = f->next) fxDrawOne(f, ox, oy, x, y);
    chainReverse(tail);
}

// ---- parameters ----

std::vector<const char*> fxParamNames() {
    std::vector<const char*> names;
    for (Atom a : fxAtoms().params) names.push_back(atomName(a));
    return names;
}

// Returns the address of the field itself, so callers read or write the parameter through it. Key
// 0 and unknown keys give null.
float* setFxParam(FxEmitter* e, Atom key) {
    if (!key) return nullptr;
    const FxAtoms& k = fxAtoms();
    for (int32_t i = 0; i < 25; i++) {
        if (k.params[i] == key) return paramField(e, i);
    }
    return nullptr;
}

// Stores the handle unchecked; it is resolved at each draw. False means that the key is none of
// the three object parameters.
bool fxSetObject(FxEmitter* e, Atom key, uint32_t handle) {
    const FxAtoms& k = fxAtoms();
    if (key == k.brush) {
        e->brush = handle;
    } else if (key == k.texture) {
        e->texture = handle;
    } else if (key == k.palette) {
        e->palette = handle;
    } else {
        return false;
    }
    return true;
}

void fxSetAtomParam(FxEmitter* e, Atom key, Atom value) {
    const FxAtoms& k = fxAtoms();
    if (key == k.pClass) {
        e->classAtom = value;
    } else if (key == k.pSpace) {
        // A value other than "layer" switches layer space off.
        e->layerSpace = value == k.layer ? 1 : 0;
    }
}

Animator* fxAttachAnimator(FxEmitter* e, Atom key) {
    float* field = setFxParam(e, key);
    if (!field) return nullptr;
    AnimatorTarget target;
    // The animator writes straight into the emitter's record, so the record must stay in place
    // until its animators are freed, as fxFree does before the block goes.
    target.direct = field;
    return animatorAttach(&e->animators, target);
}

void fxCopyParams(FxEmitter* d, const FxEmitter* s) {
    // Copying an emitter onto itself would free its source table before reading it.
    if (d == s) return;
    // Covers the emission parameters up to yMax. Axis, gravity and speed stay as they are in the
    // target; callers that want the axis copy it separately.
    for (int32_t i = 0; i < 19; i++) *paramField(d, i) = *paramField(const_cast<FxEmitter*>(s), i);
    d->classAtom = s->classAtom;
    d->brush = s->brush;
    d->texture = s->texture;
    d->palette = s->palette;
    d->layerSpace = s->layerSpace;
    if (d->sourceWords) memFree(d->sourceWords);
    if (d->sourcePositions) memFree(d->sourcePositions);
    d->sourceWords = nullptr;
    d->sourcePositions = nullptr;
    d->lastSourceIndex = 0;
    if (s->sourceWords && s->sourcePositions) {
        // The last index plus 2 is the number of entries, at 4 bytes each: three sources have a
        // last index of 4 and need 24 bytes per array.
        int32_t bytes = (s->lastSourceIndex + 2) * 4;
        d->sourceWords = static_cast<uint32_t*>(memAllocDefault(bytes));
        d->sourcePositions = static_cast<float*>(memAllocDefault(bytes));
        if (d->sourceWords && d->sourcePositions) {
            memcpy(d->sourceWords, s->sourceWords, size_t(bytes));
            memcpy(d->sourcePositions, s->sourcePositions, size_t(bytes));
            d->lastSourceIndex = s->lastSourceIndex;
        } else {
            // If either allocation fails, the copy is left with no sources and emits from its
            // ranges.
            if (d->sourceWords) memFree(d->sourceWords);
            if (d->sourcePositions) memFree(d->sourcePositions);
            d->sourceWords = nullptr;
            d->sourcePositions = nullptr;
        }
    }
}

static void fxCopyAxis(FxEmitter* d, const FxEmitter* s) {
    d->axisXx = s->axisXx, d->axisXy = s->axisXy;
    d->axisYx = s->axisYx, d->axisYy = s->axisYy;
}

// ---- life ----

void fxClear(FxEmitter* e) {
    // Gives up the particles but keeps parameters, animators and sources, so the emitter can go
    // on. Its path starts anew at the next step.
    particleChainGive(e->particles);
    e->particles = nullptr;
    e->lastValid = 0;
}

// Releases what the emitter owns but not the record or its table entry; fxDestroy and
// fxListDestroy take care of those.
void fxFree(FxEmitter* e) {
    fxClear(e);
    Animator* chain = e->animators;
    e->animators = nullptr;
    animatorFreeChain(chain);
    if (e->sourceWords) memFree(e->sourceWords);
    if (e->sourcePositions) memFree(e->sourcePositions);
    e->sourceWords = nullptr;
    e->sourcePositions = nullptr;
    e->lastSourceIndex = 0;
}

// Works whether or not the emitter is attached. Unlike fxListDestroy it doesn't look at the pin,
// so an owner can use it on a pinned emitter.
void fxDestroy(FxEmitter* e) {
    if (!e) return;
    objectTableRemove(e->handle);
    fxDetach(e);
    fxFree(e);
    memFree(e);
}

// A pinned emitter (a template's own) is only taken off the list: its
// owner destroys it.
void fxListDestroy(FxEmitter* head) {
    while (head) {
        // Read before the link is cleared and the record possibly freed. The part's fx pointer is
        // not touched, so the caller must drop it.
        FxEmitter* next = head->next;
        head->part = nullptr;
        head->sprite = nullptr;
        head->next = nullptr;
        head->lastValid = 0;
        if (!objectTablePinned(head->handle)) {
            objectTableRemove(head->handle);
            fxFree(head);
            memFree(head);
        }
        head = next;
    }
}

// An empty list counts as finished, and so does an emitter that has not emitted yet. The answer is
// final only once fxListTerminate has stopped new births.
bool fxListFinished(const FxEmitter* head) {
    for (; head; head = head->next) {
        if (head->particles) return false;
    }
    return true;
}

// Only sets the flag. The following steps stop the births and hurry the remaining particles to
// their end.
void fxListTerminate(FxEmitter* head) {
    for (; head; head = head->next) head->terminating = 1;
}

void fxListClear(FxEmitter* head) {
    for (; head; head = head->next) fxClear(head);
}

// Appends copies in the source's order, which keeps the drawing order. The source must not be this
// part's own list, or the walk would run into the copies it has just added.
void fxListCopyOnto(Sprite* sprite, SpritePart* part, const FxEmitter* source) {
    FxEmitter** link = &part->fx;
    while (*link) link = &(*link)->next;
    for (; source; source = source->next) {
        FxEmitter* e = fxCreate(0);
        // An emitter that can't be created is left out, and the rest are still copied.
        if (!e) continue;
        fxCopyParams(e, source);
        // Undoes the class that fxCopyParams has just copied, so this must come after it.
        e->classAtom = 0;
        fxCopyAxis(e, source);
        e->sprite = sprite;
        e->part = part;
        *link = e;
        link = &e->next;
    }
}

// Pairs the emitters by position and stops at the end of the shorter list; surplus emitters in the
// target keep their values.
void fxListCopyParams(FxEmitter* d, const FxEmitter* s) {
    for (; d && s; d = d->next, s = s->next) {
        fxCopyParams(d, s);
        fxCopyAxis(d, s);
    }
}

// ---- the kind ----

namespace {

void kindDestroy(void* object) { fxDestroy(static_cast<FxEmitter*>(object)); }

}  // namespace

void fxCopyAxisFrom(FxEmitter* d, const FxEmitter* s) { fxCopyAxis(d, s); }

const EngineKindOps fxKindOps = {.destroy = kindDestroy};
