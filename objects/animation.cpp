/*
 * Stores per-frame values in typed channels and reads them back by row and channel. A reset sorts
 * the channels by type and sizes the tables. FLOAT and INTEGER values then sit directly in
 * row-by-row arrays, while the other types go through an index table whose slots hold positions in
 * shared pools. Reads and stores first check row and channel, so a reset with at least one frame
 * must come before any store can take effect. The group order of the channel names differs from
 * the column order of the index table, and each needs its own offsets.
 */
#include "objects/animation.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/limits.h"
#include "core/log_sink.h"
#include "core/memory.h"
#include "script/engine_kinds.h"

// The names must stay in the order of the ChannelTypes fields they fill.
const ChannelTypes& channelTypes() {
    return atomsInterned<ChannelTypes>("FLOAT", "INTEGER", "ATOM", "RECT", "POINT", "VECTOR", "texture",
                                       "texturecolor");
}

bool registerChannelTypes() {
    channelTypes();
    return true;
}

Animation* animationCreate(Atom name) {
    void* block = memAllocDefault(int32_t(sizeof(Animation)));
    if (!block) return nullptr;
    memSetKind(block, kindAnimation);
    // The vectors inside need a real constructor call on the raw block, which is why
    // animationDestroy runs the destructor by hand before freeing it.
    Animation* a = new (block) Animation();
    a->name = name;
    return a;
}

void animationDestroy(Animation* animation) {
    if (!animation) return;
    animation->~Animation();
    memFree(animation);
}

// Ten frames give 11 rows, but zero frames give none, not one.
int32_t animationRows(const Animation* a) { return a->frames > 0 ? a->frames + 1 : 0; }

// The six types in the order the channel names are grouped.
enum ChannelGroup { groupFloat, groupInteger, groupAtom, groupRect, groupPoint, groupVector, groupCount };

// Answers -1 for 0 and for atoms outside the six types, including the texture and texturecolor
// names.
static int32_t channelGroup(Atom type) {
    const ChannelTypes& t = channelTypes();
    if (type == 0) return -1;
    const Atom order[groupCount] = {t.floatType, t.integerType, t.atomType, t.rectType, t.pointType, t.vectorType};
    for (int32_t g = 0; g < groupCount; g++) {
        if (order[g] == type) return g;
    }
    return -1;
}

// Rows times channels (at least one, so the row count itself stays in
// range) must fit the element limit.
static bool animationShapeFits(int32_t frames, int64_t channels) {
    // Widened before the addition, since the largest 32-bit frame count plus one would overflow.
    int64_t rows = frames > 0 ? int64_t(frames) + 1 : 0;
    if (countWithinLimit(rows * (channels > 0 ? channels : 1))) return true;
    char line[160];
    snprintf(line, sizeof line, "animation reset refused: %" PRId64 " rows x %" PRId64 " channels exceed %" PRId64
             " values\n", rows, channels, kMaxScriptElements);
    logSinkWriteText(&defaultLog, line);
    return false;
}

void animationReset(Animation* a, int32_t frames, const Atom* types, int32_t typeCount, const Atom* names,
                    int32_t nameCount) {
    std::vector<Atom> groups[groupCount];
    int32_t n = typeCount < nameCount ? typeCount : nameCount;
    for (int32_t i = 0; i < n; i++) {
        int32_t g = channelGroup(types[i]);
        // Appending keeps the given order within each type, so channel numbers count per type:
        // INTEGER, FLOAT, INTEGER become FLOAT 0, INTEGER 0 and INTEGER 1.
        if (g >= 0) groups[g].push_back(names[i]);
    }
    int64_t channels = 0;
    for (const std::vector<Atom>& g : groups) channels += int64_t(g.size());
    // Checked before anything in the animation is written, so a refusal cannot leave counts and
    // tables out of step.
    if (!animationShapeFits(frames, channels)) return;  // the table stays as it was
    a->floatCount = int32_t(groups[groupFloat].size());
    a->integerCount = int32_t(groups[groupInteger].size());
    a->atomCount = int32_t(groups[groupAtom].size());
    a->rectCount = int32_t(groups[groupRect].size());
    a->pointCount = int32_t(groups[groupPoint].size());
    a->vectorCount = int32_t(groups[groupVector].size());
    // Index-table columns run RECT, POINT, ATOM, VECTOR. With 2, 1, 3 and 1 channels the bases are
    // 0, 2, 3 and 6, and a row is 7 slots wide.
    a->pointBase = a->rectCount;
    a->atomBase = a->rectCount + a->pointCount;
    a->vectorBase = a->atomBase + a->atomCount;
    a->rowWidth = a->vectorBase + a->vectorCount;
    // Must be set before animationRows is called below, which sizes the tables from it.
    a->frames = frames < 0 ? 0 : frames;
    size_t rows = size_t(animationRows(a));
    // Zero is a pool position too: a slot not yet stored reads the pool's first value, or counts
    // as missing while that pool is empty.
    a->indexTable.assign(rows * size_t(a->rowWidth), 0);
    a->integerValues.assign(rows * size_t(a->integerCount), 0);
    a->floatValues.assign(rows * size_t(a->floatCount), 0.0f);
    a->channelNames.clear();
    // Follows the ChannelGroup order, which animationChannelName relies on when it adds up the
    // groups in front.
    for (const std::vector<Atom>& g : groups) a->channelNames.insert(a->channelNames.end(), g.begin(), g.end());
}

static int32_t groupCountOf(const Animation* a, int32_t g) {
    switch (g) {
    case groupFloat: return a->floatCount;
    case groupInteger: return a->integerCount;
    case groupAtom: return a->atomCount;
    case groupRect: return a->rectCount;
    case groupPoint: return a->pointCount;
    case groupVector: return a->vectorCount;
    default: return 0;
    }
}

int32_t animationChannelCount(const Animation* a, Atom type) { return groupCountOf(a, channelGroup(type)); }

Atom animationChannelName(const Animation* a, Atom type, int32_t c) {
    int32_t g = channelGroup(type);
    if (g < 0 || c < 0 || c >= groupCountOf(a, g)) return 0;
    int32_t first = 0;
    // With 2 FLOAT and 1 INTEGER channels, ATOM channel 0 is at 2 + 1 + 0 = 3.
    for (int32_t k = 0; k < g; k++) first += groupCountOf(a, k);
    return a->channelNames[size_t(first + c)];
}

// The extra row after the last frame is valid here, so it can be stored to and read like the
// others.
static bool validSlot(const Animation* a, int32_t row, int32_t c, int32_t count) {
    return row >= 0 && row < animationRows(a) && c >= 0 && c < count;
}

// The index-table slot of a pooled channel; -1 when there is none.
static int64_t indexSlot(const Animation* a, int32_t row, int32_t c, int32_t count, int32_t base) {
    if (!validSlot(a, row, c, count)) return -1;
    // With a row width of 7 and POINT base 2, row 3, channel 0 lands in slot 3 * 7 + 2 + 0 = 23.
    return int64_t(row) * a->rowWidth + base + c;
}

bool animationGetRect(const Animation* a, int32_t row, int32_t c, AnimationRect* out) {
    int64_t slot = indexSlot(a, row, c, a->rectCount, 0);
    if (slot < 0) return false;
    int32_t s = a->indexTable[size_t(slot)];
    // The slot holds an offset in integers, not a rectangle number: the third rectangle starts at
    // 8 and needs 8 to 11 to exist.
    if (s < 0 || size_t(s) + 4 > a->rectPool.size()) return false;
    const int32_t* v = &a->rectPool[size_t(s)];
    *out = AnimationRect{v[0], v[1], v[2], v[3]};
    return true;
}

bool animationGetPoint(const Animation* a, int32_t row, int32_t c, AnimationPoint* out) {
    int64_t slot = indexSlot(a, row, c, a->pointCount, a->pointBase);
    if (slot < 0) return false;
    int32_t s = a->indexTable[size_t(slot)];
    // Points take two integers each, so the third one starts at offset 4.
    if (s < 0 || size_t(s) + 2 > a->pointPool.size()) return false;
    *out = AnimationPoint{a->pointPool[size_t(s)], a->pointPool[size_t(s) + 1]};
    return true;
}

Atom animationGetAtom(const Animation* a, int32_t row, int32_t c) {
    int64_t slot = indexSlot(a, row, c, a->atomCount, a->atomBase);
    if (slot < 0) return 0;
    int32_t s = a->indexTable[size_t(slot)];
    // A missing row, channel or pool entry reads as 0, just like a stored atom of 0.
    return s >= 0 && size_t(s) < a->atomPool.size() ? a->atomPool[size_t(s)] : 0;
}

Vector4 animationGetVector(const Animation* a, int32_t row, int32_t c) {
    int64_t slot = indexSlot(a, row, c, a->vectorCount, a->vectorBase);
    if (slot < 0) return Vector4{0, 0, 0, 0};
    int32_t s = a->indexTable[size_t(slot)];
    return s >= 0 && size_t(s) < a->vectorPool.size() ? a->vectorPool[size_t(s)] : Vector4{0, 0, 0, 0};
}

float animationGetFloat(const Animation* a, int32_t row, int32_t c) {
    if (!validSlot(a, row, c, a->floatCount)) return 0.0f;
    // Plain values need no pool: with 3 FLOAT channels, row 2, channel 1 is element 2 * 3 + 1 = 7.
    return a->floatValues[size_t(row) * size_t(a->floatCount) + size_t(c)];
}

int32_t animationGetInteger(const Animation* a, int32_t row, int32_t c) {
    if (!validSlot(a, row, c, a->integerCount)) return 0;
    return a->integerValues[size_t(row) * size_t(a->integerCount) + size_t(c)];
}

float animationGetFloatAt(const Animation* a, float position, int32_t c) {
    // Positions outside the rows (NaN and infinities among them) read nothing.
    if (!(position > -1.0f && position < float(animationRows(a)))) return 0.0f;
    // The range test above has to come first, since converting NaN or a float too large for
    // int32_t is undefined.
    int32_t f = int32_t(position);
    float t = position - float(f);
    // Both rows must exist. With 10 frames, position 9.5 blends rows 9 and 10, while 10.0 would
    // need row 11 and gives 0.0.
    if (!validSlot(a, f, c, a->floatCount) || !validSlot(a, f + 1, c, a->floatCount)) return 0.0f;
    float v0 = animationGetFloat(a, f, c);
    float v1 = animationGetFloat(a, f + 1, c);
    // At position 2.25, with 10 in row 2 and 20 in row 3, the result is 10 + 10 * 0.25 = 12.5.
    return v0 + (v1 - v0) * t;
}

// The pool position of the value, appended when the pool lacks it: every
// distinct value is held once.
template <typename T, typename Equal>
static int32_t poolFind(std::vector<T>& pool, const T* value, int32_t width, Equal equal) {
    // Steps by whole entries so a match cannot straddle two neighbours. The scan is linear, so
    // each store costs more as the pool grows.
    for (size_t s = 0; s + size_t(width) <= pool.size(); s += size_t(width)) {
        if (equal(&pool[s], value)) return int32_t(s);
    }
    int32_t s = int32_t(pool.size());
    // The value must not point into this pool, because the insertion may move its storage; the
    // callers pass locals or parameters.
    pool.insert(pool.end(), value, value + width);
    return s;
}

void animationAddRect(Animation* a, int32_t row, int32_t c, AnimationRect r) {
    int64_t slot = indexSlot(a, row, c, a->rectCount, 0);
    if (slot < 0) return;
    const int32_t v[4] = {r.x0, r.y0, r.x1, r.y1};
    // Storing over an old value only redirects the slot. The old entry stays in the pool, as other
    // slots may share it.
    a->indexTable[size_t(slot)] = poolFind(a->rectPool, v, 4, [](const int32_t* p, const int32_t* q) {
        return p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3];
    });
}

void animationAddPoint(Animation* a, int32_t row, int32_t c, AnimationPoint p) {
    int64_t slot = indexSlot(a, row, c, a->pointCount, a->pointBase);
    if (slot < 0) return;
    const int32_t v[2] = {p.x, p.y};
    a->indexTable[size_t(slot)] =
        poolFind(a->pointPool, v, 2, [](const int32_t* x, const int32_t* y) { return x[0] == y[0] && x[1] == y[1]; });
}

void animationAddAtom(Animation* a, int32_t row, int32_t c, Atom atom) {
    int64_t slot = indexSlot(a, row, c, a->atomCount, a->atomBase);
    if (slot < 0) return;
    a->indexTable[size_t(slot)] = poolFind(a->atomPool, &atom, 1, [](const Atom* x, const Atom* y) { return *x == *y; });
}

void animationAddVector(Animation* a, int32_t row, int32_t c, Vector4 v) {
    int64_t slot = indexSlot(a, row, c, a->vectorCount, a->vectorBase);
    if (slot < 0) return;
    // Equality is whatever vectorEquals decides, and a vector it matches is stored as the entry
    // already pooled.
    a->indexTable[size_t(slot)] =
        poolFind(a->vectorPool, &v, 1, [](const Vector4* x, const Vector4* y) { return vectorEquals(*x, *y); });
}

void animationSetFloat(Animation* a, int32_t row, int32_t c, float value) {
    // Written in place, so unlike the pooled types a change here affects only this row and channel
    // and adds no storage.
    if (validSlot(a, row, c, a->floatCount)) a->floatValues[size_t(row) * size_t(a->floatCount) + size_t(c)] = value;
}

void animationSetInteger(Animation* a, int32_t row, int32_t c, int32_t value) {
    if (validSlot(a, row, c, a->integerCount))
        a->integerValues[size_t(row) * size_t(a->integerCount) + size_t(c)] = value;
}
