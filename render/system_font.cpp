/*
 * Keeps a null-tolerant layer in front of the font driver: opening checks the requested size
 * first, and measuring, drawing and closing then pass the opened font back to the driver. A null
 * font measures as zero, draws nothing and closes without effect, so a failed open can be carried
 * through the other calls.
 */
#include "render/system_font.h"

#include <cstring>

#include "render/fonts/font_driver.h"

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

bool systemFontDriverOpensFaces() { return strcmp(fontDriver->name, "dummy") != 0; }

SystemFont* systemFontOpen(const SystemFontRequest& request) {
    // Both signs are bounded because a negative height asks for a character height: -1024 and 1024
    // reach the driver, -1025 and 1025 give null.
    if (request.height < -systemFontMaxSize || request.height > systemFontMaxSize) return nullptr;
    if (request.width < -systemFontMaxSize || request.width > systemFontMaxSize) return nullptr;
    return fontDriver->open(request);
}

void systemFontClose(SystemFont* font) {
    if (font) fontDriver->close(font);
}

SystemFontMetrics systemFontMetrics(const SystemFont* font) {
    return font ? fontDriver->metrics(font) : SystemFontMetrics{0, 0, 0};
}

int32_t systemFontCharWidth(SystemFont* font, uint8_t code) { return font ? fontDriver->charWidth(font, code) : 0; }

void systemFontDrawChar(SystemFont* font, uint8_t code, uint32_t* pixels, ptrdiff_t pitch, int32_t width,
                        int32_t height, int32_t x, int32_t y) {
    if (font && pixels) fontDriver->drawChar(font, code, pixels, pitch, width, height, x, y);
}
