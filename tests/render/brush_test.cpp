/*
 * Checks how brushes are built, edited, copied and freed, mostly through calls that act on one
 * shared current brush and its current node. Setters write to that node, appending or nesting adds
 * a node and makes it current, and stepping back returns towards the root. Each test therefore
 * selects its brush before building, and the order of calls decides the tree's shape. Drawing
 * compiles the tree into a chain when needed, and pixels read back show whether the result is
 * right.
 */
#include "render_test_support.h"

#include <algorithm>
#include <string>

#include "../data/vfs_test_support.h"
#include "core/log_sink.h"
#include "core/object_table.h"

using namespace renderTest;

namespace {

class BrushTest : public RenderFixture {
protected:
    // The tree below the root in order: siblings with ",", children in "()".
    static std::string shape(const BrushNode* n) {
        // Siblings are walked in the loop and only children recurse, so the root's own siblings
        // appear too: a root 0 followed by 1 and 2 gives "0,1,2", while nesting them gives
        // "0(1(2))".
        std::string out;
        for (; n; n = n->nextSibling) {
            out += std::to_string(n->passNumber);
            if (n->firstChild) out += "(" + shape(n->firstChild) + ")";
            if (n->nextSibling) out += ",";
        }
        return out;
    }
};

TEST_F(BrushTest, KeywordsStorePositionPlusOffset) {
    using Setter = int32_t (*)(Atom);
    struct Case {
        Setter set;
        const char* word;
        int32_t want;
    };
    // Each setter has its own word list, so one word can give different numbers: "min" is 9 as a
    // blend but 1 as a sampler. A word from another list, such as "add" for the test, gives 0.
    const Case cases[] = {
        {brushSetBlending, "add", 2},       {brushSetBlending, "posterize", 16}, {brushSetBlending, "min", 9},
        {brushSetBlending, "fill", 1},      {brushSetBlending, "", 1},           {brushSetTest, "less", 1},
        {brushSetTest, "not_equal", 6},     {brushSetTest, "add", 0},            {brushSetRenderer, "fill", 1},
        {brushSetRenderer, "texture", 4},   {brushSetRenderer, "wrap", 0},       {brushSetTestRenderer, "ramp", 2},
        {brushSetSampler, "min", 1},        {brushSetSampler, "lin2", 4},        {brushSetSampler, "max", 0},
        {brushSetMapper, "wrap", 1},        {brushSetMapper, "clip3d", 4},       {brushSetMapper, "lin", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.set(atomIntern(c.word)), c.want) << c.word;
    EXPECT_EQ(brushCurrentNode()->blend, 1);
    // The rows run in order on one node. "lin2" had stored 4, and the unlisted "max" after it
    // overwrote that with 0, so an unknown word does not keep the earlier setting.
    EXPECT_EQ(brushCurrentNode()->sampler, 0);

    brushSetWrite(1, atomIntern("test"));
    EXPECT_EQ(brushCurrent()->testWrite, 1);
    brushSetWrite(0, atomIntern("test"));
    EXPECT_EQ(brushCurrent()->testWrite, 0);
    brushSetWrite(0, atomIntern("colour"));
    EXPECT_EQ(brushCurrent()->colourWrite, 0);
    // With a null atom the switch goes to the colour write, as with "colour"; only "test" reaches
    // the other flag.
    brushSetWrite(1, 0);
    EXPECT_EQ(brushCurrent()->colourWrite, 1);
}

TEST_F(BrushTest, AppendNestAndBack) {
    Brush* b = brushCreate();
    brushSelect(b);
    brushAppend(1);  // A
    brushAppend(2);  // B
    EXPECT_EQ(shape(&b->root), "0,1,2");
    brushBack();
    brushBack();
    brushBack();  // at the root: stays
    EXPECT_EQ(brushCurrentNode(), &b->root);
    // The new node goes directly after the current one, not at the end of the list, so appending
    // at the root puts 3 ahead of 1 and 2.
    brushAppend(3);
    EXPECT_EQ(shape(&b->root), "0,3,1,2");

    Brush* c = brushCreate();
    brushSelect(c);
    brushNest(1);
    brushNest(2);
    EXPECT_EQ(shape(&c->root), "0(1(2))");
    brushBack();
    brushBack();
    // Nesting at a node that already has children puts the new level between them: 3 becomes the
    // root's only child and takes over 1 with its child 2.
    brushNest(3);
    EXPECT_EQ(shape(&c->root), "0(3(1(2)))");

    Brush* clone = brushClone(c);
    EXPECT_EQ(shape(&clone->root), "0(3(1(2)))");
    // Back links in the copy must lead to the copy's own nodes, or stepping back would end up in
    // the source tree.
    EXPECT_EQ(clone->root.firstChild->backLink, &clone->root);
    brushFree(clone);
    brushFree(c);
    brushFree(b);
}

TEST_F(BrushTest, SelectClearCloneCopy) {
    brushSetBlending(atomIntern("add"));
    brushAppend(0);
    Brush* b = brushCreate();
    brushSelect(b);
    // The default brush had blend 2 and a sibling; once another brush has been selected it is back
    // to a single node with blend 1.
    EXPECT_EQ(defaultBrush.root.blend, 1);
    EXPECT_EQ(defaultBrush.root.nextSibling, nullptr);

    brushSetTest(atomIntern("less"));
    brushSetWrite(1, atomIntern("test"));
    brushSetRenderer(atomIntern("fill"));
    brushAppend(4);
    brushPrepare(b);
    ASSERT_NE(b->chain, nullptr);
    Brush* clone = brushClone(b);
    // The compiled chain belongs to one brush and is not shared. The clone takes the tree and the
    // test settings, and is marked dirty so that it compiles its own.
    EXPECT_EQ(clone->chain, nullptr);
    EXPECT_EQ(clone->dirty, 1);
    EXPECT_EQ(clone->changed, 1);
    EXPECT_EQ(clone->test, 1);
    EXPECT_EQ(clone->root.nextSibling->passNumber, 4);

    brushCopy(b, b);  // onto itself: unchanged
    EXPECT_EQ(b->root.renderer, 1);
    ASSERT_NE(b->root.nextSibling, nullptr);

    // Clearing resets the nodes but keeps the brush-wide test and test write. The current node was
    // the appended sibling, which has left the tree, so it must return to the root.
    brushClear(b);
    EXPECT_EQ(b->root.renderer, 0);
    EXPECT_EQ(b->root.nextSibling, nullptr);
    EXPECT_EQ(b->test, 1);
    EXPECT_EQ(b->testWrite, 1);
    EXPECT_EQ(brushCurrentNode(), &b->root);

    // The destination comes first: the cleared b gets the fill renderer back from the clone.
    brushCopy(b, clone);
    EXPECT_EQ(b->root.renderer, 1);
    brushSelect(nullptr);
    brushFree(clone);
    brushFree(b);
}

// Freeing the current brush selects the default brush first; its handle
// reads null afterwards, and drawing goes on with the default brush.
TEST_F(BrushTest, FreeingTheCurrentBrushThenDrawing) {
    Brush* b = brushCreate();
    // Copied out now, because b must not be read once the object has been destroyed.
    uint32_t handle = b->handle;
    brushSelect(b);
    brushSetBlending(atomIntern("add"));
    // Leaves the current node on a child of b, so the free has to reset the node pointer as well
    // as the brush pointer.
    brushNest(0);
    brushPrepare(b);
    objectDestroyByKind(handle);
    EXPECT_EQ(brushFromHandle(handle), nullptr);
    EXPECT_EQ(brushCurrent(), &defaultBrush);
    EXPECT_EQ(brushCurrentNode(), &defaultBrush.root);
    renderSetColor(0xff102030);
    passSetTexture(0, nullptr);
    brushSetRenderer(atomIntern("fill"));
    brushDrawRect(0, 0, 4, 4, 0, 1, 2);
    EXPECT_EQ(px(3, 3), 0xff102030u);
    rectFill(4, 4, 6, 6, 0x55);
    EXPECT_EQ(px(5, 5), 0x55u);
    objectDestroyByKind(handle);  // a second free does nothing
}

TEST_F(BrushTest, TemplateOwnedBrushesSurviveFree) {
    Brush* b = brushCreate();
    // While pinned, destroying through the handle leaves the brush alive and its handle valid.
    objectTablePin(b->handle, true);
    objectDestroyByKind(b->handle);
    EXPECT_EQ(brushFromHandle(b->handle), b);
    objectTablePin(b->handle, false);
    brushFree(b);
}

// Long sibling chains are copied, compiled, run and freed without recursion
// along the chain.
TEST_F(BrushTest, LongSiblingChains) {
    Brush* b = brushCreate();
    brushSelect(b);
    brushSetRenderer(atomIntern("fill"));
    // One stack frame per sibling would be far too deep at this length. Each append makes the new
    // node current, so the renderer set next belongs to it.
    for (int32_t i = 0; i < 200000; i++) {
        brushAppend(0);
        brushSetRenderer(atomIntern("fill"));
    }
    Brush* clone = brushClone(b);
    brushSelect(clone);
    renderSetColor(0x42);
    // A single pixel keeps the run cheap while the whole chain still executes. The clone was never
    // prepared, so this draw also compiles it.
    brushDrawRect(0, 0, 1, 1, 0, 1, 2);
    EXPECT_EQ(px(0, 0), 0x42u);
    brushSelect(nullptr);
    brushFree(clone);
    brushFree(b);
}

// Nesting stops at kMaxBrushDepth levels, also when a level would be put
// above children already there; each refusal is one line of the default
// log. The deepest brush compiles, draws, copies and frees.
TEST_F(BrushTest, NestingStopsAtTheDepthLimit) {
    TempFolder dir;
    std::string logPath = dir / "default.txt";
    logSinkSetFile(&defaultLog, logPath.c_str());
    // Counts the levels below the root along first children, so a brush with only its root has
    // depth 0.
    auto depth = [](const Brush* brush) {
        int32_t levels = 0;
        for (const BrushNode* n = brush->root.firstChild; n; n = n->firstChild) levels++;
        return levels;
    };
    Brush* b = brushCreate();
    brushSelect(b);
    brushSetRenderer(atomIntern("fill"));
    for (int32_t i = 0; i < kMaxBrushDepth + 3; i++) {
        brushNest(0);
        brushSetRenderer(atomIntern("fill"));
        brushSetBlending(atomIntern("add"));
    }
    EXPECT_EQ(depth(b), kMaxBrushDepth);
    // Jumps straight to the root. The limit must count the levels below the insertion point too,
    // since a node added here would push the deepest one past it.
    renderGlobals.currentNode = &b->root;
    brushNest(0);  // a level above the others
    EXPECT_EQ(depth(b), kMaxBrushDepth);
    renderGlobals.currentNode = &b->root;
    brushAppend(0);  // a sibling of the root is at the root's level
    brushNest(0);
    EXPECT_NE(b->root.nextSibling->firstChild, nullptr);
    brushClear(b);
    brushSetRenderer(atomIntern("fill"));
    for (int32_t i = 0; i < kMaxBrushDepth; i++) {
        brushNest(0);
        brushSetRenderer(atomIntern("fill"));
        brushSetBlending(atomIntern("add"));
    }
    defaultLog.fileOn = 0;
    std::string logged = hostRead(logPath);
    // Three refusals come from the loop's extra rounds and one from nesting at the root of the
    // full tree. Nesting under the new sibling and the second, exact-length loop add none.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 4) << logged;

    // Every level adds the colour once more onto the one above it.
    renderSetColor(0x00000001);
    brushDrawRect(0, 0, 2, 1, 0, 1, 2);
    // The root lays down 1 and each level adds 1. From 254 levels on, the lowest channel stands at
    // 255, where adding clamps instead of carrying into the next channel.
    EXPECT_EQ(px(1, 0), 0x000000FFu);
    Brush* clone = brushClone(b);
    EXPECT_EQ(depth(clone), kMaxBrushDepth);
    brushSelect(clone);
    // Drawn beside the first rectangle, so the pixel checked cannot be left over from the original
    // brush.
    brushDrawRect(2, 0, 4, 1, 0, 1, 2);
    EXPECT_EQ(px(3, 0), 0x000000FFu);
    brushSelect(nullptr);
    // The destination already holds a full-depth tree, which must be replaced and not added to.
    brushCopy(clone, b);
    EXPECT_EQ(depth(clone), kMaxBrushDepth);
    brushFree(clone);
    brushFree(b);
}

TEST_F(BrushTest, GetTexture) {
    Texture* a = textureCreate(1, 1, atomIntern("ga"), nullptr);
    a->library = atomIntern("gl");
    Texture* b = textureCreate(1, 1, atomIntern("gb"), nullptr);
    // The brush holds b while the lookups ask for "ga", so a call without arguments, which returns
    // the brush's texture, cannot be confused with a lookup by name.
    brushSetTexture(b);
    auto get = [](CallRecord r) {
        builtinRendGetTexture(&r);
        return *static_cast<uint32_t*>(r.result);
    };
    EXPECT_EQ(get(record({})), b->handle);
    EXPECT_EQ(get(record({atomValue("ga")})), a->handle);
    EXPECT_EQ(get(record({atomValue("ga"), atomValue("gl")})), a->handle);
    // When a library is given it must match as well as the name; a failed lookup yields handle 0.
    EXPECT_EQ(get(record({atomValue("ga"), atomValue("other")})), 0u);
    EXPECT_EQ(get(record({atomValue("nothing")})), 0u);
}

}  // namespace
