#pragma once
// The packed database file "<name>.tmd" in a database's folder: one chunk
// stream holding the configuration record, the clusters of data records,
// the string entries and the compiled modules, so a game shipped packed
// needs no source folder. Written after a source import when the database's
// row has EXPORT; read at the next start instead of the source folder.
//
// A packed file is outside input: a damaged or truncated one is refused
// before anything of it is installed, and the database is then built from
// its source folder. It is written to a temporary file renamed over the old
// one, and not at all when any part of it could not be written.
#include <cstdint>

#include "data/data_record.h"
#include "data/settings.h"

struct ChunkStream;
struct Database;
struct RecordCluster;

// The most records one packed file may hold over all its clusters.
constexpr int32_t kMaxPackedRecords = 1 << 20;

// Opens the packed file as the database's packedStream and reads its
// configuration record into the current record, which is replaced only by a
// whole, consistent record. True when that was read; otherwise the stream is
// closed again and the record left as it was.
bool packedOpenConfig(Database* db);
// Reads the rest of the open packed file, then its compiled modules; the
// database gets the clusters and strings only when all of them were read.
// False when anything failed; the caller clears the database.
bool packedReadContents(Database* db);
// Closes and drops the database's packedStream.
void packedClose(Database* db);
// Writes the whole packed file; row is the MAIN record with its cursor on
// the database's row (for Cluster and Compression), or null.
void packedWrite(DataRecord* row, Database* db);

// Clusters, string keys and strings (the items after the configuration).
// Reading replaces the database's contents only when all were read.
bool databaseReadPacked(Database* db, ChunkStream* stream);
bool databaseWriteContents(ChunkStream* stream, const Database* db);
// One cluster: its keys, then one record per key. A failed read leaves the
// cluster empty.
bool clusterRead(RecordCluster* cluster, ChunkStream* stream);
bool clusterWrite(ChunkStream* stream, const RecordCluster* cluster);
void databaseWritePacked(DataRecord* row, Database* db);

// The keys of a "database" row that the packed file's writer reads, and the
// options its Compression takes.
extern const SettingsKeyTable packedRowKeys;
extern const SettingsWordTable packedCompressionWords;
