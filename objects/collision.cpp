#include "objects/collision.h"

#include <cstdio>

#include "core/int_math.h"
#include "core/log_sink.h"
#include "core/memory.h"
#include "core/object_census.h"
#include "objects/layer.h"
#include "objects/sprite.h"

CollisionState collisionState;

namespace {

// The pairs of the last test name sprites by handle, outside managed blocks:
// the object census reads them here.
void collisionPairsCensus() {
    objectCensusSeeWords(collisionState.pairs, uint64_t(collisionState.count) * sizeof(CollisionPair));
}

// False once a pair finds the buffer full: the pass keeps what it found.
bool pairAppend(uint32_t first, uint32_t second, int32_t firstPart, int32_t secondPart) {
    CollisionState& c = collisionState;
    if (c.count == c.capacity) {
        if (c.capacity >= kCollisionPairLimit) return false;
        int32_t grown = c.capacity ? c.capacity * 2 : 64;
        if (grown > kCollisionPairLimit) grown = kCollisionPairLimit;
        c.pairs = static_cast<CollisionPair*>(memHeapRealloc(c.pairs, size_t(grown) * sizeof(CollisionPair)));
        objectCensusAddSource(collisionPairsCensus);
        c.capacity = grown;
    }
    c.pairs[c.count++] = CollisionPair{first, second, firstPart, secondPart};
    return true;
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

// The part tests of B's parts (outer) against A's (inner); false when a
// pair was dropped.
bool testParts(const Sprite* a, const Sprite* b) {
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
            bool kept = f ? pairAppend(b->handle, a->handle, j, k) : pairAppend(a->handle, b->handle, k, j);
            if (!kept) return false;
        }
    }
    return true;
}

// Every A of the layer against the candidates B: the later sprites of the
// same layer, or every sprite of another. The bits and the box must pass
// before any part is looked at. False when a pair was dropped.
bool testLists(const CandidateList& as, const CandidateList& bs, bool same) {
    for (int32_t i = 0; i < as.count; i++) {
        const Candidate a = as.items[i];
        for (int32_t j = same ? i + 1 : 0; j < bs.count; j++) {
            const Candidate& b = bs.items[j];
            if ((a.match & b.filter) == 0 && (a.filter & b.match) == 0) continue;
            if (b.x0 > a.x1 || b.y0 > a.y1 || b.x1 < a.x0 || b.y1 < a.y0) continue;
            if (!testParts(a.sprite, b.sprite)) return false;
        }
    }
    return true;
}

// Both lists of the layer and one of its included layers.
bool testLayerPair(Layer* l, Layer* other) {
    if (other == l) return testLists(layerCandidates, layerCandidates, true);
    candidatesFill(otherCandidates, other);
    return testLists(layerCandidates, otherCandidates, false);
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
// candidate is refreshed where it is met. The first pair that finds the
// buffer full ends the pass: the rest of the pairs could only be dropped.
void findCollisionPairs() {
    collisionState.count = 0;
    for (Layer* l = layerGlobals.head; l; l = l->next) {
        if (l->included.count == 0) continue;
        candidatesFill(layerCandidates, l);
        for (int32_t m = 0; m < l->included.count; m++) {
            if (testLayerPair(l, l->included.items[m])) continue;
            char line[96];
            snprintf(line, sizeof line, "collision pass: pair buffer full at %d pairs, later pairs dropped\n",
                     int(kCollisionPairLimit));
            logSinkWriteText(&defaultLog, line);
            return;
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
