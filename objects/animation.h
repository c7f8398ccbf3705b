#pragma once
// Animation objects: tables of per-frame values in typed channels (FLOAT,
// INTEGER, ATOM, RECT, POINT, VECTOR). RECT, POINT, ATOM and VECTOR values
// live once each in a pool per type; every row of the index table names the
// pool entry of each of its channels. Rows are frames + 1: the extra row is
// what interpolation reads after the last frame. Channel numbers are
// 0-based here.
#include <cstdint>
#include <vector>

#include "core/atoms.h"
#include "core/vector.h"

struct AnimationRect {
    int32_t x0, y0, x1, y1;
};
struct AnimationPoint {
    int32_t x, y;
};

struct Animation {
    Atom name = 0;
    std::vector<Atom> channelNames;  // grouped FLOAT, INTEGER, ATOM, RECT, POINT, VECTOR
    int32_t rectCount = 0, pointCount = 0, vectorCount = 0, integerCount = 0, floatCount = 0, atomCount = 0;
    int32_t pointBase = 0, atomBase = 0, vectorBase = 0;  // RECT slots begin at 0
    int32_t rowWidth = 0;
    std::vector<int32_t> rectPool;  // four values a rectangle
    std::vector<int32_t> pointPool;  // two values a point
    std::vector<Vector4> vectorPool;
    std::vector<Atom> atomPool;
    std::vector<int32_t> integerValues;  // rows x integerCount
    std::vector<float> floatValues;      // rows x floatCount
    std::vector<int32_t> indexTable;     // rows x rowWidth
    int32_t frames = 0;
};

// The atoms of the channel types and the two names sprite parts also take
// ("texture", "texturecolor"), interned once for the run.
struct ChannelTypes {
    Atom floatType, integerType, atomType, rectType, pointType, vectorType, texture, textureColor;
};

// The eight atoms, interned on first use.
const ChannelTypes& channelTypes();
// Interns the eight names now, so their atoms come before the game's; answers
// true.
bool registerChannelTypes();

// A new animation (an engine-object block of kind 14) with the name; null
// when memory runs out.
Animation* animationCreate(Atom name);
void animationDestroy(Animation* animation);
// Shapes the table: channel i is (types[i], names[i]); channels of another
// type, or without a name, are left out. Values go back to zero; the pools
// keep what they hold. Rows times channels past the script element limit
// are refused with a line in the default log: the table stays as it was.
void animationReset(Animation* a, int32_t frames, const Atom* types, int32_t typeCount, const Atom* names,
                    int32_t nameCount);
int32_t animationRows(const Animation* a);
int32_t animationChannelCount(const Animation* a, Atom type);
Atom animationChannelName(const Animation* a, Atom type, int32_t c);

// Reads answer false, leaving the out-values alone, when the row, the
// channel or the pool entry does not exist.
bool animationGetRect(const Animation* a, int32_t row, int32_t c, AnimationRect* out);
bool animationGetPoint(const Animation* a, int32_t row, int32_t c, AnimationPoint* out);
Atom animationGetAtom(const Animation* a, int32_t row, int32_t c);
Vector4 animationGetVector(const Animation* a, int32_t row, int32_t c);
float animationGetFloat(const Animation* a, int32_t row, int32_t c);
int32_t animationGetInteger(const Animation* a, int32_t row, int32_t c);
// FLOAT channel c interpolated between the rows around the position; 0.0
// when either row is missing.
float animationGetFloatAt(const Animation* a, float position, int32_t c);

// Stores go nowhere when the row or channel does not exist.
void animationAddRect(Animation* a, int32_t row, int32_t c, AnimationRect r);
void animationAddPoint(Animation* a, int32_t row, int32_t c, AnimationPoint p);
void animationAddAtom(Animation* a, int32_t row, int32_t c, Atom atom);
void animationAddVector(Animation* a, int32_t row, int32_t c, Vector4 v);
void animationSetFloat(Animation* a, int32_t row, int32_t c, float value);
void animationSetInteger(Animation* a, int32_t row, int32_t c, int32_t value);
