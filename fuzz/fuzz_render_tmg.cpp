// The "tmg" reader on any bytes as an in-memory file: an image whose frame
// grid agrees with its sizes, or no pixels.
#include <cstdint>
#include <cstdlib>

#include "data/chunk_stream.h"
#include "data/vfs.h"
#include "render/texture.h"
#include "render/texture_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VfsFile* file = vfsOpenFile(nullptr, "RAM>/fuzz.tmg");
    if (!file || !vfsFileReplace(file, data, int64_t(size))) abort();
    ChunkStream* stream = streamOpen(file);
    vfsReleaseFile(file);
    Bitmap b;
    bitmapInit(&b);
    if (tmgRead(stream, &b) && b.pixels) {
        if (b.frameTotal != 0 && (b.frameWidth < 1 || b.frameHeight < 1 ||
                                  b.frameTotal != (int64_t(b.frameRows) << b.frameShift)))
            abort();
        // Every frame's rectangle lies inside the bitmap.
        for (int32_t f = -1; f <= b.frameTotal && f < 64; f++) {
            BitmapRect r = bitmapFrameRect(&b, f);
            if (r.x < 0 || r.y < 0 || r.x + r.width > b.width || r.y + r.height > b.height) abort();
        }
    }
    bitmapFreePixels(&b);
    streamClose(stream);
    return 0;
}
