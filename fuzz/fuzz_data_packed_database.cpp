// A packed database read from any bytes: the configuration record, then the
// clusters and strings. Each read delivers a whole, consistent result or
// fails and leaves what it reads into as it was; never a fault, an endless
// loop or an allocation beyond what the bytes can describe. The bytes are an
// in-memory file.
#include <cstdint>
#include <cstdlib>

#include "data/chunk_stream.h"
#include "data/data_record.h"
#include "data/database.h"
#include "data/packed_database.h"
#include "data/record_binary.h"
#include "data/vfs.h"

// Every value of every field, read as each kind: the accessors must stay
// inside the record's arrays.
static void walkRecord(DataRecord* r) {
    r->cursor = -1;
    while (recordStepRow(r)) {
        for (int32_t c = 0; c < recordFieldCount(r); c++) {
            int32_t field = recordFieldNumberAt(r, c);
            if (field < 0) abort();
            for (int32_t k = 0; k < recordValueCountAt(r, c); k++) {
                recordValueInt(r, field, k);
                recordValueAtom(r, field, k);
            }
            SharedString text = recordFieldText(r, c);
            arrayRelease(text);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VfsFile* file = vfsOpenFile(nullptr, "RAM>/fuzz.tmd");
    if (!file || !vfsFileReplace(file, data, int64_t(size))) abort();
    ChunkStream* stream = streamOpen(file);
    vfsReleaseFile(file);

    DataRecord* config = recordNew();
    Database* db = databaseNew();
    if (recordReadBinary(stream, config)) {
        walkRecord(config);
        if (databaseReadPacked(db, stream)) {
            if (db->clusters.count != db->clusterNames.count || db->strings.count != db->stringKeys.count) abort();
            for (int32_t i = 0; i < db->clusters.count; i++) {
                RecordCluster* cluster = db->clusters.data[i];
                if (cluster->entries.count != cluster->keys.count) abort();
                for (int32_t k = 0; k < cluster->entries.count; k++) walkRecord(cluster->entries.data[k]);
            }
        } else if (db->clusters.count != 0 || db->stringKeys.count != 0) {
            abort();  // a failed read installs nothing
        }
    } else if (recordRowCount(config) != 0) {
        abort();
    }
    databaseFree(db);
    recordFree(config);
    streamClose(stream);
    return 0;
}
