#pragma once
// Interned names. Two names are equal exactly when their atoms are equal.
// The low 31 bits index the name array; bit 31 is set when the name holds a
// ':'. Atom 0 is the empty name and the atom of a null text. The table is
// ready on first use and keeps every name for the whole run.
#include <cstdint>
#include <type_traits>

#include "core/arena.h"
#include "core/shared_array.h"

using Atom = int32_t;

constexpr uint32_t atomZoneBit = 0x80000000u;
constexpr int32_t atomBucketCount = 4096;

struct AtomEntry {
    Atom atom;
    const char* name;
};

// One slot of the lookup index: the name's hash and its atom (0 marks a free
// slot: the empty name is never indexed).
struct AtomSlot {
    uint32_t hash;
    Atom atom;
};

struct AtomTable {
    Arena* namePool;  // copies of the name texts; never rewound
    SharedArray<const char*> names;
    // Every entry in the bucket of its name's byte sum, in order of
    // interning; kept as the table's record of entries, not searched.
    SharedArray<AtomEntry> buckets[atomBucketCount];
    // Open-addressed index over a strong hash of the names: lookups stay
    // constant-time whatever the names. Its size is a power of two, at most
    // three quarters full.
    AtomSlot* index;
    uint32_t indexMask;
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

// A file's atoms, interned together on first use and kept for the run: the
// struct's Atom members take the names in order. Each file wraps the call in
// one function of its own, so the names are listed once:
//   struct SaveAtoms { Atom tms, save; };
//   const SaveAtoms& saveAtoms() { return atomsInterned<SaveAtoms>("tms", "save"); }
template <typename Atoms, typename... Names>
const Atoms& atomsInterned(Names... names) {
    static_assert(std::is_class_v<Atoms>, "one struct per file: the atoms are kept per type");
    // An array member takes its names in order too (brace elision).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmissing-braces"
#endif
    static const Atoms atoms{atomIntern(names)...};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    return atoms;
}
