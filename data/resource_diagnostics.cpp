/*
 * Turns a failed lookup of a resource file or database entry into one warning. The resource
 * functions tidy the path and raise the reason with it, adding the current zone when its database
 * names no Resource folder. The database functions fetch the database by index, return silently
 * without a database, a folder or a key, and then let builtPacked decide whether the packed file
 * or a place under the String folder is named.
 */
#include "data/resource_diagnostics.h"

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/name_distance.h"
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
    // A slash is dropped only when the text so far already ends in one: "res//Texture///a" becomes
    // "res/Texture/a", and a single leading slash stays.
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

namespace {

// The database's folder of String sources, or its packed file.
std::string stringSource(const Database* db, const char* folder, const char* extension) {
    SharedString path = vfsDirFilePath(*db->folderDir, folder, extension);
    // The text goes into a std::string of its own before the path is released, so callers have
    // nothing to release.
    std::string text = diagRelativeFile(stringChars(path));
    arrayRelease(path);
    return text;
}

}  // namespace

void databaseReportMissingString(int32_t index, Atom key, const DiagSite& site, const char* builtin) {
    const Database* db = databaseAt(index);
    if (!db || !db->folderDir || !key) return;
    // The names are borrowed from the atoms, not copied. A null from nameNearest becomes an empty
    // text in the warning.
    std::vector<const char*> entries;
    for (int32_t i = 0; i < db->stringKeys.count; i++) entries.push_back(atomName(db->stringKeys.data[i]));
    const char* near = nameNearest(atomName(key), entries);
    if (db->builtPacked) {
        std::string packed = stringSource(db, atomName(db->name), "tmd");
        diagWarning(site.file, site.line, DataMsg::noPackedStringEntry, atomName(key), packed, builtin,
                    near ? near : "");
    } else {
        // Named at the call: the folder is only where the entry was looked for.
        std::string folder = stringSource(db, (std::string(atomName(db->name)) + "/String").c_str(), nullptr);
        diagWarning(site.file, site.line, DataMsg::noStringEntry, atomName(key), folder, builtin, near ? near : "");
    }
}

void databaseReportMissingBinary(int32_t index, Atom key, const char* builtin) {
    const Database* db = databaseAt(index);
    if (!db || !db->folderDir || !key) return;
    if (db->builtPacked) {
        diagWarning(stringSource(db, atomName(db->name), "tmd").c_str(), 0, DataMsg::noBinaryEntry, atomName(key),
                    builtin);
        return;
    }
    // The name is put together as text from the database's name, String and the key, so a key
    // Intro is reported as Intro.bin.
    std::string file = stringSource(db, (std::string(atomName(db->name)) + "/String").c_str(), nullptr) + "/" +
                       atomName(key) + ".bin";
    diagWarning(file.c_str(), 0, DataMsg::noSuchFile, builtin, "");
}
