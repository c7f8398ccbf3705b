// Sprites, parts and layers: part animation frame by frame, bounds and
// colliders, the layer order, hooks that free or move sprites while a layer
// draws, wrap and clipper on real pixels, conversions, sprite copies and the
// texture split.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/limits.h"
#include "core/object_table.h"
#include "objects/animation.h"
#include "objects/hooks.h"
#include "objects/layer.h"
#include "objects/sprite.h"
#include "tests/objects/objects_install_support.h"
#include "tests/render/render_test_support.h"

namespace {

using renderTest::RenderFixture;

// Each test starts with freshly reset hooks and a time step of zero. The base fixture comes up
// first and goes down last, so the sprite objects exist only while the render state does. Layers
// are freed in TearDown; a sprite that is in no layer at the end of a test has to be destroyed by
// that test.
struct SpriteTest : RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        objectsHooksReset();
        objectstest::install();
        // The step is shared state, so it is set back here: at 0 a playing part keeps its frame
        // until a test chooses its own step.
        spriteSetTimeStep(0.0f);
    }
    void TearDown() override {
        layersFreeAll();
        RenderFixture::TearDown();
    }
    // The sprite starts in no layer, so the caller owns it until it is destroyed or appended to a
    // layer.
    static Sprite* spriteWithParts(int32_t n) {
        Sprite* s = spriteCreate(0);
        spritePartsAlloc(s, n);
        return s;
    }
    // Viewport and clipper are the same w x h box at the origin, so a layer clips at the screen
    // edges until a test narrows one of them.
    static Layer* screenLayer(int32_t w, int32_t h) {
        Layer* l = layerCreate(0);
        l->viewport = l->clipper = Rect{0, 0, w, h};
        return l;
    }
};

// Steps a stopped or playing part `calls` times and records the frame after each.
std::vector<int32_t> stepFrames(SpritePart* p, int32_t calls) {
    std::vector<int32_t> frames;
    for (int32_t i = 0; i < calls; i++) {
        spritePartUpdateDraw(p, true, 0, 0, 0, 0, false);
        // The frame is read after the update, so the first entry already includes one step.
        frames.push_back(p->frame);
    }
    return frames;
}

TEST_F(SpriteTest, PartAnimationFrameByFrame) {
    struct Case {
        const char* what;
        int32_t rate, from, to, loopStart;  // loopStart < 0: no loop
        float dt;
        std::vector<int32_t> frames;
        int32_t direction;  // after the last step
    };
    // Traced for rate 10 and dt 0.05, half a frame a step: the positions run 0.5, 1.0, 1.5 and so
    // on, shown as 0, 1, 1, 2, 2, 3, 3. Position 3.5 still shows frame 3. The eighth step reaches
    // 4.0, past the end: without a loop the part stays on 3 with direction 0, with loop start 0 it
    // shows 0 and goes on 0, 1. A step of 10 frames at once does not go round the loop several
    // times; it lands on the loop start.
    const Case cases[] = {
        {"0 to 3 stops on 3", 10, 0, 3, -1, 0.05f, {0, 1, 1, 2, 2, 3, 3, 3, 3, 3}, 0},
        {"0 to 3 loops to 0", 10, 0, 3, 0, 0.05f, {0, 1, 1, 2, 2, 3, 3, 0, 0, 1}, 1},
        {"loop start 2", 10, 0, 3, 2, 0.05f, {0, 1, 1, 2, 2, 3, 3, 2, 2, 3}, 1},
        {"a long step clamps to the end", 10, 0, 3, -1, 1.0f, {3, 3}, 0},
        {"a long looping step jumps to the start", 10, 0, 3, 1, 1.0f, {1, 1}, 1},
        {"down from 5 to 2", 10, 5, 2, -1, 0.1f, {4, 3, 2, 2, 2}, 0},
        {"to the frame shown", 10, 4, 4, -1, 0.1f, {4, 4}, 0},
        {"no time, no advance", 10, 0, 3, -1, 0.0f, {0, 0, 0}, 1},
        {"a negative rate runs backwards", -10, 0, 3, -1, 0.1f, {-1, -2, -3}, 1},
    };
    for (const Case& c : cases) {
        Sprite* s = spriteWithParts(1);
        SpritePart* p = &s->parts[0];
        p->rate = c.rate;
        // Set before the play call, because play starts from the frame shown and takes its
        // direction from it: with frame 5 and target 2 the part counts down.
        p->frame = c.from;
        if (c.loopStart < 0) spritePartPlay(p, c.to);
        else spritePartPlayLoop(p, c.loopStart, c.to);
        spriteSetTimeStep(c.dt);
        EXPECT_EQ(stepFrames(p, int32_t(c.frames.size())), c.frames) << c.what;
        EXPECT_EQ(p->direction, c.direction) << c.what;
        spriteDestroy(s);
    }
    // The fraction carries over a loop; revert turns a part around.
    Sprite* s = spriteWithParts(1);
    SpritePart* p = &s->parts[0];
    p->frame = 2;
    spritePartPlay(p, 6);
    spriteSetTimeStep(0.25f);  // 2.5 frames a step
    stepFrames(p, 1);
    // The fraction is kept beside the whole frame: 2 + 2.5 = 4.5 shows frame 4, and the next step
    // goes on from 4.5.
    EXPECT_EQ(p->frame, 4);
    EXPECT_FLOAT_EQ(p->framePosition, 4.5f);
    // Start and end swap, but the position stays at 4.5, so the part goes back from where it is
    // and not from frame 6.
    spritePartRevert(p);
    EXPECT_EQ(p->direction, -1);
    EXPECT_EQ(p->startFrame, 6);
    EXPECT_EQ(p->endFrame, 2);
    // 4.5 - 2.5 = 2.0 shows frame 2. The next step would go below the end, so the part is held on
    // 2 and its direction becomes 0.
    EXPECT_EQ(stepFrames(p, 2), (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(p->direction, 0);
    // Setting the frame of a playing part is overridden by the next change.
    spritePartPlayLoop(p, 0, 9);
    p->frame = 7;
    stepFrames(p, 1);
    // The step adds to the stored position, which play took from frame 2, and not to the frame
    // field: 2 + 2.5 gives 4, where 7 + 2.5 would have shown 9.
    EXPECT_EQ(p->frame, 4);
    spriteDestroy(s);
}

// A position source drives the part frame by frame; a frame outside the rows
// (a negative rate got it there) leaves the fields as they were; a freed
// animation reads as no source.
TEST_F(SpriteTest, SourcesSampleTheirRowAndNothingOutside) {
    Animation* a = animationCreate(0);
    // The comma operator registers the channel types before their atoms are read; the animation's
    // columns are declared with them.
    const ChannelTypes& t = (registerChannelTypes(), channelTypes());
    Atom types[] = {t.pointType, t.rectType};
    Atom names[] = {atomIntern("pos"), atomIntern("box")};
    animationReset(a, 3, types, 2, names, 2);
    for (int32_t row = 0; row < 4; row++) {
        // Row r holds the point (10r, -10r) and a box from -r to r, so a value read back tells
        // which row it came from. Channels are numbered within their type: the point and the rect
        // are both channel 0.
        animationAddPoint(a, row, 0, AnimationPoint{row * 10, row * -10});
        animationAddRect(a, row, 0, AnimationRect{-row, -row, row, row});
    }
    // The part stores this table handle and not the pointer, which is what lets it notice later
    // that the animation is gone.
    uint32_t handle = objectTableAdd(a);
    Sprite* s = spriteWithParts(1);
    SpritePart* p = &s->parts[0];
    spritePartSetPositionSource(p, handle, 0);
    spritePartSetColliderSource(p, handle, 0);
    EXPECT_EQ(p->x, 0);
    p->rate = 10;
    spritePartPlay(p, 3);
    spriteSetTimeStep(0.1f);
    // Marked valid by hand, so that the draw has to clear the flag itself when a source moves the
    // part.
    s->colliderBoundsValid = 1;
    spriteDraw(s, true, 0, 0, false);
    // One draw is 10 frames a second x 0.1 s = 1 frame, and the sample is taken after the advance:
    // position and collider both come from row 1.
    EXPECT_EQ(p->frame, 1);
    EXPECT_EQ(p->x, 10);
    EXPECT_EQ(p->y, -10);
    EXPECT_EQ(p->colliderX1, 1);
    EXPECT_EQ(s->colliderBoundsValid, 0);  // a source moved the part
    p->frame = -5;
    // True says that a source is there, not that a row was read: for frame -5 the position keeps
    // the 10 of row 1.
    EXPECT_TRUE(spritePartSample(p));
    EXPECT_EQ(p->x, 10);
    // The two sources are read separately. A missing point channel leaves x at 10, while the
    // collider still moves on to row 2.
    p->positionChannel = 3;
    p->frame = 2;
    spritePartSample(p);
    EXPECT_EQ(p->x, 10);  // no such channel
    EXPECT_EQ(p->colliderX1, 2);
    objectTableRemove(handle);
    // The handle leaves the table before the memory goes, so no lookup can reach a destroyed
    // animation.
    animationDestroy(a);
    EXPECT_FALSE(spritePartSample(p));
    spriteDestroy(s);
}

// The visual box is in layer coordinates and includes the sprite's position; the collider box is
// relative to the sprite. The two also count different parts: a hidden part drops out of the
// visual box but still collides, and a part without filter or match bits is drawn but has no
// collider.
TEST_F(SpriteTest, BoundsAndColliders) {
    Sprite* s = spriteWithParts(3);
    s->x = 100;
    s->y = 50;
    SpritePart* p = s->parts;
    p[0].x = 5;
    p[0].y = -5;
    spritePartSetHotspot(&p[0], 4, 4);
    spritePartSetWindow(&p[0], 0, 0, 8, 8);
    spritePartSetColliderSize(&p[0], 3, 2);
    p[0].filterBits = 1;
    spritePartSetWindow(&p[1], 0, 0, 20, 2);
    spritePartSetColliderRadius(&p[1], 10);  // bits 0: no collider
    p[2].shown = 0;
    spritePartSetWindow(&p[2], 0, 0, 100, 100);
    spritePartSetCollider(&p[2], -1, -1, 40, 1);
    p[2].matchBits = 6;
    spriteVisualBounds(s);
    // Part 0 covers x 5 - 4 = 1 to 9 and y -5 - 4 = -9 to -1, part 1 covers 0 to 20 and 0 to 2.
    // Their union is moved by the sprite's (100, 50).
    EXPECT_EQ(s->visualBounds.x0, 100 + 0);
    EXPECT_EQ(s->visualBounds.y0, 50 - 9);
    EXPECT_EQ(s->visualBounds.x1, 100 + 20);
    EXPECT_EQ(s->visualBounds.y1, 50 + 2);
    spriteColliderBounds(s);
    EXPECT_EQ(s->filterBits, 1);
    EXPECT_EQ(s->matchBits, 6);
    // Part 0's half sizes 3 and 2 around (5, -5) give x 2 to 8 and y -7 to -3. The hidden part 2
    // adds -1 to 40 and -1 to 1, so the union is (-1, -7) to (40, 1), without the sprite's
    // position.
    EXPECT_EQ(s->colliderBounds.x0, -1);
    EXPECT_EQ(s->colliderBounds.y0, -7);
    EXPECT_EQ(s->colliderBounds.x1, 40);
    EXPECT_EQ(s->colliderBounds.y1, 1);
    // With part 2 disabled its bits and its box both drop out, which leaves part 0's x range of 2
    // to 8.
    p[2].enabled = 0;
    spriteColliderBounds(s);
    EXPECT_EQ(s->matchBits, 0);
    EXPECT_EQ(s->colliderBounds.x1, 8);
    EXPECT_EQ(s->colliderBounds.x0, 2);
    // Nothing counted: the empty boxes stay empty wherever the sprite is.
    for (int32_t i = 0; i < 3; i++) p[i].enabled = 0;
    // The two signs reach both ends of an empty box: INT_MIN - 5 and INT_MAX + 7 would overflow,
    // so the position must not be added when no part counted.
    s->x = -5;
    s->y = 7;
    spriteVisualBounds(s);
    spriteColliderBounds(s);
    for (const Rect& r : {s->visualBounds, s->colliderBounds}) {
        EXPECT_EQ(r.x0, INT_MAX);
        EXPECT_EQ(r.y0, INT_MAX);
        EXPECT_EQ(r.x1, INT_MIN);
        EXPECT_EQ(r.y1, INT_MIN);
    }
    EXPECT_EQ(s->filterBits | s->matchBits, 0);
    // Window and hotspot defaults in both orders.
    Texture* tex = taggedTexture(32, 16, 1);
    bitmapSetFrameGrid(&tex->bitmap, 1, 1, 0, 0);  // frames of 16 x 16
    p[0].texture = tex->handle;
    spritePartSetHotspot(&p[0], 0, 0);
    spritePartWindowDefault(&p[0]);
    // This centres the hotspot in the window, at (8, 8), but leaves the draw offset alone. The
    // offset is the window corner minus the hotspot and is worked out when the window is set, so
    // it becomes 0 - 8 = -8 only after the second window call.
    spritePartHotspotDefault(&p[0]);
    EXPECT_EQ(p[0].windowRight, 16);
    EXPECT_EQ(p[0].drawOffsetX, 0);  // the old hotspot
    spritePartWindowDefault(&p[0]);
    EXPECT_EQ(p[0].drawOffsetX, -8);
    EXPECT_EQ(p[0].drawOffsetY, -8);
    spriteDestroy(s);
    // Part indices are bounds-checked; a huge count leaves no parts.
    Sprite* t = spriteWithParts(2);
    EXPECT_EQ(spritePart(t, 2), nullptr);
    EXPECT_EQ(spritePart(t, -1), nullptr);
    // The two old parts are gone as well: a refused count leaves the sprite empty, not as it was.
    spritePartsAlloc(t, INT_MAX);
    EXPECT_EQ(t->partCount, 0);
    spriteDestroy(t);
}

// Writes the layer's sprites as letters, x 0 as A, x 1 as B. On the way it checks that each back
// link names the sprite before, that each sprite names this layer and that the tail is the last
// one reached. An empty layer gives an empty string only when its tail is null too.
std::string order(const Layer* l) {
    std::string out;
    const Sprite* prev = nullptr;
    for (const Sprite* s = l->firstSprite; s; s = s->next) {
        if (s->previous != prev || s->layer != l) return "broken";
        out += char('A' + s->x);
        prev = s;
    }
    return prev == l->lastSprite ? out : "broken";
}

TEST_F(SpriteTest, LayerOrderAfterInsertsAndMoves) {
    Layer* l = layerCreate(0);
    Layer* m = layerCreate(0);
    Sprite* s[5];
    for (int32_t i = 0; i < 5; i++) {
        s[i] = spriteCreate(0);
        s[i]->x = i;
    }
    struct Step {
        const char* what;
        void (*op)(Sprite** s, Layer* l, Layer* m);
        const char* inL;
        const char* inM;
    };
    // Each step works on the order the one before it left, so a step cannot be moved or dropped
    // without changing the expected strings after it.
    const Step steps[] = {
        {"append A B C", [](Sprite** s, Layer* l, Layer*) { for (int i = 0; i < 3; i++) spriteLayerAppend(s[i], l); }, "ABC", ""},
        {"append the last", [](Sprite** s, Layer* l, Layer*) { spriteLayerAppend(s[2], l); }, "ABC", ""},
        {"prepend C", [](Sprite** s, Layer* l, Layer*) { spriteLayerPrepend(s[2], l); }, "CAB", ""},
        {"D before C, the first", [](Sprite** s, Layer*, Layer*) { spriteLayerInsertBefore(s[3], s[2]); }, "DCAB", ""},
        {"E after B, the last", [](Sprite** s, Layer*, Layer*) { spriteLayerInsertAfter(s[4], s[1]); }, "DCABE", ""},
        {"D after A", [](Sprite** s, Layer*, Layer*) { spriteLayerInsertAfter(s[3], s[0]); }, "CADBE", ""},
        {"E before A", [](Sprite** s, Layer*, Layer*) { spriteLayerInsertBefore(s[4], s[0]); }, "CEADB", ""},
        {"A to m", [](Sprite** s, Layer*, Layer* m) { spriteLayerAppend(s[0], m); }, "CEDB", "A"},
        {"B before A moves layers", [](Sprite** s, Layer*, Layer*) { spriteLayerInsertBefore(s[1], s[0]); }, "CED", "BA"},
        {"before itself", [](Sprite** s, Layer*, Layer*) { spriteLayerInsertBefore(s[1], s[1]); }, "CED", "BA"},
        {"before a sprite in no layer", [](Sprite** s, Layer*, Layer*) {
             spriteLayerRemove(s[2]);
             // C is in no layer now, so there is no place before it. D stays where it was, and l
             // reads ED.
             spriteLayerInsertBefore(s[3], s[2]);
         }, "ED", "BA"},
        {"append to no layer removes", [](Sprite** s, Layer*, Layer*) { spriteLayerAppend(s[4], nullptr); }, "D", "BA"},
        {"prepend the only one", [](Sprite** s, Layer* l, Layer*) { spriteLayerPrepend(s[3], l); }, "D", "BA"},
    };
    for (const Step& st : steps) {
        st.op(s, l, m);
        EXPECT_EQ(order(l), st.inL) << st.what;
        EXPECT_EQ(order(m), st.inM) << st.what;
    }
    // Freeing a sprite unlinks it; destroying a layer keeps its sprites alive.
    objectDestroyByKind(s[0]->handle);
    EXPECT_EQ(order(m), "B");
    // The handle is kept because a lookup can tell whether the sprite is still alive, which a bare
    // pointer cannot.
    uint32_t b = s[1]->handle;
    objectDestroyByKind(m->handle);
    ASSERT_EQ(spriteFromHandle(b), s[1]);
    EXPECT_EQ(s[1]->layer, nullptr);
    EXPECT_EQ(layerGlobals.head, l);
    EXPECT_EQ(layerGlobals.tail, l);
    // A is already freed and D is still in l. These three are in no layer, so the test has to
    // destroy them itself.
    for (Sprite* x : {s[1], s[2], s[4]}) spriteDestroy(x);
}

// Every include is stored on both sides: in the list of what a layer includes and in the other
// layer's list of who includes it. Linking the same pair again adds nothing, so a ends with itself
// and b in its first list. Destroying a layer has to remove it from the lists of its partners, or
// they would keep a link to freed memory.
TEST_F(SpriteTest, IncludeLinksStayTwoWay) {
    Layer* a = layerCreate(0);
    Layer* b = layerCreate(0);
    Layer* c = layerCreate(0);
    layerLink(a, a);
    layerLink(a, a);
    layerLink(a, b);
    layerLink(c, b);
    layerLink(b, c);
    EXPECT_EQ(a->included.count, 2);
    EXPECT_EQ(a->including.count, 1);
    EXPECT_EQ(b->including.count, 2);
    layerUnlink(a, c);  // not included: nothing
    EXPECT_EQ(c->including.count, 1);
    objectDestroyByKind(b->handle);  // the middle layer
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->previous, a);
    EXPECT_EQ(a->included.count, 1);
    EXPECT_EQ(c->included.count, 0);
    EXPECT_EQ(c->including.count, 0);
    // The layer still includes itself here, so its removal meets its own entry in both of its
    // lists.
    objectDestroyByKind(a->handle);
    EXPECT_EQ(layerGlobals.head, c);
    EXPECT_EQ(layerGlobals.tail, c);
}

// What the hooks of a draw do to the layer.
struct HookPlan {
    Layer* layer = nullptr;
    Layer* other = nullptr;
    std::vector<int32_t> drawn;  // x of every sprite whose hook ran
    // Each value is the x of the sprite whose hook acts. The sprites stand at x 0 to 3, so -1
    // matches none of them.
    int32_t freeAt = -1, freeNextAt = -1, moveNextAt = -1, freeLayerAt = -1;
};
// The hooks receive only a handle and two numbers, so the plan reaches them through this pointer.
// It points at a local of the running case and must be set before the layer draws.
HookPlan* plan;

void planHook(uint32_t handle, int32_t, int32_t) {
    Sprite* s = spriteFromHandle(handle);
    ASSERT_NE(s, nullptr);
    plan->drawn.push_back(s->x);
    if (s->x == plan->freeNextAt) objectDestroyByKind(s->next->handle);
    if (s->x == plan->moveNextAt) spriteLayerAppend(s->next, plan->other);
    if (s->x == plan->freeLayerAt) objectDestroyByKind(plan->layer->handle);
    // This comes last because s is read by the checks above it and does not exist afterwards.
    if (s->x == plan->freeAt) objectDestroyByKind(handle);
}

void recordHook(uint32_t handle, int32_t, int32_t) {
    // The sprite is looked up again from its handle, as a first hook may have freed it.
    if (Sprite* s = spriteFromHandle(handle)) plan->drawn.push_back(s->x);
}

TEST_F(SpriteTest, HooksThatFreeOrMoveSpritesWhileTheLayerDraws) {
    struct Case {
        const char* what;
        int32_t freeAt, freeNextAt, moveNextAt, freeLayerAt;
        std::vector<int32_t> drawn;
        int32_t left;  // sprites left in the layer
    };
    // Sprite 1 acts on itself or on sprite 2. When 2 is freed or moved away, the draw must go on
    // to 3 and must not follow a link read before the hook ran. When sprite 2's hook frees the
    // layer, the draw ends there, and left stays -1 because there is no layer to count.
    const Case cases[] = {
        {"nothing", -1, -1, -1, -1, {0, 1, 2, 3}, 4},
        {"frees itself", 1, -1, -1, -1, {0, 1, 2, 3}, 3},
        {"frees the next", -1, 1, -1, -1, {0, 1, 3}, 3},
        {"moves the next away", -1, -1, 1, -1, {0, 1, 3}, 3},
        {"frees the layer", -1, -1, -1, 2, {0, 1, 2}, -1},
    };
    for (const Case& c : cases) {
        HookPlan p;
        plan = &p;
        p.layer = screenLayer(W, H);
        p.other = layerCreate(0);
        p.freeAt = c.freeAt;
        p.freeNextAt = c.freeNextAt;
        p.moveNextAt = c.moveNextAt;
        p.freeLayerAt = c.freeLayerAt;
        std::vector<uint32_t> handles;
        for (int32_t i = 0; i < 4; i++) {
            Sprite* s = spriteWithParts(1);
            handles.push_back(s->handle);
            s->x = i;
            // With occlusion off a sprite is not skipped for lying outside the clipper; these
            // parts have no window set and so no area to show.
            s->occlude = 0;
            s->beforeDraw = planHook;
            s->afterDraw = recordHook;  // runs only when the sprite survived its first hook
            s->hookData = s->handle;
            spriteLayerAppend(s, p.layer);
        }
        // Taken before the draw, because in one case p.layer points at freed memory afterwards.
        uint32_t layerHandle = p.layer->handle;
        layerDraw(p.layer, true);
        std::vector<int32_t> before;
        for (size_t i = 0; i < p.drawn.size(); i++) {
            // A sprite that survives records its x twice, once from each hook. Dropping equal
            // neighbours turns 0 0 1 2 2 3 3, where sprite 1 freed itself, into 0 1 2 3.
            if (i == 0 || p.drawn[i] != p.drawn[i - 1]) before.push_back(p.drawn[i]);
        }
        EXPECT_EQ(before, c.drawn) << c.what;
        int32_t left = -1;
        if (Layer* l = layerFromHandle(layerHandle)) {
            left = 0;
            for (Sprite* s = l->firstSprite; s; s = s->next) left++;
        }
        EXPECT_EQ(left, c.left) << c.what;
        for (uint32_t h : handles) objectDestroyByKind(h);  // the ones outside any layer too
        layersFreeAll();
    }
    // A plugin handle that names nothing runs nothing.
    Layer* l = screenLayer(W, H);
    Sprite* s = spriteWithParts(1);
    s->occlude = 0;
    spriteSetPlugin(s, 0x12345);
    spriteLayerAppend(s, l);
    layerDraw(l, true);
    EXPECT_EQ(s->layer, l);
}

// A 20 x 8 texture drawn at x 54 of a 64-wide layer with wrap 64: the copy in
// place shows columns 0..9, the copy at -64 columns 10..19; the part steps
// once.
TEST_F(SpriteTest, WrapAndClipperPixelExact) {
    const uint32_t bg = 0xff000000u;
    Texture* tex = taggedTexture(20, 8, 0x80);
    Layer* l = screenLayer(W, H);
    l->wrapWidth = W;
    l->clipper = Rect{0, 0, W, H};
    Sprite* s = spriteWithParts(1);
    s->x = 54;
    s->y = 10;
    SpritePart* p = s->parts;
    p->texture = tex->handle;
    spritePartWindowDefault(p);
    p->rate = 10;
    spritePartPlay(p, 9);
    spriteLayerAppend(s, l);
    l->fixedTimeStep = 0.1f;
    // The flag lasts for one draw: the layer uses the fixed step and clears the flag, so later
    // draws that want the step set it again.
    l->fixedTimeStepSet = 1;
    screenOn(W, H, bg);
    layerDraw(l, true);
    EXPECT_EQ(p->frame, 1);
    EXPECT_EQ(l->fixedTimeStepSet, 0);
    auto expected = [&](int32_t x, int32_t y) -> uint32_t {
        if (y < 10 || y >= 18) return bg;
        // Screen x 54 to 63 reads texture columns 0 to 9, and x 0 to 9 reads 10 to 19, so x 3
        // expects column 13. The tag keeps its alpha of 0x80, so the part's pixels are expected
        // copied and not blended.
        int32_t tx = x >= 54 ? x - 54 : x < 10 ? x + 10 : -1;
        return tx < 0 ? bg : 0x80u << 24 | uint32_t(y - 10) << 12 | uint32_t(tx);
    };
    int32_t wrong = 0;
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) wrong += px(x, y) != expected(x, y);
    EXPECT_EQ(wrong, 0);
    // A window that does not start at 0 is drawn whole at its draw offset.
    Sprite* w = spriteWithParts(1);
    w->x = 20;
    w->y = 30;
    w->parts->texture = tex->handle;
    spritePartSetWindow(w->parts, 4, 2, 10, 6);
    spriteLayerAppend(w, l);
    spriteLayerRemove(s);
    screenOn(W, H, bg);
    layerDraw(l, true);
    wrong = 0;
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            // The window is 6 x 4 pixels and its corner (4, 2) is added to the sprite's (20, 30),
            // so it covers x 24 to 29 and y 32 to 35. A texel therefore lands at its own texture
            // position counted from the sprite.
            bool inside = x >= 24 && x < 30 && y >= 32 && y < 36;
            uint32_t want = inside ? 0x80u << 24 | uint32_t(y - 30) << 12 | uint32_t(x - 20) : bg;
            wrong += px(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
    spriteLayerRemove(w);
    spriteDestroy(w);
    spriteLayerAppend(s, l);
    // Outside the clipper with occlusion: neither drawn nor animated; with
    // occlusion off: animated, drawn off screen.
    s->x = 200;
    // Wrapping has to be off here, or a copy shifted by the wrap width could come back into view.
    l->wrapWidth = 0;
    screenOn(W, H, bg);
    l->fixedTimeStep = 0.1f;
    l->fixedTimeStepSet = 1;
    layerDraw(l, true);
    EXPECT_EQ(p->frame, 1);
    s->occlude = 0;
    l->fixedTimeStepSet = 1;
    layerDraw(l, true);
    EXPECT_EQ(p->frame, 2);
    EXPECT_EQ(countOf(bg), W * H);
    // A clipper edge that only touches the box still draws.
    s->occlude = 1;
    // The box ends exactly where the clipper begins, so no pixel shows, yet the sprite counts as
    // inside and its frame goes from 2 to 3.
    s->x = -20;  // visual box -20 .. 0
    l->fixedTimeStepSet = 1;
    layerDraw(l, true);
    EXPECT_EQ(p->frame, 3);
    // Without a fixed step: speed x frame seconds; speed 0 freezes.
    objectsHooks.frameSeconds = [] { return 0.1f; };
    l->speed = 0.0f;
    layerDraw(l, true);
    EXPECT_EQ(p->frame, 3);
    // 2.0 x 0.1 s is 0.2 s, two frames at rate 10, so the part goes from 3 to 5.
    l->speed = 2.0f;
    layerDraw(l, true);
    EXPECT_EQ(p->frame, 5);
}

TEST_F(SpriteTest, CoordinateConversions) {
    Layer* l = screenLayer(540, 660);
    l->offsetX = 30;
    l->offsetY = -7;
    int32_t x = 100, y = 100;
    // Screen to layer subtracts the offset: 100 - 30 = 70 and 100 + 7 = 107.
    layerScreenToLayer(l, &x, &y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 107);
    layerLayerToScreen(l, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    layerPhysicsFlip(&x, &y);
    EXPECT_EQ(y, -100);
    struct Clamp {
        int32_t x, y, ex, ey;
        bool changed;
    };
    // The far edge belongs to the range: y 660 stays and reports no change, while 700 is pulled
    // back to 660 and reports one.
    for (const Clamp& c : {Clamp{5, 700, 5, 660, true}, Clamp{0, 660, 0, 660, false}, Clamp{-1, -1, 0, 0, true},
                           Clamp{600, 3, 540, 3, true}}) {
        int32_t cx = c.x, cy = c.y;
        EXPECT_EQ(layerClampToViewport(l, &cx, &cy), c.changed);
        EXPECT_EQ(cx, c.ex);
        EXPECT_EQ(cy, c.ey);
    }
    struct Clip {
        Rect in, out;
    };
    // A box wholly outside becomes all zeros. Clamping its edges one by one would leave a box of
    // no width at x 540.
    for (const Clip& c : {Clip{{-10, -10, 20, 20}, {0, 0, 20, 20}}, Clip{{600, 0, 700, 10}, {0, 0, 0, 0}},
                          Clip{{500, 600, 900, 900}, {500, 600, 540, 660}}}) {
        Rect r = c.in;
        layerClipToViewport(l, &r.x0, &r.y0, &r.x1, &r.y1);
        EXPECT_EQ(r.x0, c.out.x0);
        EXPECT_EQ(r.y0, c.out.y0);
        EXPECT_EQ(r.x1, c.out.x1);
        EXPECT_EQ(r.y1, c.out.y1);
    }
    l->clipper = Rect{10, 10, 20, 20};
    x = 0;
    y = 15;
    EXPECT_TRUE(layerClampToClipper(l, &x, &y));
    EXPECT_EQ(x, 10);
    // A new layer takes the screen size of the moment.
    objectsHooks.screenSize = [](int32_t* w, int32_t* h) {
        *w = 320;
        *h = 240;
    };
    Layer* n = layerCreate(0);
    EXPECT_EQ(n->viewport.x1, 320);
    EXPECT_EQ(n->clipper.y1, 240);
}

TEST_F(SpriteTest, CopiesAndCopyOver) {
    Sprite* src = spriteWithParts(2);
    src->parts[0].frame = 3;
    src->parts[1].x = 9;
    src->parts[1].shown = 0;
    src->filterBits = 5;
    Sprite* dst = spriteWithParts(5);
    dst->x = 77;
    // The whole part array is replaced, so five parts become two. The filter bits come along, but
    // the sprite's own x of 77 stays.
    spriteCopyParts(dst, src);
    EXPECT_EQ(dst->partCount, 2);
    EXPECT_EQ(dst->parts[0].frame, 3);
    EXPECT_EQ(dst->parts[1].shown, 0);
    EXPECT_EQ(dst->filterBits, 5);
    EXPECT_EQ(dst->x, 77);
    // Copying a sprite onto itself must keep its parts; freeing the target's array first would
    // lose the source.
    spriteCopyParts(dst, dst);
    EXPECT_EQ(dst->partCount, 2);
    Sprite* over = spriteWithParts(3);
    over->parts[2].x = 42;
    over->parts[1].enabled = 0;
    // Writes over the parts both sprites have, here the first two, and leaves the third alone.
    // Each part written keeps its own shown and enabled flags.
    spriteCopyOver(over, src);
    EXPECT_EQ(over->parts[1].x, 9);
    EXPECT_EQ(over->parts[1].shown, 1);   // its own
    EXPECT_EQ(over->parts[1].enabled, 0);  // its own
    EXPECT_EQ(over->parts[2].x, 42);
    for (Sprite* s : {src, dst, over}) spriteDestroy(s);
}

// 100 x 70: tiles of 64 x 64, 36 x 64, 64 x 6 and 36 x 6.
TEST_F(SpriteTest, TilesAndOpaqueBounds) {
    // The height comes first: 70 rows of 100 pixels, so pixel (x, y) is at y * 100 + x.
    Texture* tex = textureCreate(70, 100, atomIntern("tiles"), nullptr);
    uint32_t* px = tex->bitmap.pixels;
    for (int32_t y = 0; y < 70; y++)
        for (int32_t x = 0; x < 100; x++) px[y * 100 + x] = y < 64 && x < 64 ? 0xff112233u : 0;  // tile 0 opaque
    for (int32_t y = 64; y < 70; y++)
        for (int32_t x = 0; x < 64; x++) px[y * 100 + x] = 0xff000000u;
    px[64 * 100 + 0] = 0;             // tile 2: one hole, box (0, 64) - (64, 70)
    px[66 * 100 + 70] = 0x80000000u;  // tile 3: one half pixel
    Sprite* opaque = spriteWithParts(4);
    Sprite* translucent = spriteCreate(0);
    findTileBounds(tex, opaque, translucent);
    // The four parts given to this sprite beforehand are replaced, not added to. Tile 1 has no
    // visible pixel and becomes a part of neither sprite.
    ASSERT_EQ(opaque->partCount, 1);
    ASSERT_EQ(translucent->partCount, 2);
    struct Want {
        const SpritePart* p;
        int32_t x0, y0, x1, y1;
    };
    for (const Want& w : {Want{&opaque->parts[0], 0, 0, 64, 64}, Want{&translucent->parts[0], 0, 64, 64, 70},
                          Want{&translucent->parts[1], 70, 66, 71, 67}}) {
        EXPECT_EQ(w.p->texture, tex->handle);
        EXPECT_EQ(w.p->x, w.x0);
        EXPECT_EQ(w.p->y, w.y0);
        // Position, hotspot and window corner are the same point. The draw offset is then corner
        // minus hotspot, for tile 3 70 - 70 = 0, and each piece is drawn at the place it had in
        // the texture.
        EXPECT_EQ(w.p->hotspotX, w.x0);
        EXPECT_EQ(w.p->windowLeft, w.x0);
        EXPECT_EQ(w.p->windowTop, w.y0);
        EXPECT_EQ(w.p->windowRight, w.x1);
        EXPECT_EQ(w.p->windowBottom, w.y1);
        EXPECT_EQ(w.p->drawOffsetX, 0);
    }
    // A texture without pixels gives both sprites no parts.
    textureDropPixels(tex);
    findTileBounds(tex, opaque, translucent);
    EXPECT_EQ(opaque->partCount + translucent->partCount, 0);
    spriteDestroy(opaque);
    spriteDestroy(translucent);
}

}  // namespace

namespace {

// A part count past what one script array may hold is refused with one line;
// the sprite keeps no parts, as for any count it cannot take.
TEST(SpriteParts, CountsPastTheLimitAreRefusedWithOneLine) {
    Sprite* s = spriteCreate(0);
    int32_t limit = int32_t(recordCountLimit(int64_t(sizeof(SpritePart))));
    diagSetStderr(true);
    diagReset();
    // One count far past the limit and the first one past it, so a check that is off by one shows.
    for (int32_t n : {INT32_MAX, limit + 1}) {
        // The sprite gets two parts first, so a count of 0 afterwards shows that the refused call
        // dropped them.
        spritePartsAlloc(s, 2);
        testing::internal::CaptureStderr();
        spritePartsAlloc(s, n);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: " + std::to_string(n) +
                                                              " parts are more than a sprite holds (" +
                                                              std::to_string(limit) + ") (partsInit)\n");
        EXPECT_EQ(s->partCount, 0) << n;
    }
    diagReset();
    spriteDestroy(s);
}

}  // namespace
