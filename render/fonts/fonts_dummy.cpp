/*
 * Supplies a driver whose open always returns null and whose other functions do nothing or return
 * zeros, and makes it the starting value of fontDriver.
 */
#include "render/fonts/font_driver.h"

namespace {

SystemFont* noFace(const SystemFontRequest&) { return nullptr; }
void noClose(SystemFont*) {}
SystemFontMetrics noMetrics(const SystemFont*) { return SystemFontMetrics{0, 0, 0}; }
int32_t noWidth(SystemFont*, uint8_t) { return 0; }
void noDraw(SystemFont*, uint8_t, uint32_t*, ptrdiff_t, int32_t, int32_t, int32_t, int32_t) {}

}  // namespace

const FontDriver fontsDummy = {"dummy", noFace, noClose, noMetrics, noWidth, noDraw};
const FontDriver* fontDriver = &fontsDummy;
