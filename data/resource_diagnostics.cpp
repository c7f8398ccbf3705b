#include "data/resource_diagnostics.h"

#include <string>

#include "core/diagnostics.h"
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

void resourceReportMissing(const char* path, const char* why, const char* builtin) {
    std::string file = tidyPath(path);
    if (Atom zone = resourceFolderUnnamedZone())
        diagWarning(file.c_str(), 0, "%s (%s; database %s names no Resource folder)", why, builtin, atomName(zone));
    else
        diagWarning(file.c_str(), 0, "%s (%s)", why, builtin);
}

void resourceReport(const char* path, const char* why, const char* builtin) {
    diagWarning(tidyPath(path).c_str(), 0, "%s (%s)", why, builtin);
}

void databaseReportMissingString(int32_t index, Atom key, bool binary, const char* builtin) {
    const Database* db = databaseAt(index);
    if (!db || !db->folderDir || !key) return;
    const char* name = atomName(key);
    if (db->builtPacked) {
        SharedString packed = vfsDirFilePath(*db->folderDir, atomName(db->name), "tmd");
        if (binary) diagWarning(stringChars(packed), 0, "no binary entry %s (%s)", name, builtin);
        else diagWarningHere("no string entry %s in %s (%s)", name, diagRelativeFile(stringChars(packed)).c_str(), builtin);
        arrayRelease(packed);
        return;
    }
    std::string folder = std::string(atomName(db->name)) + "/String";
    SharedString strings = vfsDirFilePath(*db->folderDir, folder.c_str(), nullptr);
    if (binary) {
        std::string file = std::string(stringChars(strings)) + "/" + name + ".bin";
        diagWarning(file.c_str(), 0, "no such file (%s)", builtin);
    } else {
        // Named at the call: the folder is only where the entry was looked for.
        diagWarningHere("no string entry #%s in the txt files of %s (%s)", name,
                        diagRelativeFile(stringChars(strings)).c_str(), builtin);
    }
    arrayRelease(strings);
}
