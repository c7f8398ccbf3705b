#include "render/system_font.h"

#include <cstdlib>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "core/memory.h"

struct SystemFont {
    FT_Face face;
    SystemFontMetrics metrics;
    bool embolden;  // the face has no bold of its own
    bool oblique;   // the face has no italic of its own
};

// The font library and the machine's font configuration, opened on first use
// and kept for the run.
struct SystemFontState {
    FT_Library library;
    FcConfig* config;
    bool tried;
};

static SystemFontState systemFonts;

constexpr int32_t defaultCellHeight = 16;

// At exit the configuration goes, so that leak checkers see every block of it.
static void systemFontsRelease() {
    if (systemFonts.config) FcConfigDestroy(systemFonts.config);
    systemFonts.config = nullptr;
    FcFini();
}

static bool systemFontsReady() {
    if (!systemFonts.tried) {
        systemFonts.tried = true;
        if (FT_Init_FreeType(&systemFonts.library) != 0) systemFonts.library = nullptr;
        systemFonts.config = FcInitLoadConfigAndFonts();
        atexit(systemFontsRelease);
    }
    return systemFonts.library && systemFonts.config;
}

// Codes 0x80 to 0x9F differ from Latin-1; the five unassigned ones stay as they are.
static const uint16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t systemFontCodePoint(uint8_t code) {
    if (code >= 0x80 && code < 0xA0) return cp1252High[code - 0x80];
    return code;
}

// The file and face index fontconfig picks for the request; false when none.
static bool systemFontMatch(const SystemFontRequest& request, SystemFont* font,
                            FcChar8** file, int* index) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (request.faceName && request.faceName[0])
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.faceName));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);  // the face is scaled to any height
    FcConfigSubstitute(systemFonts.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(systemFonts.config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        *file = FcStrCopy(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        font->embolden = request.bold && weight < FC_WEIGHT_DEMIBOLD;
        font->oblique = request.italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found && *file;
}

static int32_t roundedScale(int64_t units, int64_t numerator, int64_t denominator) {
    return int32_t((units * numerator * 2 + denominator) / (denominator * 2));
}

// The cell ascent and descent in font units: the window-system metrics of the
// face's OS/2 table, else its horizontal header.
static void systemFontCellUnits(FT_Face face, int64_t* ascent, int64_t* descent) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
    } else {
        *ascent = face->ascender;
        *descent = face->descender < 0 ? -face->descender : face->descender;
    }
    if (*ascent + *descent <= 0) {
        *ascent = face->units_per_EM;
        *descent = 0;
    }
}

// Sizes the face so that its cell (or its em) has the requested height and,
// when a width is given, its average character that width.
static bool systemFontSize(SystemFont* font, const SystemFontRequest& request) {
    FT_Face face = font->face;
    int64_t em = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    int64_t ascentUnits = 0;
    int64_t descentUnits = 0;
    systemFontCellUnits(face, &ascentUnits, &descentUnits);
    int64_t cellUnits = ascentUnits + descentUnits;

    int64_t cellHeight = request.height > 0 ? request.height : defaultCellHeight;
    // The em height in 26.6 pixels.
    int64_t emHeight = request.height < 0 ? int64_t(-int64_t(request.height)) * 64
                                          : (cellHeight * 64 * em + cellUnits / 2) / cellUnits;
    if (emHeight < 64) emHeight = 64;
    int64_t emWidth = emHeight;
    if (request.width != 0) {
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        int64_t width = request.width < 0 ? -int64_t(request.width) : request.width;
        if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
            emWidth = (width * 64 * em + os2->xAvgCharWidth / 2) / os2->xAvgCharWidth;
        if (emWidth < 64) emWidth = 64;
    }
    if (FT_Set_Char_Size(face, FT_F26Dot6(emWidth), FT_F26Dot6(emHeight), 72, 72) != 0) return false;

    SystemFontMetrics& m = font->metrics;
    m.ascent = roundedScale(ascentUnits, emHeight, em * 64);
    if (request.height >= 0) {
        // The cell is exactly the height asked for, as the window system makes it.
        if (m.ascent > cellHeight) m.ascent = int32_t(cellHeight);
        m.descent = int32_t(cellHeight) - m.ascent;
    } else {
        m.descent = roundedScale(descentUnits, emHeight, em * 64);
    }
    m.height = m.ascent + m.descent;
    return true;
}

SystemFont* systemFontOpen(const SystemFontRequest& request) {
    if (request.height < -systemFontMaxSize || request.height > systemFontMaxSize) return nullptr;
    if (request.width < -systemFontMaxSize || request.width > systemFontMaxSize) return nullptr;
    if (!systemFontsReady()) return nullptr;
    SystemFont* font = static_cast<SystemFont*>(memHeapAllocZero(sizeof(SystemFont)));
    FcChar8* file = nullptr;
    int index = 0;
    bool ok = systemFontMatch(request, font, &file, &index) &&
              FT_New_Face(systemFonts.library, reinterpret_cast<const char*>(file), index,
                          &font->face) == 0;
    if (file) FcStrFree(file);
    if (!ok) {
        memHeapFree(font);
        return nullptr;
    }
    FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    if (!systemFontSize(font, request)) {
        systemFontClose(font);
        return nullptr;
    }
    return font;
}

void systemFontClose(SystemFont* font) {
    if (!font) return;
    if (font->face) FT_Done_Face(font->face);
    memHeapFree(font);
}

SystemFontMetrics systemFontMetrics(const SystemFont* font) {
    return font ? font->metrics : SystemFontMetrics{0, 0, 0};
}

// Loads the outline of a character with the synthetic styles applied; a code
// the face lacks loads its missing-glyph shape.
static bool systemFontLoad(SystemFont* font, uint8_t code) {
    FT_UInt glyph = FT_Get_Char_Index(font->face, systemFontCodePoint(code));
    if (FT_Load_Glyph(font->face, glyph, FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = font->face->glyph;
    if (font->oblique) FT_GlyphSlot_Oblique(slot);
    if (font->embolden) FT_GlyphSlot_Embolden(slot);
    return true;
}

int32_t systemFontCharWidth(SystemFont* font, uint8_t code) {
    if (!font || !systemFontLoad(font, code)) return 0;
    FT_Pos advance = font->face->glyph->advance.x;
    return int32_t((advance + 32) >> 6);
}

void systemFontDrawChar(SystemFont* font, uint8_t code, uint32_t* pixels, ptrdiff_t pitch,
                        int32_t width, int32_t height, int32_t x, int32_t y) {
    if (!font || !pixels || !systemFontLoad(font, code)) return;
    FT_GlyphSlot slot = font->face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays < 2) return;
    int32_t left = x + slot->bitmap_left;
    int32_t top = y + font->metrics.ascent - slot->bitmap_top;
    int32_t levels = bitmap.num_grays - 1;
    for (int32_t row = 0; row < int32_t(bitmap.rows); ++row) {
        int32_t ty = top + row;
        if (ty < 0 || ty >= height) continue;
        const uint8_t* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(pixels) + ty * pitch);
        for (int32_t column = 0; column < int32_t(bitmap.width); ++column) {
            int32_t tx = left + column;
            if (tx < 0 || tx >= width) continue;
            uint32_t level = uint32_t(source[column]) * 255u / uint32_t(levels);
            if (level > (line[tx] & 0xFF)) line[tx] = level | level << 8 | level << 16;
        }
    }
}
