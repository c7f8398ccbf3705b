// The sprite and layer script classes as scripts call them: missing
// arguments, part numbers outside the parts, out- and in-place arguments,
// and the texture split reached through the texture class.
#include <gtest/gtest.h>

#include <initializer_list>

#include "objects/collision.h"
#include "objects/layer.h"
#include "objects/sprite.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/hooks.h"
#include "script/temporaries.h"
#include "script/variable_set.h"
#include "tests/objects/class_call_support.h"
#include "tests/objects/objects_install_support.h"

namespace {

using classtest::call;
using classtest::instance;
using classtest::integer;
using classtest::intResult;

// Calls the script methods and built-ins of sprites, layers and textures by name and checks the
// native objects behind them. Methods go through call with a native object and its kind, while
// constructors and the collision functions go through builtin, which needs no object. Arguments
// are Values over cells, so results come back either in the record or through the arguments
// themselves. Tests leave their layers to TearDown, but a sprite outside every layer has to be
// destroyed by the test that made it.
struct ClassTest : ::testing::Test {
    void SetUp() override {
        valueSystemInit();
        objectstest::install();
    }
    void TearDown() override {
        layersFreeAll();
        tempReset();
    }
};

TEST_F(ClassTest, SpriteMethods) {
    Sprite* s = spriteCreate(0);
    call(s, kindSprite, "partsInit", {integer(2)});
    EXPECT_EQ(intResult(call(s, kindSprite, "parts", {})), 2);
    // Without its argument show counts as show(0), so the sprite is hidden.
    call(s, kindSprite, "show", {});
    EXPECT_EQ(s->shown, 0);
    call(s, kindSprite, "show", {integer(1)});
    EXPECT_EQ(s->shown, 1);
    call(s, kindSprite, "partSetPos", {integer(1), integer(10), integer(0)});
    EXPECT_EQ(intResult(call(s, kindSprite, "partX", {})), 10);  // part 1 when missing
    call(s, kindSprite, "partSetAniFrame", {integer(1), integer(5)});
    EXPECT_EQ(intResult(call(s, kindSprite, "partGetAniFrame", {integer(1)})), 5);
    // Part numbers outside the parts: setters do nothing, getters answer 0.
    call(s, kindSprite, "partSetPos", {integer(3), integer(1), integer(1)});
    // Part numbers start at 1, which puts 0 outside the parts just as 3 is for a sprite with two.
    call(s, kindSprite, "partSetPos", {integer(0), integer(1), integer(1)});
    EXPECT_EQ(intResult(call(s, kindSprite, "partY", {integer(3)})), 0);
    // getCollider writes left, right, top, bottom.
    call(s, kindSprite, "partSetColliderFilter", {integer(1), integer(1)});
    // The rectangle is given as left, top, right, bottom relative to the part. The part stands at
    // (10, 0), so left is 10 - 3 = 7, right 10 + 5 = 15, top 0 - 4 = -4 and bottom 0 + 6 = 6.
    call(s, kindSprite, "partSetColliderRect", {integer(1), integer(-3), integer(-4), integer(5), integer(6)});
    Value a = integer(0), b = integer(0), c = integer(0), d = integer(0);
    call(s, kindSprite, "getCollider", {a, b, c, d});
    EXPECT_EQ(*valueIntegerCell(a), 7);
    EXPECT_EQ(*valueIntegerCell(b), 15);
    EXPECT_EQ(*valueIntegerCell(c), -4);
    EXPECT_EQ(*valueIntegerCell(d), 6);
    EXPECT_EQ(intResult(call(s, kindSprite, "getColliderFilter", {})), 1);
    // Layers: setLayer in no layer changes nothing; layer answers the layer.
    call(s, kindSprite, "setLayer", {});
    Layer* l = layerCreate(0);
    call(s, kindSprite, "setLayerTop", {instance(l->handle)});
    CallRecord r = call(s, kindSprite, "layer", {});
    ASSERT_NE(r.result, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), l->handle);
    call(s, kindSprite, "setLayerTop", {integer(4)});  // no layer: out of it
    EXPECT_EQ(s->layer, nullptr);
    // Copying a sprite onto itself must not release the parts it is about to read; both are still
    // there afterwards.
    call(s, kindSprite, "copy", {instance(s->handle)});
    EXPECT_EQ(s->partCount, 2);
    // splitToSprites needs two sprites.
    Texture* t = textureCreate(64, 64, atomIntern("split"), nullptr);
    // Every pixel gets the same value, so the split works on known content.
    for (int32_t i = 0; i < 64 * 64; i++) t->bitmap.pixels[i] = 0xff000000u;
    Sprite* u = spriteCreate(0);
    // With a single sprite the call is refused before anything changes, so s keeps the two parts
    // it had.
    call(t, kindTexture, "splitToSprites", {instance(s->handle)});
    EXPECT_EQ(s->partCount, 2);
    // Both sprites have their parts replaced: s goes from two parts to one, and u ends with none.
    call(t, kindTexture, "splitToSprites", {instance(s->handle), instance(u->handle)});
    EXPECT_EQ(s->partCount, 1);
    EXPECT_EQ(u->partCount, 0);
    // Neither sprite is in a layer, so freeing the layers in TearDown would not reach them.
    spriteDestroy(s);
    spriteDestroy(u);
    textureFree(t);
}

TEST_F(ClassTest, LayerMethods) {
    Layer* l = layerCreate(0);
    call(l, kindLayer, "setViewport", {integer(10), integer(10), integer(100), integer(100)});
    // Without arguments the clipper is copied from the viewport of that moment. The larger
    // viewport set next leaves it at 10 to 100.
    call(l, kindLayer, "setClipperDef", {});
    call(l, kindLayer, "setViewport", {integer(0), integer(0), integer(540), integer(660)});
    EXPECT_EQ(l->clipper.x0, 10);
    EXPECT_EQ(l->clipper.x1, 100);
    call(l, kindLayer, "setOffset", {integer(5), integer(-5)});
    Value x = integer(12), y = integer(12);
    // Converting to layer coordinates subtracts the offset, in place: 12 - 5 = 7 and 12 - (-5) =
    // 17. layer2screen adds it back.
    call(l, kindLayer, "screen2layer", {x, y});
    EXPECT_EQ(*valueIntegerCell(x), 7);
    EXPECT_EQ(*valueIntegerCell(y), 17);
    call(l, kindLayer, "layer2screen", {x, y});
    EXPECT_EQ(*valueIntegerCell(x), 12);
    // Between physics and layer only the sign of y changes; the offset of (5, -5) plays no part.
    call(l, kindLayer, "physics2layer", {x, y});
    EXPECT_EQ(*valueIntegerCell(x), 12);
    EXPECT_EQ(*valueIntegerCell(y), -12);
    call(l, kindLayer, "layer2physics", {x, y});
    EXPECT_EQ(*valueIntegerCell(y), 12);
    EXPECT_EQ(intResult(call(l, kindLayer, "clipPoint", {x, y})), 0);
    Value neg = integer(-5);
    // The result tells whether the point had to be moved: -5 is pulled to the viewport's edge at 0
    // and the answer is 1, while (12, 12) lay inside and gave 0.
    EXPECT_EQ(intResult(call(l, kindLayer, "clipPoint", {neg, y})), 1);
    EXPECT_EQ(*valueIntegerCell(neg), 0);
    // A constant is read and dropped.
    EXPECT_EQ(intResult(call(l, kindLayer, "clipClipperPoint", {tempFloat(50.0f), integer(50)})), 0);
    Value x0 = integer(-10), y0 = integer(-10), x1 = integer(20), y1 = integer(20);
    // The rectangle is cut to the viewport in place, so -10 becomes 0 while 20, already inside,
    // stays.
    call(l, kindLayer, "clip", {x0, y0, x1, y1});
    EXPECT_EQ(*valueIntegerCell(x0), 0);
    EXPECT_EQ(*valueIntegerCell(x1), 20);
    call(l, kindLayer, "setDT", {tempFloat(0.5f)});
    EXPECT_EQ(l->fixedTimeStepSet, 1);
    EXPECT_FLOAT_EQ(l->fixedTimeStep, 0.5f);
    Layer* m = layerCreate(0);
    // A new layer goes to the end of the list, so m, made after l, is its next.
    CallRecord r = call(l, kindLayer, "getNext", {});
    ASSERT_NE(r.result, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), m->handle);
    call(l, kindLayer, "collisionInclude", {instance(l->handle)});
    // A value that is no layer instance adds nothing, so the count stays at the one entry made
    // before.
    call(l, kindLayer, "collisionInclude", {integer(3)});
    EXPECT_EQ(l->included.count, 1);
    Sprite* s = spriteCreate(0);
    spriteLayerAppend(s, l);
    uint32_t handle = s->handle;
    // Without an argument clear only detaches: the sprite survives with no layer and can be
    // appended again. With 1 it destroys the sprites too, which the handle shows safely where the
    // pointer could not.
    call(l, kindLayer, "clear", {});
    EXPECT_EQ(spriteFromHandle(handle), s);
    EXPECT_EQ(s->layer, nullptr);
    spriteLayerAppend(s, l);
    call(l, kindLayer, "clear", {integer(1)});
    EXPECT_EQ(spriteFromHandle(handle), nullptr);
}

// The record shares the Values' cells, so what a handler writes is visible through the caller's
// own Values. A name without a handler fails the expectation and returns a record with no result.
CallRecord builtin(const char* name, std::initializer_list<Value> args) {
    CallRecord r{};
    SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
    int32_t i = 0;
    for (Value v : args) a->data[i++] = v;
    r.args = *a;
    BuiltinHandler h = scriptProviderBuiltin(name);
    EXPECT_NE(h, nullptr) << name;
    if (h) h(&r);
    return r;
}
// A missing result reads as handle 0, the same as no instance, so callers need only one check.
uint32_t instanceResult(const CallRecord& r) { return r.result ? *static_cast<uint32_t*>(r.result) : 0; }

// The constructors and the collision hand-out: pairs in order, a pair
// whose sprite was freed after the pass passed over, 0 again and again at
// the end with the arguments left alone.
TEST_F(ClassTest, ConstructorsAndCollisionPop) {
    Value a = instance(0), b = instance(0);
    // Popping before any pass has run already answers 0.
    EXPECT_EQ(intResult(builtin("collisionPop", {a, b})), 0);
    Layer* l = layerFromHandle(instanceResult(builtin("new:layer", {})));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(layerGlobals.tail, l);
    // The layer is included in its own list, which lets sprites of this one layer meet each other.
    call(l, kindLayer, "collisionInclude", {instance(l->handle)});
    uint32_t s[3];
    for (int32_t i = 0; i < 3; i++) {
        s[i] = instanceResult(builtin("new:sprite", {}));
        Sprite* sprite = spriteFromHandle(s[i]);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->layer, nullptr);
        call(sprite, kindSprite, "partsInit", {integer(1)});
        // The sprites are never moved apart, and all have the same radius, filter and match, so
        // every two of them collide: 3 * 2 / 2 = 3 pairs.
        call(sprite, kindSprite, "partSetColliderR", {integer(1), integer(4)});
        call(sprite, kindSprite, "partSetColliderFilter", {integer(1), integer(1)});
        call(sprite, kindSprite, "partSetColliderMatch", {integer(1), integer(1)});
        call(sprite, kindSprite, "setLayerTop", {instance(l->handle)});
    }
    builtin("collisionStart", {});
    EXPECT_EQ(collisionState.count, 3);  // (2, 1), (3, 1), (3, 2)
    EXPECT_EQ(intResult(builtin("collisionPop", {a, b})), 1);
    EXPECT_EQ(*valueHandleCell(a), s[1]);
    EXPECT_EQ(*valueHandleCell(b), s[0]);
    // Freeing the first sprite after the pass leaves its handle in the waiting pair (3, 1), which
    // the next pop has to skip.
    objectDestroyByKind(s[0]);
    // An argument that is no instance keeps its value, while the other one still receives its
    // sprite.
    Value notInstance = integer(9);
    EXPECT_EQ(intResult(builtin("collisionPop", {notInstance, b})), 1);  // (3, 2); (3, 1) is gone
    EXPECT_EQ(*valueIntegerCell(notInstance), 9);
    EXPECT_EQ(*valueHandleCell(b), s[1]);
    for (int32_t k = 0; k < 2; k++) EXPECT_EQ(intResult(builtin("collisionPop", {a, b})), 0);
    // Still the sprite from the first pop: the second wrote to other arguments and the empty ones
    // wrote nothing.
    EXPECT_EQ(*valueHandleCell(a), s[1]);
}

}  // namespace
