#pragma once
// Animators: each drives one float, at a constant speed between two limits
// (stopping, bouncing or wrapping there), or through an animation's FLOAT
// table. Animators live in their owner's chain (a physics body's or an
// emitter's), are stepped with it and freed with it; scripts hold them by
// handle, so one kept after its chain was freed reads as none.
#include <cstdint>

#include "core/atoms.h"

// Where an animator writes. Most targets are floats of the chain's owner
// (or of the animator itself), which live as long as the chain; the others
// are resolved again before every use and dropped when they are gone.
struct AnimatorTarget {
    float* direct = nullptr;
    // Another animator's field ("min", "max" or "speed"): the animator's
    // handle and the field's atom.
    uint32_t animatorHandle = 0;
    Atom animatorField = 0;
    // Storage outside the engine objects (a script variable): asked for the
    // float each time; null when the storage is gone.
    float* (*resolve)(void* context) = nullptr;
    void* context = nullptr;
    void (*release)(void* context) = nullptr;  // frees the context with the animator
};

enum AnimatorMode : uint16_t { animatorClamp = 0, animatorBounce = 1, animatorWrap = 2 };

struct Animator {
    Animator* next = nullptr;
    AnimatorTarget target;
    float min = 0, max = 0, speed = 0;
    uint32_t animation = 0;  // handle of the table's animation, 0 when none
    float position = 0;
    int16_t channel = 0;
    uint16_t mode = animatorClamp;
    uint32_t handle = 0;  // the animator's own handle, for scripts
};

// A new animator bound to the target (speed 0, min = max = its value), put
// at the head of the chain; null when memory runs out.
Animator* animatorAttach(Animator** chain, const AnimatorTarget& target);
// The float an animator writes; null when its target is gone.
float* animatorTargetFloat(const Animator* a);
// "speed", "max" or "min" (the empty atom: speed); null for another atom.
float* animatorFieldByName(Animator* a, Atom field);
void stepAnimators(Animator* chain, float dt);
void animatorSample(Animator* a);
void animatorSet(Animator* a, float v);
void animatorBlendTime(Animator* a, float target, float seconds);
void animatorBlendSpeed(Animator* a, float target, float speed);
void animatorScaleSpeed(Animator* a, float k);
void animatorSetLoop(Animator* a, Atom mode);
// Binds FLOAT channel column c of the animation behind the handle; 0 (or a
// handle that is not a live animation) removes the table.
void animatorSetAnimation(Animator* a, uint32_t animationHandle, int32_t channel);
// Frees this animator and every later one of its chain.
void animatorFreeChain(Animator* first);
// The live animator of a handle; null for a stale one or another kind.
Animator* animatorFromHandle(uint32_t handle);
