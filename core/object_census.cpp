#include "core/object_census.h"

#include <cstring>

#include "core/arena.h"
#include "core/memory.h"
#include "core/object_table.h"

namespace {

constexpr int32_t kCensusSourceMax = 8;
// Slots retired since the last census that make a new one worth its walk
// over memory: at least this many, or a sixteenth of the table.
constexpr uint32_t kCensusMinRetired = 64;

struct ObjectCensus {
    ObjectCensusSource sources[kCensusSourceMax];
    int32_t sourceCount;
    uint32_t retiredAfterLast;  // slots the last census kept retired
};

ObjectCensus objectCensus;

void seeArenas() {
    for (Arena* a = arenaFirstLive(); a; a = a->liveNext) {
        for (ArenaChunk* c = a->first; c; c = c == a->current ? nullptr : c->next)
            objectCensusSeeWords(arenaChunkData(c), uint64_t(c->used));
    }
}

void seeBlocks() {
    for (BlockHeader* h = blockList.head; h; h = h->next) objectCensusSeeWords(h + 1, h->usedSize);
}

}  // namespace

void objectCensusSeeWords(const void* bytes, uint64_t length) {
    const char* p = static_cast<const char*>(bytes);
    // Handles sit at 4-byte offsets in every record that holds one.
    for (uint64_t at = 0; at + 4 <= length; at += 4) {
        uint32_t word;
        memcpy(&word, p + at, 4);
        objectTableCensusSee(word);
    }
}

void objectCensusAddSource(ObjectCensusSource source) {
    for (int32_t i = 0; i < objectCensus.sourceCount; i++)
        if (objectCensus.sources[i] == source) return;
    if (objectCensus.sourceCount < kCensusSourceMax) objectCensus.sources[objectCensus.sourceCount++] = source;
}

uint32_t objectCensusRun() {
    if (objectTable.retired == 0) return 0;
    objectTableCensusBegin();
    seeBlocks();
    seeArenas();
    for (int32_t i = 0; i < objectCensus.sourceCount; i++) objectCensus.sources[i]();
    uint32_t back = objectTableCensusEnd();
    objectCensus.retiredAfterLast = objectTable.retired;
    return back;
}

bool objectCensusRunIfDue() {
    // Slots a census kept stay retired; only newly retired ones call for another.
    if (objectTable.retired < objectCensus.retiredAfterLast) objectCensus.retiredAfterLast = objectTable.retired;
    uint32_t fresh = objectTable.retired - objectCensus.retiredAfterLast;
    bool full = objectTable.count > objectIndexMask && objectTable.freeHead == 0;
    uint32_t worth = objectTable.count / 16 > kCensusMinRetired ? objectTable.count / 16 : kCensusMinRetired;
    if (fresh == 0 || (!full && fresh < worth)) return false;
    objectCensusRun();
    return true;
}
