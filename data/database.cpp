/*
 * Builds the list of game databases from the "database" rows of the main settings record and
 * answers lookups of records, strings and folders in it. Set-up walks the rows; a row that
 * installs is appended to the shared databaseList, gets its folders, is opened and then built. A
 * build reads the packed file when one is open, and otherwise imports the source folder:
 * subfolders become clusters of records, string files become keyed texts, then scripts are
 * compiled and a packed file may be written. Opening has to come before building, since a build
 * without an open folder returns at once. Lookups across databases run from the last listed to the
 * first, so a later row overrides an earlier one.
 */
#include "data/database.h"

#include <cctype>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/diagnostics.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/name_distance.h"
#include "data/chunk_stream.h"
#include "data/data_messages.h"
#include "data/game_config.h"
#include "data/hooks.h"
#include "data/packed_database.h"
#include "data/path.h"
#include "data/record_text.h"
#include "data/row_sites.h"
#include "data/settings.h"
#include "data/tokenizer.h"
#include "data/vfs.h"

// The -1 values mean no main database listed, no zone resolved yet and no rebuild running; code
// below tests for negative values, so 0 would wrongly name the first database.
DatabaseList databaseList = {{}, -1, nullptr, 0, -1, -1};

namespace {

// Filled by position from the names in dbAtoms, so a member added here needs its name at the same
// place there. The resource, save and log members are the row's keys; resourceFolder, saveFolder
// and logFolder are the words databaseFolder is asked with.
struct DatabaseAtoms {
    Atom database, main, busyColors, busyBlends, busySetup, flags, name, resource, save, log, source;
    Atom user, exportFlag, importFlag, install;
    Atom resourceFolder, saveFolder, logFolder, object;
};

// Indexes into rowKeyNames, so both lists have to keep the same order. The flag enum and flagNames
// below are tied in the same way.
enum { keyBusyColors, keyBusyBlends, keyBusySetup, keyFlags, keyName, keyResource, keySave, keyLog, keySource };
constexpr const char* rowKeyNames[] = {"BusyColors", "BusyBlends", "BusySetup", "Flags", "Name",
                                       "Resource",   "Save",       "Log",       "Source"};
enum { flagUser, flagExport, flagImport, flagInstall };
constexpr const char* flagNames[] = {"USER", "EXPORT", "IMPORT", "INSTALL"};

const DatabaseAtoms& dbAtoms() {
    const char* const* key = rowKeyNames;
    const char* const* flag = flagNames;
    return atomsInterned<DatabaseAtoms>("database", "MAIN", key[keyBusyColors], key[keyBusyBlends],
                                        key[keyBusySetup], key[keyFlags], key[keyName], key[keyResource],
                                        key[keySave], key[keyLog], key[keySource], flag[flagUser],
                                        flag[flagExport], flag[flagImport], flag[flagInstall], "resource", "save",
                                        "log", "Object");
}

constexpr uint32_t kColorDefault = 0xFF808080;  // no BusyColors
constexpr uint32_t kColorClusters = 0xFFFF0000;
constexpr uint32_t kColorStrings = 0xFFFFFF00;
constexpr uint32_t kColorScripts = 0xFF00FFFF;

// Fills both colour slots, which a row's BusyColors may set apart, so an import phase shows in one
// colour.
void setBusyColors(uint32_t color) {
    busySignal.busyColors[0] = color;
    busySignal.busyColors[1] = color;
}

// A negative index makes zoneCurrentIndex search again. Without this, a zone that was missing and
// so cached as 0 would stay at 0 after its database is appended.
void listChanged() { databaseList.cachedZoneIndex = -1; }

// ---- The source import.

bool extensionIs(const char* name, const char* extension) {
    SharedString ext = pathExtension(name);
    bool same = stringEqualsText(ext, extension);
    arrayRelease(ext);
    return same;
}

// The file's rows as a new record; null when it holds none. Field lines go
// through the cluster's check, when it has one.
DataRecord* readRecordFile(VfsFile* file, RecordFieldCheck check) {
    SharedString text = vfsReadAll(file);
    DataRecord* record = nullptr;
    if (text.size > 0) {
        // Held until the merge is done, because the origin passed to it points into this text.
        SharedString path = vfsFullPath(*file);
        record = recordNew();
        // The size counts the closing NUL, so a file of 5 characters has size 6 and 5 is passed as
        // its length.
        recordMergeText(record, mergeDuplicate, stringChars(text), text.size - 1,
                        RecordTextOrigin{stringChars(path), check});
        arrayRelease(path);
        if (recordRowCount(record) == 0) {
            recordFree(record);
            record = nullptr;
        }
    }
    arrayRelease(text);
    return record;
}

// Files of the folder first, then its subfolders, so keys found higher up win.
void importClusterDir(RecordCluster* cluster, VfsDir* dir, int32_t depth, RecordFieldCheck check) {
    if (!vfsDirList(dir)) return;
    for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) {
        const char* name = vfsDirEntryName(dir, i);
        if (!extensionIs(name, "tme")) continue;
        Atom key = pathBaseNameAtom(name);
        // The first file of a base name wins, and later ones are skipped before they are opened.
        // The key is stored only once a record was read, so a file without rows leaves its name
        // free for another file deeper down.
        if (arrayFind(cluster->keys, key) >= 0) continue;
        VfsFile* file = vfsOpenFileAt(dir, i);
        if (!file) continue;
        DataRecord* record = readRecordFile(file, check);
        vfsReleaseFile(file);
        if (record) {
            *arrayGrow(cluster->keys, 1) = key;
            *arrayGrow(cluster->entries, 1) = record;
        }
        busySignalRedraw(0);
    }
    // The files of a folder at the limit are still read, but its subfolders are not entered. With
    // a limit of 2, files at depths 0, 1 and 2 count. The check also bounds the recursion.
    if (depth >= kMaxFolderDepth) return;
    for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) {
        VfsDir* sub = vfsOpenDirAt(dir, i);
        // A subfolder is walked to its bottom before its next sibling, so between siblings a key
        // deep in the first one beats the same key at the top of the second.
        if (sub && sourceFolderWalkable(sub)) importClusterDir(cluster, sub, depth + 1, check);
        vfsReleaseDir(sub);
    }
}

// Where each entry key of a database was first given, for the second to name.
std::unordered_map<const Database*, std::unordered_map<Atom, std::pair<std::string, int32_t>>>& stringKeySites() {
    // Keyed by the database's address. databaseClear erases the entry, so a new database that
    // lands on the same address does not inherit old places.
    static std::unordered_map<const Database*, std::unordered_map<Atom, std::pair<std::string, int32_t>>> sites;
    return sites;
}

// A key the database holds already: lookups find the first entry.
void noteStringKeyTwice(const Database* db, Atom key, const char* path, int32_t line) {
    if (!path) return;
    auto& sites = stringKeySites()[db];
    // Asked at the key line, before the new entry is stored, so a hit means an earlier entry. The
    // place is kept for the first one alone.
    if (arrayFind(db->stringKeys, key) < 0) {
        sites[key] = {path, line};
        return;
    }
    auto first = sites.find(key);
    // An entry from a "bin" file or a packed file has no place noted here, so the warning then
    // goes out without the first location.
    diagWarning(path, line, DataMsg::stringEntryAgain, atomName(key),
                first == sites.end() ? "" : diagFirstWhere(first->second.first.c_str(), first->second.second, path));
}

// strings and stringKeys run in parallel: the key at index i belongs to the text at index i, so
// both have to grow together. A repeated key is appended too and is hidden by the first one in a
// search.
void addStringEntry(Database* db, Atom key, const char* bytes, int32_t length) {
    stringAssignText(*stringListPush(db->strings), bytes, length);
    *arrayGrow(db->stringKeys, 1) = key;
}

Atom stringKeyOf(const char* line) {
    // The caller has seen '#' at line[0], so line[1] is at worst the closing NUL. One or two marks
    // are skipped: "#Title" and "##Title" give the same key, while "###Title" keeps one mark.
    const char* rest = line + (line[1] == '#' ? 2 : 1);
    SharedString key;
    stringFromText(key, rest);
    stringCollapseSpaces(key);
    Atom atom = atomIntern(stringChars(key));
    arrayRelease(key);
    return atom;
}

// A key a script cannot give: one of marks alone ("#####", a row of a
// level) or one holding punctuation, which no quoted name holds ("# ~ is the
// score", a comment). Blanks between words are collapsed, so a key of words
// is a name; an empty key ("#" alone) drops its text by design.
bool stringKeyNameless(Atom key) {
    const char* c = atomName(key);
    // The empty key counts as named here, so it draws no warning; the importer drops its text by
    // testing the key for 0.
    if (!c || !*c) return false;
    bool word = false;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (const char* d = c; *d; d++) word = word || isalnum(static_cast<unsigned char>(*d));
    if (!word) return true;
    std::vector<bool> starts;
    TokenLine tokens = tokenizeFirstLine(c, &starts);
    bool punctuation = false;
    for (int32_t i = 0; i < tokens.count; i++) punctuation = punctuation || tokenIsPunctuation(tokens.data[i]);
    arrayRelease(tokens);
    return punctuation;
}

// Entries of a "txt" string file: a line "#key" (or "##key") starts one, the
// lines after it are its text, joined by blanks, an empty line standing for a
// carriage return. A key line whose key is no name is named once, with the
// entry it ended; the nameless ones after it before a named one are one slip.
void importStringText(Database* db, const SharedString& text, const char* file) {
    // The loop keeps one open entry in key, keyLine and body, and stores it when the next key line
    // or the end of the file closes it. Lines before the first key line are ignored.
    StringList lines;
    stringSplitLines(lines, text);
    bool inEntry = false, nameless = false;
    Atom key = 0;
    int32_t keyLine = 0;
    std::string body;
    for (int32_t i = 0; i < lines.count; i++) {
        const char* line = stringChars(lines.items[i]);
        if (line[0] == '#') {
            // Stores the previous entry before key is overwritten. It also has to come before
            // noteStringKeyTwice below: with "#a" directly followed by a second "#a", the first is
            // then already in the list and the repeat is noticed.
            if (inEntry && key) addStringEntry(db, key, body.data(), int32_t(body.size()));
            // The key of the named entry this line closes, or 0 when there was none. It decides
            // between the warning that names the cut-off entry and the plain one.
            Atom ended = inEntry && !nameless ? key : 0;
            int32_t endedLine = keyLine;
            inEntry = true;
            key = stringKeyOf(line);
            keyLine = i + 1;
            bool named = !stringKeyNameless(key);
            if (!named && !nameless && ended)
                diagWarning(file, i + 1, DataMsg::namelessEntryEnds, line, atomName(ended), endedLine);
            else if (!named && !nameless)
                diagWarning(file, i + 1, DataMsg::namelessEntry, line);
            // Remembered so that a run of nameless key lines warns once; the next named key ends
            // the run.
            nameless = !named;
            if (named && key) noteStringKeyTwice(db, key, file, i + 1);
            body.clear();
        } else if (inEntry) {
            // The lines "Good", "day", "", "Bye" give "Good day", then a carriage return, then "
            // Bye": the blank is added after the return as well. Empty lines before the first text
            // line leave no mark, since body is still empty.
            if (!line[0]) {
                if (!body.empty()) body.push_back('\r');
            } else {
                if (!body.empty()) body.push_back(' ');
                body += line;
            }
        }
        busySignalRedraw(100);
    }
    // The last entry has no key line after it to close it, so it is stored here.
    if (inEntry && key) addStringEntry(db, key, body.data(), int32_t(body.size()));
    stringListRelease(lines);
}

// Gives a folder that is open and listed, or null with nothing left to release. The caller
// releases the result.
VfsDir* openListed(const char* folder) {
    VfsDir* dir = vfsOpenDir(nullptr, folder);
    if (vfsDirList(dir)) return dir;
    vfsReleaseDir(dir);
    return nullptr;
}

// ---- Set-up from the "database" rows.

SharedString fieldText(DataRecord* row, Atom key) {
    // A missing key gives column -1, which reads as an empty text. The caller releases the result.
    return recordFieldText(row, recordFieldIndex(row, key));
}

// A text under a folder: the folder's own path for an empty text.
SharedString pathUnder(const VfsDir* folder, const SharedString& text) {
    if (!folder) return SharedString{};
    return vfsDirFilePath(*folder, stringChars(text), nullptr);
}

void assignPathUnder(SharedString& target, const VfsDir* folder, DataRecord* row, Atom key) {
    SharedString text = fieldText(row, key);
    SharedString path = pathUnder(folder, text);
    // The target takes its own share of the block, so releasing the local path afterwards does not
    // end it.
    arrayShareAssign(target, path);
    arrayRelease(path);
    arrayRelease(text);
}

// Values outside 0..255 are combined without masking, as stored data expects.
uint32_t colorOf(const int32_t* rgba) {
    // Values come as red, green, blue, alpha and are packed with alpha on top: 255, 128, 0, 255
    // gives 0xFFFF8000. A green of 256 would spill into the lowest bit of red.
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]);
}

void applyBusySettings(DataRecord* row, const DatabaseAtoms& k) {
    SharedArray<int32_t> colors = recordIntsByName(row, k.busyColors);
    // Four to seven values give one colour used twice, eight or more give two colours, and fewer
    // than four fall back to the default.
    if (colors.count >= 4) {
        busySignal.busyColors[0] = colorOf(colors.data);
        busySignal.busyColors[1] = colors.count >= 8 ? colorOf(colors.data + 4) : busySignal.busyColors[0];
    } else {
        setBusyColors(kColorDefault);
    }
    arrayRelease(colors);

    SharedArray<Atom> blends = recordAtomsByName(row, k.busyBlends);
    Atom first = blends.count >= 1 ? blends.data[0] : 0;
    busySignalSetBlends(first, blends.count >= 2 ? blends.data[1] : first);
    arrayRelease(blends);

    SharedArray<int32_t> setup = recordIntsByName(row, k.busySetup);
    if (setup.count >= 3) {
        // Height and gap are raised to at least 1, while the step may be negative but not 0: the
        // values 0, 0, -2 become 1, 1, -2. With fewer than three values the whole set of defaults
        // is used.
        busySignal.busyBarHeight = setup.data[0] < 1 ? 1 : setup.data[0];
        busySignal.busyBarGap = setup.data[1] < 1 ? 1 : setup.data[1];
        busySignal.busyStep = setup.data[2] == 0 ? 1 : setup.data[2];
    } else {
        busySignal.busyBarHeight = 10;
        busySignal.busyBarGap = 30;
        busySignal.busyStep = 1;
    }
    arrayRelease(setup);
}

// The values array is owned by whoever called readFlags and has to be released on every way out of
// the row's set-up.
struct RowFlags {
    SharedArray<Atom> values;
    bool user = false, exportFlag = false, importFlag = false, install = false;
};

RowFlags readFlags(DataRecord* row, const DatabaseAtoms& k) {
    RowFlags f;
    f.values = recordAtomsByName(row, k.flags);
    for (int32_t i = 0; i < f.values.count; i++) {
        Atom a = f.values.data[i];
        f.user |= a == k.user;
        f.exportFlag |= a == k.exportFlag;
        f.importFlag |= a == k.importFlag;
    }
    // Not taken from the loop, because a row without flags installs as well; the shared function
    // keeps this answer equal to the one given at start-up.
    f.install = databaseRowInstalls(row);
    return f;
}

// The folder beside where the value points that is nearest it; empty when
// none is near.
std::string nearestFolder(const VfsDir* home, const char* text) {
    std::string near;
    if (!home) return near;
    SharedString path = vfsDirPath(*home);
    VfsDir* dir = openListed(stringChars(path));
    arrayRelease(path);
    if (!dir) return near;
    // Points at names owned by the directory's entry list, so the match is copied into near before
    // the directory is released.
    std::vector<const char*> folders;
    for (int32_t i = 0; i < dir->entries.count; i++) {
        const char* name = stringChars(dir->entries.items[i]);
        if (vfsDirExists(dir, name)) folders.push_back(name);
    }
    if (const char* found = nameNearest(text, folders)) near = found;
    vfsReleaseDir(dir);
    return near;
}

// A folder a row names that cannot be listed: named at the settings line of
// the key, with the nearest folder there is.
void reportMissingFolder(const SharedString& path, const VfsDir* home, DataRecord* row, Atom key, Atom zone) {
    // Without the key the path is just the home folder, so there is no named folder to report.
    if (recordAtomByName(row, key, 0) == 0) return;
    VfsDir* dir = openListed(stringChars(path));
    if (dir) {
        vfsReleaseDir(dir);
        return;
    }
    SharedString text = fieldText(row, key);
    std::string near = nearestFolder(home, stringChars(text));
    DiagSite site = recordFieldSite(row, key);
    diagWarning(site.file, site.line, DataMsg::noDatabaseFolder, stringChars(text), atomName(key), atomName(zone),
                near.c_str());
    arrayRelease(text);
}

// A database that read no packed file has its source folder, named after
// it, inside its folder; without one, nor a packed file, it stays empty. (A
// packed file that does not read is reported by its reader.) Named at the
// settings row of the database.
void reportMissingSource(const Database* db, DataRecord* row) {
    // builtPacked is set by databaseBuild, so this check has to run after it.
    if (db->builtPacked || !db->folderDir) return;
    SharedString source = vfsDirFilePath(*db->folderDir, atomName(db->name), nullptr);
    SharedString packed = vfsDirFilePath(*db->folderDir, atomName(db->name), "tmd");
    bool packedThere = vfsFileExists(nullptr, stringChars(packed));
    arrayRelease(packed);
    if (VfsDir* dir = openListed(stringChars(source))) {
        vfsReleaseDir(dir);
    } else if (!packedThere) {
        DiagSite site = recordRowSite(row);
        diagWarning(site.file, site.line, DataMsg::noSourceFolder, diagRelativeFile(stringChars(source)),
                    atomName(db->name), atomName(db->zone));
    }
    arrayRelease(source);
}

void appendDatabase(Database* db, bool isMain) {
    *arrayGrow(databaseList.databases, 1) = db;
    // Taken after the append, so count - 1 is the position of the database just added.
    if (isMain) databaseList.mainIndex = databaseList.databases.count - 1;
    listChanged();
}

// One "database" row, the MAIN record's cursor on it.
void setupRow(DataRecord* main, bool& mainTaken) {
    const DatabaseAtoms& k = dbAtoms();
    // Runs before the install test, so a row that is skipped still sets the busy display.
    applyBusySettings(main, k);
    RowFlags flags = readFlags(main, k);
    Atom rowName = recordRowName(main);
    bool isMain = rowName == k.main;
    // A second MAIN row is passed over once one has been installed, which keeps the main database
    // from being listed twice. The flags array has to be released here too.
    if (!flags.install || (isMain && mainTaken)) {
        arrayRelease(flags.values);
        return;
    }
    Database* db;
    if (isMain) {
        mainTaken = true;
        // The main database may exist already, opened before set-up; it then keeps its name and
        // its open packed file and is only added to the list.
        if (!databaseList.mainDatabase) {
            databaseList.mainDatabase = databaseNew();
            databaseList.mainDatabase->name = recordAtomByName(main, k.name, rowName);
            databaseList.mainDatabase->zone = k.main;
        }
        db = databaseList.mainDatabase;
        settingsSelectMain();
    } else {
        db = databaseNew();
        db->zone = rowName;
        db->name = recordAtomByName(main, k.name, rowName);
        settingsSelectScratch();
    }
    // Listed before it is built, because databaseBuildingIndex answers with the last index during
    // set-up and has to name this database while its contents are read.
    appendDatabase(db, isMain);
    db->skipPacked = flags.importFlag;
    db->writePacked = flags.exportFlag;
    arrayShareAssign(db->flags, flags.values);
    arrayRelease(flags.values);

    // The USER flag moves the resource and source folders under the user folder. Save and log
    // folders lie there with or without it.
    const VfsDir* home = flags.user ? gameConfig.userFolder : gameConfig.rootFolder;
    assignPathUnder(db->resourceFolder, home, main, k.resource);
    db->resourceNamed = recordAtomByName(main, k.resource, 0) != 0;
    assignPathUnder(db->saveFolder, gameConfig.userFolder, main, k.save);
    assignPathUnder(db->logFolder, gameConfig.userFolder, main, k.log);
    reportMissingFolder(db->resourceFolder, home, main, k.resource, db->zone);
    reportMissingFolder(db->saveFolder, gameConfig.userFolder, main, k.save, db->zone);
    // The main database keeps the packed file it opened at start-up.
    if (!(isMain && gameConfig.mainConfigRead && !flags.importFlag)) {
        // databaseOpen lists the folder stored here, so the path has to be assigned first. A main
        // database reaches this step when its configuration was not read at start-up or when
        // IMPORT asks for the source.
        assignPathUnder(db->folder, home, main, k.source);
        reportMissingFolder(db->folder, home, main, k.source, db->zone);
        databaseOpen(db);
    }
    databaseBuild(db, main);
    reportMissingSource(db, main);
}

// The packed file a rebuild may write takes the configuration record that
// set-up gave this database: the MAIN record only for the main database.
void rebuildAt(int32_t index) {
    Database* db = databaseList.databases.data[index];
    // Noted before the selections below change the current record. The first test keeps two null
    // pointers from counting as a match.
    bool mainWasCurrent = settingsCurrent() && settingsCurrent() == settingsMain();
    databaseClear(db);
    if (db == databaseList.mainDatabase) {
        settingsSelectMain();
    } else {
        settingsSelectScratch();
    }
    // The outer value is put back afterwards, so a rebuild started from within another leaves the
    // outer one's index in place.
    int32_t outer = databaseList.rebuildIndex;
    databaseList.rebuildIndex = index;
    // There is no settings row at hand in a rebuild, so null goes on to packedWrite if the
    // database writes a packed file.
    databaseBuild(db, nullptr);
    databaseList.rebuildIndex = outer;
    if (mainWasCurrent) {
        settingsSelectMain();
    } else {
        settingsSelectScratch();
    }
}

// The one range check behind the lookups by index: -1 from a failed name search or an index past
// the end gives null, which the callers turn into an empty result.
const Database* listed(int32_t index) {
    return index >= 0 && index < databaseList.databases.count ? databaseList.databases.data[index] : nullptr;
}

int32_t stringIndexIn(const Database* db, Atom key) { return db ? arrayFind(db->stringKeys, key) : -1; }

ByteBuffer bytesOf(const SharedString* text) {
    ByteBuffer out;
    // The size counts the closing NUL: a text of 3 characters has size 4 and gives 3 bytes. Null
    // or empty texts give an empty buffer. The result is a copy of its own, and NUL bytes inside
    // the text are kept.
    int32_t n = text && text->size > 0 ? text->size - 1 : 0;
    if (n > 0) {
        arrayInit(out, n);
        memcpy(out.data, text->text, size_t(n));
    }
    return out;
}

}  // namespace

// ---- Life cycle.

Database* databaseNew() {
    auto* db = static_cast<Database*>(memHeapAlloc(sizeof(Database)));
    databaseInit(db);
    return db;
}

// Constructs in place without releasing what was there, so the memory must not hold a database
// still in use.
void databaseInit(Database* db) { new (db) Database{}; }

// Drops the contents but keeps name, zone, flags and folders, so the database stays listed and can
// be built again. Records handed out by lookups end here, as the clusters own them.
void databaseClear(Database* db) {
    for (int32_t i = 0; i < db->clusters.count; i++) clusterFree(db->clusters.data[i]);
    arrayRelease(db->clusters);
    arrayRelease(db->clusterNames);
    stringListRelease(db->strings);
    arrayRelease(db->stringKeys);
    stringKeySites().erase(db);
}

void databaseFree(Database* db) {
    if (!db) return;
    databaseClear(db);
    packedClose(db);
    vfsReleaseDir(db->folderDir);
    arrayRelease(db->folder);
    arrayRelease(db->flags);
    arrayRelease(db->resourceFolder);
    arrayRelease(db->saveFolder);
    arrayRelease(db->logFolder);
    memHeapFree(db);
}

void databaseListFree() {
    // The main database can exist without being in the list, when no row installed it. The flag
    // sees to it that it is freed once in either case.
    bool mainListed = false;
    for (int32_t i = 0; i < databaseList.databases.count; i++) {
        Database* db = databaseList.databases.data[i];
        mainListed |= db == databaseList.mainDatabase;
        databaseFree(db);
    }
    if (!mainListed) databaseFree(databaseList.mainDatabase);
    arrayRelease(databaseList.databases);
    databaseList.mainIndex = -1;
    databaseList.mainDatabase = nullptr;
    listChanged();
}

RecordCluster* clusterNew() {
    auto* cluster = static_cast<RecordCluster*>(memHeapAlloc(sizeof(RecordCluster)));
    return new (cluster) RecordCluster{};
}

void clusterClear(RecordCluster* cluster) {
    // The cluster owns its records, so pointers returned by clusterFindEntry end with it.
    for (int32_t i = 0; i < cluster->entries.count; i++) recordFree(cluster->entries.data[i]);
    arrayRelease(cluster->entries);
    arrayRelease(cluster->keys);
}

void clusterFree(RecordCluster* cluster) {
    if (!cluster) return;
    clusterClear(cluster);
    memHeapFree(cluster);
}

// ---- Set-up, open and build.

// Interns only the two names it reads: the start-up asks before the
// databases are set up, and the atoms interned by then stay as they were.
bool databaseRowInstalls(const DataRecord* row) {
    SharedArray<Atom> flags = recordAtomsByName(row, atomIntern(rowKeyNames[keyFlags]));
    // No flags at all means install. "USER" alone does not install, while "USER" with "INSTALL"
    // does.
    bool install = flags.count == 0 || arrayFind(flags, atomIntern(flagNames[flagInstall])) >= 0;
    arrayRelease(flags);
    return install;
}

void databaseSetup() {
    if (!gameConfig.rootFolder) gameConfigOpenFolders();
    const DatabaseAtoms& k = dbAtoms();
    DataRecord* main = settingsMain();
    bool mainTaken = false;
    // The search for rows goes on from the cursor, so it has to start before the first row.
    recordResetCursor(main);
    while (recordNextRow(main, k.database, 0)) {
        int32_t row = main->cursor;
        setupRow(main, mainTaken);
        main->cursor = row;  // the build may have read the record
    }
    recordResetCursor(main);
    // Leaves the scratch record selected, whichever row came last, so the main one is not current
    // after set-up.
    settingsSelectScratch();
}

bool databaseOpen(Database* db) {
    if (db->folderDir && db->packedStream) {
        packedClose(db);
        return true;
    }
    vfsReleaseDir(db->folderDir);
    db->folderDir = openListed(stringChars(db->folder));
    // A folder that cannot be listed still returns true: folderDir stays null and databaseBuild
    // then does nothing. Callers that need to know have to look at folderDir.
    if (!db->folderDir || db->skipPacked) return true;
    return packedOpenConfig(db);
}

void databaseBuild(Database* db, DataRecord* row) {
    if (!db->folderDir) return;
    if (db->packedStream) {
        bool read = packedReadContents(db);
        packedClose(db);
        // Records whether the contents came from the packed file; reportMissingSource relies on
        // it.
        db->builtPacked = read;
        if (read) return;
        // A packed file that broke off leaves nothing behind.
        databaseClear(db);
    }
    // From here the source is imported, and the row's own busy settings give way to fixed ones.
    busySignalSetBlends(0, 0);
    busySignal.busyBarHeight = 10;
    busySignal.busyBarGap = 30;
    busySignal.busyStep = 1;
    SharedString source = vfsDirFilePath(*db->folderDir, atomName(db->name), nullptr);
    databaseImportSource(stringChars(source), db);
    setBusyColors(kColorScripts);
    // Runs after the import, so the records and strings of this database can already be looked up
    // while scripts compile.
    dataHooks.modulesCompileAll(stringChars(source));
    arrayRelease(source);
    // Written last, so the file is made from the finished contents.
    if (db->writePacked) packedWrite(row, db);
}

bool databaseClearByName(Atom name) {
    Database* db = databaseAt(databaseIndexOfName(name));
    if (!db) return false;
    // The database itself stays in the list, empty, and indexes of the others do not shift.
    databaseClear(db);
    return true;
}

bool databaseRebuildByName(Atom name) {
    int32_t index = databaseIndexOfName(name);
    if (index < 0) return false;
    rebuildAt(index);
    return true;
}

void databaseRebuildAll() {
    for (int32_t i = 0; i < databaseList.databases.count; i++) rebuildAt(i);
}

void databaseImportSource(const char* sourceFolder, Database* db) {
    setBusyColors(kColorClusters);
    VfsDir* dir = openListed(sourceFolder);
    if (!dir) return;
    for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) {
        Atom name = atomIntern(vfsDirEntryName(dir, i));
        VfsDir* sub = vfsOpenDirAt(dir, i);
        // Plain files in the source folder do not open as folders and are passed over; each
        // subfolder is tried as a cluster.
        if (!sub) continue;
        RecordCluster* cluster = clusterNew();
        // The class records: the script engine checks their lines.
        RecordFieldCheck check = name == dbAtoms().object ? dataHooks.objectFieldCheck : nullptr;
        importClusterDir(cluster, sub, 0, check);
        vfsReleaseDir(sub);
        // A subfolder without records leaves no cluster. A "String" folder is walked here too, and
        // unless it holds "tme" files it is dropped again. Names and clusters are parallel arrays,
        // so both are appended together.
        if (cluster->keys.count > 0) {
            *arrayGrow(db->clusterNames, 1) = name;
            *arrayGrow(db->clusters, 1) = cluster;
        } else {
            clusterFree(cluster);
        }
    }
    // Built before the directory it is derived from is released.
    SharedString strings = vfsDirFilePath(*dir, "String", nullptr);
    vfsReleaseDir(dir);
    databaseImportStrings(stringChars(strings), db);
    arrayRelease(strings);
}

void clusterImportFolder(RecordCluster* cluster, const char* folder) {
    VfsDir* dir = vfsOpenDir(nullptr, folder);
    // Keys the cluster holds already are kept, so importing a folder adds new entries and replaces
    // none. Field lines get no check here.
    importClusterDir(cluster, dir, 0, nullptr);
    vfsReleaseDir(dir);
}

void databaseImportStrings(const char* folder, Database* db) {
    setBusyColors(kColorStrings);
    VfsDir* dir = openListed(folder);
    if (!dir) return;
    // Files directly in the folder are read; subfolders are not entered.
    for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) {
        const char* name = vfsDirEntryName(dir, i);
        bool text = extensionIs(name, "txt");
        if (!text && !extensionIs(name, "bin")) continue;
        // A "bin" file is one entry named after the file, whereas a "txt" file carries its keys
        // inside and may give many.
        Atom key = text ? 0 : pathBaseNameAtom(name);
        VfsFile* file = vfsOpenFileAt(dir, i);
        if (!file) continue;
        // An open record, or a read that fell short, gives an empty text: no entry.
        SharedString bytes = vfsReadAll(file);
        SharedString path = vfsFullPath(*file);
        vfsReleaseFile(file);
        if (text) {
            importStringText(db, bytes, stringChars(path));
        } else if (bytes.size > 0) {
            *stringListPush(db->strings) = bytes;  // the list takes the read block
            // The handle is emptied because the list now owns the block; otherwise the release
            // below would drop the list's share.
            bytes = SharedString{};
            *arrayGrow(db->stringKeys, 1) = key;
            busySignalRedraw(100);
        }
        arrayRelease(path);
        arrayRelease(bytes);
    }
    vfsReleaseDir(dir);
}

bool sourceFolderWalkable(const VfsDir* dir) { return vfsDirIsPlain(dir); }

// ---- Clusters.

DataRecord* clusterFindEntry(const RecordCluster* cluster, Atom key) {
    // Taking null lets databaseFindEntryIn pass on a missing cluster without a test of its own.
    if (!cluster) return nullptr;
    int32_t i = arrayFind(cluster->keys, key);
    return i >= 0 ? cluster->entries.data[i] : nullptr;
}

void clusterKeysUnion(SharedArray<Atom>& keys, const RecordCluster* cluster) {
    if (!cluster) return;
    // Keys already present stay where they are, so the result keeps the order in which keys were
    // first met.
    for (int32_t i = 0; i < cluster->keys.count; i++) arrayAddUnique(keys, cluster->keys.data[i]);
}

// ---- The list.

int32_t databaseCount() { return databaseList.databases.count; }

Database* databaseAt(int32_t index) { return const_cast<Database*>(listed(index)); }

int32_t databaseLastIndex() { return databaseList.databases.count - 1; }

int32_t databaseMainIndex() { return databaseList.mainIndex; }

int32_t databaseBuildingIndex() {
    // During a rebuild this is the database being rebuilt. During set-up it is the last one,
    // because a database is appended just before its build.
    return databaseList.rebuildIndex >= 0 ? databaseList.rebuildIndex : databaseLastIndex();
}

int32_t databaseIndexOfName(Atom name) {
    for (int32_t i = 0; i < databaseList.databases.count; i++)
        if (databaseList.databases.data[i]->name == name) return i;
    return -1;
}

int32_t databaseIndexOfZone(Atom zone) {
    for (int32_t i = 0; i < databaseList.databases.count; i++)
        if (databaseList.databases.data[i]->zone == zone) return i;
    return -1;
}

int32_t zoneCurrentIndex(Atom currentZone) {
    // The cache holds one zone, and a different zone or a changed list makes it search again.
    if (databaseList.cachedZoneIndex < 0 || databaseList.cachedZone != currentZone) {
        int32_t index = databaseIndexOfZone(currentZone);
        databaseList.cachedZone = currentZone;
        // An unknown zone falls back to index 0 and is cached as such. With an empty list the
        // answer is 0 too, so the index still has to go through a checked lookup.
        databaseList.cachedZoneIndex = index < 0 ? 0 : index;
    }
    return databaseList.cachedZoneIndex;
}

Atom databaseNameAt(int32_t index) {
    const Database* db = listed(index);
    return db ? db->name : 0;
}

Atom databaseZoneAt(int32_t index) {
    const Database* db = listed(index);
    return db ? db->zone : 0;
}

SharedArray<Atom> databaseFlagsAt(int32_t index) {
    SharedArray<Atom> out;
    // The result takes its own share of the flags, which the caller releases.
    if (const Database* db = listed(index)) arrayShareInit(out, db->flags);
    return out;
}

// ---- Lookups.

RecordCluster* databaseCluster(const Database* db, Atom cluster) {
    if (!db) return nullptr;
    int32_t i = arrayFind(db->clusterNames, cluster);
    return i >= 0 ? db->clusters.data[i] : nullptr;
}

DataRecord* databaseFindEntryIn(const Database* db, Atom cluster, Atom key) {
    return clusterFindEntry(databaseCluster(db, cluster), key);
}

void databaseClusterKeysIn(const Database* db, Atom cluster, SharedArray<Atom>& keys) {
    clusterKeysUnion(keys, databaseCluster(db, cluster));
}

DataRecord* databaseFindEntryAt(int32_t index, Atom cluster, Atom key) {
    return databaseFindEntryIn(listed(index), cluster, key);
}

SharedArray<Atom> databaseClusterKeysAt(int32_t index, Atom cluster) {
    SharedArray<Atom> keys;
    databaseClusterKeysIn(listed(index), cluster, keys);
    return keys;
}

DataRecord* databaseFindEntry(Atom cluster, Atom key) {
    // With three databases and a key in 0 and 2, the record of 2 is returned.
    for (int32_t i = databaseList.databases.count - 1; i >= 0; i--) {
        if (DataRecord* record = databaseFindEntryIn(databaseList.databases.data[i], cluster, key)) {
            // The record is shared by its users, so a cursor left by an earlier one is put back
            // before the first row. The lookups in a single database leave the cursor as it is.
            record->cursor = -1;
            return record;
        }
    }
    return nullptr;
}

SharedArray<Atom> databaseClusterKeys(Atom cluster) {
    SharedArray<Atom> keys;
    // Keys of later databases come first, and a key found in several is listed once.
    for (int32_t i = databaseList.databases.count - 1; i >= 0; i--)
        databaseClusterKeysIn(databaseList.databases.data[i], cluster, keys);
    return keys;
}

const SharedString* databaseStringText(int32_t index, Atom key) {
    const Database* db = listed(index);
    int32_t i = stringIndexIn(db, key);
    // Points into the database's own list, so it must not be kept across a clear or rebuild; the
    // bytes variants give a copy instead.
    return i >= 0 ? &db->strings.items[i] : nullptr;
}

ByteBuffer databaseStringBytes(int32_t index, Atom key) { return bytesOf(databaseStringText(index, key)); }

const SharedString* databaseStringTextAny(Atom key) {
    for (int32_t i = databaseList.databases.count - 1; i >= 0; i--)
        if (const SharedString* text = databaseStringText(i, key)) return text;
    return nullptr;
}

ByteBuffer databaseStringBytesAny(Atom key) { return bytesOf(databaseStringTextAny(key)); }

SharedString databaseFolder(int32_t index, Atom which) {
    SharedString out;
    const Database* db = listed(index);
    if (!db) return out;
    const DatabaseAtoms& k = dbAtoms();
    // Compared with the lower-case words, not the row keys. An unknown word or index gives an
    // empty path.
    const SharedString* folder = which == k.resourceFolder ? &db->resourceFolder
                                 : which == k.saveFolder   ? &db->saveFolder
                                 : which == k.logFolder    ? &db->logFolder
                                                           : nullptr;
    if (folder) arrayShareInit(out, *folder);
    return out;
}

// Built on the same arrays dbAtoms interns from, so a key or flag renamed there changes here as
// well.
const SettingsKeyTable databaseRowKeys{nullptr, rowKeyNames, "database"};
const SettingsWordTable databaseFlagWords{"database", rowKeyNames[keyFlags], "database flag", flagNames};
