#include "data/packed_database.h"

#include <cstdio>
#include <string>

#include "core/log_sink.h"

#include "data/chunk_stream.h"
#include "data/database.h"
#include "data/hooks.h"
#include "data/path.h"
#include "data/record_binary.h"
#include "data/settings.h"
#include "data/vfs.h"

namespace {

constexpr uint32_t kColorPacking = 0xFF0000FF;

// The module section when no script engine fills it: a count of none.
bool modulesWriteNone(ChunkStream* stream) {
    int32_t none = 0;
    return streamWriteInts(stream, &none, 1);
}

// What a packed file brings besides its configuration and modules, held
// aside until all of it has been read.
struct PackedContents {
    SharedArray<RecordCluster*> clusters;
    SharedArray<Atom> clusterNames;
    StringList strings;
    SharedArray<Atom> stringKeys;
};

void contentsRelease(PackedContents& c) {
    for (int32_t i = 0; i < c.clusters.count; i++) clusterFree(c.clusters.data[i]);
    arrayRelease(c.clusters);
    arrayRelease(c.clusterNames);
    stringListRelease(c.strings);
    arrayRelease(c.stringKeys);
}

// Room for n pointers without a move per append; n was read from data.
template <typename T>
void reserveSlots(SharedArray<T>& a, int32_t n) {
    arrayResizeUnique(a, n);
    a.count = 0;
}

// The records of every cluster share one budget, so a file cannot ask for
// more records than any game holds.
bool readCluster(RecordCluster* cluster, ChunkStream* stream, int32_t* recordsLeft, RecordListShares* shares) {
    clusterClear(cluster);
    bool ok = streamReadAtomList(stream, cluster->keys) && cluster->keys.count <= *recordsLeft;
    if (ok) {
        *recordsLeft -= cluster->keys.count;
        reserveSlots(cluster->entries, cluster->keys.count);
    }
    for (int32_t i = 0; ok && i < cluster->keys.count; i++) {
        DataRecord* record = recordNew();
        ok = recordReadBinaryShared(stream, record, shares);
        if (ok) {
            cluster->entries.data[cluster->entries.count++] = record;
        } else {
            recordFree(record);
        }
        busySignalRedraw(0);
    }
    if (!ok) clusterClear(cluster);
    return ok;
}

bool readContents(ChunkStream* stream, PackedContents& c) {
    if (!streamReadAtomList(stream, c.clusterNames)) return false;
    reserveSlots(c.clusters, c.clusterNames.count);
    int32_t recordsLeft = kMaxPackedRecords;
    RecordListShares* shares = recordSharesCreate();
    bool ok = true;
    for (int32_t i = 0; ok && i < c.clusterNames.count; i++) {
        RecordCluster* cluster = clusterNew();
        c.clusters.data[c.clusters.count++] = cluster;
        ok = readCluster(cluster, stream, &recordsLeft, shares);
    }
    recordSharesFree(shares);
    if (!ok) return false;
    // Keys and texts are parallel: lists that disagree would send a lookup
    // past the end of one of them.
    return streamReadAtomList(stream, c.stringKeys) && streamReadTextList(stream, c.strings) &&
           c.strings.count == c.stringKeys.count;
}

// The packed file's path in the folder; empty for a name that is not a
// plain file name, which could reach outside the folder.
SharedString packedPath(const VfsDir& folder, Atom name) {
    const char* text = atomName(name);
    if (!pathIsPlainName(text)) return SharedString{};
    return vfsDirFilePath(folder, text, "tmd");
}

enum { keyCluster, keyCompression };
constexpr const char* packedRowKeyNames[] = {"Cluster", "Compression"};

void setStreamOptions(ChunkStream* stream, DataRecord* row) {
    if (!row) return;
    int32_t chunkSize = recordIntByName(row, atomIntern(packedRowKeyNames[keyCluster]), 0);
    if (chunkSize != 0) streamSetChunkSize(stream, chunkSize);
    // Unknown option names are passed on too; the stream refuses them.
    SharedArray<Atom> options = recordAtomsByName(row, atomIntern(packedRowKeyNames[keyCompression]));
    for (int32_t i = 0; i < options.count; i++) streamSetOption(stream, options.data[i]);
    arrayRelease(options);
}

}  // namespace

bool clusterRead(RecordCluster* cluster, ChunkStream* stream) {
    int32_t recordsLeft = kMaxPackedRecords;
    RecordListShares* shares = recordSharesCreate();
    bool ok = readCluster(cluster, stream, &recordsLeft, shares);
    recordSharesFree(shares);
    return ok;
}

bool clusterWrite(ChunkStream* stream, const RecordCluster* cluster) {
    if (cluster->entries.count != cluster->keys.count || !streamWriteAtomList(stream, cluster->keys)) return false;
    for (int32_t i = 0; i < cluster->entries.count; i++)
        if (!recordWriteBinary(stream, cluster->entries.data[i])) return false;
    return true;
}

bool databaseReadPacked(Database* db, ChunkStream* stream) {
    PackedContents c;
    if (!readContents(stream, c)) {
        contentsRelease(c);
        return false;
    }
    databaseClear(db);
    db->clusters = c.clusters;
    db->clusterNames = c.clusterNames;
    db->strings = c.strings;
    db->stringKeys = c.stringKeys;
    return true;
}

bool databaseWriteContents(ChunkStream* stream, const Database* db) {
    busySignal.busyColors[0] = busySignal.busyColors[1] = kColorPacking;
    if (db->clusters.count != db->clusterNames.count || db->strings.count != db->stringKeys.count) return false;
    if (!streamWriteAtomList(stream, db->clusterNames)) return false;
    for (int32_t i = 0; i < db->clusters.count; i++)
        if (!clusterWrite(stream, db->clusters.data[i])) return false;
    return streamWriteAtomList(stream, db->stringKeys) && streamWriteTextList(stream, db->strings);
}

void databaseWritePacked(DataRecord* row, Database* db) {
    VfsDir* folder = vfsOpenDir(nullptr, stringChars(db->folder));
    SharedString path = folder && vfsDirList(folder) ? packedPath(*folder, db->name) : SharedString{};
    vfsReleaseDir(folder);
    if (path.size == 0) return;
    ChunkStream* stream = streamCreate(stringChars(path));
    arrayRelease(path);
    setStreamOptions(stream, row);
    DataRecord empty;
    DataRecord* config = settingsCurrent() ? settingsCurrent() : &empty;
    bool written = recordWriteBinary(stream, config) && databaseWriteContents(stream, db) &&
                   (dataHooks.modulesSave ? dataHooks.modulesSave(stream) : modulesWriteNone(stream));
    // Only a whole file replaces the old one; a part is never flushed.
    if (written) {
        streamFlushClose(stream);
    } else {
        streamClose(stream);
    }
}

bool packedOpenConfig(Database* db) {
    if (!db->folderDir) return false;
    SharedString path = packedPath(*db->folderDir, db->name);
    bool present = path.size > 0 && vfsFileExists(nullptr, stringChars(path));
    ChunkStream* stream = present ? streamOpenPath(stringChars(path)) : nullptr;
    arrayRelease(path);
    if (!stream) return false;
    DataRecord* target = settingsCurrent();
    if (target && recordReadBinary(stream, target)) {
        db->packedStream = stream;
        return true;
    }
    // Nothing after a configuration that did not read can be trusted.
    streamClose(stream);
    return false;
}

// A packed file whose configuration read but whose contents do not is
// damaged: one line to the script log and to standard error says so, before
// the database falls back to its source folder.
static void packedReportDamage(const Database* db, const char* what) {
    SharedString path = packedPath(*db->folderDir, db->name);
    std::string line = std::string("tolmi: packed file ") + stringChars(path) + ": " + what + "\n";
    arrayRelease(path);
    logSinkWriteText(&scriptLog, line.c_str());
    fputs(line.c_str(), stderr);
}

bool packedReadContents(Database* db) {
    if (!db->packedStream) return false;
    const char* failed = !databaseReadPacked(db, db->packedStream)     ? "its records and strings do not read"
                         : dataHooks.modulesLoad && !dataHooks.modulesLoad(db->packedStream)
                             ? "its compiled modules do not read"
                                                                     : nullptr;
    if (failed && db->folderDir) packedReportDamage(db, failed);
    return !failed;
}

void packedClose(Database* db) {
    streamClose(db->packedStream);
    db->packedStream = nullptr;
}

void packedWrite(DataRecord* row, Database* db) { databaseWritePacked(row, db); }

const SettingsKeyTable packedRowKeys{nullptr, packedRowKeyNames, "database"};
const SettingsWordTable packedCompressionWords{"database", packedRowKeyNames[keyCompression], "compression option",
                                               streamOptionWords};
