#pragma once
// Particle effects: an emitter emits particles with random position, colour,
// velocity and life drawn from its parameter ranges (or from a list of
// emission sources), moves and ages them, and draws the survivors. Emitters
// are engine objects (kind 11) behind handles; one is either driven by a
// script (fx.render) or sits in a sprite part's list, stepped and drawn with
// the part. A part owns the emitters of its list.
#include <cstdint>
#include <vector>

#include "core/atoms.h"
#include "script/hooks.h"

struct EngineKindOps;
struct Animator;
struct ParticleBlock;
struct Sprite;
struct SpritePart;

struct FxEmitter {
    SpritePart* part;   // the part whose list holds the emitter, or null
    Sprite* sprite;     // that part's sprite, or null
    ParticleBlock* particles;
    Animator* animators;
    FxEmitter* next;    // next emitter of the part's list
    uint32_t brush;     // brush handle, 0: the default brush
    uint32_t texture;   // texture handle: drawn as its frames
    uint32_t palette;   // texture handle: palette-indexed points
    // The emission parameters, in the order of their keys.
    float pRate, lifeMin, lifeMax;
    float redMin, redMax, greenMin, greenMax, blueMin, blueMax, alphaMin, alphaMax;
    float xVelMin, xVelMax, yVelMin, yVelMax;
    float xMin, xMax, yMin, yMax;
    float xGrav, yGrav;
    float lastX, lastY;
    Atom classAtom;
    uint8_t lastValid;
    uint8_t terminating;
    uint8_t layerSpace;
    uint8_t shown;
    float speed;
    uint8_t axisUsed;
    uint32_t* sourceWords;       // two per source: mask, base
    float* sourcePositions;      // two per source: x, y
    int32_t lastSourceIndex;     // 2 x (sources - 1); 0 without sources
    int32_t nextSource;          // even element index of the next source
    float axisXx, axisXy, axisYx, axisYy;
    uint32_t handle;             // the emitter's own object-table handle
};

// More particles than this are never emitted or inserted in one call.
constexpr int32_t kFxEmitCap = 1 << 20;
// A terminating emitter's particles live at most this many seconds of its
// own time more, whatever life decrements they were given.
constexpr float kFxTerminatedSeconds = 60.0f;

// The defaults: no attachment, particles, animators or sources.
void fxInit(FxEmitter* e);
// A new emitter with its defaults, its class atom and a handle; null when
// memory runs out.
FxEmitter* fxCreate(Atom classAtom);
// The live emitter of a handle; null for a stale one or another kind.
FxEmitter* fxFromHandle(uint32_t handle);

// Puts the emitter first (or, with append, last) in the list of part i
// (0-based) of the sprite, taking it out of any list it was in; a null
// sprite or a part the sprite lacks detaches it.
void fxAttach(FxEmitter* e, Sprite* sprite, int32_t part, bool append);
void fxDetach(FxEmitter* e);

// One step of the emitter and of every emitter after it (the last first).
void fxStep(FxEmitter* e, float dt, int32_t offsetX, int32_t offsetY, int32_t x, int32_t y);
// Draws the emitter and every emitter after it (the last first, so the head
// lies on top).
void fxDraw(FxEmitter* e, int32_t offsetX, int32_t offsetY, int32_t x, int32_t y);

void fxEmit(FxEmitter* e, int32_t n, float x, float y);
void fxEmitFromSources(FxEmitter* e, int32_t n, float x, float y);
// n particles from four floats (x, y, vx, vy), one rate and one colour word
// each; n is kept to what the arrays hold.
void fxInsertParticles(FxEmitter* e, int32_t n, const float* vectors, int32_t vectorFloats, const float* rates,
                       int32_t rateCount, const int32_t* colours, int32_t colourCount);
// Replaces the sources; n = 0 (or arrays holding none) removes them. Bits
// are kept to 0 .. 8 and bases to 0 .. 255 - mask.
void fxSetSources(FxEmitter* e, int32_t n, const float* positions, int32_t positionCount, const int32_t* bits,
                  int32_t bitCount, const int32_t* bases, int32_t baseCount);

// The emission parameter (or axis or gravity value) of a key; null for others.
float* setFxParam(FxEmitter* e, Atom key);
// The keys setFxParam takes, in its order.
std::vector<const char*> fxParamNames();
// "brush", "texture", "palette" = the object handle (0 clears); false for other keys.
bool fxSetObject(FxEmitter* e, Atom key, uint32_t objectHandle);
void fxSetAtomParam(FxEmitter* e, Atom key, Atom value);
Animator* fxAttachAnimator(FxEmitter* e, Atom key);
void fxCopyParams(FxEmitter* dest, const FxEmitter* source);
void fxCopyAxisFrom(FxEmitter* dest, const FxEmitter* source);

// All particles back to the pool; the last position is forgotten.
void fxClear(FxEmitter* e);
// Particles, animators and sources released; the record stays the caller's.
void fxFree(FxEmitter* e);
// Detach, free, retire the handle and free the record.
void fxDestroy(FxEmitter* e);
// Destroys a whole part list from its head (the part's emitters go with
// it); a pinned emitter is detached and kept.
void fxListDestroy(FxEmitter* head);

// What a sprite does with a part's list, from its head (null: an empty list).
// True when no emitter of the list has a particle left.
bool fxListFinished(const FxEmitter* head);
// Sets the terminating flag of every emitter of the list.
void fxListTerminate(FxEmitter* head);
// Returns every particle of every emitter of the list to the pool.
void fxListClear(FxEmitter* head);
// For every emitter of the source list in order: a new emitter with the
// defaults and name 0, the source's parameters and axis copied onto it,
// appended to the part's list (sprite and part set as when attached). An
// emitter that cannot be had is skipped.
void fxListCopyOnto(Sprite* sprite, SpritePart* part, const FxEmitter* source);
// Walks both lists together, copying parameters and axis while both have an
// emitter; creates and destroys nothing.
void fxListCopyParams(FxEmitter* dest, const FxEmitter* source);

// The engine's random word for source emission (and its memory, 0 at start).
uint32_t fxRandomWord();
void fxRandomWordReset();

// The kind's operations.
extern const EngineKindOps fxKindOps;
