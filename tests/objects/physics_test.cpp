// Physics bodies stepped frame by frame: integration and truncation, wrap,
// lifetime and the end of a sprite, links both ways, animators and the
// physics class's methods.
#include <gtest/gtest.h>

#include <cmath>

#include "../render/render_test_support.h"
#include "core/object_table.h"
#include "objects/animator.h"
#include "objects/fx.h"
#include "objects/layer.h"
#include "objects/physics.h"
#include "objects/sprite.h"
#include "script/globals.h"
#include "script/script_object.h"
#include "script/temporaries.h"
#include "script/variable_set.h"
#include "tests/objects/objects_install_support.h"

namespace {

using renderTest::floatsValue;
using renderTest::floatValue;
using renderTest::intValue;

// Steps physics bodies with chosen time steps and compares the sprites they drive, whose y runs
// opposite to the body's. The fixture provides one layer; bodyOnSprite puts a sprite in it with a
// new body, and method calls a script method by name and hands back its record. Some tests call
// physicsStep directly, while the lifetime test goes through layerStepPhysics, which also removes
// an ended sprite. Body and sprite point at each other, so the link tests check both ends after
// each change. Objects that may be freed are looked up again by handle.
Value atomValue(const char* name) { return tempAtom(atomIntern(name)); }
Value instanceValue(uint32_t handle) {
    Value v = tempInstance();
    *valueHandleCell(v) = handle;
    return v;
}

// Values passed to method refer to cells, so a test reads out-arguments through the Values it
// passed in.
class PhysicsTest : public renderTest::RenderFixture {
protected:
    Layer* layer = nullptr;
    void SetUp() override {
        RenderFixture::SetUp();
        objectstest::install();
        layer = layerCreate(0);
    }
    // Sprites are cleared while the layer still exists, and the base fixture is torn down last,
    // the reverse of SetUp.
    void TearDown() override {
        layerClearSprites(layer, true);
        layerDestroy(layer);
        RenderFixture::TearDown();
    }
    // A sprite with parts in the layer, driven by a new body.
    PhysicsBody* bodyOnSprite(int32_t parts = 1) {
        Sprite* s = spriteCreate(0);
        spritePartsAlloc(s, parts);
        spriteLayerAppend(s, layer);
        return physicsCreate(s);
    }
    // A name without a handler fails the expectation and returns a record without a call, because
    // a helper that returns a value cannot use ASSERT_NE.
    CallRecord method(PhysicsBody* b, const char* name, std::initializer_list<Value> args) {
        MethodHandler h = scriptProviderMethod(kindPhysics, name);
        EXPECT_NE(h, nullptr) << name;
        CallRecord r = renderTest::record(args);
        if (h) h(b, &r);
        return r;
    }
};

// The first case gives posY = 0 + 5 * 0.5 = 2.5, which the sprite takes as -2.5 cut to -2, where
// rounding down would give -3. The NaN case pins INT32_MIN, since a plain C++ conversion of NaN to
// an integer is undefined.
TEST_F(PhysicsTest, PositionsIntegrateAndTruncateTowardZero) {
    struct Case {
        float x, y, vx, vy, dt;
        int32_t sx, sy;
    } cases[] = {
        {0, 0, 10, 5, 0.5f, 5, -2},
        {0, -0.5f, 0, 0, 1, 0, 0},
        {-0.5f, 0, 0, 0, 1, 0, 0},
        {1.75f, 3.5f, -2, 2, 0.25f, 1, -4},
        {NAN, 0, 0, 0, 1, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        PhysicsBody* b = bodyOnSprite();
        b->posX = c.x, b->posY = c.y, b->velX = c.vx, b->velY = c.vy;
        EXPECT_TRUE(physicsStep(b, c.dt));
        EXPECT_EQ(b->sprite->x, c.sx) << c.x;
        EXPECT_EQ(b->sprite->y, c.sy) << c.y;
    }
}

// The range is half open: 320 becomes 0 and 319.5 stays. With width 320, -10 gives 310 and 650
// gives 650 - 2 * 320 = 10. A width of zero or less turns wrapping off, and infinities and NaN
// pass through unchanged.
TEST_F(PhysicsTest, WrapKeepsXInsideTheWidth) {
    struct Case {
        int32_t width;
        float x, expected;
    } cases[] = {
        {320, -10, 310}, {320, 650, 10}, {320, 320, 0},   {320, 319.5f, 319.5f},
        {0, -10, -10},   {-5, 7, 7},     {320, 1e12f, fmodf(1e12f, 320)},
        {320, -INFINITY, -INFINITY},     {320, NAN, NAN},
    };
    for (const Case& c : cases) {
        PhysicsBody b{};
        b.posX = c.x;
        physicsWrapX(&b, c.width);
        // NaN compares unequal even to itself, so EXPECT_EQ could not pass here.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(b.posX));
        } else {
            EXPECT_EQ(b.posX, c.expected) << c.width << " " << c.x;
        }
        if (c.width > 0 && std::isfinite(c.x)) {
            EXPECT_TRUE(b.posX >= 0 && b.posX < float(c.width)) << c.x;
        }
    }
    // The layer's own width applies as well: setPos wraps x and moves the sprite at once, without
    // a step.
    layer->wrapWidth = 320;
    PhysicsBody* b = bodyOnSprite();
    method(b, "setPos", {floatValue(-10), floatValue(4)});
    EXPECT_EQ(b->sprite->x, 310);
    EXPECT_EQ(b->sprite->y, -4);
}

TEST_F(PhysicsTest, ALifetimeEndsTheSpriteOnceItsEffectsAreEmpty) {
    PhysicsBody* b = bodyOnSprite(2);
    Sprite* s = b->sprite;
    // The handles are saved now because both pointers dangle once the sprite has ended.
    uint32_t spriteHandle = s->handle, bodyHandle = b->handle;
    s->parts[0].filterBits = 3, s->parts[1].matchBits = 4;
    FxEmitter* e = fxCreate(0);
    fxAttach(e, s, 1, false);
    // Particles live exactly one second, two frames of 0.5, so those emitted before the body
    // finishes keep the sprite alive for a while.
    e->pRate = 10;
    e->lifeMin = e->lifeMax = 1.0f;
    b->velX = 2;
    b->lifetime = 1.0f;

    // Frame by frame: the layer's step with a fixed time step.
    struct Frame {
        bool alive;
        uint8_t finished;
        int32_t x;
    } frames[] = {{true, 0, 1}, {true, 1, 2}, {true, 1, 3}, {false, 1, 3}};
    // The lifetime of 1.0 is used up in the second frame, which sets finished. The sprite still
    // moves in the third, and the fourth removes it once the particles have run out.
    for (const Frame& f : frames) {
        // The emitter is stepped by hand before the layer's step, and only while the sprite that
        // holds it still exists.
        if (spriteFromHandle(spriteHandle)) fxStep(s->parts[1].fx, 0.5f, 0, 0, s->x, s->y);
        // A fixed step of 0.5 makes x grow by 2 * 0.5 = 1 a frame, whatever the real clock says.
        layer->fixedTimeStep = 0.5f, layer->fixedTimeStepSet = 1;
        layerStepPhysics(layer);
        EXPECT_EQ(spriteFromHandle(spriteHandle) != nullptr, f.alive);
        // Leaves before b and s are read, as both are freed by now; the last row's other two
        // columns are therefore not compared.
        if (!f.alive) break;
        EXPECT_EQ(b->finished, f.finished);
        EXPECT_EQ(s->x, f.x);
    }
    EXPECT_EQ(physicsFromHandle(bodyHandle), nullptr);  // gone with its sprite
}

TEST_F(PhysicsTest, FinishingHidesTheSpriteAndStopsItsCollisions) {
    PhysicsBody* b = bodyOnSprite(2);
    Sprite* s = b->sprite;
    s->parts[0].filterBits = 1, s->parts[1].matchBits = 2;
    s->colliderBoundsValid = 1;
    // This emitter is never stepped, so it holds no particles and cannot delay the end.
    FxEmitter* e = fxCreate(0);
    fxAttach(e, s, 0, false);
    method(b, "terminate", {});
    EXPECT_TRUE(physicsStep(b, 0));  // terminate finishes at the next step, even with dt 0
    EXPECT_EQ(b->finished, 1);
    EXPECT_EQ(s->parts[0].shown + s->parts[1].shown, 0);
    EXPECT_EQ(s->parts[0].filterBits | s->parts[1].matchBits, 0);
    EXPECT_EQ(s->colliderBoundsValid, 0);
    EXPECT_EQ(s->occlude, 0);
    EXPECT_EQ(e->terminating, 1);
    // A new lifetime does not revive a finished body. The false result only reports the end:
    // physicsStep itself leaves the sprite in place, which is why s can still be read below.
    method(b, "setLifetime", {floatValue(5)});
    EXPECT_FALSE(physicsStep(b, 1));  // no particles: ends the step after
    EXPECT_EQ(s->x, 0);               // without moving
}

TEST_F(PhysicsTest, LinksMoveBothWaysAndDestructionClearsThem) {
    PhysicsBody* a = bodyOnSprite();
    PhysicsBody* b = bodyOnSprite();
    Sprite* sa = a->sprite;
    Sprite* sb = b->sprite;
    a->posX = 40;
    // Taking over sb has to change four pointers: a and sb now name each other, while sa and b are
    // left with nothing.
    method(a, "setSprite", {instanceValue(sb->handle)});
    EXPECT_EQ(sb->physics, a);
    EXPECT_EQ(sb->x, 40);  // jumps to the body
    EXPECT_EQ(sa->physics, nullptr);
    EXPECT_EQ(sa->x, 0);
    EXPECT_EQ(b->sprite, nullptr);  // its sprite was taken
    // An instance result is a handle cell, so it is compared with the sprite's handle and not with
    // its address.
    CallRecord r = method(a, "sprite", {});
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), sb->handle);
    method(a, "setSprite", {intValue(1)});  // not an INSTANCE: unlinked
    EXPECT_EQ(a->sprite, nullptr);
    EXPECT_EQ(sb->physics, nullptr);

    // The sprite's setPhysics takes a body from the sprite holding it.
    MethodHandler setPhysics = scriptProviderMethod(kindSprite, "setPhysics");
    ASSERT_NE(setPhysics, nullptr);
    CallRecord sr = renderTest::record({instanceValue(b->handle)});
    setPhysics(sb, &sr);  // b held nothing
    EXPECT_EQ(sb->physics, b);
    sr = renderTest::record({instanceValue(b->handle)});
    setPhysics(sa, &sr);
    EXPECT_EQ(sa->physics, b);
    EXPECT_EQ(sb->physics, nullptr);
    EXPECT_EQ(b->sprite, sa);
    // A call without arguments unlinks, and both ends have to be cleared.
    sr = renderTest::record({});
    setPhysics(sa, &sr);
    EXPECT_EQ(b->sprite, nullptr);
    EXPECT_EQ(sa->physics, nullptr);

    method(a, "setSprite", {instanceValue(sa->handle)});
    // Kept apart because a is freed by the next call and its handle field must not be read
    // afterwards.
    uint32_t ha = a->handle;
    objectDestroyByKind(ha);
    EXPECT_EQ(sa->physics, nullptr);
    EXPECT_EQ(physicsFromHandle(ha), nullptr);
    objectDestroyByKind(ha);  // a second free finds nothing
    // b drives no sprite by now, so it is destroyed by hand instead of through a sprite in the
    // layer.
    objectDestroyByKind(b->handle);

    // partPos: body position plus the part's offset, y up; a part the
    // sprite lacks writes nothing.
    PhysicsBody* c = bodyOnSprite(2);
    c->posX = 10, c->posY = 20;
    c->sprite->parts[1].x = 3, c->sprite->parts[1].y = 4;
    Value x = floatValue(-1), y = floatsValue({-1, -1});
    // Part numbers start at 1, so 2 means parts[1]: x = 10 + 3 = 13 and y = 20 - 4 = 16. The
    // out-arguments may be a FLOAT or a FLOATS array, whose first element is written.
    method(c, "partPos", {intValue(2), x, y});
    EXPECT_EQ(*valueFloatCell(x), 13.0f);
    EXPECT_EQ(valueTypedCell<float>(y)->data[0], 16.0f);
    *valueFloatCell(x) = -1;
    method(c, "partPos", {intValue(3), x, y});
    EXPECT_EQ(*valueFloatCell(x), -1.0f);
}

TEST_F(PhysicsTest, AnimatorsDriveFieldsOtherAnimatorsAndScriptVariables) {
    PhysicsBody* b = bodyOnSprite();
    CallRecord r = method(b, "animator", {atomValue("posx")});
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), 0u);  // names match case included
    r = method(b, "animator", {atomValue("velX")});
    Animator* onVel = animatorFromHandle(*static_cast<uint32_t*>(r.result));
    ASSERT_NE(onVel, nullptr);
    onVel->max = 10;
    r = method(b, "animatorAnimator", {instanceValue(onVel->handle), atomValue("")});
    Animator* onSpeed = animatorFromHandle(*static_cast<uint32_t*>(r.result));
    ASSERT_NE(onSpeed, nullptr);
    // An animator on another animator drives that one's speed, which makes the second-order motion
    // checked below.
    EXPECT_EQ(animatorTargetFloat(onSpeed), &onVel->speed);
    onSpeed->max = 4, onSpeed->speed = 2;
    // An unknown field name yields handle 0 and not an animator without a target.
    r = method(b, "animatorAnimator", {instanceValue(onVel->handle), atomValue("other")});
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), 0u);

    // A global FLOAT and a FLOATS array follow the body; a local cannot be
    // named safely and gives none.
    Value global = globalDefineFloat(false, atomIntern("g"), atomIntern("T:g"), 1.0f);
    r = method(b, "animatorFloat", {global});
    Animator* onGlobal = animatorFromHandle(*static_cast<uint32_t*>(r.result));
    ASSERT_NE(onGlobal, nullptr);
    onGlobal->max = 100, onGlobal->speed = 1;
    Value array = floatsValue({5, 6});
    r = method(b, "animatorFloat", {array});
    Animator* onArray = animatorFromHandle(*static_cast<uint32_t*>(r.result));
    ASSERT_NE(onArray, nullptr);
    onArray->max = 100, onArray->speed = 10;
    r = method(b, "animatorFloat", {floatValue(3)});
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), 0u);

    // Frame by frame: the speed animator runs first (the newest heads the chain).
    const float speeds[] = {2, 4, 4};
    const float vels[] = {2, 6, 10};
    // onSpeed adds 2 a step up to its max of 4, and velX then adds the fresh speed: 0 + 2 = 2, 2 +
    // 4 = 6, 6 + 4 = 10. In the other order velX would lag a step behind. Over the same three
    // steps the global goes from 1 to 4 and the array's first element from 5 to 35.
    for (int i = 0; i < 3; i++) {
        physicsStep(b, 1.0f);
        EXPECT_EQ(onVel->speed, speeds[i]) << i;
        EXPECT_EQ(b->velX, vels[i]) << i;
    }
    EXPECT_EQ(*valueFloatCell(global), 4.0f);
    EXPECT_EQ(valueTypedCell<float>(array)->data[0], 35.0f);

    // A member of the calling instance is named by the instance and its slot:
    // once the instance is gone the animator writes nothing.
    EventObject* owner = eventObjectNew();
    variableSetInit(&owner->members);
    // The padding member puts "f" in the second slot, so an animator that ignored the slot would
    // be noticed.
    variableSetAdd(&owner->members, atomIntern("pad"), typeInteger);
    Value member = variableSetAdd(&owner->members, atomIntern("f"), typeFloat);
    // The owner needs its handle before the record is built, since the call names its instance
    // through caller.
    owner->handle = objectTableAdd(owner);
    CallRecord mr = renderTest::record({member});
    mr.caller = owner->handle;
    // Called directly because the method helper builds its own record and leaves no chance to set
    // caller.
    scriptProviderMethod(kindPhysics, "animatorFloat")(b, &mr);
    Animator* onMember = animatorFromHandle(*static_cast<uint32_t*>(mr.result));
    ASSERT_NE(onMember, nullptr);
    onMember->max = 10, onMember->speed = 3;
    physicsStep(b, 1.0f);
    EXPECT_EQ(*valueFloatCell(member), 3.0f);
    owner->destroy(objectDestroyFree);
    physicsStep(b, 1.0f);  // the storage is gone: nothing is written, nothing read
    // The animator itself outlives the owner; only its target resolves to null.
    EXPECT_EQ(animatorTargetFloat(onMember), nullptr);

    // Saved first, because animatorsClear frees onVel and only the handle can still be checked.
    uint32_t hVel = onVel->handle;
    method(b, "animatorsClear", {});
    EXPECT_EQ(animatorFromHandle(hVel), nullptr);
    EXPECT_EQ(b->animators, nullptr);

    BuiltinHandler make = scriptProviderBuiltin("new:physics");
    ASSERT_NE(make, nullptr);
    // The argument is an atom and not an instance, so the body is made without a sprite.
    CallRecord m = renderTest::record({atomValue("x")});
    make(&m);
    PhysicsBody* fresh = physicsFromHandle(*static_cast<uint32_t*>(m.result));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->lifetime, -1.0f);
    EXPECT_EQ(fresh->sprite, nullptr);
    method(fresh, "setPos", {floatValue(3), floatValue(4)});  // no sprite: only stored
    // posY answers in the body's own direction, 4 and not the negated value a sprite would show.
    EXPECT_EQ(*static_cast<float*>(method(fresh, "posY", {}).result), 4.0f);
    objectDestroyByKind(fresh->handle);
}

}  // namespace
