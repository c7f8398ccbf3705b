// The TGA reader on any bytes: a bitmap of the header's size with the rows
// the file holds, or no pixels; never a read past the bytes or a huge block.
#include <cstdint>
#include <cstdlib>

#include "render/texture.h"
#include "render/texture_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bitmap b;
    bitmapInit(&b);
    bool ok = tgaDecode(data, int64_t(size), &b);
    if (ok != (b.pixels != nullptr)) abort();
    if (ok && (b.width < 1 || b.height < 1 || b.frameWidth != b.width)) abort();
    bitmapFreePixels(&b);
    return 0;
}
