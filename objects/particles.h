#pragma once
// Particles live in blocks of 64 with a live count; empty blocks go back to
// one global last-in first-out pool of up to 32768 blocks, so a running game
// stops allocating once the pool holds enough. This file holds the blocks,
// the pool, stepping and the three ways of drawing a block chain.
#include <cstdint>

struct Particle {
    float x, y;        // relative to the emitter, or layer coordinates
    float vx, vy;      // units per second
    float life;        // 4096 at birth; dead at 0 or below
    float decrement;   // life units lost per second
    int16_t r, g, b, a;
};

constexpr int32_t kParticlesPerBlock = 64;
constexpr int32_t kParticlePoolLimit = 0x8000;
constexpr float kParticleBirthLife = 4096.0f;

struct ParticleBlock {
    Particle particles[kParticlesPerBlock];  // the first count are live
    ParticleBlock* next;
    int32_t count;
};

struct ParticlePool {
    ParticleBlock* head;  // free blocks, linked through next, last given first
    int32_t count;
};
extern ParticlePool particlePool;

// The pool's last block (emptied) or a new empty one; null when memory runs out.
ParticleBlock* particleBlockTake();
// Into the pool while it holds fewer than 32768 blocks, else freed.
void particleBlockGive(ParticleBlock* block);
// Gives every block of a chain back.
void particleChainGive(ParticleBlock* first);
// Frees every pooled block (tests and shut-down).
void particlePoolDrain();

// Ages and moves every particle of the chain by dt, adding (gx, gy) to the
// velocities first when gravity is set; emptied blocks go to the pool and
// the head moves on when it empties. The chain never keeps an empty block.
void particleChainStep(ParticleBlock** head, float dt);
void particleChainStepGravity(ParticleBlock** head, float dt, float gx, float gy);
int32_t particleChainCount(const ParticleBlock* first);

// The next free slot for emission: the first block from *cursor on with
// room (a new block appended at the end); *cursor starts at the chain head.
// Null when no block can be had. The caller raises the block's count.
Particle* particleChainSlot(ParticleBlock** head, ParticleBlock** cursor);

// Drawing at an offset (Parts of the renderer take the origin and viewport):
// coloured points fading with life; palette-indexed points (row A, column by
// age); texture frames through the current brush (row A of 2^shift frames,
// column by age, plus B).
void particleBlockDrawPoints(const ParticleBlock* first, int32_t offsetX, int32_t offsetY);
void particleBlockDrawIndexed(const ParticleBlock* first, int32_t offsetX, int32_t offsetY);
void particleBlockDrawSprites(const ParticleBlock* first, int32_t offsetX, int32_t offsetY, int32_t frameShift);

// The colour word of a point-drawn particle and the palette index of an
// indexed one (channels kept to 0 .. 255).
uint32_t particlePointColour(const Particle& p);
uint32_t particleIndexColour(const Particle& p);
int32_t particleSpriteFrame(const Particle& p, int32_t frameShift);
