#include "data/resource_diagnostics.h"

#include <string>

#include "core/diagnostics.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/hooks.h"
#include "data/vfs.h"

Atom resourceFolderUnnamedZone() {
    const Database* db = databaseAt(zoneCurrentIndex(dataHooks.saveCurrentZone()));
    return db && !db->resourceNamed ? db->zone : 0;
}

namespace {

// Folder texts end in "/" and subfolders are joined with another: the line
// shows one.
std::string tidyPath(const char* path) {
    std::string out;
    for (const char* p = path; *p; p++)
        if (!(*p == '/' && !out.empty() && out.back() == '/')) out.push_back(*p);
    return out;
}

}  // namespace

void resourceReportMissing(const char* path, DiagRow<2> missing, const char* builtin) {
    Atom zone = resourceFolderUnnamedZone();
    resourceReport(path, diagText(missing, builtin, zone ? atomName(zone) : ""));
}

void resourceReport(const char* path, const DiagText& why) {
    diagRaise(DiagLevel::warning, tidyPath(path).c_str(), 0, why);
}

void databaseReportMissingString(int32_t index, Atom key, bool binary, const char* builtin) {
    const Database* db = databaseAt(index);
    if (!db || !db->folderDir || !key) return;
    const char* name = atomName(key);
    if (db->builtPacked) {
        SharedString packed = vfsDirFilePath(*db->folderDir, atomName(db->name), "tmd");
        if (binary) diagWarning(stringChars(packed), 0, DataMsg::noBinaryEntry, name, builtin);
        else diagWarningHere(DataMsg::noPackedStringEntry, name, diagRelativeFile(stringChars(packed)), builtin);
        arrayRelease(packed);
        return;
    }
    std::string folder = std::string(atomName(db->name)) + "/String";
    SharedString strings = vfsDirFilePath(*db->folderDir, folder.c_str(), nullptr);
    if (binary) {
        std::string file = std::string(stringChars(strings)) + "/" + name + ".bin";
        diagWarning(file.c_str(), 0, DataMsg::noSuchFile, builtin, "");
    } else {
        // Named at the call: the folder is only where the entry was looked for.
        diagWarningHere(DataMsg::noStringEntry, name, diagRelativeFile(stringChars(strings)), builtin);
    }
    arrayRelease(strings);
}
