/*
 * Keeps particles in chained fixed-size blocks, ages and moves them, and draws them. Emission asks
 * particleChainSlot for a place, which takes blocks from the shared particlePool; stepping removes
 * dead particles and gives emptied blocks back to it. The live particles of a block stay packed at
 * its front, which the stepping and drawing loops rely on. The drawing functions leave the chain
 * unchanged and derive colour or frame from the remaining life.
 */
#include "objects/particles.h"

#include <algorithm>

#include "core/int_math.h"
#include "core/memory.h"
#include "render/brush.h"
#include "render/line_draw.h"
#include "render/rect_draw.h"
#include "render/render_state.h"
#include "render/texture.h"

ParticlePool particlePool;

// ---- blocks and the pool ----

ParticleBlock* particleBlockTake() {
    // Only the link and the count are reset. The particles keep whatever the memory held, so an
    // emitter has to fill in each field of a slot.
    ParticlePool& pool = particlePool;
    ParticleBlock* block = pool.head;
    if (block) {
        pool.head = block->next;
        pool.count--;
    } else {
        block = static_cast<ParticleBlock*>(memAllocDefault(int32_t(sizeof(ParticleBlock))));
        if (!block) return nullptr;
    }
    block->next = nullptr;
    block->count = 0;
    return block;
}

void particleBlockGive(ParticleBlock* block) {
    ParticlePool& pool = particlePool;
    // The block must already be unlinked from its chain: it is either freed or has its next
    // overwritten with the pool's link.
    if (pool.count >= kParticlePoolLimit) {
        memFree(block);
        return;
    }
    block->next = pool.head;
    pool.head = block;
    pool.count++;
}

void particleChainGive(ParticleBlock* first) {
    while (first) {
        // Read next first, because giving the block back frees or relinks it.
        ParticleBlock* next = first->next;
        particleBlockGive(first);
        first = next;
    }
}

void particlePoolDrain() {
    ParticlePool& pool = particlePool;
    while (pool.head) {
        ParticleBlock* next = pool.head->next;
        memFree(pool.head);
        pool.head = next;
    }
    pool.count = 0;
}

int32_t particleChainCount(const ParticleBlock* first) {
    int32_t n = 0;
    for (; first; first = first->next) n = intAdd(n, first->count);
    return n;
}

// ---- stepping ----

namespace {

// A dead particle takes the block's last one, which is aged in the same pass.
// A life that is not above 0 (NaN included) is dead, so a decrement that is
// not a number ends the particle at its first step.
template <bool Gravity>
void blockStep(ParticleBlock* block, float dt, float gx, float gy) {
    // Order within the block is not kept. With 5 live and number 1 dying, number 4 is copied into
    // place 1, count becomes 4 and i stays at 1, so the moved particle is aged next.
    Particle* p = block->particles;
    int32_t count = block->count;
    for (int32_t i = 0; i < count;) {
        Particle& q = p[i];
        q.life -= q.decrement * dt;
        if (!(q.life > 0.0f)) {
            q = p[--count];
            continue;
        }
        // gx and gy are added as they are, not scaled by dt, so they stand for the velocity change
        // of the whole step. The position below already uses the changed velocity.
        if (Gravity) {
            q.vx += gx;
            q.vy += gy;
        }
        q.x += q.vx * dt;
        q.y += q.vy * dt;
        i++;
    }
    block->count = count;
}

template <bool Gravity>
void chainStep(ParticleBlock** head, float dt, float gx, float gy) {
    ParticleBlock* first = *head;
    if (!first) return;
    // The blocks after the first go first, because previous starts at the first block and must
    // stay valid while the rest are unlinked. The head is stepped last, when its next already
    // names a surviving block or null.
    ParticleBlock* previous = first;
    for (ParticleBlock* b = first->next; b;) {
        ParticleBlock* next = b->next;
        blockStep<Gravity>(b, dt, gx, gy);
        if (b->count == 0) {
            previous->next = next;
            particleBlockGive(b);
        } else {
            previous = b;
        }
        b = next;
    }
    blockStep<Gravity>(first, dt, gx, gy);
    if (first->count == 0) {
        *head = first->next;
        particleBlockGive(first);
    }
}

}  // namespace

// A cursor kept from before a step may name a block that has since gone to the pool, so emission
// after it should start from a null cursor.
void particleChainStep(ParticleBlock** head, float dt) { chainStep<false>(head, dt, 0.0f, 0.0f); }

void particleChainStepGravity(ParticleBlock** head, float dt, float gx, float gy) {
    chainStep<true>(head, dt, gx, gy);
}

Particle* particleChainSlot(ParticleBlock** head, ParticleBlock** cursor) {
    if (!*head) {
        *head = particleBlockTake();
        if (!*head) return nullptr;
    }
    ParticleBlock* b = *cursor ? *cursor : *head;
    // The slot is not reserved: until the caller raises the count, another call returns the same
    // one. If no block can be added, the cursor stays where it was.
    while (b->count >= kParticlesPerBlock) {
        if (!b->next) {
            b->next = particleBlockTake();
            if (!b->next) return nullptr;
        }
        b = b->next;
    }
    *cursor = b;
    return &b->particles[b->count];
}

// ---- colours ----

namespace {

// trunc(life x 16), kept inside 0 .. 2^24 so that no product overflows.
int32_t lifeLevel(float life) {
    // Birth life 4096 gives 65536, which the shifts by 16 below treat as full strength. The
    // negated test also sends NaN to 0.
    float c = life * 16.0f;
    if (!(c > 0.0f)) return 0;
    return c >= 16777216.0f ? 16777216 : int32_t(c);
}

uint32_t channelByLevel(int32_t channel, int32_t c) {
    // At half life c is 32768, so a channel of 200 becomes 100. The product is taken in 64 bits,
    // and a negative channel ends at 0.
    int64_t v = (int64_t(channel) * c) >> 16;
    return uint32_t(std::clamp<int64_t>(v, 0, 255));
}

}  // namespace

uint32_t particlePointColour(const Particle& p) {
    int32_t c = lifeLevel(p.life);
    // A newborn particle gives 65536 >> 8 = 256, one too many for a byte, hence the cap at 255.
    uint32_t a = uint32_t(std::min(c >> 8, 255));
    return a << 24 | channelByLevel(p.r, c) << 16 | channelByLevel(p.g, c) << 8 | channelByLevel(p.b, c);
}

uint32_t particleIndexColour(const Particle& p) {
    // With a = 3 and life 1024 the column is 16384 >> 8 = 64, and the index 3 * 256 + 64 = 832.
    int32_t column = std::min(lifeLevel(p.life) >> 8, 255);
    return uint32_t(int32_t(p.a) * 256 + column);
}

int32_t particleSpriteFrame(const Particle& p, int32_t s) {
    int32_t c = lifeLevel(p.life);
    int32_t columns = int32_t(1) << s;
    // With s = 3, a = 2, b = 1 and life 2048 the column is 32768 >> 13 = 4, giving frame 16 + 4 +
    // 1 = 21. At birth the shift gives 8, which is held to the last column, 7.
    return intAdd(intAdd(intShl(p.a, s), std::min(c >> (16 - s), columns - 1)), p.b);
}

// ---- drawing ----

namespace {

template <uint32_t (*Colour)(const Particle&)>
void drawPointChain(const ParticleBlock* first, int32_t ox, int32_t oy) {
    // One draw call per block; the buffers fit because a block's count never exceeds
    // kParticlesPerBlock.
    int32_t xs[kParticlesPerBlock], ys[kParticlesPerBlock];
    int32_t colours[kParticlesPerBlock];
    for (const ParticleBlock* b = first; b; b = b->next) {
        int32_t n = b->count;
        for (int32_t i = 0; i < n; i++) {
            const Particle& p = b->particles[i];
            xs[i] = intAdd(floatToInt(p.x), ox);
            ys[i] = intAdd(floatToInt(p.y), oy);
            colours[i] = int32_t(Colour(p));
        }
        particlesDraw(n, xs, ys, colours);
    }
}

}  // namespace

void particleBlockDrawPoints(const ParticleBlock* first, int32_t ox, int32_t oy) {
    drawPointChain<particlePointColour>(first, ox, oy);
}

void particleBlockDrawIndexed(const ParticleBlock* first, int32_t ox, int32_t oy) {
    drawPointChain<particleIndexColour>(first, ox, oy);
}

void particleBlockDrawSprites(const ParticleBlock* first, int32_t ox, int32_t oy, int32_t frameShift) {
    Texture* texture = textureFromHandle(brushCurrentNode()->texture);
    if (!texture) return;
    const Bitmap& bitmap = texture->bitmap;
    // Keeps the shifts in particleSpriteFrame within range: 16 - s stays between 1 and 16.
    int32_t s = std::clamp(frameShift, 0, 15);
    bool frames = bitmap.frameTotal != 0;
    int32_t w = frames ? bitmap.frameWidth : bitmap.width;
    int32_t h = frames ? bitmap.frameHeight : bitmap.height;
    for (const ParticleBlock* b = first; b; b = b->next) {
        for (int32_t i = 0; i < b->count; i++) {
            const Particle& p = b->particles[i];
            int32_t sx = intAdd(floatToInt(p.x), ox), sy = intAdd(floatToInt(p.y), oy);
            renderSetColor(uint32_t(intAdd(intMul(p.r, 256), p.g)));
            brushDrawSprite(sx, sy, 0, 0, w, h, frames ? particleSpriteFrame(p, s) : -1);
        }
    }
}
