// Collision passes: pairs in the order layer, included layer, sprite A,
// sprite B, B's part, A's part; which sprite comes first; pairs naming a
// destroyed sprite or a part that no longer exists are passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_table.h"
#include "objects/collision.h"
#include "objects/layer.h"
#include "objects/sprite.h"
#include "script/engine_kinds.h"
#include "tests/objects/default_log_support.h"
#include "tests/objects/objects_install_support.h"

namespace {

struct CollisionTest : ::testing::Test {
    void SetUp() override {
        objectstest::install();
    }
    void TearDown() override {
        layersFreeAll();
        collisionFree();
    }
    // A sprite at (x, y) in the layer whose one part has a 10 x 10 collider
    // around it and the given bits; named by its x for the pair lists.
    static Sprite* box(Layer* l, int32_t x, int32_t y, int32_t filter, int32_t match, int32_t parts = 1) {
        Sprite* s = spriteCreate(0);
        spritePartsAlloc(s, parts);
        for (int32_t i = 0; i < parts; i++) {
            spritePartSetColliderSize(&s->parts[i], 5, 5);
            s->parts[i].filterBits = filter;
            s->parts[i].matchBits = match;
        }
        s->x = x;
        s->y = y;
        spriteLayerAppend(s, l);
        return s;
    }
    // Every pair handed out as "first.part-second.part" with sprites named by x.
    static std::string pairs() {
        std::string out;
        for (const CollisionPair* p = collisionPairsFirst(); p; p = collisionPairsNext()) {
            if (!out.empty()) out += ' ';
            out += std::to_string(spriteFromHandle(p->first)->x) + "." + std::to_string(p->firstPart) + "-" +
                   std::to_string(spriteFromHandle(p->second)->x) + "." + std::to_string(p->secondPart);
        }
        return out;
    }
};

TEST_F(CollisionTest, PairsInOrder) {
    Layer* l = layerCreate(0);
    EXPECT_EQ(pairs(), "");
    box(l, 1, 0, 1, 1);
    box(l, 2, 0, 1, 1);
    box(l, 3, 0, 1, 1);
    EXPECT_EQ(pairs(), "");  // no layer includes any
    layerLink(l, l);
    // Both ways: the candidate (the later sprite) comes first.
    EXPECT_EQ(pairs(), "2.0-1.0 3.0-1.0 3.0-2.0");
    EXPECT_EQ(collisionPairsNext(), nullptr);
    EXPECT_EQ(collisionPairsNext(), nullptr);
    layersFreeAll();

    // One way: the part whose filter meets the other's match comes first.
    l = layerCreate(0);
    layerLink(l, l);
    box(l, 1, 0, 1, 0);
    box(l, 2, 0, 0, 1);
    EXPECT_EQ(pairs(), "1.0-2.0");
    box(l, 40, 0, 1, 1);  // apart
    box(l, 4, 0, 2, 2);   // bits do not meet
    EXPECT_EQ(pairs(), "1.0-2.0");
    box(l, 11, 10, 0, 1);  // touches sprite 1 at the corner only
    EXPECT_EQ(pairs(), "1.0-2.0 1.0-11.0");
    layersFreeAll();

    // Two layers: positions compare as they are, offsets play no part; the
    // included layer's sprite is the candidate, parts of B outside.
    Layer* p = layerCreate(0);
    Layer* q = layerCreate(0);
    q->offsetX = 500;
    layerLink(p, q);
    box(p, 1, 0, 1, 1, 2);
    Sprite* b = box(q, 2, 0, 1, 1, 2);
    EXPECT_EQ(pairs(), "2.0-1.0 2.0-1.1 2.1-1.0 2.1-1.1");
    layerLink(q, p);
    EXPECT_EQ(pairs(), "2.0-1.0 2.0-1.1 2.1-1.0 2.1-1.1 1.0-2.0 1.0-2.1 1.1-2.0 1.1-2.1");
    // A disabled part still yields pairs while its sprite passes through the other.
    b->parts[1].enabled = 0;
    b->colliderBoundsValid = 0;
    EXPECT_EQ(pairs(), "2.0-1.0 2.0-1.1 2.1-1.0 2.1-1.1 1.0-2.0 1.0-2.1 1.1-2.0 1.1-2.1");
}

TEST_F(CollisionTest, PairsOfDestroyedSpritesOrReplacedPartsArePassedOver) {
    Layer* l = layerCreate(0);
    layerLink(l, l);
    Sprite* a = box(l, 1, 0, 1, 1, 2);
    Sprite* b = box(l, 2, 0, 1, 1);
    box(l, 3, 0, 1, 1);
    const CollisionPair* first = collisionPairsFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(collisionState.count, 5);
    spritePartsAlloc(a, 1);            // part 1 of sprite 1 is gone
    objectDestroyByKind(b->handle);  // sprite 2 is gone
    std::string rest;
    for (const CollisionPair* p = collisionPairsNext(); p; p = collisionPairsNext())
        rest += std::to_string(p->firstPart) + std::to_string(p->secondPart) + " ";
    // Left: (3, 1) part 0 only; pairs of sprite 2 and of part 1 skipped.
    EXPECT_EQ(rest, "00 ");
}

// Two or three sprites of many parts on one spot: the buffer fills with the
// first pairs found; a pass that meets a pair beyond it stops there and says
// so in one line.
TEST_F(CollisionTest, AFullBufferEndsThePassAndLogsThatPairsWereDropped) {
    const char* dropped = "collision pass: pair buffer full at 4194304 pairs, later pairs dropped\n";
    struct Case {
        const char* label;
        std::vector<int32_t> parts;  // per sprite, in layer order
        int32_t pairs;
        const char* log;
    } cases[] = {
        {"exactly full", {2048, 2048}, kCollisionPairLimit, ""},
        {"one pair of parts more", {2048, 2049}, kCollisionPairLimit, dropped},
        {"a third sprite after the buffer filled", {2048, 2048, 1}, kCollisionPairLimit, dropped},
        {"below the limit", {2, 2, 2}, 12, ""},
    };
    logtest::DefaultLogCapture log;
    for (const Case& c : cases) {
        Layer* l = layerCreate(0);
        layerLink(l, l);
        int32_t x = 1;
        for (int32_t n : c.parts) box(l, x++, 0, 1, 1, n);
        findCollisionPairs();
        EXPECT_EQ(collisionState.count, c.pairs) << c.label;
        EXPECT_EQ(log.take(), c.log) << c.label;
        layersFreeAll();
    }
}

}  // namespace
