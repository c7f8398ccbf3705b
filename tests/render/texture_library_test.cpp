// Texture libraries and image files: TGA and "tmg" read and written, TGA files
// of ImageMagick read pixel-exactly and ours read back by it, and libraries
// with frame descriptors loaded from a folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "../data/vfs_test_support.h"
#include "data/chunk_stream.h"
#include "data/vfs.h"
#include "render/texture.h"
#include "render/texture_library.h"
#include "../new_watch_support.h"
#include "tests/diag_capture.h"


namespace {

std::string tgaHeader(int type, int width, int height, int depth, int idLength = 0, int colourMap = 0) {
    std::string h(18, '\0');
    h[0] = char(idLength), h[1] = char(colourMap), h[2] = char(type);
    h[12] = char(width & 0xff), h[13] = char((width >> 8) & 0xff);
    h[14] = char(height & 0xff), h[15] = char((height >> 8) & 0xff);
    h[16] = char(depth);
    return h;
}

std::string pixelBytes(std::initializer_list<uint32_t> colours) {
    std::string out;
    for (uint32_t c : colours) {
        for (int k = 0; k < 4; k++) out += char((c >> (8 * k)) & 0xff);
    }
    return out;
}

struct Decoded {
    bool ok;
    Bitmap bitmap;
};

Decoded decode(const std::string& bytes) {
    Decoded d;
    bitmapInit(&d.bitmap);
    d.ok = tgaDecode(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), &d.bitmap);
    return d;
}

// The bitmap as a tmg file at the path.
bool tmgWriteFile(const Bitmap* b, const std::string& path) {
    ChunkStream* out = streamCreate(path.c_str());
    if (tmgWrite(b, out)) return streamFlushClose(out);
    streamClose(out);
    return false;
}

uint32_t pixelAt(const Bitmap& b, int x, int y) { return b.pixels[size_t(y) * size_t(b.width) + size_t(x)]; }

TEST(TgaFiles, HeadersAndRows) {
    // File rows bottom first: p q r is the bottom row, s t u the top one.
    const uint32_t p = 0xff000001, q = 0xff000002, r = 0xff000003, s = 0x80000004, t = 0x80000005, u = 0x80000006;
    std::string rows = pixelBytes({p, q, r, s, t, u});
    Decoded d = decode(tgaHeader(2, 3, 2, 32) + rows);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(pixelAt(d.bitmap, 0, 0), s);
    EXPECT_EQ(pixelAt(d.bitmap, 2, 1), r);
    EXPECT_EQ(d.bitmap.keyColour, s);
    EXPECT_EQ(d.bitmap.frameTotal, 0);
    EXPECT_EQ(d.bitmap.frameWidth, 3);
    bitmapFreePixels(&d.bitmap);

    // An image identification field is skipped, not read as pixels.
    d = decode(tgaHeader(2, 3, 2, 32, 5) + "hello" + rows);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(pixelAt(d.bitmap, 0, 0), s);
    bitmapFreePixels(&d.bitmap);

    // A file cut inside its rows keeps the rows it has; the rest is zero.
    d = decode(tgaHeader(2, 3, 2, 32) + pixelBytes({p, q, r}) + "xy");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(pixelAt(d.bitmap, 0, 1), p);
    EXPECT_EQ(pixelAt(d.bitmap, 0, 0), 0u);
    bitmapFreePixels(&d.bitmap);

    struct Refused {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"run-length type", tgaHeader(10, 3, 2, 32) + rows},
        {"depth 24", tgaHeader(2, 3, 2, 24) + rows},
        {"colour map", tgaHeader(2, 3, 2, 32, 0, 1) + rows},
        {"negative width", tgaHeader(2, 0x8000, 2, 32) + rows},
        {"zero height", tgaHeader(2, 3, 0, 32)},
        {"larger than a texture may be", tgaHeader(2, 32767, 32767, 32) + rows},
        {"short header", std::string(10, '\0')},
    };
    for (const Refused& c : refused) {
        Decoded bad = decode(c.bytes);
        EXPECT_FALSE(bad.ok) << c.what;
        EXPECT_EQ(bad.bitmap.pixels, nullptr) << c.what;
    }

    // Written back, the file is the same bytes.
    d = decode(tgaHeader(2, 3, 2, 32) + rows);
    std::string again = tgaEncode(&d.bitmap);
    EXPECT_EQ(again, tgaHeader(2, 3, 2, 32) + rows);
    bitmapFreePixels(&d.bitmap);
}

bool haveConvert() { return system("convert -version > /dev/null 2>&1") == 0; }

TEST(TgaFiles, ImageMagickReadsOursAndWeReadItsOwn) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder dir;
    // A 5 x 3 image, rows top first as RGBA bytes.
    std::string raw;
    for (int i = 0; i < 15; i++) raw += {char(i * 17), char(255 - i * 5), char(i * 3), char(i == 4 ? 0 : 200 + i)};
    hostWrite(dir / "in.rgba", raw);
    std::string tga = dir / "im.tga";
    ASSERT_EQ(system(("convert -size 5x3 -depth 8 rgba:" + (dir / "in.rgba") + " " + tga).c_str()), 0);
    std::string upright = dir / "im.rgba";
    ASSERT_EQ(system(("convert " + tga + " -auto-orient -depth 8 rgba:" + upright).c_str()), 0);
    std::string want = hostRead(upright);
    ASSERT_EQ(want.size(), raw.size());

    Bitmap b;
    bitmapInit(&b);
    ASSERT_TRUE(tgaRead(&b, tga.c_str()));
    ASSERT_EQ(b.width, 5);
    ASSERT_EQ(b.height, 3);
    for (int i = 0; i < 15; i++) {
        const unsigned char* px = reinterpret_cast<const unsigned char*>(want.data()) + 4 * i;
        uint32_t expected = uint32_t(px[3]) << 24 | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
        EXPECT_EQ(b.pixels[i], expected) << "pixel " << i;
    }

    std::string ours = dir / "ours.tga";
    ASSERT_TRUE(tgaWrite(ours.c_str(), &b));
    std::string back = dir / "back.rgba";
    ASSERT_EQ(system(("convert " + ours + " -auto-orient -depth 8 rgba:" + back).c_str()), 0);
    EXPECT_EQ(hostRead(back), want);
    bitmapFreePixels(&b);
}

TEST(TmgFiles, RoundTripKeepsEveryFieldAndByte) {
    TempFolder dir;
    Bitmap b;
    bitmapInit(&b);
    ASSERT_TRUE(bitmapAlloc(&b, 8, 6));
    for (int i = 0; i < 48; i++) b.pixels[i] = 0x01020304u * uint32_t(i + 1);
    bitmapSetFrameGrid(&b, 1, 2, 3, 5);
    b.keyColour = 0xdeadbeef;
    std::string first = dir / "a.tmg", second = dir / "b.tmg";
    ASSERT_TRUE(tmgWriteFile(&b, first));

    Bitmap read;
    bitmapInit(&read);
    ChunkStream* in = streamOpenPath(first.c_str());
    ASSERT_TRUE(tmgRead(in, &read));
    streamClose(in);
    EXPECT_EQ(read.width, 8);
    EXPECT_EQ(read.frameTotal, 4);
    EXPECT_EQ(read.frameWidth, 4);
    EXPECT_EQ(read.frameHeight, 3);
    EXPECT_EQ(read.cellWidth, 3);
    EXPECT_EQ(read.cellHeight, 5);
    EXPECT_EQ(read.keyColour, 0xdeadbeefu);
    EXPECT_EQ(std::vector<uint32_t>(read.pixels, read.pixels + 48), std::vector<uint32_t>(b.pixels, b.pixels + 48));

    ASSERT_TRUE(tmgWriteFile(&read, second));
    EXPECT_EQ(hostRead(first), hostRead(second));

    // Frame fields that disagree with the sizes are rebuilt, never trusted.
    b.frameShift = 40, b.frameTotal = 7, b.frameRows = 0;
    ASSERT_TRUE(tmgWriteFile(&b, second));
    in = streamOpenPath(second.c_str());
    ASSERT_TRUE(tmgRead(in, &read));
    streamClose(in);
    EXPECT_GE(read.frameWidth, 1);
    EXPECT_EQ(read.frameRows, 1);
    EXPECT_EQ(read.frameTotal, (1 << read.frameShift) * read.frameRows);
    bitmapFreePixels(&read);
    bitmapFreePixels(&b);
}

// The reader holds the image once: nothing beside the pixels is as large
// as one of its planes, and planes that end early leave the fresh pixels.
TEST(TmgFiles, ReadingHoldsTheImageOnce) {
    TempFolder dir;
    const int32_t w = 1024, h = 512;
    Bitmap b;
    bitmapInit(&b);
    ASSERT_TRUE(bitmapAlloc(&b, w, h));
    for (int32_t i = 0; i < w * h; i++) b.pixels[i] = 0x80402010u + uint32_t(i / w) * 0x01010101u;
    std::string path = dir / "big.tmg";
    ASSERT_TRUE(tmgWriteFile(&b, path));

    Bitmap read;
    bitmapInit(&read);
    ChunkStream* in = streamOpenPath(path.c_str());
    newWatch::start();
    bool ok = tmgRead(in, &read);
    size_t largest = newWatch::largest.load();
    streamClose(in);
    ASSERT_TRUE(ok);
    // The pixels themselves come from calloc; no other block is a plane's size.
    if (TOLMI_NEW_WATCH) {
        EXPECT_LT(largest, size_t(w) * h);
    }
    EXPECT_EQ(std::vector<uint32_t>(read.pixels, read.pixels + w * h), std::vector<uint32_t>(b.pixels, b.pixels + w * h));

    // Cut inside the third plane: the texture is made, its pixels as fresh.
    std::string bytes = hostRead(path);
    std::string cut = dir / "cut.tmg";
    hostWrite(cut, bytes.substr(0, bytes.size() * 5 / 8));
    in = streamOpenPath(cut.c_str());
    ASSERT_TRUE(tmgRead(in, &read));
    streamClose(in);
    ASSERT_NE(read.pixels, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(read.pixels, read.pixels + w * h), std::vector<uint32_t>(size_t(w) * h, 0u));
    bitmapFreePixels(&read);
    bitmapFreePixels(&b);
}

TEST(FrameDescriptors, ShiftRowsAndCells) {
    struct Case {
        const char* text;
        int32_t total, frameWidth, frameHeight, cellWidth, cellHeight;
    } cases[] = {
        {" 2  3\n", 12, 16, 16, 16, 16},
        {"2 3 8 12", 12, 16, 16, 8, 12},
        {"2", 0, 64, 48, 0, 0},
        {"", 0, 64, 48, 0, 0},
        {"2 0", 4, 16, 48, 16, 48},  // rows below 1 count as 1
        // Shifts past the width and rows past the height stop at frames of one pixel.
        {"31 2147483647", 64 * 48, 1, 1, 1, 1},
        {"5 100000", 32 * 48, 2, 1, 2, 1},
        {"1 48 3 4", 96, 32, 1, 3, 4},
    };
    for (const Case& c : cases) {
        Bitmap b;
        bitmapInit(&b);
        ASSERT_TRUE(bitmapAlloc(&b, 64, 48));
        frameDescriptorApply(&b, c.text);
        EXPECT_EQ(b.frameTotal, c.total) << c.text;
        EXPECT_EQ(b.frameWidth, c.frameWidth) << c.text;
        EXPECT_EQ(b.frameHeight, c.frameHeight) << c.text;
        EXPECT_EQ(b.cellWidth, c.cellWidth) << c.text;
        EXPECT_EQ(b.cellHeight, c.cellHeight) << c.text;
        bitmapFreePixels(&b);
    }
}

struct LibraryFolder : ::testing::Test {
    TempFolder dir;
    std::string previous;
    void SetUp() override {
        char cwd[4096];
        previous = getcwd(cwd, sizeof cwd) ? cwd : "/";
        ASSERT_TRUE(vfsSetCurrentDir((dir.path + "/").c_str()));
    }
    void TearDown() override {
        textureFreeAll();
        vfsCommitAll(true);
        vfsSetCurrentDir((previous + "/").c_str());
    }
};

TEST_F(LibraryFolder, TmgTwinsWinAndTgaImagesAreConverted) {
    std::string lib = dir / "Texture/tiles";
    std::string a = tgaHeader(2, 1, 1, 32) + pixelBytes({0xff111111});
    hostWrite(lib + "/a.tga", a);
    hostWrite(lib + "/b.tga", tgaHeader(2, 64, 48, 32) + std::string(64 * 48 * 4, '\x7f'));
    hostWrite(lib + "/b.txt", " 2  3\n");
    hostWrite(lib + "/C.TGA", a);  // extensions match exactly
    hostWrite(lib + "/readme.md", "not an image");
    {
        // a.tmg holds another colour than a.tga: only the tmg is read.
        Bitmap b;
        bitmapInit(&b);
        ASSERT_TRUE(bitmapAlloc(&b, 1, 1));
        b.pixels[0] = 0xff222222;
        ASSERT_TRUE(tmgWriteFile(&b, lib + "/a.tmg"));
        bitmapFreePixels(&b);
    }
    Atom tiles = atomIntern("tiles");
    textureLoadLibrary(tiles);
    Texture* ta = textureFind(atomIntern("a"), tiles);
    Texture* tb = textureFind(atomIntern("b"), tiles);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(textureFindByName(atomIntern("C")), nullptr);
    EXPECT_EQ(ta->bitmap.pixels[0], 0xff222222u);
    EXPECT_EQ(tb->bitmap.frameTotal, 12);
    EXPECT_EQ(tb->bitmap.cellWidth, 16);
    EXPECT_TRUE(hostExists(lib + "/b.tmg"));
    EXPECT_FALSE(hostExists(lib + "/C.tmg"));

    // Browsing walks the library; a save with no format only re-tags.
    int found = 0;
    for (Texture* t = textureNextInLibrary(tiles, nullptr); t; t = textureNextInLibrary(tiles, t)) found++;
    EXPECT_EQ(found, 2);
    Atom other = atomIntern("other");
    textureSave(other, atomIntern("a"), 0);
    EXPECT_EQ(ta->library, other);
    EXPECT_EQ(textureNextInLibrary(other, nullptr), ta);

    // Saving as "tga" and as anything else; names that leave the folder are refused.
    textureSave(tiles, atomIntern("b"), atomIntern("tga"));
    EXPECT_TRUE(hostExists(lib + "/b.tga"));
    std::filesystem::remove(lib + "/b.tmg");
    textureSave(tiles, atomIntern("b"), atomIntern("img"));
    EXPECT_TRUE(hostExists(lib + "/b.img"));
    textureSave(atomIntern("../.."), atomIntern("b"), atomIntern("tga"));
    textureSave(tiles, atomIntern("b"), atomIntern("x/../../y"));
    EXPECT_FALSE(hostExists(dir / "b.tga"));
    textureLoadLibrary(atomIntern("../tiles"));
    textureLoadLibrary(atomIntern("missing"));
}

// A library that is not there and images that do not read are named, each
// with the path looked for; the images that read still load.
TEST_F(LibraryFolder, MissingFoldersAndImagesThatDoNotReadAreNamed) {
    std::string lib = dir / "Texture/tiles";
    hostWrite(lib + "/good.tga", tgaHeader(2, 1, 1, 32) + pixelBytes({0xff111111}));
    hostWrite(lib + "/paletted.tga", tgaHeader(1, 1, 1, 8) + "x");
    hostWrite(lib + "/short.tmg", "not a chunk stream");
    struct Case {
        const char* library;
        const char* expected;
    } cases[] = {
        {"tiles",
         "Texture/tiles/short.tmg: warning: damaged tmg image (rendLoadTextureLibrary)\n"
         "Texture/tiles/paletted.tga: warning: not an uncompressed true-colour TGA of 32 bits (rendLoadTextureLibrary)\n"},
        {"missing", "Texture/missing: warning: no such folder (rendLoadTextureLibrary)\n"},
        {"../tiles", "warning: ../tiles is no texture library name (rendLoadTextureLibrary)\n"},
    };
    for (const Case& c : cases) {
        DiagCapture capture;
        textureLoadLibrary(atomIntern(c.library));
        EXPECT_EQ(capture.take(), c.expected) << c.library;
    }
    EXPECT_NE(textureFind(atomIntern("good"), atomIntern("tiles")), nullptr);
}

// A descriptor asking for more frames than the image holds gives the grid
// that the converted tmg reads back: the second load sees the first's frames.
TEST_F(LibraryFolder, OversizedDescriptorsLoadTheSameFramesTwice) {
    std::string lib = dir / "Texture/frames";
    const char* descriptors[] = {"31 2147483647", "5 100000", "0 33"};
    for (const char* text : descriptors) {
        hostWrite(lib + "/f.tga", tgaHeader(2, 32, 32, 32) + std::string(32 * 32 * 4, '\x40'));
        hostWrite(lib + "/f.txt", text);
        std::filesystem::remove(lib + "/f.tmg");
        Atom frames = atomIntern("frames");
        int32_t seen[2][4];
        for (auto& run : seen) {
            textureLoadLibrary(frames);
            Texture* t = textureFind(atomIntern("f"), frames);
            ASSERT_NE(t, nullptr) << text;
            const Bitmap& b = t->bitmap;
            run[0] = b.frameTotal, run[1] = b.frameWidth, run[2] = b.frameHeight, run[3] = b.frameRows;
            textureFreeLibrary(frames);
        }
        EXPECT_TRUE(hostExists(lib + "/f.tmg"));
        for (int k = 0; k < 4; k++) EXPECT_EQ(seen[0][k], seen[1][k]) << text << " field " << k;
        EXPECT_EQ(seen[0][3], 32) << text;
        EXPECT_GE(seen[0][2], 1) << text;
    }
}

}  // namespace
