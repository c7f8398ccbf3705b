#pragma once
// Collision passes: every pair of sprite parts whose bits meet and whose
// collider rectangles overlap, over each layer and the layers it includes,
// stored in one global buffer and handed out one by one. Pairs name their
// sprites by handle: a pair whose sprite was destroyed, or whose part index
// no longer exists, is passed over when handed out.
#include <cstdint>

struct Sprite;

struct CollisionPair {
    uint32_t first;   // sprite handle: its part's filter bits meet the other's match bits
    uint32_t second;  // the other sprite's handle
    int32_t firstPart, secondPart;  // 0-based part indices
};

struct CollisionState {
    CollisionPair* pairs = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t iterator = 0;  // index of the next pair to hand out
};
extern CollisionState collisionState;

// The most pairs a pass keeps; further pairs are dropped.
constexpr int32_t kCollisionPairLimit = 1 << 22;

// The pass: refills the buffer in the order layer, included layer, sprite A,
// sprite B, B's part, A's part. A pair beyond the limit ends the pass with a
// line in the default log.
void findCollisionPairs();
// Runs the pass and hands out the first usable pair; null when none.
const CollisionPair* collisionPairsFirst();
// The next usable pair; null after the last, again and again.
const CollisionPair* collisionPairsNext();
// The buffer's storage goes (process exit).
void collisionFree();
