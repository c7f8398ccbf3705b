#include "core/atoms.h"

#include <cstring>

#include "core/startup.h"

constinit AtomTable atomTable{};

static bool atomTableRegistered;

// The sum of the bytes read as signed chars, masked to a bucket.
static uint32_t atomHash(const char* text) {
    uint32_t sum = 0;
    for (const char* p = text; *p; p++) sum += uint32_t(int32_t(static_cast<signed char>(*p)));
    return sum & 0xfff;
}

void atomTableInit() {
    if (atomTable.ready) return;
    atomTable.ready = true;
    if (!atomTableRegistered) {
        atomTableRegistered = true;
        coreExitStepAdd(atomTableFree);
    }
    atomTable.namePool = arenaCreate(12);
    auto* empty = static_cast<const char*>(arenaAlloc(atomTable.namePool, 1));
    *arrayPushIntSlot(atomTable.names) = empty;
}

static void atomTableReady() {
    if (!atomTable.ready) coreStartup();
    if (!atomTable.ready) atomTableInit();
}

Atom atomIntern(const char* text) {
    if (!text || !*text) return 0;
    atomTableReady();
    SharedArray<AtomEntry>& bucket = atomTable.buckets[atomHash(text)];
    for (int32_t i = 0; i < bucket.count; i++)
        if (strcmp(bucket.data[i].name, text) == 0) return bucket.data[i].atom;
    int32_t size = memByteSize(int64_t(strlen(text)) + 1, 1);
    uint32_t index = uint32_t(atomTable.names.count);
    if (index > ~atomZoneBit) memFatal("atom table full", 0);
    auto* copy = static_cast<char*>(arenaAlloc(atomTable.namePool, size));
    memcpy(copy, text, size_t(size));
    *arrayPushIntSlot(atomTable.names) = copy;
    Atom atom = Atom(index | (strchr(text, ':') ? atomZoneBit : 0));
    *arrayPushIntSlot(bucket) = AtomEntry{atom, copy};
    return atom;
}

const char* atomName(Atom atom) {
    uint32_t index = uint32_t(atom) & ~atomZoneBit;
    if (index >= uint32_t(atomTable.names.count)) return "";
    return atomTable.names.data[index];
}

bool atomNameEquals(Atom atom, const char* text) { return strcmp(atomName(atom), text ? text : "") == 0; }

int32_t atomCount() {
    atomTableReady();
    return atomTable.names.count;
}

void atomTableFree() {
    for (int32_t b = atomBucketCount - 1; b >= 0; b--) {
        memFree(atomTable.buckets[b].data);
        atomTable.buckets[b] = {};
    }
    memFree(atomTable.names.data);
    atomTable.names = {};
    atomTable.ready = false;
}
