/*
 * Builds and edits brush trees through two shared positions, the current brush in renderState and
 * the current node in renderGlobals. A setter writes to one of them and then marks the brush:
 * dirty when the compiled chain no longer fits, changed when its sources merely have to be set up
 * again. Nodes are linked by first child, next sibling and a back link, and every insertion has to
 * keep the three consistent. Code that frees nodes must also move the current node off them, which
 * clearing and selecting do.
 */
#include "render/brush.h"

#include <cstdio>
#include <cstring>

#include "core/log_sink.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "render/brush_compile.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "script/name_args.h"
#include "script/engine_kinds.h"

// Starts with the values brushInitRecord would set. It has static storage and no handle, so
// brushFree must leave it alone.
Brush defaultBrush = {.root = {.blend = 1}, .colourWrite = 1, .dirty = 1, .changed = 1};

// ---- keywords ----

// The lists in their order in BrushKeywords.
namespace {
// Position decides the stored number: "add" at 0 is stored as 2 and "posterize" at 14 as 16.
// Moving a word changes which blend it selects.
constexpr const char* blendWords[] = {"add", "sub", "mul", "alpha", "mask", "malpha", "cookie", "min",
                                      "max", "and", "or", "xor", "shr", "shl", "posterize"};
constexpr const char* testWords[] = {"less", "less_equal", "equal", "greater", "greater_equal", "not_equal"};
constexpr const char* rendererWords[] = {"fill", "ramp", "pattern", "texture"};
constexpr const char* samplerWords[] = {"min", "min2", "lin", "lin2"};
constexpr const char* mapperWords[] = {"wrap", "clip", "wrap3d", "clip3d"};
}  // namespace

const BrushKeywordList brushBlendModes{"blend mode", blendWords};
const BrushKeywordList brushTests{"brush test", testWords};
const BrushKeywordList brushRenderers{"renderer", rendererWords};
const BrushKeywordList brushSamplers{"sampler", samplerWords};
const BrushKeywordList brushMappers{"mapper", mapperWords};

bool brushKeywordKnown(const BrushKeywordList& list, Atom word) {
    return nameArgKnown(word ? atomName(word) : nullptr, list.words);
}

// The arguments run in the order of the members of BrushKeywords. A word added to a list above
// needs a larger array there and another argument here.
const BrushKeywords& brushKeywords() {
    const char* const* b = blendWords;
    const char* const* t = testWords;
    const char* const* r = rendererWords;
    const char* const* s = samplerWords;
    const char* const* m = mapperWords;
    return atomsInterned<BrushKeywords>(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                                        b[12], b[13], b[14], t[0], t[1], t[2], t[3], t[4], t[5], r[0], r[1], r[2],
                                        r[3], s[0], s[1], s[2], s[3], m[0], m[1], m[2], m[3]);
}

template <size_t N>
static int32_t keywordValue(const Atom (&list)[N], Atom keyword, int32_t offset, int32_t fallback) {
    // No keyword and an unknown one end in the same fallback. With offset 1, "lin" at position 2
    // of the samplers gives 3.
    if (!keyword) return fallback;
    for (size_t i = 0; i < N; i++)
        if (list[i] == keyword) return int32_t(i) + offset;
    return fallback;
}

Brush* brushCurrent() {
    // The default is written back to renderState, so later comparisons with currentBrush see it
    // too.
    if (!renderState.currentBrush) renderState.currentBrush = &defaultBrush;
    return renderState.currentBrush;
}

BrushNode* brushCurrentNode() {
    if (!renderGlobals.currentNode) renderGlobals.currentNode = &brushCurrent()->root;
    return renderGlobals.currentNode;
}

// ---- nodes ----

void brushNodeInit(BrushNode* node) {
    *node = BrushNode{};
    // Blend 1 is the plain copy. The member default of 0 on a root would make brushCompile leave
    // the colour chain out.
    node->blend = 1;
}

// The new node has no links; the caller ties it into the tree.
static BrushNode* brushNodeNew(int32_t passNumber) {
    auto* node = static_cast<BrushNode*>(memAlloc(int32_t(sizeof(BrushNode)), memFlagZeroFill, 4));
    brushNodeInit(node);
    node->passNumber = passNumber;
    return node;
}

// Frees a node with everything below and after it without recursion: a
// first child is rotated up into its parent's place until none is left.
static void brushNodeFreeTree(BrushNode* node) {
    // For P with children A and B: A takes P as its next sibling and P keeps B as first child. A
    // is freed, P comes up again, B goes the same way, and then P itself is freed. The links
    // already in the nodes serve as the stack.
    while (node) {
        if (BrushNode* child = node->firstChild) {
            node->firstChild = child->nextSibling;
            child->nextSibling = node;
            node = child;
        } else {
            BrushNode* next = node->nextSibling;
            memFree(node);
            node = next;
        }
    }
}

void brushNodeFreeChildren(BrushNode* node) {
    brushNodeFreeTree(node->firstChild);
    brushNodeFreeTree(node->nextSibling);
    // The node itself lives on, so its links must not point at freed memory.
    node->firstChild = nullptr;
    node->nextSibling = nullptr;
}

// Copies a sibling chain below back; recursion goes only into children.
static BrushNode* brushNodeCopyChain(const BrushNode* first, BrushNode* back) {
    BrushNode* head = nullptr;
    BrushNode* previous = back;
    BrushNode** link = &head;
    for (const BrushNode* s = first; s; s = s->nextSibling) {
        BrushNode* copy = brushNodeNew(0);
        *copy = *s;
        // The first copy points back to its parent or to the node before the chain, later ones to
        // the copy before them. The links taken over by the plain copy above still lead into the
        // source tree and are all replaced.
        copy->backLink = previous;
        copy->nextSibling = nullptr;
        copy->firstChild = s->firstChild ? brushNodeCopyChain(s->firstChild, copy) : nullptr;
        *link = copy;
        link = &copy->nextSibling;
        previous = copy;
    }
    return head;
}

// Links dest held before are overwritten without being freed, so dest must have no subtrees of its
// own. Its back link is taken from the source as well, which the caller has to correct.
void brushNodeCopy(const BrushNode* source, BrushNode* dest) {
    *dest = *source;
    dest->firstChild = source->firstChild ? brushNodeCopyChain(source->firstChild, dest) : nullptr;
    dest->nextSibling = source->nextSibling ? brushNodeCopyChain(source->nextSibling, dest) : nullptr;
}

// ---- brush records ----

void brushInitRecord(Brush* brush) {
    *brush = Brush{};
    brushNodeInit(&brush->root);
    brush->colourWrite = 1;
    brush->dirty = 1;
    brush->changed = 1;
}

Brush* brushCreate() {
    auto* brush = static_cast<Brush*>(memAlloc(int32_t(sizeof(Brush)), memFlagZeroFill, 4));
    brushInitRecord(brush);
    memSetKind(brush, kindBrush);
    brush->handle = objectTableAdd(brush);
    return brush;
}

// The compiled chain and the handle are left out: the chain has one owner, and dest compiles its
// own. Marking dest dirty is up to the caller; a brush fresh from brushCreate already is.
static void brushSettingsCopy(Brush* dest, const Brush* source) {
    brushNodeCopy(&source->root, &dest->root);
    dest->root.backLink = nullptr;
    dest->test = source->test;
    dest->testRenderer = source->testRenderer;
    dest->colourWrite = source->colourWrite;
    dest->testWrite = source->testWrite;
}

Brush* brushClone(const Brush* source) {
    Brush* brush = brushCreate();
    if (source) brushSettingsCopy(brush, source);
    return brush;
}

// Copying a brush onto itself would clear it first and copy nothing.
void brushCopy(Brush* dest, const Brush* source) {
    if (!dest || dest == source) return;
    // Frees the old nodes before the copy overwrites their links. With a null source, dest stays
    // cleared but keeps its test settings and write switches.
    brushClear(dest);
    if (source) brushSettingsCopy(dest, source);
    dest->dirty = 1;
    dest->changed = 1;
}

// The active-source list belongs to the chain's sources, so it has to go together with the chain.
static void brushChainDrop(Brush* brush) {
    pixelOpFree(brush->chain);
    brush->chain = nullptr;
    brush->activeSources = nullptr;
    brush->sourceFlags = 0;
    brush->sourcesSetUp = 0;
}

// Resets the node tree only: test, test renderer and both write switches keep their values, and
// the handle stays valid.
void brushClear(Brush* brush) {
    if (!brush) return;
    brushChainDrop(brush);
    brushNodeFreeChildren(&brush->root);
    brushNodeInit(&brush->root);
    brush->dirty = 1;
    brush->changed = 1;
    // The current node may have been one of the freed nodes.
    if (brush == renderState.currentBrush) renderGlobals.currentNode = &brush->root;
}

void brushFree(Brush* brush) {
    if (!brush || brush == &defaultBrush) return;
    // Done while the brush is still whole, so neither the current brush nor the current node is
    // left pointing into freed memory.
    if (brush == renderState.currentBrush) brushSelect(nullptr);
    brushChainDrop(brush);
    brushNodeFreeChildren(&brush->root);
    objectTableRemove(brush->handle);
    memFree(brush);
}

// The clear of the default brush when another brush is chosen. A root
// without children or siblings whose settings compile as a cleared one's
// keeps its chain: only what its sources read goes back to none.
static void defaultBrushReset() {
    BrushNode& root = defaultBrush.root;
    BrushNode cleared;
    brushNodeInit(&cleared);
    if (root.firstChild || root.nextSibling || root.blend != cleared.blend || root.renderer != cleared.renderer ||
        root.sampler != cleared.sampler || root.mapper != cleared.mapper)
        return brushClear(&defaultBrush);
    // These three are no part of the chain's shape, so marking the sources as changed is enough
    // and no compilation follows.
    root.passNumber = cleared.passNumber;
    root.texture = cleared.texture;
    root.testTexture = cleared.testTexture;
    defaultBrush.changed = 1;
    if (renderState.currentBrush == &defaultBrush) renderGlobals.currentNode = &root;
}

void brushSelect(Brush* brush) {
    Brush* current = brushCurrent();
    // Whatever changed a brush's sources while it was current marked it
    // then: choosing it again only returns to its root.
    if (brush == current && brush != &defaultBrush) {
        renderGlobals.currentNode = &brush->root;
        return;
    }
    // Also reached when the default is chosen while it is already current, so selecting null twice
    // still resets it.
    if (current == &defaultBrush) defaultBrushReset();
    renderState.currentBrush = brush ? brush : &defaultBrush;
    // The shared span context still holds the mode bits of the brush prepared last. This mark
    // makes brushPrepareChanged store the ones of this brush.
    renderState.currentBrush->changed = 1;
    renderGlobals.currentNode = &renderState.currentBrush->root;
}

// ---- setters ----

static void markDirty() { brushCurrent()->dirty = 1; }

// "mul" at position 2 is stored as 4; no word or an unknown one gives 1, the copy.
int32_t brushSetBlending(Atom keyword) {
    int32_t v = keywordValue(brushKeywords().blending, keyword, 2, 1);
    brushCurrentNode()->blend = v;
    markDirty();
    return v;
}

// Belongs to the whole brush, whichever node is current. The fallback 0 means no comparison.
int32_t brushSetTest(Atom keyword) {
    int32_t v = keywordValue(brushKeywords().tests, keyword, 1, 0);
    brushCurrent()->test = v;
    markDirty();
    return v;
}

int32_t brushSetTestRenderer(Atom keyword) {
    int32_t v = keywordValue(brushKeywords().renderers, keyword, 1, 0);
    brushCurrent()->testRenderer = v;
    markDirty();
    return v;
}

int32_t brushSetRenderer(Atom keyword) {
    int32_t v = keywordValue(brushKeywords().renderers, keyword, 1, 0);
    brushCurrentNode()->renderer = v;
    markDirty();
    return v;
}

int32_t brushSetSampler(Atom keyword) {
    int32_t v = keywordValue(brushKeywords().samplers, keyword, 1, 0);
    brushCurrentNode()->sampler = v;
    markDirty();
    return v;
}

// "wrap" is stored as 1 and no mapper as 0; without a sampler both take the wrapping texture spans
// when the blend is a copy.
int32_t brushSetMapper(Atom keyword) {
    int32_t v = keywordValue(brushKeywords().mappers, keyword, 1, 0);
    brushCurrentNode()->mapper = v;
    markDirty();
    return v;
}

void brushSetWrite(int32_t value, Atom keyword) {
    Brush* brush = brushCurrent();
    // Any keyword other than "test", or none, switches colour writing. Both switches decide which
    // chains are compiled, hence the dirty mark.
    if (keyword && atomNameEquals(keyword, "test")) brush->testWrite = value != 0;
    else brush->colourWrite = value != 0;
    brush->dirty = 1;
}

void brushSetPass(int32_t n) {
    brushCurrentNode()->passNumber = n;
    brushCurrent()->changed = 1;
}

Texture* brushSetTexture(Texture* texture) {
    BrushNode* node = brushCurrentNode();
    uint32_t handle = textureHandle(texture);
    // Setting the same texture again returns early and spares the brush a new source set-up.
    if (handle == node->texture) return handle ? texture : nullptr;
    Texture* previous = textureFromHandle(node->texture);
    node->texture = handle;
    if (texture) renderGlobals.colourKey = texture->bitmap.keyColour;
    brushCurrent()->changed = 1;
    return previous;
}

Texture* brushSetTestTexture(Texture* texture) {
    BrushNode* node = brushCurrentNode();
    Texture* previous = textureFromHandle(node->testTexture);
    uint32_t handle = textureHandle(texture);
    if (handle != node->testTexture) {
        node->testTexture = handle;
        brushCurrent()->changed = 1;
    }
    return previous;
}

// Inserts directly behind the current node: with A followed by C and A current, the result is A,
// new, C, and C's back link moves to the new node. The new node becomes current.
void brushAppend(int32_t passNumber) {
    BrushNode* current = brushCurrentNode();
    BrushNode* node = brushNodeNew(passNumber);
    node->nextSibling = current->nextSibling;
    if (node->nextSibling) node->nextSibling->backLink = node;
    node->backLink = current;
    current->nextSibling = node;
    renderGlobals.currentNode = node;
    markDirty();
}

// Levels from the root down to the node: a first child's back link is its
// parent, a sibling's the sibling before it.
static int64_t brushNodeDepth(const BrushNode* node) {
    int64_t depth = 0;
    // For a root with first child X and X's sibling Y, the step from Y to X adds nothing and the
    // step from X to the root adds 1.
    for (const BrushNode* n = node; n->backLink; n = n->backLink)
        if (n->backLink->firstChild == n) depth++;
    return depth;
}

// Levels of the trees from first along its siblings; no tree is deeper than
// kMaxBrushDepth, which bounds the recursion.
static int64_t brushTreeLevels(const BrushNode* first) {
    int64_t most = 0;
    for (const BrushNode* n = first; n; n = n->nextSibling) {
        int64_t levels = 1 + brushTreeLevels(n->firstChild);
        if (levels > most) most = levels;
    }
    return most;
}

void brushNest(int32_t passNumber) {
    // At depth 3 with two levels below, the nest would reach 3 + 1 + 2 = 6 levels. After a refusal
    // the current node is unchanged, so following setters still act on it.
    BrushNode* current = brushCurrentNode();
    // The new level lies under the current node and above its children.
    if (brushNodeDepth(current) + 1 + brushTreeLevels(current->firstChild) > kMaxBrushDepth) {
        char line[96];
        snprintf(line, sizeof line, "rendBrushNest: a brush nests at most %d levels; the nest is refused\n",
                 int(kMaxBrushDepth));
        logSinkWriteText(&defaultLog, line);
        return;
    }
    BrushNode* node = brushNodeNew(passNumber);
    // The new node takes over all existing children; just the first of them has a back link to its
    // parent, so one link needs mending.
    node->firstChild = current->firstChild;
    if (node->firstChild) node->firstChild->backLink = node;
    node->backLink = current;
    current->firstChild = node;
    renderGlobals.currentNode = node;
    markDirty();
}

// Goes to the previous sibling if there is one and otherwise to the parent, so two appends take
// two steps back. At the root it does nothing.
void brushBack() {
    BrushNode* current = brushCurrentNode();
    if (current->backLink) renderGlobals.currentNode = current->backLink;
}
