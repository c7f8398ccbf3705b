// A member block read from any bytes into an object whose members hold every
// type: the read delivers or fails, never faults, loops or allocates without
// bound. The bytes are an in-memory file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/chunk_stream.h"
#include "data/record_text.h"
#include "data/vfs.h"
#include "script/instances.h"
#include "script/script_class.h"
#include "script/script_object.h"
#include "script/value.h"

static const char* kClass =
    "BEGIN object bag\n"
    "  INTEGER I = 1\n  FLOAT F = 2\n  VECTOR V = |1 2 3 4|\n  ATOM At = a\n  REFERENCE R = bag\n"
    "  INSTANCE In =\n  ARRAY Arr = 1 x\n  INTEGERS Is = 1\n  FLOATS Fs = 1\n  VECTORS Vs = |1|\n"
    "  ATOMS As = a\n  REFERENCES Rs = bag\n  INSTANCES Ins =\n"
    "END\n";

static ClassEntry* bagClass() {
    static ClassEntry* entry = [] {
        valueSystemInit();
        DataRecord* record = recordNew();
        StringList lines = recordTextLines(kClass, int64_t(strlen(kClass)));
        recordMerge(record, mergeDuplicate, lines);
        stringListRelease(lines);
        zoneSetCurrent(atomIntern("MAIN"));
        classBuildZone(0, atomIntern("MAIN"), record);
        classFinalizeAll();
        instancesInstallServices();
        return classFind(atomIntern("bag"));
    }();
    return entry;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClassEntry* entry = bagClass();
    VfsFile* file = vfsOpenFile(nullptr, "RAM>/members.tms");
    if (!file || !vfsFileReplace(file, data, int64_t(size))) abort();
    ChunkStream* stream = streamOpen(file);
    vfsReleaseFile(file);
    ScriptObject* object = instanceGetOrCreate(entry, 1, true);
    if (!object) abort();
    object->loadMembers(stream);
    streamClose(stream);
    // Whatever was read must write out again.
    ChunkStream* out = streamCreate("RAM>/again.tms");
    object->saveMembers(out);
    streamClose(out);
    classEntryClearInstances(entry);
    return 0;
}
