// A compiled-module section read from any bytes. A section that reads is
// written again and must read back; one that fails keeps nothing. Never a
// fault, an endless loop or an allocation beyond what the bytes can
// describe. The bytes are an in-memory file.
#include <cstdint>
#include <cstdlib>

#include "data/chunk_stream.h"
#include "data/vfs.h"
#include "script/module.h"
#include "script/module_stream.h"
#include "script/value.h"

static ScriptModule* readSection(ChunkStream* stream, bool* ok) {
    ModuleReader reader;
    moduleReaderInit(&reader, stream, atomIntern("MAIN"));
    ScriptModule* batch = nullptr;
    *ok = modulesReadSection(&reader, &batch);
    if (*ok) modulesBindGlobals(&reader);
    moduleReaderRelease(&reader);
    return batch;
}

static void freeBatch(ScriptModule* batch) {
    while (batch) {
        ScriptModule* next = batch->next;
        batch->next = nullptr;
        moduleFree(batch);
        batch = next;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        valueSystemInit();
        return true;
    }();
    (void)ready;
    VfsFile* file = vfsOpenFile(nullptr, "RAM>/fuzz.tmd");
    if (!file || !vfsFileReplace(file, data, int64_t(size))) abort();
    ChunkStream* stream = streamOpen(file);
    vfsReleaseFile(file);
    bool ok = false;
    ScriptModule* batch = readSection(stream, &ok);
    streamClose(stream);
    if (!ok) {
        if (batch) abort();
        return 0;
    }
    ChunkStream* out = streamCreate("RAM>/again.tmd");
    int32_t count = 0;
    for (ScriptModule* m = batch; m; m = m->next) count++;
    bool written = streamWriteInts(out, &count, 1);
    for (ScriptModule* m = batch; written && m; m = m->next) written = moduleWrite(out, m);
    if (!written || !streamFlushClose(out)) abort();
    ChunkStream* again = streamOpenPath("RAM>/again.tmd");
    bool reread = false;
    ScriptModule* second = readSection(again, &reread);
    streamClose(again);
    if (!reread) abort();
    freeBatch(second);
    freeBatch(batch);
    return 0;
}
