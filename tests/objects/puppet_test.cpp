// Puppet skeletons, controls and groups stepped frame by frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "objects/puppet.h"
#include "../new_watch_support.h"


namespace {

struct PuppetHolder {
    Puppet* p = puppetCreate();
    ~PuppetHolder() { puppetDestroy(p); }
};

TEST(Puppet, AnglesAndTables) {
    struct Case {
        float degrees;
        int32_t units, reduced;
    } cases[] = {{90, 1024, 1024}, {-90, -1024, 3072}, {360, 4096, 0}, {1e30f, INT32_MAX, 4095}, {NAN, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(puppetDegreesToUnits(c.degrees), c.units) << c.degrees;
        EXPECT_EQ(puppetDegreesToUnitsReduced(c.degrees), c.reduced) << c.degrees;
    }
    EXPECT_DOUBLE_EQ(puppetUnitsToDegrees(3072), 270.0);
    const PuppetTables& t = puppetTables();
    EXPECT_EQ(t.sin[1024], 1.0f);
    EXPECT_NEAR(t.cos[1024], 0.0f, 1e-7);
    EXPECT_EQ(t.sin[4096], t.sin[0]);
    EXPECT_EQ(t.cos[4096], t.cos[0]);
}

TEST(Puppet, JointsAndPairs) {
    PuppetHolder h;
    Puppet* p = h.p;
    EXPECT_EQ(p->positions.size(), 1u);
    EXPECT_EQ(p->flags, uint32_t(puppetDepthSort));
    EXPECT_EQ(puppetAddJoint(p, -1, Vector4{3, 4, 0, 0}), 0);
    EXPECT_EQ(p->joints[0].length, 5.0f);
    EXPECT_FLOAT_EQ(p->joints[0].direction.x, 0.6f);
    EXPECT_FLOAT_EQ(p->joints[0].direction.y, 0.8f);

    // Neither point known: two joints, the first from the pelvis with mask 1.
    int32_t a = 0, b = 0;
    EXPECT_EQ(puppetAddJointPair(p, Vector4{10, 0, 0, 0}, Vector4{10, 5, 0, 0}, &a, &b), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(p->joints[1].mask, 1u);
    EXPECT_EQ(p->joints[2].parent, 1);
    // The first point is the pelvis: the new joint hangs from it.
    EXPECT_EQ(puppetAddJointPair(p, Vector4{0, 0, 0, 0}, Vector4{0, -2, 0, 0}, &a, &b), 3);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(p->joints[3].parent, -1);
    // Only the second point is known: the new joint is at the first.
    EXPECT_EQ(puppetAddJointPair(p, Vector4{7, 7, 0, 0}, Vector4{10, 5, 0, 0}, &a, &b), 4);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 2);

    // A joint at its parent's position has no direction, never NaN.
    puppetAddJoint(p, 4, Vector4{7, 7, 0, 0});
    EXPECT_EQ(p->joints[5].length, 0.0f);
    EXPECT_EQ(p->joints[5].direction.x, 0.0f);

    // Raising the joint count gives joints with defaults and position slots.
    puppetSetJointCount(p, 9);
    EXPECT_EQ(p->positions.size(), 10u);
    EXPECT_EQ(p->joints[8].parent, -1);
    EXPECT_EQ(p->joints[8].linkOrControl, -1);
    p->joints[8].parent = 1000;  // a parent outside the skeleton counts as the pelvis
    p->flags |= puppetDirty;
    puppetUpdate(p, true);
    EXPECT_EQ(p->positions[9].x, 0.0f);
    puppetSetJointCount(p, 2);
    EXPECT_EQ(p->positions.size(), 3u);
}

TEST(Puppet, UpdateSolvesOnlyWhenDirtyOrMoving) {
    PuppetHolder h;
    Puppet* p = h.p;
    puppetAddJoint(p, -1, Vector4{0, 10, 0, 0});
    puppetAddJoint(p, 0, Vector4{0, 10, 5, 0});
    puppetUpdate(p, true);  // not dirty, nothing moving: idle
    EXPECT_TRUE(p->flags & puppetIdle);
    p->positions[0] = Vector4{100, 0, 0, 0};
    puppetUpdate(p, true);
    EXPECT_EQ(p->positions[1].x, 0.0f);  // still where it was
    p->flags |= puppetDirty;
    puppetUpdate(p, false);
    EXPECT_EQ(p->positions[1].x, 100.0f);
    EXPECT_EQ(p->positions[2].z, 5.0f);
    // Translate moves everything; capture makes the moved shape the rest shape.
    puppetScale(p, 1, 2, 1);
    puppetCapture(p);
    EXPECT_EQ(p->joints[0].length, 20.0f);
    EXPECT_TRUE(p->flags & puppetDirty);
}

TEST(Puppet, AJointControlStepsAndBlendsToItsGoal) {
    PuppetHolder h;
    Puppet* p = h.p;
    puppetAddJoint(p, -1, Vector4{0, 0, 1, 0});
    int32_t c = puppetAddControl(p, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(p->joints[0].linkOrControl, 0);
    puppetSetControlGoalY(p, c, 90);
    puppetUpdate(p, true);
    EXPECT_EQ(p->joints[0].oriY, 1024);
    EXPECT_EQ(p->controls[0].state, 1);
    EXPECT_NEAR(p->joints[0].direction.x, 0.1f, 1e-6);
    for (int i = 0; i < 9; i++) puppetUpdate(p, true);
    EXPECT_NEAR(p->joints[0].direction.x, 1.0f, 1e-5);
    EXPECT_NEAR(p->joints[0].direction.z, 0.0f, 1e-5);
    EXPECT_EQ(p->movedCount, 1);
    puppetUpdate(p, true);
    EXPECT_EQ(p->controls[0].state, 0);
    EXPECT_EQ(p->movedCount, 0);
    EXPECT_TRUE(p->flags & puppetIdle);
}

TEST(Puppet, AnglesTakeTheShorterWayAtTheirSpeed) {
    struct Case {
        int32_t from, goal, speed;
        std::vector<int32_t> angles;
    } cases[] = {
        {0, 2048, 512, {512, 1024, 1536, 2048}},  // half a turn ahead: forwards
        {2048, 0, 512, {1536, 1024, 512, 0}},     // half a turn behind: backwards
        {100, 4000, 6000, {4000}},                // through 0, downwards
        {4000, 100, 150, {54, 100}},
    };
    for (const Case& c : cases) {
        PuppetControl control;
        control.goalY = c.goal;
        control.speedY = c.speed;
        int32_t a = c.from;
        for (size_t i = 0; i < c.angles.size(); i++) {
            bool more = angleStepToward(control, true, &a);
            EXPECT_EQ(a, c.angles[i]) << c.from << "->" << c.goal << " step " << i;
            EXPECT_EQ(more, i + 1 < c.angles.size());
        }
    }
    // States 2, 2, 2, then 1 at the fourth step of a 45-degree control.
    PuppetHolder h;
    puppetAddJoint(h.p, -1, Vector4{0, 0, 1, 0});
    puppetAddControl(h.p, 0);
    puppetSetControlSpeedY(h.p, 0, 45);
    puppetControlSetFrequency(h.p, 0, 0);
    puppetSetControlGoalY(h.p, 0, 180);
    int32_t states[4];
    for (int32_t& s : states) {
        puppetUpdate(h.p, true);
        s = h.p->controls[0].state;
    }
    EXPECT_EQ(states[0], 2);
    EXPECT_EQ(states[2], 2);
    EXPECT_EQ(states[3], 1);
}

TEST(Puppet, FrequencyStopSnapAndGroups) {
    PuppetHolder h;
    Puppet* p = h.p;
    puppetAddJoint(p, -1, Vector4{0, 0, 1, 0});
    puppetAddJoint(p, 0, Vector4{0, 0, 2, 0});
    puppetAddControl(p, 0);
    puppetAddControl(p, 1);
    puppetControlSetFrequency(p, 0, 4);
    EXPECT_EQ(p->controls[0].blend, 0.2f);
    puppetControlSetFrequency(p, 0, -3);  // never a countdown that does not end
    EXPECT_EQ(p->controls[0].frequency, 0);
    puppetSetControlGoalY(p, 0, 90);
    puppetUpdate(p, true);
    puppetControlStop(p, 0);
    EXPECT_EQ(p->controls[0].state, 0);
    EXPECT_EQ(p->controls[0].goalY, p->joints[0].oriY);
    Vector4 before = p->joints[0].direction;
    puppetUpdate(p, true);
    EXPECT_EQ(p->joints[0].direction.x, before.x);

    int32_t g = puppetAddGroup(p);
    EXPECT_EQ(puppetAddGroup(p), 1);
    puppetGroupAddJoint(p, g, 1);
    puppetGroupAddJoint(p, g, 99);  // no such joint yet: taken, and skipped by its users
    EXPECT_EQ(p->groups[0].members.size(), 2u);
    int32_t gc = puppetAddControlGroup(p, g);
    EXPECT_EQ(p->groups[0].control, gc);
    EXPECT_EQ(p->groups[0].rotation.w, 1.0f);
    puppetGroupSetFrequency(p, g, 3);
    EXPECT_EQ(p->controls[1].frequency, 3);  // the member's control
    EXPECT_EQ(p->controls[size_t(gc)].frequency, 9);  // not the group's own
    puppetSetControlGoalY(p, gc, 180);
    puppetControlSnap(p, gc);
    EXPECT_EQ(p->groups[0].angle, 2048);
    EXPECT_NEAR(p->groups[0].rotation.x, 1.0f, 1e-6);  // half of 180 degrees about x
    EXPECT_EQ(puppetAddControl(p, 50), 0);   // invalid joint: nothing added
    EXPECT_EQ(puppetAddControlGroup(p, 7), 0);
}

TEST(Puppet, GroupMembersMayNameJointsMadeLater) {
    PuppetHolder h;
    Puppet* p = h.p;
    puppetAddJoint(p, -1, Vector4{0, 0, 1, 0});
    int32_t g = puppetAddGroup(p);
    for (int32_t joint : {1, -4, 1 << 30}) puppetGroupAddJoint(p, g, joint);
    puppetGroupAddJoint(p, 5, 0);  // no such group
    ASSERT_EQ(p->groups[0].members.size(), 3u);
    // Every user passes over the members that name no joint.
    int32_t gc = puppetAddControlGroup(p, g);
    puppetGroupSetFrequency(p, g, 2);
    puppetGroupSnap(p, g);
    puppetGroupStop(p, g);
    puppetSetControlGoalY(p, gc, 90);
    p->flags |= puppetDirty;
    puppetUpdate(p, true);
    // Once the joint exists the group reaches it.
    puppetAddJoint(p, 0, Vector4{0, 0, 2, 0});
    int32_t c = puppetAddControl(p, 1);
    puppetGroupSetFrequency(p, g, 3);
    EXPECT_EQ(p->controls[size_t(c)].frequency, 3);
    EXPECT_EQ(p->controls[size_t(gc)].frequency, 9);
}

TEST(Puppet, DrawItemsThroughAMatrixInDepthOrder) {
    PuppetHolder h;
    Puppet* p = h.p;
    puppetAddJoint(p, -1, Vector4{0, 10, 5, 0});
    puppetAddJoint(p, 0, Vector4{0, 20, -5, 0});
    puppetAddJoint(p, -1, Vector4{1, 1, 0, 0});
    p->joints[2].mask = 4;
    Matrix4 m;
    matrixSetIdentity(&m);
    m.m[12] = 100;
    std::vector<PuppetDrawItem> items;
    puppetBuildDrawItems(m, p, 4, &items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].y1, 20.0f);  // depth 0 before depth 2.5
    EXPECT_EQ(items[0].x0, 100.0f);
    p->flags &= ~uint32_t(puppetDepthSort);
    puppetBuildDrawItems(m, p, 0, &items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].y1, 10.0f);
}

TEST(Puppet, DrawingAllocatesNothingOnceItsBuffersAreLargeEnough) {
    ASSERT_TRUE(newWatch::counting());
    PuppetHolder h;
    Puppet* p = h.p;
    for (int32_t i = 0; i < 200; i++) puppetAddJoint(p, i - 1, Vector4{float(i), float(i % 7), float(i * 37 % 11), 0});
    Matrix4 m;
    matrixSetIdentity(&m);
    std::vector<PuppetDrawItem> items;
    for (bool sorted : {true, false}) {
        p->flags = sorted ? p->flags | puppetDepthSort : p->flags & ~uint32_t(puppetDepthSort);
        puppetBuildDrawItems(m, p, 0, &items);
        int64_t before = newWatch::start();
        for (int32_t k = 0; k < 3; k++) puppetBuildDrawItems(m, p, 0, &items);
        EXPECT_EQ(newWatch::calls.load() - before, 0) << "sorted " << sorted;
        EXPECT_EQ(items.size(), 200u);
    }
}

}  // namespace

namespace {

// Counts a script asks for are refused past what one script array may hold,
// worked out in 64 bits: the object keeps what it had and one line says so.
TEST(Puppet, JointCountsPastTheLimitAreRefusedWithOneLine) {
    PuppetHolder h;
    Puppet* p = h.p;
    puppetSetJointCount(p, 3);
    diagSetStderr(true);
    diagReset();
    for (int32_t n : {INT32_MAX, (1 << 20) + 1}) {
        testing::internal::CaptureStderr();
        puppetSetJointCount(p, n);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "warning: " + std::to_string(n) + " joints are more than a puppet holds (1048576); the puppet keeps 3 "
                  "(jointsInit)\n");
        EXPECT_EQ(p->joints.size(), 3u) << n;
        EXPECT_EQ(p->positions.size(), 4u) << n;
    }
    diagReset();
}

}  // namespace
