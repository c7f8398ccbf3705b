/*
 * Finds the first position of an atom in a list, by a linear scan for a short list and through a
 * hash table for a longer one. A find first brings the table up to date, adding the names appended
 * since the last one or refilling it from the whole list, then probes it once. Slots hold
 * positions, not names, so a probe is only meaningful with the list the table was filled from.
 */
#include "script/name_index.h"

#include <cstring>

#include "core/memory.h"

int32_t nameIndexScan(const SharedArray<Atom>& names, Atom name) {
    for (int32_t i = 0; i < names.count; i++)
        if (names.data[i] == name) return i;
    return -1;
}

// Atoms are dense small ids: a multiplicative hash spreads neighbours.
static inline uint32_t nameSlot(Atom name, uint32_t mask) { return (uint32_t(name) * 0x9E3779B1u >> 7) & mask; }

// The slot holding name, or the empty slot where it would go.
static inline uint32_t nameProbe(const NameIndex* x, const Atom* names, Atom name) {
    // Ends because the table is at most half full, so an empty slot is met; the mask wraps the
    // walk.
    uint32_t i = nameSlot(name, x->mask);
    while (x->slots[i] >= 0 && names[x->slots[i]] != name) i = (i + 1) & x->mask;
    return i;
}

// The first occurrence wins: a later one of the same name is not listed.
static void nameIndexAdd(NameIndex* x, const Atom* names, int32_t position) {
    uint32_t i = nameProbe(x, names, names[position]);
    // Positions come in ascending order: for a, b, a the third finds slot value 0 and leaves it.
    if (x->slots[i] < 0) x->slots[i] = position;
}

// A table at most half full for count names, filled from the list.
static void nameIndexBuild(NameIndex* x, const SharedArray<Atom>& names) {
    // 100 names need 200 slots: 64 doubles to 256, mask 255.
    uint32_t size = 64;
    while (size < uint32_t(names.count) * 2) size *= 2;
    if (x->slots && x->mask + 1 != size) {
        memHeapFree(x->slots);
        x->slots = nullptr;
    }
    if (!x->slots) x->slots = static_cast<int32_t*>(memHeapAlloc(size * sizeof(int32_t)));
    // Bytes of 0xff make each slot -1, the empty mark.
    memset(x->slots, 0xff, size * sizeof(int32_t));
    x->mask = size - 1;
    for (int32_t i = 0; i < names.count; i++) nameIndexAdd(x, names.data, i);
}

static bool nameIndexCurrent(const NameIndex* x, const SharedArray<Atom>& names) {
    return x->builtFor == names.data && x->indexed <= names.count &&
           (x->indexed == 0 || names.data[x->indexed - 1] == x->lastName);
}

static void nameIndexUpdate(NameIndex* x, const SharedArray<Atom>& names) {
    // Appending must keep the table half empty too: 64 slots take 32 names, the 33rd forces a
    // build.
    if (nameIndexCurrent(x, names) && uint32_t(names.count) * 2 <= x->mask + 1) {
        for (int32_t i = x->indexed; i < names.count; i++) nameIndexAdd(x, names.data, i);
    } else {
        nameIndexBuild(x, names);
    }
    x->builtFor = names.data;
    x->indexed = names.count;
    x->lastName = names.count > 0 ? names.data[names.count - 1] : 0;
}

int32_t nameIndexFind(NameIndex** index, const SharedArray<Atom>& names, Atom name) {
    if (names.count < nameIndexMinCount) return nameIndexScan(names, name);
    NameIndex* x = *index;
    if (!x) {
        // Zeroed, builtFor is null and matches no list, so the first find builds the table.
        x = static_cast<NameIndex*>(memHeapAllocZero(sizeof(NameIndex)));
        *index = x;
    }
    if (x->builtFor != names.data || x->indexed != names.count) nameIndexUpdate(x, names);
    else if (names.data[x->indexed - 1] != x->lastName) nameIndexUpdate(x, names);
    // An empty slot already holds -1, the answer for an absent name.
    return x->slots[nameProbe(x, names.data, name)];
}

void nameIndexDrop(NameIndex** index) {
    if (!*index) return;
    memHeapFree((*index)->slots);
    memHeapFree(*index);
    *index = nullptr;
}
