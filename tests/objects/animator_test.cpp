// Animators stepped second by second, against the sequences worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "core/atoms.h"
#include "core/object_table.h"
#include "objects/animation.h"
#include "objects/animator.h"

namespace {

struct Chain {
    Animator* first = nullptr;
    ~Chain() { animatorFreeChain(first); }
    Animator* attach(float* target) {
        AnimatorTarget t;
        t.direct = target;
        return animatorAttach(&first, t);
    }
};

TEST(Animator, ClampBounceAndWrapSequences) {
    struct Case {
        const char* mode;
        float start, speed;
        std::vector<float> values;  // after each step of 1 s
        float speedAfter;
    } cases[] = {
        {"", 0, 4, {4, 8, 10, 10}, 4},
        {"loop", 0, 4, {4, 8, 10, 6, 2, 0}, 4},
        {"wrap", 0, 4, {4, 8, 2, 6, 0}, 4},
        {"wrap", 1, -3, {8}, -3},
        {"LOOP", 0, 4, {4, 8, 10, 10}, 4},  // another case is another name: clamp
    };
    for (const Case& c : cases) {
        float value = c.start;
        Chain chain;
        Animator* a = chain.attach(&value);
        EXPECT_EQ(a->min, c.start);
        EXPECT_EQ(a->max, c.start);
        a->min = 0, a->max = 10, a->speed = c.speed;
        animatorSetLoop(a, atomIntern(c.mode));
        for (size_t i = 0; i < c.values.size(); i++) {
            stepAnimators(chain.first, 1.0f);
            EXPECT_FLOAT_EQ(value, c.values[i]) << c.mode << " step " << i;
        }
        EXPECT_EQ(a->speed, c.speedAfter) << c.mode;
    }
}

TEST(Animator, SetAndBlendsMoveTheLimits) {
    float value = 1;
    Chain chain;
    Animator* a = chain.attach(&value);
    a->min = 0, a->max = 10, a->speed = 3;
    animatorSet(a, 20);  // clamped, and the animator stops
    EXPECT_EQ(value, 10);
    EXPECT_EQ(a->speed, 0);
    animatorBlendTime(a, -4, 0);  // no time: set, clamped to the limits
    EXPECT_EQ(value, 0);
    value = 1;
    animatorBlendTime(a, 5, 2);
    EXPECT_EQ(a->max, 5);
    EXPECT_EQ(a->speed, 2);
    for (int i = 0; i < 3; i++) stepAnimators(chain.first, 1.0f);
    EXPECT_EQ(value, 5);
    animatorBlendSpeed(a, 2, 1.5f);
    EXPECT_EQ(a->min, 2);
    EXPECT_EQ(a->speed, -1.5f);
    animatorScaleSpeed(a, 2);
    EXPECT_EQ(a->speed, -3);
    EXPECT_EQ(animatorFieldByName(a, atomIntern("min")), &a->min);
    EXPECT_EQ(animatorFieldByName(a, 0), &a->speed);
    EXPECT_EQ(animatorFieldByName(a, atomIntern("other")), nullptr);
}

TEST(Animator, FollowsAnAnimationsFloatTable) {
    Animation* five = animationCreate(0);
    Atom types[] = {atomIntern("FLOAT")};
    Atom names[] = {atomIntern("f")};
    animationReset(five, 5, types, 1, names, 1);
    for (int r = 0; r < 5; r++) animationSetFloat(five, r, 0, float(r * 10));
    uint32_t fiveHandle = objectTableAdd(five);
    Animation* three = animationCreate(0);
    animationReset(three, 3, types, 1, names, 1);
    uint32_t threeHandle = objectTableAdd(three);

    float value = 0;
    Chain chain;
    Animator* a = chain.attach(&value);
    a->position = 7;
    animatorSetAnimation(a, fiveHandle, 0);
    EXPECT_EQ(a->min, 0);
    EXPECT_EQ(a->max, 4);
    EXPECT_EQ(a->position, 4);  // clamped into the frames
    EXPECT_EQ(value, 40);       // the last row: no following row read
    a->position = 1.25f;
    animatorSample(a);
    EXPECT_FLOAT_EQ(value, 12.5f);
    a->speed = 0;
    value = -1;
    stepAnimators(chain.first, 1.0f);  // a still animator rewrites its target
    EXPECT_FLOAT_EQ(value, 12.5f);
    animatorSetAnimation(a, threeHandle, 0);  // shorter: the top limit comes down
    EXPECT_EQ(a->max, 2);
    a->position = 9;  // outside the table: nothing is read or written
    value = -1;
    animatorSample(a);
    EXPECT_EQ(value, -1);

    // The table's animation freed: the animator moves its target again.
    objectTableRemove(threeHandle);
    animationDestroy(three);
    a->speed = 1, a->min = 0, a->max = 10, value = 3;
    stepAnimators(chain.first, 1.0f);
    EXPECT_EQ(value, 4);
    objectTableRemove(fiveHandle);
    animationDestroy(five);
}

TEST(Animator, HandlesOfAFreedChainReadAsNone) {
    float value = 0;
    Animator* chain = nullptr;
    AnimatorTarget t;
    t.direct = &value;
    Animator* a = animatorAttach(&chain, t);
    Animator* b = animatorAttach(&chain, t);
    ASSERT_EQ(chain, b);  // new animators go to the head
    uint32_t ha = a->handle, hb = b->handle;
    EXPECT_EQ(animatorFromHandle(ha), a);

    // An animator driving another's speed stops writing once that one is gone.
    AnimatorTarget onA;
    onA.animatorHandle = ha;
    onA.animatorField = atomIntern("speed");
    Animator* other = nullptr;
    Animator* driver = animatorAttach(&other, onA);
    EXPECT_EQ(animatorTargetFloat(driver), &a->speed);
    animatorFreeChain(chain);
    EXPECT_EQ(animatorFromHandle(ha), nullptr);
    EXPECT_EQ(animatorFromHandle(hb), nullptr);
    EXPECT_EQ(animatorTargetFloat(driver), nullptr);
    driver->speed = 1, driver->max = 5;
    stepAnimators(other, 1.0f);  // writes nowhere
    animatorFreeChain(other);
}

}  // namespace
