#include "core/atoms.h"

#include <cstring>

#include "core/startup.h"

constinit AtomTable atomTable{};

static bool atomTableRegistered;

// The sum of the bytes read as signed chars, masked to a bucket.
static uint32_t atomBucketOf(const char* text) {
    uint32_t sum = 0;
    for (const char* p = text; *p; p++) sum += uint32_t(int32_t(static_cast<signed char>(*p)));
    return sum & 0xfff;
}

// FNV-1a over the bytes with a final avalanche, so every bit of the result
// depends on every byte; the length comes out of the same pass.
static uint32_t atomHash(const char* text, size_t* length) {
    uint64_t h = 0xcbf29ce484222325ull;
    const char* p = text;
    for (; *p; p++) h = (h ^ uint8_t(*p)) * 0x100000001b3ull;
    *length = size_t(p - text);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return uint32_t(h);
}

static constexpr uint32_t atomIndexFirstSize = 8192;

static void atomIndexPlace(AtomSlot* slots, uint32_t mask, AtomSlot slot) {
    uint32_t i = slot.hash & mask;
    while (slots[i].atom) i = (i + 1) & mask;
    slots[i] = slot;
}

// Doubles the index when a new name would make it more than three quarters
// full: the probes run along cache lines, and a smaller index misses the
// cache less often on a new name.
static void atomIndexReserve() {
    AtomTable& t = atomTable;
    uint32_t size = t.index ? t.indexMask + 1 : 0;
    if (t.index && uint64_t(t.names.count) + 1 <= size / 4 * 3) return;
    uint32_t grown = size ? size * 2 : atomIndexFirstSize;
    auto* slots = static_cast<AtomSlot*>(memHeapAllocZero(size_t(grown) * sizeof(AtomSlot)));
    for (uint32_t i = 0; i < size; i++)
        if (t.index[i].atom) atomIndexPlace(slots, grown - 1, t.index[i]);
    memHeapFree(t.index);
    t.index = slots;
    t.indexMask = grown - 1;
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
    *arrayGrow(atomTable.names, 1) = empty;
}

static void atomTableReady() {
    if (!atomTable.ready) coreStartup();
    if (!atomTable.ready) atomTableInit();
}

Atom atomIntern(const char* text) {
    if (!text || !*text) return 0;
    atomTableReady();
    AtomTable& t = atomTable;
    atomIndexReserve();
    size_t length = 0;
    uint32_t hash = atomHash(text, &length);
    uint32_t i = hash & t.indexMask;
    for (; t.index[i].atom; i = (i + 1) & t.indexMask) {
        const AtomSlot& slot = t.index[i];
        if (slot.hash == hash && strcmp(t.names.data[uint32_t(slot.atom) & ~atomZoneBit], text) == 0) return slot.atom;
    }
    int32_t size = memByteSize(int64_t(length) + 1, 1);
    uint32_t index = uint32_t(t.names.count);
    if (index > ~atomZoneBit) memFatal("atom table full", 0);
    auto* copy = static_cast<char*>(arenaAlloc(t.namePool, size));
    memcpy(copy, text, size_t(size));
    *arrayGrow(t.names, 1) = copy;
    Atom atom = Atom(index | (memchr(text, ':', length) ? atomZoneBit : 0));
    *arrayGrow(t.buckets[atomBucketOf(text)], 1) = AtomEntry{atom, copy};
    t.index[i] = AtomSlot{hash, atom};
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
    memHeapFree(atomTable.index);
    atomTable.index = nullptr;
    atomTable.indexMask = 0;
    atomTable.ready = false;
}
