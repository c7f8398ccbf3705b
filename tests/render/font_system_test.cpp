#include "render/system_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/log_sink.h"
#include "render/fonts/fonts_freetype.h"

namespace {

SystemFont* openDejaVu(int32_t height, int32_t width = 0, bool bold = false) {
    return systemFontOpen({"DejaVu Sans", height, width, bold, false});
}

TEST(SystemFont, CellHeightMatchesTheRequestAndEmHeightTheFaceTables) {
    struct Case {
        int32_t height;
        int32_t cellLow, cellHigh;
        int32_t ascentLow, ascentHigh;
    };
    const Case cases[] = {
        {16, 16, 16, 12, 14},   // a positive height is the cell
        {32, 32, 32, 24, 27},
        {-16, 18, 20, 14, 16},  // a negative one the em: the cell is larger
        {0, 16, 16, 12, 14},    // the default cell
    };
    for (const Case& c : cases) {
        SystemFont* font = openDejaVu(c.height);
        ASSERT_NE(font, nullptr) << c.height;
        SystemFontMetrics m = systemFontMetrics(font);
        EXPECT_GE(m.height, c.cellLow) << c.height;
        EXPECT_LE(m.height, c.cellHigh) << c.height;
        EXPECT_GE(m.ascent, c.ascentLow) << c.height;
        EXPECT_LE(m.ascent, c.ascentHigh) << c.height;
        EXPECT_EQ(m.ascent + m.descent, m.height);
        systemFontClose(font);
    }
}

TEST(SystemFont, AdvancesArePlausibleAndFollowStyleAndWidth) {
    SystemFont* font = openDejaVu(16);
    SystemFont* bold = openDejaVu(16, 0, true);
    SystemFont* narrow = openDejaVu(16, 3);
    ASSERT_TRUE(font && bold && narrow);
    int32_t space = systemFontCharWidth(font, ' ');
    int32_t i = systemFontCharWidth(font, 'i');
    int32_t m = systemFontCharWidth(font, 'M');
    EXPECT_GE(space, 3);
    EXPECT_LE(space, 6);
    EXPECT_LT(i, m);
    EXPECT_GE(m, 9);
    EXPECT_LE(m, 16);
    EXPECT_GE(systemFontCharWidth(bold, 'M'), m);
    EXPECT_LT(systemFontCharWidth(narrow, 'M'), m);
    // 0x80 is the euro sign in Windows-1252, a glyph DejaVu has.
    EXPECT_EQ(systemFontCodePoint(0x80), 0x20ACu);
    EXPECT_EQ(systemFontCodePoint('A'), uint32_t('A'));
    EXPECT_EQ(systemFontCodePoint(0xE9), 0xE9u);
    EXPECT_GT(systemFontCharWidth(font, 0x80), 4);
    systemFontClose(font);
    systemFontClose(bold);
    systemFontClose(narrow);
}

TEST(SystemFont, GlyphsAreGreyInkInsideTheirCell) {
    SystemFont* font = openDejaVu(16);
    ASSERT_NE(font, nullptr);
    const int32_t w = 40, h = 20;
    std::vector<uint32_t> pixels(size_t(w * h), 0);
    // Drawn near the right edge so that part of it is clipped away.
    systemFontDrawChar(font, 'H', pixels.data(), w * 4, w, h, 2, 2);
    systemFontDrawChar(font, 'W', pixels.data(), w * 4, w, h, w - 4, 2);
    int32_t ink = 0, full = 0;
    int32_t top = h, bottom = -1;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = pixels[size_t(y * w + x)];
            uint32_t c = p & 0xFF;
            ASSERT_EQ(p, c | c << 8 | c << 16) << x << "," << y;  // grey, alpha 0
            if (c == 0) continue;
            ++ink;
            if (c == 255) ++full;
            if (x < 16) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_GT(ink, 30);
    EXPECT_GT(full, 10);  // the stems of H are solid
    // Capitals sit on the baseline, a little below the cell top.
    SystemFontMetrics m = systemFontMetrics(font);
    EXPECT_GE(top, 2);
    EXPECT_LE(top, 2 + 4);
    EXPECT_EQ(bottom, 2 + m.ascent - 1);
    systemFontClose(font);
}

TEST(SystemFont, RefusedRequests) {
    EXPECT_EQ(openDejaVu(systemFontMaxSize + 1), nullptr);
    EXPECT_EQ(openDejaVu(-systemFontMaxSize - 1), nullptr);
    EXPECT_EQ(openDejaVu(16, 1 << 30), nullptr);
    // An unknown family falls back to the machine's default face, as the window system does.
    SystemFont* font = systemFontOpen({"No Such Face 12345", 16, 0, false, false});
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(systemFontMetrics(font).height, 16);
    systemFontClose(font);
    systemFontClose(nullptr);
    EXPECT_EQ(systemFontCharWidth(nullptr, 'A'), 0);
}

// The font libraries load with the first font: one that cannot be loaded
// gives no face and one line in the default log; named again, the next font
// loads it.
TEST(SystemFont, AMissingFontLibraryGivesNoFaceAndOneLogLine) {
    if (!fontsFreetypeLibraryFile("libtolmi-missing.so.1")) GTEST_SKIP() << "fonts loaded earlier in this process";
    std::string log = testing::TempDir() + "font_library_log.txt";
    logSinkSetFile(&defaultLog, log.c_str());
    EXPECT_EQ(openDejaVu(16), nullptr);
    EXPECT_EQ(openDejaVu(16), nullptr);
    defaultLog.fileOn = 0;
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "System fonts: the library libtolmi-missing.so.1 cannot be loaded\n");
    std::remove(log.c_str());
    ASSERT_TRUE(fontsFreetypeLibraryFile("libfreetype.so.6"));
    SystemFont* font = openDejaVu(16);
    EXPECT_NE(font, nullptr);
    systemFontClose(font);
}

}  // namespace
