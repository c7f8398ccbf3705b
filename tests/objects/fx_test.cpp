// Particle effects stepped frame by frame with a fixed seed: emission counts,
// deaths, sources, axis and layer space, the part lists, drawing into a plain
// screen, and the fx class's methods.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../render/render_test_support.h"
#include "core/object_table.h"
#include "core/random.h"
#include "objects/animator.h"
#include "objects/fx.h"
#include "objects/particles.h"
#include "objects/sprite.h"
#include "script/temporaries.h"
#include "tests/objects/objects_install_support.h"

namespace {

using renderTest::floatsValue;
using renderTest::floatValue;
using renderTest::intsValue;
using renderTest::intValue;

Value atomValue(const char* name) { return tempAtom(atomIntern(name)); }
// The handle is written through the value's cell, so the value names an engine object without
// owning it.
Value instanceValue(uint32_t handle) {
    Value v = tempInstance();
    *valueHandleCell(v) = handle;
    return v;
}

// The generator's rule, written out again for the expected values.
struct Lcg {
    // Unsigned on purpose: the multiplication in next() is meant to wrap at 32 bits, and a signed
    // state would make that overflow undefined.
    uint32_t state;
    int32_t next() {
        state = state * 214013u + 2531011u;
        // Keeps bits 16 to 30 of the state, so a draw lies between 0 and 32767.
        return int32_t((state >> 16) & 0x7fff);
    }
    // A draw of 0 gives lo and 32767 gives hi up to rounding; hi may be the smaller one. The tests
    // compare floats for equality, so regrouping this expression can break them.
    float range(float lo, float hi) { return lo + float(next()) * (hi - lo) * (1.0f / 32767.0f); }
};

// Copies the particles out in chain order, block by block and slot by slot. The copy does not
// follow later steps, so a test must call this again after fxStep.
std::vector<Particle> particlesOf(const FxEmitter* e) {
    std::vector<Particle> all;
    for (const ParticleBlock* b = e->particles; b; b = b->next)
        for (int32_t i = 0; i < b->count; i++) all.push_back(b->particles[i]);
    return all;
}

int32_t liveCount(const FxEmitter* e) { return particleChainCount(e->particles); }

class FxTest : public renderTest::RenderFixture {
protected:
    // Emitters that TearDown destroys. A test that frees one earlier, itself or through its
    // sprite, must erase it from here, or TearDown reads the handle out of freed memory.
    std::vector<FxEmitter*> made;
    void SetUp() override {
        RenderFixture::SetUp();
        objectstest::install();
        // Both random states start afresh, so the values a test sees do not depend on the tests
        // run before it.
        rngSeed(1);
        fxRandomWordReset();
    }
    void TearDown() override {
        // Runs ahead of the base TearDown, while the fixture the emitters were made under is still
        // up.
        for (FxEmitter* e : made) objectDestroyByKind(e->handle);
        RenderFixture::TearDown();
    }
    FxEmitter* emitter() {
        FxEmitter* e = fxCreate(0);
        made.push_back(e);
        return e;
    }
    // Looks the handler up by name as a script call would, then runs it on the emitter. A missing
    // handler ends only this helper, not the calling test, and leaves out untouched. The record
    // copied to out carries the result as a pointer.
    void method(FxEmitter* e, const char* name, std::initializer_list<Value> args, CallRecord* out = nullptr) {
        MethodHandler h = scriptProviderMethod(kindFx, name);
        ASSERT_NE(h, nullptr) << name;
        CallRecord r = renderTest::record(args);
        h(e, &r);
        if (out) *out = r;
    }
    // Adds one particle. The rate is the share of a full life of 4096 lost per second, so 2 means
    // 8192 a second. The colour is packed with A in the top byte, then R, G and B.
    void insert(FxEmitter* e, float x, float y, float vx, float vy, float rate, uint32_t colour) {
        float v[4] = {x, y, vx, vy};
        int32_t c = int32_t(colour);
        fxInsertParticles(e, 1, v, 4, &rate, 1, &c, 1);
    }
};

TEST_F(FxTest, EmissionCountsFollowRateTimesStepTruncated) {
    struct Case {
        float rate, dt;
        int32_t steps, expected;
    } cases[] = {
        {30, 1.0f / 60, 6, 0},   // 0.5 a step: nothing, the fraction is not carried
        {30, 1.0f / 20, 6, 6},   // one a step
        {50, 0.1f, 1, 5},
        {1e30f, 0.001f, 1, kFxEmitCap},  // saturated
        {NAN, 1, 1, 0},
    };
    for (const Case& c : cases) {
        FxEmitter* e = emitter();
        e->pRate = c.rate;
        // A life of 100 seconds loses only about 41 of 4096 in a second, so the live count equals
        // the number emitted.
        e->lifeMin = e->lifeMax = 100;  // nobody dies here
        for (int32_t i = 0; i < c.steps; i++) fxStep(e, c.dt, 0, 0, 0, 0);
        EXPECT_EQ(liveCount(e), c.expected) << c.rate << " at " << c.dt;
        // The emitter itself stays until TearDown; its particles, up to kFxEmitCap of them, need
        // not wait that long.
        fxClear(e);
    }
}

TEST_F(FxTest, RandomEmissionDrawsEachValueInOrder) {
    FxEmitter* e = emitter();
    rngSeed(7);
    fxEmit(e, 1, 0, 0);
    // Starts from the seed given to rngSeed above, so each expectation below replays one draw. The
    // expectations must stay in the order fxEmit draws: swapping two of them shifts the sequence
    // and both fail.
    Lcg g{7};
    Particle p = particlesOf(e).at(0);
    EXPECT_EQ(p.x, g.range(-1.5f, 1.5f));
    EXPECT_EQ(p.y, g.range(-1.5f, 1.5f));
    // Integer scaling: the largest draw gives 32767 * 119 / 32768 = 118, so the channel runs from
    // 10 to 128. In the same way 246 leads up to 255 for blue, and 200 plus at most 55 to 255 for
    // alpha.
    EXPECT_EQ(p.r, 10 + g.next() * 119 / 32768);
    EXPECT_EQ(p.g, 10 + g.next() * 119 / 32768);
    EXPECT_EQ(p.b, 10 + g.next() * 246 / 32768);
    EXPECT_EQ(p.a, 200 + g.next() * 56 / 32768);
    EXPECT_EQ(p.vx, g.range(-80, -15));
    EXPECT_EQ(p.vy, g.range(-10, 10));
    EXPECT_EQ(p.life, 4096.0f);
    // The bounds run downwards: a draw of 0 gives 4096 / 0.3, about 13653 a second and the
    // shortest life, and the largest draw gives 4096 / 0.7, about 5851.
    EXPECT_EQ(p.decrement, g.range(4096.0f / 0.3f, 4096.0f / 0.7f));

    // A thousand defaults stay inside the documented ranges.
    fxEmit(e, 1000, 0, 0);
    for (const Particle& q : particlesOf(e)) {
        ASSERT_TRUE(q.r >= 10 && q.r <= 128 && q.g >= 10 && q.g <= 128);
        ASSERT_TRUE(q.b >= 10 && q.b <= 255 && q.a >= 200 && q.a <= 255);
        ASSERT_TRUE(q.vx >= -80 && q.vx <= -15 && q.vy >= -10 && q.vy <= 10);
        // The decrement falls as the life grows, so the longest life of 0.7 s gives the lower
        // bound. The 0.01 allows for float rounding.
        ASSERT_TRUE(q.decrement >= 4096 / 0.7f - 0.01f && q.decrement <= 4096 / 0.3f + 0.01f);
    }
    EXPECT_EQ(liveCount(e), 1001);
    // 1001 particles fill 16 blocks; no empty one hangs on.
    int32_t blocks = 0;
    for (ParticleBlock* b = e->particles; b; b = b->next) {
        blocks++;
        EXPECT_GT(b->count, 0);
    }
    // With 64 particles to a block, 15 blocks hold 960 and the sixteenth takes the other 41.
    EXPECT_EQ(blocks, 16);
}

TEST_F(FxTest, ParticlesAgeMoveAndDieInPlace) {
    FxEmitter* e = emitter();
    insert(e, 0, 0, 4, 8, 2.0f, 0);    // 8192 a second: dies at the second step of 0.25 s
    insert(e, 0, 0, 1, 1, 0.5f, 0);    // lives two seconds
    insert(e, 0, 0, 0, 0, NAN, 0);     // a decrement that is not a number dies at once
    insert(e, 0, 0, 0, 0, INFINITY, 0);
    // The first particle loses 8192 * 0.25 = 2048 and keeps half its life, the second loses 512.
    // An infinite decrement ends a life in one step, so two of the four are left.
    fxStep(e, 0.25f, 0, 0, 0, 0);
    std::vector<Particle> left = particlesOf(e);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].x, 1.0f);  // moved once: 4 x 0.25
    EXPECT_EQ(left[0].life, 2048.0f);
    EXPECT_EQ(left[1].life, 4096.0f - 512.0f);
    // The first particle reaches exactly 0 here, and that already counts as dead.
    fxStep(e, 0.25f, 0, 0, 0, 0);
    left = particlesOf(e);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].x, 0.5f);  // the survivor took slot 0 and aged in the same pass
    // 4096 less two steps of 512. Had the pass gone on to the next slot after filling the freed
    // one, the survivor would have missed this step and still show 3584.
    EXPECT_EQ(left[0].life, 3072.0f);

    // Gravity adds to the velocity before the move.
    FxEmitter* g = emitter();
    g->yGrav = 10;
    insert(g, 0, 0, 0, 0, 0.1f, 0);
    fxStep(g, 0.5f, 0, 0, 0, 0);
    // 10 * 0.5 gives a velocity of 5, and moving with it for 0.5 s gives y = 2.5. Moving before
    // adding gravity would leave y at 0.
    EXPECT_EQ(particlesOf(g)[0].vy, 5.0f);
    EXPECT_EQ(particlesOf(g)[0].y, 2.5f);

    // Speed 0 freezes everything, the last position included.
    e->speed = 0;
    e->pRate = 100;
    // At speed 1 this step would emit 100 particles and take 50 as the last position; with speed 0
    // it does neither.
    fxStep(e, 1.0f, 0, 0, 50, 50);
    EXPECT_EQ(particlesOf(e)[0].life, 3072.0f);
    EXPECT_EQ(e->lastX, 0.0f);
    EXPECT_EQ(liveCount(e), 1);
}

TEST_F(FxTest, ATerminatedEffectEndsWhateverItsParticlesDecrements) {
    const struct {
        const char* what;
        float rate;
    } cases[] = {{"zero", 0.0f}, {"negative", -1.0f}, {"minus infinity", -INFINITY}, {"tiny", 1e-30f},
                 {"ten minutes", 1.0f / 600.0f}};
    for (const auto& c : cases) {
        FxEmitter* e = emitter();
        insert(e, 0, 0, 0, 0, c.rate, 0);
        // None of these rates uses up a life in five seconds. The fastest, ten minutes, loses
        // about 6.8 a second; the negative ones let the life grow.
        for (int32_t s = 0; s < 5; s++) fxStep(e, 1.0f, 0, 0, 0, 0);
        EXPECT_EQ(liveCount(e), 1) << c.what;  // kept while the effect runs
        fxListTerminate(e);
        insert(e, 0, 0, 0, 0, 0.5f, 0);  // an ordinary life ages as before
        fxStep(e, 1.0f, 0, 0, 0, 0);
        std::vector<Particle> left = particlesOf(e);
        ASSERT_EQ(left.size(), 2u) << c.what;
        // The later insert sits behind the odd one and loses 4096 * 0.5 in one second, so
        // termination does not shorten an ordinary life.
        EXPECT_EQ(left[1].life, 2048.0f) << c.what;
        // Together with the step above this makes one second more than kFxTerminatedSeconds,
        // enough for the limit to have passed whatever the decrement is.
        for (int32_t s = 1; s <= int32_t(kFxTerminatedSeconds); s++) fxStep(e, 1.0f, 0, 0, 0, 0);
        EXPECT_EQ(e->particles, nullptr) << c.what;
    }
}

TEST_F(FxTest, EmptiedBlocksGoToThePoolUntilItIsFull) {
    // Blocks left by earlier tests would spoil the exact pool counts below.
    particlePoolDrain();
    FxEmitter* e = emitter();
    e->lifeMin = e->lifeMax = 0.5f;
    fxEmit(e, 200, 0, 0);  // four blocks
    // One second takes 8192 from each life of 4096, so the whole chain empties at once. The rate
    // of a new emitter is 0, so the step adds nothing.
    fxStep(e, 1.0f, 0, 0, 0, 0);
    EXPECT_EQ(e->particles, nullptr);
    EXPECT_EQ(particlePool.count, 4);
    fxEmit(e, 64, 0, 0);  // from the pool: nothing allocated
    EXPECT_EQ(particlePool.count, 3);
    // The limit is only pretended: the count is raised by hand while three blocks are really
    // linked. An unchanged head then shows that the cleared block was freed and not linked in.
    int32_t saved = particlePool.count;
    particlePool.count = kParticlePoolLimit;  // a full pool frees what comes back
    ParticleBlock* head = particlePool.head;
    fxClear(e);
    EXPECT_EQ(particlePool.head, head);
    // The true count has to be back before the drain, so that count and list agree again.
    particlePool.count = saved;
    particlePoolDrain();
}

TEST_F(FxTest, SourcesTakeTurnsAcrossSteps) {
    FxEmitter* e = emitter();
    float positions[] = {100, 0, 200, 0};
    int32_t bits[] = {8, 0, 0, 0, 8, 0, 0, 0};
    int32_t bases[] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Two sources as x, y pairs, with four bit widths and four bases each. Only the first width of
    // a source is non-zero, so a single one of its four random values can vary.
    fxSetSources(e, 2, positions, 4, bits, 8, bases, 8);
    // Three particles a step for two sources: the turn has to carry over. The first step ends on
    // source 0, so the second must begin with source 1.
    e->pRate = 300;
    e->lifeMin = 100;
    // Without a spread around the source, x shows directly which source a particle came from.
    e->xMin = e->xMax = e->yMin = e->yMax = 0;
    fxStep(e, 0.01f, 0, 0, 0, 0);
    fxStep(e, 0.01f, 0, 0, 0, 0);
    std::vector<Particle> ps = particlesOf(e);
    ASSERT_EQ(ps.size(), 6u);
    const float xs[] = {100, 200, 100, 200, 100, 200};
    for (size_t i = 0; i < ps.size(); i++) {
        // One move at -80 a second for 0.01 s is 0.8 to the left, hence the tolerance of 0.81.
        EXPECT_NEAR(ps[i].x, xs[i], 0.81f) << i;  // the first three moved once
        EXPECT_EQ(ps[i].vx, -80.0f);  // only the colour byte moves
        EXPECT_EQ(ps[i].vy, -10.0f);
        EXPECT_EQ(ps[i].decrement, 4096.0f / 100.0f);
        // The colour lies on the line from the min colour to the max colour.
        int32_t f = (ps[i].r - 10) * 256 / 118;
        // Red spans 118 values and blue 245, so one step of red covers about two of blue. The
        // tolerance of 3 takes up that rounding.
        EXPECT_NEAR(ps[i].b, 10 + f * 245 / 256, 3);
    }

    // Bits above 8 count as 8, bases are lowered under the mask, and the
    // counts are kept to what the arrays hold.
    int32_t wide[] = {12, -3, 2, 0};
    int32_t high[] = {300, 7, 255, 255};
    // Five sources are asked for, but four widths describe only one.
    fxSetSources(e, 5, positions, 4, wide, 4, high, 4);
    EXPECT_EQ(e->lastSourceIndex, 0);
    // The masks, lowest byte first: 12 bits count as 8 and give ff, -3 counts as 0 and gives 00, 2
    // gives 03 and 0 gives 00.
    EXPECT_EQ(e->sourceWords[0], 0x000300ffu);
    // The bases, lowest byte first, each kept to 255 less its mask: 300 becomes 0 under ff, 7
    // stays, 255 becomes fc under 03, and 255 stays under 00.
    EXPECT_EQ(e->sourceWords[1], 0xfffc0700u);
    fxSetSources(e, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(e->sourceWords, nullptr);
}

TEST_F(FxTest, AxisAndLayerSpaceShapeTheBirth) {
    FxEmitter* plain = emitter();
    FxEmitter* turned = emitter();
    // This axis turns a velocity by a quarter: the new vx is 0 * vx - 1 * vy and the new vy is 1 *
    // vx + 0 * vy.
    turned->axisXx = 0, turned->axisXy = -1, turned->axisYx = 1, turned->axisYy = 0;
    plain->pRate = turned->pRate = 4;
    rngSeed(3);
    fxStep(plain, 1, 0, 0, 0, 0);
    // Seeded again so both emitters draw the same numbers and differ by the axis alone.
    rngSeed(3);
    fxStep(turned, 1, 0, 0, 0, 0);
    std::vector<Particle> a = particlesOf(plain), b = particlesOf(turned);
    // Four born in a step of one second, longer than the longest default life of 0.7 s: newborn
    // particles are not aged in the step that makes them.
    ASSERT_EQ(b.size(), 4u);
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(b[i].vx, -a[i].vy);
        EXPECT_EQ(b[i].vy, a[i].vx);
    }

    FxEmitter* e = emitter();
    e->layerSpace = 1;
    e->pRate = 200;
    fxStep(e, 0.01f, 0, 0, 0, 0);  // two particles around the start
    fxClear(e);
    fxStep(e, 0.01f, 0, 0, 0, 0);
    fxStep(e, 0.5f, 0, 0, 100, 0);  // 100 particles along the way to (100, 0)
    float lo = 1e9f, hi = -1e9f;
    for (const Particle& p : particlesOf(e)) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    // Particles left from the step before may have moved for 0.5 s at up to 80 a second to the
    // left, 40 beyond the spread of 1.5 around the start.
    EXPECT_GE(lo, -1.5f - 80 * 0.5f);
    EXPECT_LE(hi, 101.5f);
    // Were the births all at the start, the particles would span at most 43 (from -41.5 to 1.5),
    // so a width over 50 shows that they are spread along the way.
    EXPECT_GT(hi - lo, 50.0f);
}

TEST_F(FxTest, ChainsStepAndDrawTheLastEmitterFirst) {
    Sprite* s = spriteCreate(0);
    spritePartsAlloc(s, 2);
    FxEmitter* a = emitter();
    FxEmitter* b = emitter();
    FxEmitter* c = emitter();
    // The last argument picks the end of the part's list: false puts the emitter at the head, true
    // at the tail. The part index counts from 0.
    fxAttach(a, s, 0, false);
    fxAttach(b, s, 0, true);
    fxAttach(c, s, 0, false);  // c, a, b
    fxAttach(a, s, 0, true);   // appended again: moved to the end, once
    ASSERT_EQ(s->parts[0].fx, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->sprite, s);

    // a (the last) draws its random numbers first.
    for (FxEmitter* e : {a, b, c}) e->pRate = 1;
    rngSeed(5);
    // Only the head is stepped, and the call carries on through the whole chain.
    fxStep(c, 1, 0, 0, 0, 0);
    Lcg g{5};
    EXPECT_EQ(particlesOf(a)[0].x, g.range(-1.5f, 1.5f));

    fxAttach(b, s, 7, false);  // no such part: detached
    EXPECT_EQ(b->part, nullptr);
    // Detaching from the middle closes the gap between the neighbours.
    EXPECT_EQ(c->next, a);
    // Taken before the free, since a->handle must not be read afterwards.
    uint32_t ha = a->handle;
    objectDestroyByKind(ha);  // freeing unlinks it from the part
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(fxFromHandle(ha), nullptr);
    objectDestroyByKind(ha);  // a second free finds nothing
    made.erase(std::find(made.begin(), made.end(), a));

    // The sprite's methods on its part lists.
    auto spriteMethod = [&](const char* name, std::initializer_list<Value> args) {
        // Script calls count parts from 1, where fxAttach counts from 0: part 2 here is parts[1].
        CallRecord r = renderTest::record(args);
        scriptProviderMethod(kindSprite, name)(s, &r);
        return r;
    };
    spriteMethod("partSetFX", {intValue(2), instanceValue(c->handle)});  // from part 1 to the head of part 2
    EXPECT_EQ(s->parts[0].fx, nullptr);
    EXPECT_EQ(s->parts[1].fx, c);
    // A second emitter goes in front of the one already there, so the part now lists b, then c.
    spriteMethod("partSetFX", {intValue(2), instanceValue(b->handle)});
    CallRecord r = spriteMethod("partFXs", {intValue(2)});
    const SharedArray<int32_t>* list = static_cast<SharedArray<int32_t>*>(r.result);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(uint32_t(list->data[0]), b->handle);
    EXPECT_EQ(uint32_t(list->data[1]), c->handle);
    r = spriteMethod("partFX", {intValue(2)});
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), b->handle);
    // Without an emitter argument the call takes the head off the part.
    spriteMethod("partSetFX", {intValue(2)});  // the head is detached and lives on
    EXPECT_EQ(s->parts[1].fx, c);
    EXPECT_EQ(b->part, nullptr);

    uint32_t hc = c->handle;
    spriteDestroy(s);  // the sprite's emitters go with it
    EXPECT_EQ(fxFromHandle(hc), nullptr);
    made.erase(std::find(made.begin(), made.end(), c));
}

TEST_F(FxTest, PointsFadeWithLifeAndSitAtTheirOffset) {
    struct Case {
        float life;
        uint32_t colour;
    } cases[] = {
        {4096, 0xff804020},
        {2048, 0x80402010},
        {16, 0x01000000},  // almost black and transparent
        {1e9f, 0xffffffff},  // channels kept to 255
    };
    for (const Case& c : cases) {
        // The last value, 0x11, is the particle's own alpha. It shows up in none of the expected
        // colours: the point's alpha follows the life, ff at 4096 and 80 at half.
        Particle p{0, 0, 0, 0, c.life, 0, 0x80, 0x40, 0x20, 0x11};
        if (c.life > 4096) p.r = p.g = p.b = 300;
        EXPECT_EQ(particlePointColour(p), c.colour) << c.life;
    }
    Particle q{0, 0, 0, 0, 4096, 0, 0, 0, 0, 2};
    // The alpha picks a row of 256 entries and the life the place in it: a full life gives the
    // last entry, a life near 0 the first.
    EXPECT_EQ(particleIndexColour(q), 2u * 256 + 255);
    q.life = 1;
    EXPECT_EQ(particleIndexColour(q), 2u * 256);

    struct Frame {
        float life;
        int16_t b;
        int32_t frame;
    } frames[] = {{4096, 0, 7}, {3072, 0, 7}, {3071, 0, 6}, {2048, 0, 6}, {2047, 0, 5},
                  {1024, 0, 5}, {1023, 0, 4}, {1, 0, 4},    {4096, 1, 8}};
    for (const Frame& f : frames) {
        Particle p{0, 0, 0, 0, f.life, 0, 0, 0, f.b, 1};
        // The life picks one of four frames by quarters of 1024: from 3072 up it is 7, then 6, 5
        // and 4 below. A b of 1 moves the result on by one, to 8.
        EXPECT_EQ(particleSpriteFrame(p, 2), f.frame) << f.life;
    }

    struct Place {
        uint8_t layerSpace;
        bool offset;
        int32_t px, py;
    } places[] = {{0, false, 13, 24}, {1, false, 3, 4}, {0, true, 18, 30}, {1, true, 8, 10}};
    for (const Place& pl : places) {
        // Wiped for each place, so that the count of one pixel below speaks for this draw alone.
        screen.assign(screen.size(), 0);
        FxEmitter* e = emitter();
        e->layerSpace = pl.layerSpace;
        insert(e, 3.7f, 4.2f, 0, 0, 1, 0xc0804020);
        if (pl.offset) {
            method(e, "renderOffset", {intValue(10), intValue(20), intValue(5), intValue(6), floatValue(0)});
        } else {
            // Position and offset are truncated one by one: 10.9 and 3.7 give 10 + 3 = 13, while
            // truncating their sum of 14.6 would give 14. In layer space the render position is
            // not added.
            method(e, "render", {floatValue(10.9f), intValue(20), floatValue(0)});
        }
        EXPECT_EQ(px(pl.px, pl.py), 0xff804020u) << int(pl.layerSpace) << pl.offset;
        EXPECT_EQ(countOf(0xff804020u), 1);
    }
}

TEST_F(FxTest, TextureParticlesShowTheirFrameThroughTheBrush) {
    Texture* t = taggedTexture(32, 24, 1);
    bitmapSetFrameGrid(&t->bitmap, 2, 2, 0, 0);  // frames of 8 x 12, 4 a row
    FxEmitter* e = emitter();
    e->texture = t->handle;
    insert(e, 3, 4, 0, 0, 1, 0x01020300);  // row A = 1, B = 0, R = 2, G = 3: frame 7 at birth
    // Frame 7 is the fourth of the second row, so it starts at texel (24, 12). Its top left corner
    // lands on (10 + 3, 20 + 4) and its last texel on (20, 35).
    fxDraw(e, 0, 0, 10, 20);
    auto texel = [](int32_t x, int32_t y) { return 1u << 24 | uint32_t(y) << 12 | uint32_t(x); };
    EXPECT_EQ(px(13, 24), texel(24, 12));
    EXPECT_EQ(px(20, 35), texel(31, 23));
    EXPECT_EQ(px(21, 24), 0u);
    EXPECT_EQ(renderGetColor(), 2u * 256 + 3);  // the last particle's colour stays current
    EXPECT_EQ(passLookup(0)->frame, -1);         // the texture position comes back
    // The emitter outlives the texture, so particles, emitter and brush let go of it before it is
    // freed.
    fxClear(e);
    e->texture = 0;
    brushSetTexture(nullptr);
    textureFree(t);
}

TEST_F(FxTest, HiddenEmittersAndMissingPaletteEntriesDrawNothing) {
    Sprite* s = spriteCreate(0);
    spritePartsAlloc(s, 1);
    // Made without emitter(), because spriteDestroy below frees both; listed in made, they would
    // be freed twice.
    FxEmitter* head = fxCreate(0);
    FxEmitter* tail = fxCreate(0);
    fxAttach(tail, s, 0, false);
    fxAttach(head, s, 0, false);
    insert(head, 1, 1, 0, 0, 1, 0xff0000ff);
    insert(tail, 2, 2, 0, 0, 1, 0xff00ff00);
    head->shown = 0;
    // A hidden emitter is skipped by itself: the draw still goes on to the tail behind it.
    fxDraw(head, 0, 0, 0, 0);
    EXPECT_EQ(px(1, 1), 0u);
    EXPECT_EQ(px(2, 2), 0xff00ff00u);

    // A palette of two rows: row 2 lies outside and is skipped.
    Texture* palette = textureCreate(1, 512, atomIntern("palette"), nullptr);
    // Each entry holds its own index, so a drawn pixel tells which one was read: 511 shows as 1ff.
    for (int32_t i = 0; i < 512; i++) palette->bitmap.pixels[i] = 0xff000000u | uint32_t(i);
    FxEmitter* e = emitter();
    e->palette = palette->handle;
    insert(e, 5, 5, 0, 0, 1, 0x01000000);  // row 1, full life: entry 511
    insert(e, 6, 6, 0, 0, 1, 0x02000000);
    fxDraw(e, 0, 0, 0, 0);
    EXPECT_EQ(px(5, 5), 0xff0001ffu);
    EXPECT_EQ(px(6, 6), 0u);
    // The palette is still the current one after the draw, so it is unset before its texture goes.
    paletteSet(nullptr);
    spriteDestroy(s);
    textureFree(palette);
}

TEST_F(FxTest, MethodsSetByExactKeys) {
    FxEmitter* e = emitter();
    CallRecord r;
    // A new emitter has no rate and no particles, which already counts as terminated.
    method(e, "terminated", {}, &r);
    EXPECT_EQ(*static_cast<int32_t*>(r.result), 1);
    method(e, "setFloat", {atomValue("prate"), floatValue(50)});
    EXPECT_EQ(e->pRate, 0.0f);
    method(e, "setFloat", {atomValue("pRate"), floatValue(50)});
    // Rendering also steps the effect: 50 a second for 0.1 s gives five particles.
    method(e, "render", {intValue(0), intValue(0), floatValue(0.1f)});
    EXPECT_EQ(liveCount(e), 5);
    method(e, "terminated", {}, &r);
    EXPECT_EQ(*static_cast<int32_t*>(r.result), 0);

    method(e, "setAtom", {atomValue("pSpace"), atomValue("layer")});
    EXPECT_EQ(e->layerSpace, 1);
    // A value other than the exact "layer" switches layer space off; it does not leave the setting
    // as it was.
    method(e, "setAtom", {atomValue("pSpace"), atomValue("Layer")});
    EXPECT_EQ(e->layerSpace, 0);
    method(e, "setVector", {atomValue("axis"), floatsValue({0, -1, 1, 0})});
    EXPECT_EQ(e->axisXy, -1.0f);
    method(e, "setVector", {atomValue("axis"), floatValue(5)});  // too few floats
    EXPECT_EQ(e->axisXx, 0.0f);
    method(e, "show", {});
    EXPECT_EQ(e->shown, 0);
    method(e, "show", {intValue(1)});
    EXPECT_EQ(e->shown, 1);

    FxEmitter* other = emitter();
    other->xGrav = 9, other->redMin = 77, other->axisYy = 3;
    method(e, "copy", {instanceValue(other->handle)});
    // "copy" takes over the colour range but neither gravity nor the axis, which has "copyAxis"
    // for itself.
    EXPECT_EQ(e->redMin, 77.0f);
    EXPECT_EQ(e->xGrav, 0.0f);
    EXPECT_EQ(e->axisYy, 0.0f);
    method(e, "copyAxis", {instanceValue(other->handle)});
    EXPECT_EQ(e->axisYy, 3.0f);

    method(e, "animator", {atomValue("yMax")}, &r);
    Animator* a = animatorFromHandle(*static_cast<uint32_t*>(r.result));
    ASSERT_NE(a, nullptr);
    // The animator writes straight into the emitter's field, so it holds a pointer into the
    // emitter.
    EXPECT_EQ(a->target.direct, &e->yMax);
    method(e, "animator", {atomValue("ymax")}, &r);
    EXPECT_EQ(*static_cast<uint32_t*>(r.result), 0u);

    method(e, "terminate", {});
    method(e, "clear", {});
    method(e, "setFloat", {atomValue("pRate"), floatValue(500)});
    method(e, "render", {intValue(0), intValue(0), floatValue(1)});
    // Termination is lasting: setting a rate of 500 afterwards emits nothing.
    EXPECT_EQ(liveCount(e), 0);

    // Arrays shorter than the count insert what they hold.
    method(e, "insertParticles",
           {intValue(3), floatsValue({1, 2, 3, 4, 5, 6, 7, 8}), floatsValue({1, 1, 1}), intsValue({1, 2, 3})});
    // Eight floats hold two particles of four values, although three were asked for.
    EXPECT_EQ(liveCount(e), 2);
    method(e, "clear", {});
    method(e, "insertParticles", {intValue(0), floatsValue({0, 0, 0, 0}), floatsValue({1}), intsValue({1})});
    method(e, "terminated", {}, &r);
    EXPECT_EQ(*static_cast<int32_t*>(r.result), 0);  // an empty block until the next step
    fxStep(e, 1, 0, 0, 0, 0);
    EXPECT_EQ(e->particles, nullptr);

    BuiltinHandler make = scriptProviderBuiltin("new:fx");
    ASSERT_NE(make, nullptr);
    CallRecord m = renderTest::record({atomValue("spark")});
    make(&m);
    FxEmitter* made2 = fxFromHandle(*static_cast<uint32_t*>(m.result));
    ASSERT_NE(made2, nullptr);
    EXPECT_EQ(made2->classAtom, atomIntern("spark"));
    // Handed to made so that TearDown destroys it like the others.
    made.push_back(made2);
}

}  // namespace
