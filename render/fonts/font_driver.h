#pragma once
// The window-system fonts behind system_font.h: FreeType faces found
// through fontconfig in the window program, and a dummy one (no faces) that
// every program starts with. The front checks the request's sizes and never
// passes a null font.
#include "render/system_font.h"

struct FontDriver {
    const char* name;
    SystemFont* (*open)(const SystemFontRequest& request);
    void (*close)(SystemFont* font);
    SystemFontMetrics (*metrics)(const SystemFont* font);
    int32_t (*charWidth)(SystemFont* font, uint8_t code);
    void (*drawChar)(SystemFont* font, uint8_t code, uint32_t* pixels, ptrdiff_t pitch, int32_t width,
                     int32_t height, int32_t x, int32_t y);
};

extern const FontDriver fontsDummy;
// The driver in use: fontsDummy until a program picks another.
extern const FontDriver* fontDriver;
