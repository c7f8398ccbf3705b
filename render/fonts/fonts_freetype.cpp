#include "render/fonts/fonts_freetype.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "core/log_sink.h"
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


// The two libraries, opened with dlopen on the first font: a program whose
// game never asks for a window-system font never loads them.
#define FREETYPE_FUNCTIONS(F) \
    F(FT_Done_Face) F(FT_Get_Char_Index) F(FT_Get_Sfnt_Table) F(FT_GlyphSlot_Embolden) \
    F(FT_GlyphSlot_Oblique) F(FT_Init_FreeType) F(FT_Load_Glyph) F(FT_New_Face) F(FT_Render_Glyph) \
    F(FT_Select_Charmap) F(FT_Set_Char_Size)
#define FONTCONFIG_FUNCTIONS(F) \
    F(FcConfigDestroy) F(FcConfigSubstitute) F(FcDefaultSubstitute) F(FcFini) F(FcFontMatch) \
    F(FcInitLoadConfigAndFonts) F(FcPatternAddBool) F(FcPatternAddInteger) F(FcPatternAddString) \
    F(FcPatternCreate) F(FcPatternDestroy) F(FcPatternGetInteger) F(FcPatternGetString) F(FcStrCopy) \
    F(FcStrFree)
#define FONT_FUNCTION_POINTER(name) decltype(&::name) name;

struct FontLibraries {
    FREETYPE_FUNCTIONS(FONT_FUNCTION_POINTER)
    FONTCONFIG_FUNCTIONS(FONT_FUNCTION_POINTER)
};

// Everything the driver keeps: the libraries' entry points, the library and
// font configuration opened on first use, and the library file to open.
struct FreetypeDriver {
    FontLibraries lib;
    SystemFontState system;
    const char* libraryFile = "libfreetype.so.6";
};

static FreetypeDriver freetype;

// The library opened; false, with one line in the default log, when it cannot be.
static bool fontLibraryOpen(const char* file, void** handle) {
    *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!*handle) {
        std::string line = std::string("System fonts: the library ") + file + " cannot be loaded\n";
        logSinkWriteText(&defaultLog, line.c_str());
    }
    return *handle != nullptr;
}

#define FONT_FUNCTION_RESOLVE(name) \
    ok = ok && (freetype.lib.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name))) != nullptr;

static bool fontLibrariesLoad() {
    void* library = nullptr;
    bool ok = fontLibraryOpen(freetype.libraryFile, &library);
    FREETYPE_FUNCTIONS(FONT_FUNCTION_RESOLVE)
    ok = ok && fontLibraryOpen("libfontconfig.so.1", &library);
    FONTCONFIG_FUNCTIONS(FONT_FUNCTION_RESOLVE)
    return ok;
}

constexpr int32_t defaultCellHeight = 16;

// At exit the configuration goes, so that leak checkers see every block of it.
static void systemFontsRelease() {
    if (freetype.system.config) freetype.lib.FcConfigDestroy(freetype.system.config);
    freetype.system.config = nullptr;
    freetype.lib.FcFini();
}

static bool systemFontsReady() {
    if (!freetype.system.tried) {
        freetype.system.tried = true;
        if (!fontLibrariesLoad()) return false;
        if (freetype.lib.FT_Init_FreeType(&freetype.system.library) != 0) freetype.system.library = nullptr;
        freetype.system.config = freetype.lib.FcInitLoadConfigAndFonts();
        atexit(systemFontsRelease);
    }
    return freetype.system.library && freetype.system.config;
}

// The file and face index fontconfig picks for the request; false when none.
static bool systemFontMatch(const SystemFontRequest& request, SystemFont* font,
                            FcChar8** file, int* index) {
    FcPattern* pattern = freetype.lib.FcPatternCreate();
    if (!pattern) return false;
    if (request.faceName && request.faceName[0])
        freetype.lib.FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.faceName));
    freetype.lib.FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    freetype.lib.FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    freetype.lib.FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);  // the face is scaled to any height
    freetype.lib.FcConfigSubstitute(freetype.system.config, pattern, FcMatchPattern);
    freetype.lib.FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = freetype.lib.FcFontMatch(freetype.system.config, pattern, &result);
    freetype.lib.FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool found = freetype.lib.FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        *file = freetype.lib.FcStrCopy(path);
        if (freetype.lib.FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        freetype.lib.FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        freetype.lib.FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        font->embolden = request.bold && weight < FC_WEIGHT_DEMIBOLD;
        font->oblique = request.italic && slant == FC_SLANT_ROMAN;
    }
    freetype.lib.FcPatternDestroy(match);
    return found && *file;
}

static int32_t roundedScale(int64_t units, int64_t numerator, int64_t denominator) {
    return int32_t((units * numerator * 2 + denominator) / (denominator * 2));
}

// The cell ascent and descent in font units: the window-system metrics of the
// face's OS/2 table, else its horizontal header.
static void systemFontCellUnits(FT_Face face, int64_t* ascent, int64_t* descent) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(freetype.lib.FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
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
        const TT_OS2* os2 = static_cast<const TT_OS2*>(freetype.lib.FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        int64_t width = request.width < 0 ? -int64_t(request.width) : request.width;
        if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
            emWidth = (width * 64 * em + os2->xAvgCharWidth / 2) / os2->xAvgCharWidth;
        if (emWidth < 64) emWidth = 64;
    }
    if (freetype.lib.FT_Set_Char_Size(face, FT_F26Dot6(emWidth), FT_F26Dot6(emHeight), 72, 72) != 0) return false;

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

static void freetypeClose(SystemFont* font);

static SystemFont* freetypeOpen(const SystemFontRequest& request) {
    if (!systemFontsReady()) return nullptr;
    SystemFont* font = static_cast<SystemFont*>(memHeapAllocZero(sizeof(SystemFont)));
    FcChar8* file = nullptr;
    int index = 0;
    bool ok = systemFontMatch(request, font, &file, &index) &&
              freetype.lib.FT_New_Face(freetype.system.library, reinterpret_cast<const char*>(file), index,
                          &font->face) == 0;
    if (file) freetype.lib.FcStrFree(file);
    if (!ok) {
        memHeapFree(font);
        return nullptr;
    }
    freetype.lib.FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    if (!systemFontSize(font, request)) {
        freetypeClose(font);
        return nullptr;
    }
    return font;
}

static void freetypeClose(SystemFont* font) {
    if (font->face) freetype.lib.FT_Done_Face(font->face);
    memHeapFree(font);
}

static SystemFontMetrics freetypeMetrics(const SystemFont* font) { return font->metrics; }

// Loads the outline of a character with the synthetic styles applied; a code
// the face lacks loads its missing-glyph shape.
static bool systemFontLoad(SystemFont* font, uint8_t code) {
    FT_UInt glyph = freetype.lib.FT_Get_Char_Index(font->face, systemFontCodePoint(code));
    if (freetype.lib.FT_Load_Glyph(font->face, glyph, FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = font->face->glyph;
    if (font->oblique) freetype.lib.FT_GlyphSlot_Oblique(slot);
    if (font->embolden) freetype.lib.FT_GlyphSlot_Embolden(slot);
    return true;
}

static int32_t freetypeCharWidth(SystemFont* font, uint8_t code) {
    if (!systemFontLoad(font, code)) return 0;
    FT_Pos advance = font->face->glyph->advance.x;
    return int32_t((advance + 32) >> 6);
}

static void freetypeDrawChar(SystemFont* font, uint8_t code, uint32_t* pixels, ptrdiff_t pitch,
                             int32_t width, int32_t height, int32_t x, int32_t y) {
    if (!systemFontLoad(font, code)) return;
    FT_GlyphSlot slot = font->face->glyph;
    if (freetype.lib.FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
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

bool fontsFreetypeLibraryFile(const char* file) {
    if (freetype.system.library || freetype.system.config) return false;
    freetype.libraryFile = file;
    freetype.system.tried = false;
    return true;
}

const FontDriver fontsFreetype = {"freetype",      freetypeOpen,     freetypeClose,
                                  freetypeMetrics, freetypeCharWidth, freetypeDrawChar};
