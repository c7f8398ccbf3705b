#pragma once
// Interned names. Two names are equal exactly when their atoms are equal.
// The low 31 bits index the name array; bit 31 is set when the name holds a
// ':'. Atom 0 is the empty name and the atom of a null text. The table is
// ready on first use and keeps every name for the whole run.
#include <cstdint>

#include "core/arena.h"
#include "core/shared_array.h"

using Atom = int32_t;

constexpr uint32_t atomZoneBit = 0x80000000u;
constexpr int32_t atomBucketCount = 4096;

struct AtomEntry {
    Atom atom;
    const char* name;
};

struct AtomTable {
    Arena* namePool;  // copies of the name texts; never rewound
    SharedArray<const char*> names;
    SharedArray<AtomEntry> buckets[atomBucketCount];
    bool ready;
};

extern AtomTable atomTable;

void atomTableInit();
Atom atomIntern(const char* text);
// The atom's name; "" for an atom that was never interned.
const char* atomName(Atom atom);
bool atomNameEquals(Atom atom, const char* text);
inline bool atomHasZone(Atom atom) { return (uint32_t(atom) & atomZoneBit) != 0; }
int32_t atomCount();
void atomTableFree();
