#pragma once
// Game databases. A database holds one zone's data: clusters of data records
// (one record per source file), string entries (texts and binary blobs) and,
// through the script engine, that zone's compiled modules. The databases are
// declared by the "database" rows of the MAIN record and kept in one list in
// creation order; lookups go from the last database to the first, so a later
// database overrides an earlier one, and within one database the first match
// counts. Nothing here reports a failure: what cannot be read is left out.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/shared_string.h"
#include "data/data_record.h"
#include "data/settings.h"

struct VfsDir;
struct ChunkStream;

// Parallel lists of entry keys (source file base names) and records; keys are
// unique within a cluster, the first file of a name winning.
struct RecordCluster {
    SharedArray<DataRecord*> entries;
    SharedArray<Atom> keys;
};

struct Database {
    Atom name;                 // the source folder and the packed file (".tmd") are named after it
    Atom zone;                 // the name of its "database" row; "MAIN" for the main database
    SharedString folder;       // the folder holding the source folder and the packed file
    SharedArray<Atom> flags;   // the row's Flags values
    uint8_t skipPacked;        // IMPORT: the packed file is not read
    uint8_t writePacked;       // EXPORT: the packed file is written after a source import
    SharedArray<RecordCluster*> clusters;
    SharedArray<Atom> clusterNames;  // parallel to clusters
    StringList strings;              // a binary entry's text holds its bytes and one zero byte
    SharedArray<Atom> stringKeys;    // parallel to strings
    VfsDir* folderDir;               // held; null when the folder could not be listed
    ChunkStream* packedStream;       // the packed file while it is being read
    SharedString resourceFolder;
    SharedString saveFolder;
    SharedString logFolder;
    uint8_t resourceNamed;  // the row gave a Resource folder
    uint8_t builtPacked;    // the contents came from the packed file
};

struct DatabaseList {
    SharedArray<Database*> databases;  // creation order: the installed "database" rows
    int32_t mainIndex;                 // position of the main database; -1 before its row
    Database* mainDatabase;            // made at start-up, listed when its row comes
    Atom cachedZone;                   // zoneCurrentIndex's memory
    int32_t cachedZoneIndex;           // -1 = stale
    int32_t rebuildIndex;              // the database a rebuild fills; -1 otherwise
};

extern DatabaseList databaseList;

// Life cycle. A new database is empty: no folder, no stream, flags clear.
Database* databaseNew();
void databaseInit(Database* db);
// Frees every cluster with its records and empties names, strings and keys.
void databaseClear(Database* db);
// databaseClear, then the folder, stream, texts and the record itself.
void databaseFree(Database* db);
// Frees every database, the main one included, and empties the list: at the
// end of the process, or before another game is set up in the same one.
void databaseListFree();

// A "database" row (the record's cursor row) installs when it has no Flags
// or its Flags hold INSTALL.
bool databaseRowInstalls(const DataRecord* row);
// Creates, opens and builds one database per installed "database" row of the
// MAIN record, in row order.
void databaseSetup();
// Lists the folder and opens the packed file, whose configuration record goes
// into the current record; true unless the packed configuration was expected
// and could not be read.
bool databaseOpen(Database* db);
// Fills the database from its packed file or else from its source folder;
// row is the MAIN record with its cursor on the database's row, or null.
void databaseBuild(Database* db, DataRecord* row);
// Rebuilds: the database is cleared and built again without a row record,
// the current record selected as at set-up (the MAIN record for the main
// database). By name: the first database of that name; false when none.
bool databaseClearByName(Atom name);
bool databaseRebuildByName(Atom name);
void databaseRebuildAll();
// The source import: every cluster folder of the source folder, then its
// "String" folder.
void databaseImportSource(const char* sourceFolder, Database* db);
void databaseImportStrings(const char* folder, Database* db);
void clusterImportFolder(RecordCluster* cluster, const char* folder);
// True for a subfolder that a walk of a source tree may enter: a symbolic
// link to a folder is not followed, so a link loop cannot recurse.
bool sourceFolderWalkable(const VfsDir* dir);

RecordCluster* clusterNew();
// Frees the cluster's records and empties it; clusterFree frees it as well.
void clusterClear(RecordCluster* cluster);
void clusterFree(RecordCluster* cluster);
// The entry of the key in the cluster, or null.
DataRecord* clusterFindEntry(const RecordCluster* cluster, Atom key);
// Appends the cluster's keys that the array does not hold yet, in the
// cluster's order.
void clusterKeysUnion(SharedArray<Atom>& keys, const RecordCluster* cluster);

// The database list.
int32_t databaseCount();
// Null out of range.
Database* databaseAt(int32_t index);
int32_t databaseLastIndex();  // -1 when the list is empty
// The database being built, whose zone the script modules and globals get:
// the one a rebuild fills, else the last (set-up appends before it builds).
int32_t databaseBuildingIndex();
// The first database of that name, or -1.
int32_t databaseIndexOfName(Atom name);
int32_t databaseMainIndex();
// The first database serving the zone, or -1.
int32_t databaseIndexOfZone(Atom zone);
// databaseIndexOfZone of the script engine's current zone, 0 when none
// matches; remembered until the zone asked for or the list changes.
int32_t zoneCurrentIndex(Atom currentZone);
// 0 (or an empty array) out of range.
Atom databaseNameAt(int32_t index);
Atom databaseZoneAt(int32_t index);
SharedArray<Atom> databaseFlagsAt(int32_t index);

// Lookups in one database.
RecordCluster* databaseCluster(const Database* db, Atom cluster);
DataRecord* databaseFindEntryIn(const Database* db, Atom cluster, Atom key);
void databaseClusterKeysIn(const Database* db, Atom cluster, SharedArray<Atom>& keys);
DataRecord* databaseFindEntryAt(int32_t index, Atom cluster, Atom key);
SharedArray<Atom> databaseClusterKeysAt(int32_t index, Atom cluster);

// Lookups over every database, the last first. A found entry has its cursor
// reset to -1.
DataRecord* databaseFindEntry(Atom cluster, Atom key);
SharedArray<Atom> databaseClusterKeys(Atom cluster);

// String entries. A text is null when the key is absent (an index out of
// range included); bytes leave out the terminating zero byte.
const SharedString* databaseStringText(int32_t index, Atom key);
ByteBuffer databaseStringBytes(int32_t index, Atom key);
const SharedString* databaseStringTextAny(Atom key);
ByteBuffer databaseStringBytesAny(Atom key);

// "resource", "save" or "log": that folder's text; "" for any other atom,
// an empty folder or an index out of range.
SharedString databaseFolder(int32_t index, Atom which);

// The keys of a "database" row that set-up reads, and the words of its Flags.
extern const SettingsKeyTable databaseRowKeys;
extern const SettingsWordTable databaseFlagWords;
