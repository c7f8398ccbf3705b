#pragma once
// An index over a list of names: an open-addressed table from atom to the
// position of its first occurrence, for lists past a size where the linear
// scan starts to show (a game that keys thousands of members by name). The
// list stays the authority on order and on every result: the index only
// answers for the list it was built for, extends itself over names appended
// since, and is built anew when the list was replaced, cut or written in
// place. Writers that change names in place drop the index.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"

// Lists shorter than this are scanned.
constexpr int32_t nameIndexMinCount = 24;

struct NameIndex {
    const Atom* builtFor;  // the list's data when last brought up to date
    int32_t indexed;       // names 0..indexed-1 are in the table
    Atom lastName;         // names[indexed - 1] then: a replaced list rarely keeps it
    uint32_t mask;         // table size - 1, a power of two minus one
    int32_t* slots;        // a position, or -1 for an empty slot
};

// Position of the first occurrence of name, -1 when none; *index is made,
// extended or rebuilt as needed.
int32_t nameIndexFind(NameIndex** index, const SharedArray<Atom>& names, Atom name);
// The linear answer the index stands for.
int32_t nameIndexScan(const SharedArray<Atom>& names, Atom name);
// The list moved as it grew by appending: an index current before stays so.
inline void nameIndexMoved(NameIndex* index, const Atom* before, const Atom* after) {
    if (index && index->builtFor == before) index->builtFor = after;
}
// Forgets the index; the next find past the size builds it anew.
void nameIndexDrop(NameIndex** index);
