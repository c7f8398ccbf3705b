// Any bytes read as a save: the version, the kind byte, then a snapshot or
// an export (appended when the version is odd) read into a small game of
// classes and globals. A read either succeeds or changes nothing; it never
// faults, loops or allocates without bound. The bytes are an in-memory file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/chunk_stream.h"
#include "data/record_text.h"
#include "data/vfs.h"
#include "script/class_atoms.h"
#include "script/global_sets.h"
#include "script/hooks.h"
#include "script/instances.h"
#include "script/saved_state.h"
#include "script/script_class.h"
#include "script/script_object.h"
#include "script/variable_set.h"

namespace {

const char* kClasses = R"(
BEGIN object GAME
  INTEGER Score = 1
  REFERENCE Hero =
  REFERENCES Party =
  ARRAY Bag =
  FLOATS Weights =
  VECTOR Pos =
  ATOMS Tags =
  INSTANCE Tex =
END
BEGIN object node
  INTEGER Hp = 10
  REFERENCE Next =
  REFERENCES Kids =
  VECTORS Path =
  INTEGERS Marks =
END
BEGIN object rock
  OBJECT Datatype = const
END
BEGIN object ghost
  OBJECT Datatype = nul
END
BEGIN object relic
  OBJECT Datatype = import
  FLOAT Age = 0
END
BEGIN object pool
  OBJECT Datatype = share recycle
  INTEGER N = 0
END
BEGIN window pane
END
)";

ScriptObject* nativeObject(Atom baseType, Atom) {
    return baseType == atomIntern("object") ? eventObjectNew() : nullptr;
}

void setUp() {
    valueSystemInit();
    classAtomsIntern();
    instancesInstallServices();
    scriptHooks.nativeObjectCreate = nativeObject;
    zoneSetCurrent(atomIntern("MAIN"));
    DataRecord* record = recordNew();
    StringList lines = recordTextLines(kClasses, int64_t(strlen(kClasses)));
    recordMerge(record, mergeDuplicate, lines);
    stringListRelease(lines);
    classBuildZone(0, atomIntern("MAIN"), record);
    classFinalizeAll();
    variableSetAdd(&scriptGlobals, atomIntern("MAIN:Lives"), typeInteger);
    variableSetAdd(&scriptGlobals, atomIntern("MAIN:Boss"), typeReference);
    variableSetAdd(&scriptGlobals, atomIntern("MAIN:Loot"), typeArray);
    variableSetAdd(&scriptGlobals, atomIntern("MAIN:Names"), typeAtoms);
}

int32_t instanceCount() {
    int32_t n = 0;
    for (ScriptObject* o = instanceFirst(); o; o = instanceNext()) n++;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    // A live node the reads must leave alone when they fail.
    ScriptObject* held = instanceCreate(atomIntern("node"), true);
    if (!held) abort();
    int32_t before = instanceCount();

    VfsFile* file = vfsOpenFile(nullptr, "RAM>/fuzz.tms");
    if (!file || !vfsFileReplace(file, data, int64_t(size))) abort();
    ChunkStream* stream = streamOpen(file);
    vfsReleaseFile(file);
    int32_t version = 0;
    uint8_t kind = 0xff;
    bool ok = false;
    SharedArray<uint32_t> read;
    if (streamReadInts(stream, &version, 1) && streamRead(stream, streamTypeChar, &kind, 1)) {
        if (kind == savedKindSnapshot)
            ok = snapshotReadGlobals(stream) && snapshotReadInstances(stream, &read);
        else if (kind == savedKindExport)
            ok = exportRead(stream, (version & 1) != 0, &read);
    }
    streamClose(stream);
    if (!ok && (instanceCount() != before || !scriptObjectGet(held->handle))) abort();
    arrayRelease(read);
    instancesClearAll();
    return 0;
}
