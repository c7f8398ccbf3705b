/*
 * Moves bodies by velocity and carries their sprites along. A body and its sprite point at each
 * other, and physicsSetSprite and physicsDestroy keep both ends in step. physicsStep runs the
 * animators, counts down the lifetime, moves the body and copies the position to the sprite. A
 * body whose time is up lingers until its sprite's effects have finished.
 */
#include "objects/physics.h"

#include <cmath>
#include <new>

#include "core/int_math.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "objects/animator.h"
#include "objects/layer.h"
#include "objects/sprite.h"
#include "script/engine_kinds.h"

// A negative lifetime means no limit: physicsStep counts down from 0 upwards only.
constexpr PhysicsBody physicsDefaults = {
    .posX = 0, .posY = 0,
    .velX = 0, .velY = 0,
    .lifetime = -1.0f,
    .sprite = nullptr,
    .finished = 0,
    .owner = 0,
    .animators = nullptr,
    .handle = 0,
};

PhysicsBody* physicsCreate(Sprite* sprite) {
    void* block = memAllocDefault(int32_t(sizeof(PhysicsBody)));
    if (!block) return nullptr;
    // physicsFromHandle checks this mark, so without it the body's own handle would be refused.
    memSetKind(block, kindPhysics);
    PhysicsBody* b = static_cast<PhysicsBody*>(block);
    *b = physicsDefaults;
    // Comes after the defaults are copied in, which would otherwise reset the handle to 0.
    b->handle = objectTableAdd(b);
    if (sprite) physicsSetSprite(b, sprite);
    return b;
}

PhysicsBody* physicsFromHandle(uint32_t handle) {
    void* object = handle ? objectTableGet(handle) : nullptr;
    return object && memKind(object) == kindPhysics ? static_cast<PhysicsBody*>(object) : nullptr;
}

void physicsSetSprite(PhysicsBody* body, Sprite* sprite) {
    if (Sprite* old = body->sprite) {
        if (old->physics == body) old->physics = nullptr;
        body->sprite = nullptr;
    }
    if (sprite) {
        // A body that held this sprite before loses it but lives on, moving without one.
        if (PhysicsBody* other = sprite->physics) other->sprite = nullptr;
        sprite->physics = body;
        body->sprite = sprite;
        physicsSyncSprite(body);
    }
}

// Repeated additions as long as they stay few; far outside the range (or
// where adding w no longer changes the float) the remainder is taken.
void physicsWrapX(PhysicsBody* body, int32_t wrap) {
    // A width of 0 or less turns wrapping off. With width 320, -10 becomes 310 and 650 becomes 10.
    if (wrap <= 0 || !std::isfinite(body->posX)) return;
    const float w = float(wrap);
    constexpr int32_t kSteps = 4096;
    float x = body->posX;
    int32_t i = 0;
    for (; x < 0.0f && i < kSteps; i++) x += w;
    // Also catches rounding in the loop above: a tiny negative x plus 320 can come out as exactly
    // 320, which must become 0.
    for (; x >= w && i < kSteps; i++) x -= w;
    if (x < 0.0f || x >= w) {
        // fmodf keeps the sign of x, so a negative remainder is lifted by one width, and a sum
        // that rounds up to w becomes 0.
        x = fmodf(x, w);
        if (x < 0.0f) x += w;
        if (x >= w) x = 0.0f;
    }
    body->posX = x;
}

static void spriteFollow(PhysicsBody* body) {
    Sprite* s = body->sprite;
    s->x = floatToInt(body->posX);
    // The body's y axis points the opposite way to the sprite's: posY 12 puts the sprite at y -12.
    s->y = intNeg(floatToInt(body->posY));
}

void physicsSyncSprite(PhysicsBody* body) {
    if (!body->sprite) return;
    physicsWrapX(body, spriteLayerWrapWidth(body->sprite));
    spriteFollow(body);
}

// The sprite stops colliding, is drawn without culling, its effects stop
// emitting and its parts are hidden.
static void physicsFinish(PhysicsBody* body) {
    body->finished = 1;
    Sprite* s = body->sprite;
    for (int32_t i = 0; i < s->partCount; i++) {
        s->parts[i].filterBits = 0;
        s->parts[i].matchBits = 0;
    }
    s->colliderBoundsValid = 0;
    s->occlude = 0;
    spriteFxTerminate(s);
    for (int32_t i = 0; i < s->partCount; i++) s->parts[i].shown = 0;
}

bool physicsStep(PhysicsBody* body, float dt) {
    // Animators may drive position and velocity, so they run first and their values count in this
    // same step.
    if (body->animators) stepAnimators(body->animators, dt);
    if (!body->sprite) {
        body->posX += body->velX * dt;
        body->posY += body->velY * dt;
        return true;
    }
    if (body->finished) {
        // False tells the caller that the body is done; nothing is freed here.
        if (spriteFxFinished(body->sprite)) return false;
    } else if (body->lifetime >= 0.0f) {
        // With lifetime 0.05 and dt 0.02 the body finishes in the third step. It keeps moving
        // afterwards, so running effects still travel with it.
        body->lifetime -= dt;
        if (body->lifetime <= 0.0f) physicsFinish(body);
    }
    body->posX += body->velX * dt;
    body->posY += body->velY * dt;
    physicsWrapX(body, spriteLayerWrapWidth(body->sprite));
    spriteFollow(body);
    return true;
}

static void physicsFree(PhysicsBody* body) {
    // The handle goes first, so lookups stop finding the body. The animators are freed before the
    // block, because they may point at its fields.
    objectTableRemove(body->handle);
    Animator* chain = body->animators;
    body->animators = nullptr;
    animatorFreeChain(chain);
    memFree(body);
}

void physicsDestroy(PhysicsBody* body) {
    if (!body) return;
    // The sprite is unlinked, not freed.
    if (body->sprite && body->sprite->physics == body) body->sprite->physics = nullptr;
    body->sprite = nullptr;
    physicsFree(body);
}

namespace {

struct PhysicsAtoms {
    Atom posX, posY, velX, velY;
};

const PhysicsAtoms& physicsAtoms() { return atomsInterned<PhysicsAtoms>("posX", "posY", "velX", "velY"); }

}  // namespace

float* physicsFieldByName(PhysicsBody* body, Atom name) {
    const PhysicsAtoms& k = physicsAtoms();
    if (!name) return nullptr;
    if (name == k.posX) return &body->posX;
    if (name == k.posY) return &body->posY;
    if (name == k.velX) return &body->velX;
    if (name == k.velY) return &body->velY;
    return nullptr;
}

Animator* physicsAttachAnimator(PhysicsBody* body, Atom name) {
    float* field = physicsFieldByName(body, name);
    if (!field) return nullptr;
    AnimatorTarget target;
    // The animator writes straight into the body's field, so it must not outlive the body; the
    // body's own chain ensures that.
    target.direct = field;
    return animatorAttach(&body->animators, target);
}

void physicsClearAnimators(PhysicsBody* body) {
    Animator* chain = body->animators;
    body->animators = nullptr;
    animatorFreeChain(chain);
}

// Subtracts the part's y because of the flipped axis: posY 100 and part y 8 give 92. On false, x
// and y are left untouched.
bool physicsPartPos(const PhysicsBody* body, int32_t i, float* x, float* y) {
    if (!body->sprite) return false;
    const SpritePart* part = spritePart(body->sprite, i);
    if (!part) return false;
    *x = body->posX + float(part->x);
    *y = body->posY - float(part->y);
    return true;
}

// ---- the kind ----

namespace {

void kindDestroy(void* object) { physicsDestroy(static_cast<PhysicsBody*>(object)); }
uint32_t kindOwner(void* object) { return static_cast<PhysicsBody*>(object)->owner; }
void kindSetOwner(void* object, uint32_t owner) { static_cast<PhysicsBody*>(object)->owner = owner; }

}  // namespace

const EngineKindOps physicsKindOps = {.destroy = kindDestroy, .owner = kindOwner, .setOwner = kindSetOwner};
