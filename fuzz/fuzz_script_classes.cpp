// Classes built from any Object record text: parent chains, module lists,
// flags, defaults and clone members in any combination finalise, and one
// instance of every class is made, deleted and purged, without a fault, a
// hang or endless recursion.
#include <cstdint>
#include <string>

#include "data/record_text.h"
#include "script/globals.h"
#include "script/instances.h"
#include "script/script_class.h"
#include "script/script_object.h"
#include "script/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        valueSystemInit();
        instancesInstallServices();
        return true;
    }();
    (void)ready;
    DataRecord* record = recordNew();
    StringList lines = recordTextLines(reinterpret_cast<const char*>(data), int64_t(size));
    recordMerge(record, mergeDuplicate, lines);
    stringListRelease(lines);
    Atom zone = atomIntern("MAIN");
    zoneSetCurrent(zone);
    classBuildZone(0, zone, record);
    classFinalizeAll();
    globalsDefineFromRecord(record, zone);
    globalsResetFromConstants();
    for (int32_t i = 0; i < classCount(); i++) {
        ClassEntry* entry = classEntryAt(i);
        ScriptObject* o = instanceCreate(entry->scriptClass->qualifiedName, true);
        instanceDelete(o);
        instanceAtOrCreate(0, entry->scriptClass->qualifiedName);
    }
    instancePurge();
    classTableDestroy();
    globalsPlainReset();
    recordFree(record);
    // Globals live for the run; start each input afresh.
    valueSystemInit();
    return 0;
}
