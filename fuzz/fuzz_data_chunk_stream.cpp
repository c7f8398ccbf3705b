// A reader on any bytes: reads of every value type either deliver or fail,
// never fault, loop or allocate without bound. The bytes are an in-memory file.
#include <cstdint>
#include <cstdlib>

#include "data/chunk_stream.h"
#include "data/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VfsFile* file = vfsOpenFile(nullptr, "RAM>/fuzz.tms");
    if (!file || !vfsFileReplace(file, data, int64_t(size))) abort();
    ChunkStream* stream = streamOpen(file);
    vfsReleaseFile(file);
    int32_t ints[4];
    float floats[2];
    uint8_t raw[16];
    Atom atoms[3];
    SharedString texts[2];
    bool ok = true;
    for (int step = 0; ok && step < 400; ++step) {
        switch (step % 7) {
        case 0: ok = streamReadInts(stream, ints, 4); break;
        case 1: ok = streamReadAtoms(stream, atoms, 3); break;
        case 2:
            ok = streamReadStrings(stream, texts, 2);
            for (SharedString& t : texts)
                if (t.size > 0 && t.text[t.size - 1] != 0) abort();
            break;
        case 3: ok = streamReadFloats(stream, floats, 2); break;
        case 4: ok = streamRead(stream, streamTypeRaw, raw, 16); break;
        case 5: ok = streamRead(stream, streamTypeChar, raw, 8); break;
        case 6: ok = streamReadBools(stream, raw, 3); break;
        }
    }
    for (SharedString& t : texts) arrayRelease(t);
    streamClose(stream);
    return 0;
}
