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

// One sprite as the sprite test sees it: its collider box at its position
// and its bits, laid out flat so the candidate loop stays in the cache.
struct Candidate {
    int64_t x0, y0, x1, y1;
    int32_t filter, match;
    Sprite* sprite;
};

struct CandidateList {
    Candidate* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
CandidateList layerCandidates, otherCandidates;

// The layer's sprites in list order, their bounds brought up to date.
void candidatesFill(CandidateList& list, const Layer* layer) {
    list.count = 0;
    for (Sprite* s = layer->firstSprite; s; s = s->next) {
        if (list.count == list.capacity) {
            int32_t grown = list.capacity ? list.capacity * 2 : 256;
            list.items = static_cast<Candidate*>(memHeapRealloc(list.items, size_t(grown) * sizeof(Candidate)));
            list.capacity = grown;
        }
        spriteEnsureColliderBounds(s);
        const Rect& b = s->colliderBounds;
        list.items[list.count++] = Candidate{int64_t(s->x) + b.x0, int64_t(s->y) + b.y0, int64_t(s->x) + b.x1,
                                             int64_t(s->y) + b.y1, s->filterBits, s->matchBits, s};
    }
}

void candidatesFree(CandidateList& list) {
    if (list.items) memHeapFree(list.items);
    list = CandidateList();
}

// The part tests of B's parts (outer) against A's (inner).
void testParts(const Sprite* a, const Sprite* b) {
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

// Every A of the layer against the candidates B: the later sprites of the
// same layer, or every sprite of another. The bits and the box must pass
// before any part is looked at.
void testLists(const CandidateList& as, const CandidateList& bs, bool same) {
    for (int32_t i = 0; i < as.count; i++) {
        const Candidate a = as.items[i];
        for (int32_t j = same ? i + 1 : 0; j < bs.count; j++) {
            const Candidate& b = bs.items[j];
            if ((a.match & b.filter) == 0 && (a.filter & b.match) == 0) continue;
            if (b.x0 > a.x1 || b.y0 > a.y1 || b.x1 < a.x0 || b.y1 < a.y0) continue;
            testParts(a.sprite, b.sprite);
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

// Bounds are refreshed once per sprite and layer pair before the loops; the
// pass changes no sprite, so the pairs come in the same order as when each
// candidate is refreshed where it is met.
void findCollisionPairs() {
    collisionState.count = 0;
    for (Layer* l = layerGlobals.head; l; l = l->next) {
        if (l->included.count == 0) continue;
        candidatesFill(layerCandidates, l);
        for (int32_t m = 0; m < l->included.count; m++) {
            Layer* other = l->included.items[m];
            if (other == l) {
                testLists(layerCandidates, layerCandidates, true);
            } else {
                candidatesFill(otherCandidates, other);
                testLists(layerCandidates, otherCandidates, false);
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
    candidatesFree(layerCandidates);
    candidatesFree(otherCandidates);
    if (collisionState.pairs) memHeapFree(collisionState.pairs);
    collisionState = CollisionState();
}
