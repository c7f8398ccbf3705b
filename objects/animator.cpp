/*
 * Moves floats over time: stepAnimators walks a chain and advances each animator by speed times dt
 * until it meets a limit, where the mode decides what follows. Without a table the target float
 * itself moves; with one, a frame position moves and animatorSample then writes the table's value
 * to the target. Targets named by handle and tables are looked up again at each use, so one that
 * has gone is simply skipped. The blend functions only change limits and speed and leave the
 * motion to later steps, while animatorSet writes at once and stops.
 */
#include "objects/animator.h"

#include <cmath>
#include <new>

#include "core/memory.h"
#include "core/object_table.h"
#include "objects/animation.h"
#include "script/engine_kinds.h"

namespace {

struct AnimatorAtoms {
    Atom speed, min, max, wrap, loop;
};

// The strings stand in the order of the struct's fields; change both together, or names and fields
// no longer match.
const AnimatorAtoms& animatorAtoms() { return atomsInterned<AnimatorAtoms>("speed", "min", "max", "wrap", "loop"); }

// Gives null for handle 0, a handle that no longer resolves and an object of another kind. Callers
// take null as "no table", so once its animation is destroyed an animator goes back to driving the
// target directly.
Animation* animatorTable(const Animator* a) {
    void* object = a->animation ? objectTableGet(a->animation) : nullptr;
    return object && memKind(object) == kindAnimation ? static_cast<Animation*>(object) : nullptr;
}

}  // namespace

Animator* animatorFromHandle(uint32_t handle) {
    void* object = handle ? objectTableGet(handle) : nullptr;
    return object && memKind(object) == kindAnimator ? static_cast<Animator*>(object) : nullptr;
}

float* animatorTargetFloat(const Animator* a) {
    const AnimatorTarget& t = a->target;
    // The first kind of target that is set wins: direct pointer, then another animator's field,
    // then the resolve callback. Use the returned pointer at once and do not keep it, since the
    // storage behind the last two can go away.
    if (t.direct) return t.direct;
    if (t.animatorHandle) {
        Animator* other = animatorFromHandle(t.animatorHandle);
        return other ? animatorFieldByName(other, t.animatorField) : nullptr;
    }
    return t.resolve ? t.resolve(t.context) : nullptr;
}

Animator* animatorAttach(Animator** chain, const AnimatorTarget& target) {
    void* block = memAllocDefault(int32_t(sizeof(Animator)));
    if (!block) {
        // The context belongs to the animator from the call on, so it is released even when no
        // animator could be made.
        if (target.release) target.release(target.context);
        return nullptr;
    }
    // animatorFromHandle compares this kind, so without it the new handle would read as none.
    memSetKind(block, kindAnimator);
    Animator* a = new (block) Animator();
    a->target = target;
    // The target must already be stored, as the lookup reads it from the animator. A target
    // holding 5 gives the limits 5 and 5, so setting a speed alone moves nothing until a limit is
    // widened.
    float* v = animatorTargetFloat(a);
    a->min = a->max = v ? *v : 0.0f;
    a->handle = objectTableAdd(a);
    // New animators go in front and are therefore stepped first: one that drives the speed of an
    // older animator in the same chain takes effect within the same step.
    a->next = *chain;
    *chain = a;
    return a;
}

float* animatorFieldByName(Animator* a, Atom field) {
    const AnimatorAtoms& k = animatorAtoms();
    if (field == 0 || field == k.speed) return &a->speed;
    if (field == k.max) return &a->max;
    if (field == k.min) return &a->min;
    return nullptr;
}

// Rows outside the table, or a channel it lacks, write nothing.
void animatorSample(Animator* a) {
    Animation* table = animatorTable(a);
    float* target = animatorTargetFloat(a);
    if (!table || !target) return;
    int32_t frames = table->frames;
    float p = a->position;
    // Written as a negated range so that a NaN position is refused too. With zero frames the upper
    // bound is -1 and no position passes.
    if (!(p >= 0.0f && p <= float(frames - 1))) return;
    int32_t row = int32_t(p);
    float f = p - float(row);
    float v = animationGetFloat(table, row, a->channel);
    // Blends linearly towards the next row: position 2.25 between values 10 and 14 gives 11. On
    // the last row there is nothing to blend with, and its value is used as it is.
    if (f > 0.0f && row + 1 < frames) v += (animationGetFloat(table, row + 1, a->channel) - v) * f;
    *target = v;
}

static void animatorStepOne(Animator* a, float dt) {
    bool table = animatorTable(a) != nullptr;
    float* v = table ? &a->position : animatorTargetFloat(a);
    if (v) {
        // A value already at or beyond the limit it is heading for is left alone, which is what
        // keeps a clamped animator at rest although its speed is not zero.
        if (a->speed < 0 && *v > a->min) {
            *v += a->speed * dt;
            if (*v <= a->min) {
                switch (a->mode) {
                case animatorClamp: *v = a->min; break;
                // Turning the speed and placing the value on the limit belong together: the next
                // step then starts at min and moves up.
                case animatorBounce: a->speed = -a->speed, *v = a->min; break;
                case animatorWrap: *v = a->max + (*v - a->min); break;
                default: break;
                }
            }
        } else if (a->speed > 0 && *v < a->max) {
            *v += a->speed * dt;
            if (*v >= a->max) {
                switch (a->mode) {
                case animatorClamp: *v = a->max; break;
                case animatorBounce: a->speed = -a->speed, *v = a->max; break;
                // The overshoot is carried over: with limits 0 and 10, a value of 9 moved by 2
                // reaches 11 and continues at 1.
                case animatorWrap: *v = a->min + (*v - a->max); break;
                default: break;
                }
            }
        }
    }
    // Runs even when the speed is 0, so with a table bound the target is rewritten on each step
    // and other writes to it do not last.
    if (table) animatorSample(a);
}

void stepAnimators(Animator* chain, float dt) {
    for (Animator* a = chain; a; a = a->next) animatorStepOne(a, dt);
}

void animatorSet(Animator* a, float v) {
    if (v < a->min) {
        v = a->min;
    } else if (v > a->max) {
        v = a->max;
    }
    if (animatorTable(a)) {
        a->position = v;
        animatorSample(a);
    } else if (float* target = animatorTargetFloat(a)) {
        *target = v;
    }
    a->speed = 0;
}

// With a table bound this is the frame position, so the blend functions then take their target in
// frames, not in table values.
static float animatorCurrent(const Animator* a) {
    if (animatorTable(a)) return a->position;
    float* target = animatorTargetFloat(a);
    return target ? *target : 0.0f;
}

void animatorBlendTime(Animator* a, float target, float seconds) {
    // Zero, negative and NaN times all jump at once, which also keeps the division below from
    // seeing zero. The jump goes through animatorSet and so stays within the present limits.
    if (!(seconds > 0)) {
        animatorSet(a, target);
        return;
    }
    float cur = animatorCurrent(a);
    // From 2 to 10 in 4 seconds gives speed 2 and a max of 10. Only the limit in the direction of
    // travel moves, and the mode still decides what happens on arrival: clamp stops there, bounce
    // turns back.
    float d = fabsf(target - cur) / seconds;
    if (cur > target) {
        a->min = target, a->speed = -d;
    } else {
        a->max = target, a->speed = d;
    }
}

// The speed is a magnitude; its sign is chosen here from the side on which the target lies.
void animatorBlendSpeed(Animator* a, float target, float speed) {
    float cur = animatorCurrent(a);
    if (cur > target) {
        a->min = target, a->speed = -speed;
    } else {
        a->max = target, a->speed = speed;
    }
}

void animatorScaleSpeed(Animator* a, float k) { a->speed *= k; }

void animatorSetLoop(Animator* a, Atom mode) {
    const AnimatorAtoms& k = animatorAtoms();
    // The atom "loop" selects bouncing, and an atom other than "wrap" or "loop" selects clamping.
    a->mode = mode == k.wrap ? animatorWrap : mode == k.loop ? animatorBounce : animatorClamp;
}

void animatorSetAnimation(Animator* a, uint32_t animationHandle, int32_t channel) {
    void* object = animationHandle ? objectTableGet(animationHandle) : nullptr;
    Animation* animation = object && memKind(object) == kindAnimation ? static_cast<Animation*>(object) : nullptr;
    if (animation) {
        float last = float(animation->frames - 1);
        // This asks about the old table, so it must run before the handle is replaced below.
        // Changing tables only narrows the limits: 2 to 20 becomes 2 to 10 for a table of 11
        // frames. The max goes first because the min is then held to it.
        if (animatorTable(a)) {
            a->max = fminf(a->max, last);
            a->min = fminf(a->min, a->max);
        } else {
            // Until now the limits were in units of the target, which mean nothing as frames, so
            // they are set to the whole table.
            a->min = 0;
            a->max = last;
        }
        if (a->position < a->min) a->position = a->min;
        if (a->position > a->max) a->position = a->max;
    }
    a->animation = animation ? animationHandle : 0;
    // The field has 16 bits. Without the clamp, channel 65536 would turn into 0 and read a real
    // column.
    a->channel = int16_t(channel < INT16_MIN ? INT16_MIN : channel > INT16_MAX ? INT16_MAX : channel);
    // Samples at once, so the target shows the new table without waiting for a step.
    if (animation) animatorSample(a);
}

// The link that pointed at the first animator is not cleared, so the caller must drop it.
void animatorFreeChain(Animator* first) {
    while (first) {
        Animator* next = first->next;
        // Taking the handle out of the table first makes scripts that still hold it find none. The
        // release needs the target's fields, so it runs before the destructor.
        if (first->handle) objectTableRemove(first->handle);
        if (first->target.release) first->target.release(first->target.context);
        first->~Animator();
        memFree(first);
        first = next;
    }
}
