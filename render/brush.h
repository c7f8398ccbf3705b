#pragma once
// Brushes: a tree of nodes (blend, source renderer, sampler, mapper, pass
// number, textures) plus brush-wide test settings and write switches.
// Setters act on the current brush and its current node. Script brushes are
// engine objects (kind 2) behind handles; the default brush lives for the
// whole run and is never freed.
#include <cstdint>
#include <span>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/engine_kinds.h"

struct PixelOp;
struct SpanSource;
struct Texture;

struct BrushNode {
    int32_t blend = 0;              // 1 copy, 2 "add" ... 16 "posterize"
    int32_t mapper = 0;             // 0..4
    int32_t sampler = 0;            // 0..4
    int32_t renderer = 0;           // 0 none (blit), 1 "fill", 2 "ramp", 3 "pattern", 4 "texture"
    int32_t passNumber = 0;         // 0-based
    uint32_t texture = 0;           // texture handle, 0 none
    uint32_t testTexture = 0;       // texture handle read by the test renderer
    BrushNode* firstChild = nullptr;
    BrushNode* backLink = nullptr;  // parent of a first child, previous sibling otherwise
    BrushNode* nextSibling = nullptr;
};

struct Brush {
    BrushNode root{};                     // embedded; its back link stays none
    int32_t test = 0;                     // comparison index 0..6
    int32_t testRenderer = 0;             // renderer index of the test source
    PixelOp* chain = nullptr;             // compiled chain, owned
    uint8_t colourWrite = 0;
    uint8_t testWrite = 0;
    uint8_t dirty = 0;                    // the chain is rebuilt before the next draw
    uint8_t changed = 0;                  // the sources are set up again before the next draw
    uint8_t modeBits = 0;                 // modeColour | modeTest | modeCompare
    SpanSource* activeSources = nullptr;  // head of the chain's active-source list
    uint32_t sourceFlags = 0;             // every source's kind flags, the row shift left out
    uint8_t sourcesSetUp = 0;             // a source takes values from the triangle set-up
    uint32_t textureEpoch = 0;            // textureEpoch when the sources last resolved
    uint32_t handle = 0;                  // object-table handle; 0 for the default brush
};

// The keyword vocabulary, interned at the first start-up; a setter stores a
// keyword's position plus an offset, or a fallback for words outside its list.
struct BrushKeywords {
    Atom blending[15];  // "add" .. "posterize": position + 2, else 1
    Atom tests[6];      // "less" .. "not_equal": position + 1, else 0
    Atom renderers[4];  // "fill" "ramp" "pattern" "texture": + 1, else 0
    Atom samplers[4];   // "min" "min2" "lin" "lin2": + 1, else 0
    Atom mappers[4];    // "wrap" "clip" "wrap3d" "clip3d": + 1, else 0
};
const BrushKeywords& brushKeywords();

// One keyword list as text, in the order above, for the checks that name a
// word of none of them wherever a list is read (a script call, a Brush
// template, a database row's BusyBlends).
struct BrushKeywordList {
    const char* what;  // "blend mode"
    std::span<const char* const> words;
};
extern const BrushKeywordList brushBlendModes, brushTests, brushRenderers, brushSamplers, brushMappers;
// Whether the word is in the list or is the list's default by choice: no
// word, or 'none'. Any other word stores the default too, but is a slip.
bool brushKeywordKnown(const BrushKeywordList& list, Atom word);

extern Brush defaultBrush;

// The current brush (never null) and the node the setters change.
Brush* brushCurrent();
BrushNode* brushCurrentNode();

void brushNodeInit(BrushNode* node);
void brushInitRecord(Brush* brush);
// A new script brush with a handle (kind 2).
Brush* brushCreate();
Brush* brushClone(const Brush* source);
// Copies onto the destination; copying a brush onto itself changes nothing.
void brushCopy(Brush* dest, const Brush* source);
void brushClear(Brush* brush);
// Frees a script brush; the current brush is first replaced by the default.
void brushFree(Brush* brush);
void brushSelect(Brush* brush);
// The live brush of a handle; null for 0, a stale handle or another kind.
inline Brush* brushFromHandle(uint32_t handle) { return static_cast<Brush*>(engineObjectOfKind(handle, kindBrush)); }

// Frees the node's first-child and next-sibling subtrees (not the node).
void brushNodeFreeChildren(BrushNode* node);
// Copies the fields and deep-copies the children and siblings below them.
void brushNodeCopy(const BrushNode* source, BrushNode* dest);

int32_t brushSetBlending(Atom keyword);
int32_t brushSetTest(Atom keyword);
int32_t brushSetTestRenderer(Atom keyword);
int32_t brushSetRenderer(Atom keyword);
int32_t brushSetSampler(Atom keyword);
int32_t brushSetMapper(Atom keyword);
void brushSetWrite(int32_t value, Atom keyword);
void brushSetPass(int32_t n);
// Return the previous texture (null when it is gone).
Texture* brushSetTexture(Texture* texture);
Texture* brushSetTestTexture(Texture* texture);
void brushAppend(int32_t passNumber);
// Compiling, copying and drawing go one call deeper per level, so a brush
// holds at most this many levels below its root; a nest past them is
// refused with a line in the default log.
constexpr int32_t kMaxBrushDepth = 1024;
void brushNest(int32_t passNumber);
void brushBack();
