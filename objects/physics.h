#pragma once
// Physics bodies: a point with position, velocity and an optional lifetime
// that drives one sprite. The body's y points up (the sprite's y is -posY).
// A body steps only when its layer's physics step runs, may wrap around the
// layer's wrap width, carries a chain of animators, and when its lifetime runs
// out hides its sprite, stops its collisions and lets its effects die out;
// once they have, the layer destroys the sprite with the body. Bodies are
// engine objects (kind 10) behind handles.
#include <cstdint>

#include "core/atoms.h"
#include "script/hooks.h"

struct EngineKindOps;
struct Animator;
struct Sprite;

struct PhysicsBody {
    float posX, posY;
    float velX, velY;
    float lifetime;      // seconds left; negative: unlimited
    Sprite* sprite;      // the sprite driven, whose physics field names this body
    uint8_t finished;    // set once, never cleared
    uint32_t owner;      // owner script object handle, never read by the body
    Animator* animators; // owned chain
    uint32_t handle;     // the body's own object-table handle
};

// A new body with its defaults and a handle, linked to the sprite when one
// is given; null when memory runs out.
PhysicsBody* physicsCreate(Sprite* sprite);
PhysicsBody* physicsFromHandle(uint32_t handle);
// Links the body and the sprite both ways, breaking their old links; a null
// sprite only unlinks. The sprite jumps to the body's position.
void physicsSetSprite(PhysicsBody* body, Sprite* sprite);
void physicsSyncSprite(PhysicsBody* body);
// One step; false once the body has finished and every effect of its sprite
// is empty. The body must drive a sprite.
bool physicsStep(PhysicsBody* body, float dt);
// posX brought into [0, w); nothing for w <= 0.
void physicsWrapX(PhysicsBody* body, int32_t w);
// Frees the animators, unlinks the sprite, retires the handle, frees the body.
void physicsDestroy(PhysicsBody* body);
// "posX", "posY", "velX", "velY"; null for any other atom.
float* physicsFieldByName(PhysicsBody* body, Atom name);
Animator* physicsAttachAnimator(PhysicsBody* body, Atom name);
void physicsClearAnimators(PhysicsBody* body);
// The body position plus part i's offset (y up); false without a sprite or
// for a part the sprite lacks.
bool physicsPartPos(const PhysicsBody* body, int32_t part, float* x, float* y);

// The kind's operations.
extern const EngineKindOps physicsKindOps;
