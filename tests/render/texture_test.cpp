/*
 * Tests textures from creation to pixel access: sizes, frame grids, lookup and freeing, alpha
 * conversion, clipped reads and writes, and texel addressing. The tests make their textures with
 * textureCreate, which takes the height before the width, and then check the bitmap fields or
 * pixels that the calls leave behind. Creation also links the texture into the global textureList,
 * newest first, so lookups depend on the order of creation. Much of the input lies outside the
 * texture on purpose, to pin down what is clamped and what is skipped.
 */
#include "render_test_support.h"

using namespace renderTest;

namespace {

class TextureTest : public RenderFixture {};

TEST_F(TextureTest, SizesPowerOfTwoAndZeroedPixels) {
    struct Case {
        int32_t w, h;
        bool made, pow2;
    };
    // The power-of-two flag is narrower than the arithmetic: 1x1 and 16384x16 are made but must
    // not carry it. 65536 x 65536 is 2^32 pixels, a product that wraps to 0 in 32 bits.
    const Case cases[] = {
        {64, 32, true, true},    {1, 1, true, false},      {48, 64, true, false}, {16384, 16, true, false},
        {0, 5, false, false},    {5, -1, false, false},    {65536, 65536, false, false},
        {16385, 1, false, false}, {8192, 8192, true, true},
    };
    for (const Case& c : cases) {
        Texture* t = textureCreate(c.h, c.w, atomIntern("t"), nullptr);
        ASSERT_EQ(t != nullptr, c.made) << c.w << "x" << c.h;
        if (!t) continue;
        EXPECT_EQ(bool(t->bitmap.powerOfTwo), c.pow2) << c.w << "x" << c.h;
        EXPECT_EQ(t->bitmap.pitch, ptrdiff_t(c.w) * 4);
        int64_t n = int64_t(c.w) * c.h;
        EXPECT_EQ(t->bitmap.pixels[0], 0u);
        EXPECT_EQ(t->bitmap.pixels[n - 1], 0u);
        textureFree(t);
    }
    Texture* t = textureCreate(32, 64, 0, nullptr);
    EXPECT_EQ(t->bitmap.log2Width, 6);
    EXPECT_EQ(t->bitmap.log2Height, 5);
    EXPECT_EQ(t->bitmap.widthMask, 63);
    EXPECT_EQ(t->bitmap.heightMask, 31);
}

TEST_F(TextureTest, FrameGrids) {
    Texture* t = textureCreate(96, 128, 0, nullptr);
    // The third-last size argument pair is a shift and a row count: shift 2 gives 4 columns, so 4
    // x 3 = 12 frames of 128/4 by 96/3 pixels.
    bitmapSetFrameGrid(&t->bitmap, 2, 3, 0, 0);
    EXPECT_EQ(t->bitmap.frameTotal, 12);
    EXPECT_EQ(t->bitmap.frameWidth, 32);
    EXPECT_EQ(t->bitmap.frameHeight, 32);
    EXPECT_EQ(t->bitmap.cellWidth, 32);
    // Frame 5 is column 5 & 3 = 1 of row 5 >> 2 = 1.
    BitmapRect f5 = bitmapFrameRect(&t->bitmap, 5);
    EXPECT_EQ(f5.x, 32);
    EXPECT_EQ(f5.y, 32);
    // An index past the end gives the last frame, 11, at column 3 and row 2; a negative one gives
    // the full bitmap width.
    BitmapRect last = bitmapFrameRect(&t->bitmap, 99);
    EXPECT_EQ(last.x, 96);
    EXPECT_EQ(last.y, 64);
    EXPECT_EQ(bitmapFrameRect(&t->bitmap, -1).width, 128);

    // Rows below 1 and impossible shifts come from scripts and files.
    bitmapSetFrameGrid(&t->bitmap, 40, 0, 0, 0);
    EXPECT_EQ(t->bitmap.frameRows, 1);
    // Shift 40 comes down to 7, the largest that leaves a frame one pixel wide: 128 >> 7 = 1.
    EXPECT_EQ(t->bitmap.frameShift, 7);
    EXPECT_EQ(t->bitmap.frameWidth, 1);
    bitmapSetFrameGrid(&t->bitmap, -3, -5, 0, 0);
    EXPECT_EQ(t->bitmap.frameShift, 0);
    EXPECT_EQ(t->bitmap.frameHeight, 96);
    // A grid read from a file that does not fit keeps frames inside the bitmap.
    t->bitmap.frameTotal = 100;
    // Written straight into the fields, past the limits bitmapSetFrameGrid applies. Unclamped,
    // frame 7 would start at row 7 * 50 = 350 of 96 and be 500 wide.
    t->bitmap.frameShift = 0;
    t->bitmap.frameColumnMask = 0;
    t->bitmap.frameWidth = 500;
    t->bitmap.frameHeight = 50;
    BitmapRect bad = bitmapFrameRect(&t->bitmap, 7);
    EXPECT_LE(bad.x + bad.width, 128);
    EXPECT_LE(bad.y + bad.height, 96);

    // From a template: its grid shape, frames of the new size.
    Texture* templ = textureCreate(64, 64, 0, nullptr);
    // Two columns by two rows: 32-pixel frames on the template become 16-pixel ones on the 32 x 32
    // copy.
    bitmapSetFrameGrid(&templ->bitmap, 1, 2, 0, 0);
    templ->bitmap.keyColour = 0x123;
    Texture* copy = textureCreate(32, 32, 0, templ);
    EXPECT_EQ(copy->bitmap.frameWidth, 16);
    EXPECT_EQ(copy->bitmap.frameHeight, 16);
    EXPECT_EQ(copy->bitmap.frameTotal, 4);
    EXPECT_EQ(copy->bitmap.keyColour, 0x123u);
}

TEST_F(TextureTest, ListLookupsAndFrees) {
    Atom a = atomIntern("a"), b = atomIntern("b"), lib1 = atomIntern("lib1"), lib2 = atomIntern("lib2");
    Texture* t1 = textureCreate(1, 1, a, nullptr);
    t1->library = lib1;
    Texture* t2 = textureCreate(1, 1, b, nullptr);
    Texture* t3 = textureCreate(1, 1, a, nullptr);
    t3->library = lib2;
    Texture* t4 = textureCreate(1, 1, b, nullptr);
    t4->library = lib1;
    // The list runs t4, t3, t2, t1, so the newer of the two textures named "a" is found first.
    EXPECT_EQ(textureFindByName(a), t3);
    EXPECT_EQ(textureFind(a, lib1), t1);
    EXPECT_EQ(textureNextInLibrary(lib1, nullptr), t4);
    EXPECT_EQ(textureNextInLibrary(lib1, t4), t1);
    // Read before the free, since t1 can't be touched afterwards.
    uint32_t h1 = t1->handle;
    textureFreeLibrary(lib1);  // the head and the last texture
    EXPECT_EQ(textureList.head, t3);
    EXPECT_EQ(t3->next, t2);
    EXPECT_EQ(t2->next, nullptr);
    EXPECT_EQ(textureFromHandle(h1), nullptr);

    // Dropping pixels keeps the record and its handle, without sizes.
    renderSetTarget(t2);
    paletteSet(t2);
    textureDropPixels(t2);
    EXPECT_EQ(textureFromHandle(t2->handle), t2);
    EXPECT_EQ(t2->bitmap.pixels, nullptr);
    EXPECT_EQ(t2->bitmap.width, 0);
    EXPECT_EQ(t2->bitmap.pitch, 0);
    EXPECT_EQ(t2->bitmap.frameTotal, 0);
    EXPECT_EQ(t2->name, 0);
    EXPECT_EQ(renderGetTarget(), nullptr);
    EXPECT_EQ(paletteGet(), nullptr);
}

TEST_F(TextureTest, AlphaConversionsAndPixelAccess) {
    Texture* t = textureCreate(16, 16, 0, nullptr);
    t->bitmap.pixels[0] = 0x00204080;
    t->bitmap.pixels[1] = 0x7f804020;
    textureAlphaGenerate(t);
    EXPECT_EQ(t->bitmap.pixels[0], 0x80204080u);
    // Set again so that the multiply starts from alpha 7f whatever the generation left here.
    t->bitmap.pixels[1] = 0x7f804020;
    textureAlphaMultiply(t);
    // 0x80 * 0x7f / 255 is 63.75 and 0x40 is wanted; plain truncation would give 3f, 1f and 0f.
    EXPECT_EQ(t->bitmap.pixels[1], 0x7f402010u);

    // Each pixel holds its own index, y * 16 + x, so a value read back tells where it came from.
    for (int32_t i = 0; i < 256; i++) t->bitmap.pixels[i] = uint32_t(i);
    // The 9s show which outputs were left unwritten.
    uint32_t out[6] = {9, 9, 9, 9, 9, 9};
    textureSampleRect(t, 14, 0, 17, 2, out, 6);  // column 16 lies outside
    EXPECT_EQ((std::vector<uint32_t>(out, out + 6)), (std::vector<uint32_t>{14, 15, 9, 30, 31, 9}));
    int32_t xs[] = {-5}, ys[] = {1000};
    textureSamplePoints(t, 1, xs, ys, out);
    EXPECT_EQ(out[0], 15u * 16);
    textureSampleLine(t, 3, 1e30f, -1e30f, 0.0f, std::numeric_limits<float>::quiet_NaN(), out);
    EXPECT_EQ(out[0], 15u);
    EXPECT_EQ(out[1], 15u);  // a NaN row reads row 0
    // Clipped, the fill covers columns 0 and 1 of row 0; index 16, the start of row 1, keeps its
    // value.
    textureFillRect(t, -4, -4, 2, 1, 7);
    EXPECT_EQ(t->bitmap.pixels[1], 7u);
    EXPECT_EQ(t->bitmap.pixels[16], 16u);
    uint32_t up[] = {1, 2, 3};
    textureUploadRect(t, 15, 3, 18, 4, up, 3);
    EXPECT_EQ(t->bitmap.pixels[3 * 16 + 15], 1u);
    textureUploadPixel(t, 16, 0, 5);
    textureUploadPixel(t, 0, 2, 5);
    EXPECT_EQ(t->bitmap.pixels[32], 5u);
}

TEST_F(TextureTest, TexelAddressing) {
    Texture* t = textureCreate(32, 64, 0, nullptr);
    for (int32_t i = 0; i < 64 * 32; i++) t->bitmap.pixels[i] = uint32_t(i);
    SpanSource s{};
    s.pixels = t->bitmap.pixels;
    s.rowWord = 31;
    s.columnWord = 63;
    s.flags = 6;
    // The row comes first: 32 & 31 wraps to row 0, while clamping stops at row 31. At -1, wrapping
    // gives the last row and column, clamping the first.
    EXPECT_EQ(texelWrap(&s, 32, 8), 8u);
    EXPECT_EQ(texelClamp(&s, 32, 8), 31u * 64 + 8);
    EXPECT_EQ(texelClamp(&s, -1, -1), 0u);
    EXPECT_EQ(texelWrap(&s, -1, -1), 31u * 64 + 63);
}

}  // namespace
