#include "objects/collision.h"

#include "core/int_math.h"
#include "core/memory.h"
#include "objects/layer.h"
#include "objects/sprite.h"

CollisionState collisionState;

namespace {

void pairAppend(uint32_t first, uint32_t second, int32_t firstPart, int32_t secondPart) {
    CollisionState& c = collisionState;
    if (c.count == c.capacity) {
        if (c.capacity >= kCollisionPairLimit) return;  // full: keep what was found
        int32_t grown = c.capacity ? c.capacity * 2 : 64;
        if (grown > kCollisionPairLimit) grown = kCollisionPairLimit;
        c.pairs = static_cast<CollisionPair*>(memHeapRealloc(c.pairs, size_t(grown) * sizeof(CollisionPair)));
        c.capacity = grown;
    }
    c.pairs[c.count++] = CollisionPair{first, second, firstPart, secondPart};
}

// The sprite test, then the part tests of B's parts against A's.
void testSprites(Sprite* a, Sprite* b) {
    spriteEnsureColliderBounds(b);
    if ((a->matchBits & b->filterBits) == 0 && (a->filterBits & b->matchBits) == 0) return;
    const Rect& ra = a->colliderBounds;
    const Rect& rb = b->colliderBounds;
    if (int64_t(b->x) + rb.x0 > int64_t(a->x) + ra.x1 || int64_t(b->y) + rb.y0 > int64_t(a->y) + ra.y1 ||
        int64_t(b->x) + rb.x1 < int64_t(a->x) + ra.x0 || int64_t(b->y) + rb.y1 < int64_t(a->y) + ra.y0)
        return;
    for (int32_t j = 0; j < b->partCount; j++) {
        const SpritePart& pb = b->parts[j];
        if (pb.filterBits == 0 && pb.matchBits == 0) continue;
        int64_t bx = int64_t(b->x) + pb.x, by = int64_t(b->y) + pb.y;
        for (int32_t k = 0; k < a->partCount; k++) {
            const SpritePart& pa = a->parts[k];
            bool f = (pb.filterBits & pa.matchBits) != 0;
            bool g = (pb.matchBits & pa.filterBits) != 0;
            if (!f && !g) continue;
            int64_t dx = bx - (int64_t(a->x) + pa.x), dy = by - (int64_t(a->y) + pa.y);
            if (pb.colliderX0 + dx > pa.colliderX1 || pb.colliderY0 + dy > pa.colliderY1 ||
                pb.colliderX1 + dx < pa.colliderX0 || pb.colliderY1 + dy < pa.colliderY0)
                continue;
            if (f) pairAppend(b->handle, a->handle, j, k);
            else pairAppend(a->handle, b->handle, k, j);
        }
    }
}

// A pair whose sprites are alive and whose part indices exist.
bool pairUsable(const CollisionPair& p) {
    Sprite* first = spriteFromHandle(p.first);
    Sprite* second = spriteFromHandle(p.second);
    return first && second && p.firstPart >= 0 && p.firstPart < first->partCount && p.secondPart >= 0 &&
           p.secondPart < second->partCount;
}

}  // namespace

void findCollisionPairs() {
    collisionState.count = 0;
    for (Layer* l = layerGlobals.head; l; l = l->next) {
        for (int32_t m = 0; m < l->included.count; m++) {
            Layer* other = l->included.items[m];
            for (Sprite* a = l->firstSprite; a; a = a->next) {
                spriteEnsureColliderBounds(a);
                for (Sprite* b = other == l ? a->next : other->firstSprite; b; b = b->next) testSprites(a, b);
            }
        }
    }
}

const CollisionPair* collisionPairsFirst() {
    findCollisionPairs();
    collisionState.iterator = 0;
    return collisionPairsNext();
}

const CollisionPair* collisionPairsNext() {
    CollisionState& c = collisionState;
    while (c.iterator >= 0 && c.iterator < c.count) {
        const CollisionPair& p = c.pairs[c.iterator++];
        if (pairUsable(p)) return &p;
    }
    return nullptr;
}

void collisionFree() {
    if (collisionState.pairs) memHeapFree(collisionState.pairs);
    collisionState = CollisionState();
}
