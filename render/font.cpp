/*
 * Builds font textures in two ways. systemFontCreate unpacks the bit table into a sheet of fixed
 * size, while fontCreate opens a window-system face, measures its glyphs, lays out a sheet to fit
 * and draws them into it. The integer table given to fontCreate is a request on entry and a glyph
 * table on success, and it is written only after the last step that can fail. A font once opened
 * must be closed on each way out. builtinNewFont is the script's way into fontCreate.
 */
#include "render/font.h"

#include "core/diagnostics.h"
#include "render/render_messages.h"
#include "render/system_font.h"
#include "render/text.h"
#include "render/texture.h"
#include "script/call_record.h"

// Glyph bits of the built-in font for codes 32 to 127: bit b of the table
// (word b / 32, bit b % 32 from the least significant) is the pixel
// (b % 128, 32 + b / 128) of the 128 x 128 sheet.
static const uint32_t systemFontBits[376] = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000C30, 0x00000000, 0x48000000, 0x00000000, 0x00000810, 0x00000000,
    0x48140800, 0x08380610, 0x00100810, 0x40000000, 0x68140800, 0x0804097C,
    0x08921008, 0x20000000, 0xFE140800, 0x08040992, 0x087C1008, 0x20000000,
    0x24140800, 0x080C4612, 0x08381008, 0x10000000, 0x24000800, 0x0092381C,
    0x7FD61008, 0x10000000, 0x7F000800, 0x00B26670, 0x08101008, 0x18001C00,
    0x14000000, 0x00A29090, 0x08001008, 0x08000000, 0x12000800, 0x00469092,
    0x08000810, 0x08180018, 0x12000800, 0x00BC607C, 0x00000810, 0x04180018,
    0x00000000, 0x00000010, 0x00000C20, 0x04000008, 0x00000000, 0x00000010,
    0x00000000, 0x02000004, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x7C7C1C38, 0xFE787E60,
    0x00003C7C, 0x1C000000, 0x82C21044, 0x40840250, 0x00004682, 0x22000000,
    0x80801082, 0x40020258, 0x18188282, 0x20020080, 0xC0801082, 0x207A3E48,
    0x18188282, 0x101CFE70, 0x38401092, 0x20C6C044, 0x0000C67C, 0x08E0000E,
    0xC0301082, 0x10828042, 0x0000BCC6, 0x08E0000E, 0x80181082, 0x188280FE,
    0x00008082, 0x001CFE70, 0xC2041044, 0x08C4C240, 0x18184286, 0x08020080,
    0x7CFE7C38, 0x04783C40, 0x18183C7C, 0x08000000, 0x00000000, 0x00000000,
    0x08000000, 0x00000000, 0x00000000, 0x00000000, 0x04000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x787E1078, 0x78FEFE3E, 0x42383E82, 0x3886C602,
    0x848228CC, 0x84020242, 0x22200882, 0x4486C602, 0x02822884, 0x02020282,
    0x12200882, 0x828AAA02, 0x028228E2, 0x02020282, 0x0A200882, 0x828AAA02,
    0x027E4492, 0xC2FEFE82, 0x0E2008FE, 0x8292AA02, 0x02824492, 0x82020282,
    0x12200882, 0x82A29202, 0x02827C92, 0x82020282, 0x22200882, 0x82A28202,
    0x8482C6E2, 0x84020242, 0x22220882, 0x44C28202, 0x787E8204, 0x7802FE3E,
    0x421C3E82, 0x38C282FE, 0x0000000C, 0x00000000, 0x00000000, 0x00000000,
    0x00000078, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x38000000, 0x00001C00, 0x00000000, 0x00000000, 0x08000000, 0x00001000,
    0x7C7E387E, 0x8182827F, 0x08FE41C6, 0x00081002, 0x86C244C2, 0x81C68208,
    0x08C02244, 0x00141004, 0x02828282, 0x81448208, 0x08601428, 0x00221004,
    0x06828282, 0x5A448208, 0x08201438, 0x00631008, 0x7C7E82C2, 0x5A448208,
    0x08100810, 0x00001008, 0xC042827E, 0x5A288208, 0x08080828, 0x00001018,
    0x80828202, 0x66288208, 0x080C086C, 0x00001010, 0xC282C402, 0x66288208,
    0x08060844, 0x00001010, 0x7C027802, 0x66107C08, 0x08FE0882, 0x00001020,
    0x00006000, 0x00000000, 0x38000000, 0x00001C20, 0x00004000, 0x00000000,
    0x00000000, 0x00000040, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00020000, 0x00300040, 0x02100802, 0x0000000E,
    0x00020008, 0x00080040, 0x02000002, 0x00000008, 0x00020010, 0x00080040,
    0x02000002, 0x00000008, 0x00020000, 0x00080040, 0x02000002, 0x00000008,
    0x383E3800, 0x7C3E3C7C, 0x221C0E3A, 0x3C3AFE08, 0x44664400, 0x66086666,
    0x12100846, 0x66469208, 0x02424000, 0x42084242, 0x0A100842, 0x42429208,
    0x02427C00, 0x42087E42, 0x0E100842, 0x42429208, 0x02424200, 0x42080242,
    0x12100842, 0x42429208, 0x44666200, 0x66084666, 0x22100842, 0x66429208,
    0x383E5C00, 0x5C083C7C, 0x42103E42, 0x3C429270, 0x00000000, 0x40000000,
    0x00100000, 0x00000000, 0x00000000, 0x44000000, 0x00100000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
    0x00000000, 0x00000000, 0x38000000, 0x00000E08, 0x00000000, 0x00000000,
    0x08000000, 0x00000808, 0x00000000, 0x00000008, 0x08000000, 0xFE000808,
    0x00000000, 0x00000008, 0x08000000, 0x82000808, 0x3C3C7C3E, 0x8142427E,
    0x087E4266, 0x82000808, 0x424C6666, 0x81664208, 0x06404424, 0x82003008,
    0x02044242, 0x5A244208, 0x08202418, 0x829C0808, 0x3C044242, 0x5A244208,
    0x08182418, 0x82620808, 0x40044242, 0x5A3C4208, 0x08042818, 0x82000808,
    0x42046666, 0x24186208, 0x08021824, 0x82000808, 0x3C045C3E, 0x24185C70,
    0x087E1066, 0x82000808, 0x00004002, 0x00000000, 0x30001000, 0x82000608,
    0x00004002, 0x00000000, 0x00000800, 0xFE000008,
};

constexpr int32_t systemFontSide = 128;
// Sixteen cells of 8 pixels fill a row of the sheet, so codes 0 to 31 take two rows of 16 pixels;
// they stay blank and the bits begin below them.
constexpr int32_t systemFontFirstRow = 32;

Texture* systemFontCreate() {
    Texture* texture = textureCreate(systemFontSide, systemFontSide, atomIntern("SYSTEM_FONT"), nullptr);
    if (!texture) return nullptr;
    Bitmap& bitmap = texture->bitmap;
    // The table's 376 words hold 12032 bits, which is 94 rows of 128 pixels. They fill rows 32 to
    // 125, so the loop stays inside the sheet.
    const int32_t bitCount = int32_t(sizeof(systemFontBits) * 8);
    for (int32_t b = 0; b < bitCount; ++b) {
        // b >> 5 picks the word and b & 31 the bit in it. For example b = 200 is bit 8 of word 6
        // and stands for the pixel x = 72, y = 33.
        if (!(systemFontBits[b >> 5] >> (b & 31) & 1)) continue;
        int32_t x = b % systemFontSide;
        int32_t y = systemFontFirstRow + b / systemFontSide;
        // Stepping by the side instead of the pitch relies on the texture's rows being packed
        // without padding.
        bitmap.pixels[ptrdiff_t(y) * systemFontSide + x] = 0xFFFFFFFFu;
    }
    bitmapSetFrameGrid(&bitmap, 4, 8, 8, 16);
    return texture;
}

// Gives the smallest power of two not below v: 128 stays 128, 129 becomes 256, and anything up to
// 1 gives 1. Doubling in 64 bits lets p pass INT32_MAX without overflow before the result is
// capped.
static int32_t nextPowerOfTwo(int64_t v) {
    int64_t p = 1;
    while (p < v) p <<= 1;
    return p > INT32_MAX ? INT32_MAX : int32_t(p);
}

Texture* fontCreate(SharedArray<int32_t>& table, const char* faceName, FontOptions options) {
    if (!table.data || table.count < 4) return nullptr;
    int32_t first = table.data[glyphFirstCode];
    // On entry this slot holds the last code, not a count; the count replaces it once the sheet
    // exists.
    int32_t last = table.data[glyphCount];
    if (first < 0 || last > fontLastCode || last < first) return nullptr;
    // Both ends are included, so codes 32 to 126 make 95 glyphs. The checks above keep n between 1
    // and 256, which is what the widths array can hold.
    int32_t n = last - first + 1;
    SystemFont* font = systemFontOpen(
        {faceName, table.data[glyphLineHeight], table.data[glyphSpaceAdvance], options.bold, options.italic});
    if (!font) {
        // With a driver that opens no faces each request fails, so the warning is kept for drivers
        // that could have opened one.
        if (systemFontDriverOpensFaces())
            diagWarning(nullptr, 0, RenderMsg::noFontOpens, faceName, table.data[glyphLineHeight]);
        return nullptr;
    }
    SystemFontMetrics metrics = systemFontMetrics(font);

    // The sheet: rows of sixteen glyphs with a pixel around each.
    int32_t widths[fontLastCode + 1];
    // Both widths start at 1 for the pixel left of the first glyph, and each glyph adds its width
    // and one more pixel. Glyphs 5, 7 and 6 wide make a row of 1 + 6 + 8 + 7 = 22. The widest row
    // sets the sheet's width.
    int64_t sheetWidth = 1, rowWidth = 1;
    for (int32_t i = 0; i < n; ++i) {
        widths[i] = systemFontCharWidth(font, uint8_t(first + i));
        if (i % fontGlyphsPerRow == 0) rowWidth = 1;
        rowWidth += widths[i] + 1;
        if (rowWidth > sheetWidth) sheetWidth = rowWidth;
    }
    int32_t rows = (n + fontGlyphsPerRow - 1) / fontGlyphsPerRow;
    // With 95 glyphs there are 6 rows, and a cell height of 16 then gives 17 * 6 + 1 = 103 pixels.
    int64_t sheetHeight = int64_t(metrics.height + 1) * rows + 1;
    if (options.powerOfTwo) {
        sheetWidth = nextPowerOfTwo(sheetWidth);
        sheetHeight = nextPowerOfTwo(sheetHeight);
    }
    Texture* texture = nullptr;
    // The sides are compared in 64 bits before they are narrowed to the int32_t that textureCreate
    // takes, height first.
    if (sheetWidth <= kTextureMaxSide && sheetHeight <= kTextureMaxSide)
        texture = textureCreate(int32_t(sheetHeight), int32_t(sheetWidth), atomIntern(faceName), nullptr);
    if (!texture) {
        systemFontClose(font);
        return nullptr;
    }

    // Each glyph needs three elements after the header: one width and an x, y pair.
    int32_t count = 3 * n + glyphTableHeader;
    // The first code is not written again below, so the block must keep its old contents when it
    // grows.
    arrayOwnBlock(table, count, true);
    table.count = count;
    int32_t* t = table.data;
    // The height and space advance that were asked for give way to what the opened face really
    // has.
    t[glyphLineHeight] = metrics.height;
    t[glyphSpaceAdvance] = systemFontCharWidth(font, ' ');
    t[glyphCount] = n;
    t[glyphAscent] = metrics.ascent;
    t[glyphWidthsOffset] = glyphTableHeader;
    t[glyphPositionsOffset] = glyphTableHeader + n;
    Bitmap& bitmap = texture->bitmap;
    // This walk repeats the measuring loop with the same widths and the same wrap after sixteen
    // glyphs. The two must stay in step, or glyphs would run past the sheet that was sized for
    // them.
    int32_t x = 1, y = 1;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0 && i % fontGlyphsPerRow == 0) {
            x = 1;
            y += metrics.height + 1;
        }
        // All widths come first, then the pairs. With n = 95, glyph 2 has its width at header + 2
        // and its position at header + 99 and header + 100.
        t[glyphTableHeader + i] = widths[i];
        t[glyphTableHeader + n + 2 * i] = x;
        t[glyphTableHeader + n + 2 * i + 1] = y;
        systemFontDrawChar(font, uint8_t(first + i), bitmap.pixels, bitmap.pitch, bitmap.width, bitmap.height, x,
                           y);
        x += widths[i] + 1;
    }
    systemFontClose(font);
    return texture;
}

void builtinNewFont(CallRecord* record) {
    // The script's own array cell is taken, because fontCreate returns the glyph table through it.
    SharedArray<int32_t>* table = callArgIntegersCell(0, record);
    const char* faceName = callArgText(1, record);
    SharedArray<Atom> words = callArgAtoms(2, record);
    FontOptions options = {false, false, false};
    // The words may come in any order, and unknown ones are skipped without a warning.
    for (int32_t i = 0; i < words.count; ++i) {
        const Atom word = words.data[i];
        if (atomNameEquals(word, "bold")) options.bold = true;
        else if (atomNameEquals(word, "italic")) options.italic = true;
        else if (atomNameEquals(word, "texture")) options.powerOfTwo = true;
    }
    // The word list is released only after the loop has read its last element; the options no
    // longer depend on it.
    arrayRelease(words);
    Texture* texture = table ? fontCreate(*table, faceName, options) : nullptr;
    callResultInstance(record, textureHandle(texture));
}
