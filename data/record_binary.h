#pragma once
// The binary form of a DataRecord inside a chunk stream: its arrays as they
// are (rows, fields, the three pools, the per-row and per-field lists), so a
// record read back is identical to the one written, pool order and unlinked
// fields included. The cursor is not stored.
//
// Each list is its element count (an int) followed by its elements. The
// same lists serve saved states for arrays of atoms, integers and floats.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/shared_string.h"
#include "data/data_record.h"

struct ChunkStream;

// False at the first write that fails.
bool recordWriteBinary(ChunkStream* stream, const DataRecord* record);
// Replaces the record's contents only when the whole record was read and
// holds together (parallel arrays of one length, field numbers, pool indices
// and kinds in range); otherwise false and the record is left as it was.
// The cursor stays where it was.
bool recordReadBinary(ChunkStream* stream, DataRecord* record);

// The records of one file mostly share their layout (row and field lists,
// field names, often value pools): a read with a share table takes a share
// of a short list read before with the same elements instead of a block of
// its own. Copy-on-write keeps the records apart; the table holds a share
// of each list it knows until it is freed.
struct RecordListShares;
RecordListShares* recordSharesCreate();
void recordSharesFree(RecordListShares* shares);
// recordReadBinary through the table (null reads without one).
bool recordReadBinaryShared(ChunkStream* stream, DataRecord* record, RecordListShares* shares);

// One list each. A reader replaces the array with a block of its own only
// when the whole list was read; a negative or oversized count, or a stream
// that ends first, gives false and leaves the array as it was. Elements are
// read in steps, so a count larger than the data allocates no more than the
// data that came.
bool streamWriteAtomList(ChunkStream* stream, const SharedArray<Atom>& atoms);
bool streamReadAtomList(ChunkStream* stream, SharedArray<Atom>& atoms);
bool streamWriteTextList(ChunkStream* stream, const StringList& texts);
bool streamReadTextList(ChunkStream* stream, StringList& texts);
bool streamWriteIntList(ChunkStream* stream, const SharedArray<int32_t>& values);
bool streamReadIntList(ChunkStream* stream, SharedArray<int32_t>& values);
bool streamWriteFloatList(ChunkStream* stream, const SharedArray<float>& values);
bool streamReadFloatList(ChunkStream* stream, SharedArray<float>& values);
bool streamWriteByteList(ChunkStream* stream, const SharedArray<uint8_t>& bytes);
bool streamReadByteList(ChunkStream* stream, SharedArray<uint8_t>& bytes);

// A count read from a stream, checked: false for a failed read, a negative
// count or one above the most elements a list may hold.
bool streamReadCount(ChunkStream* stream, int32_t* count);
