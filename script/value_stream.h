#pragma once
// One Value written to and read back from a chunk stream by its type. The
// type itself is not written: the record holding the value writes it. A
// reader fills the cell the value already points at, so the caller gives the
// value its type and a cell first. Every function answers false at the
// first stream failure; counts read are checked before anything grows.
//
// A REFERENCE is a stored reference: 0 for null, else the object's index + 1,
// its class's qualified name and its contents (script/saved_state.h).
#include <cstdint>
#include <vector>

#include "core/shared_array.h"
#include "core/vector.h"
#include "script/value.h"

struct ChunkStream;

bool valueWrite(ChunkStream* stream, Value value);
bool valueRead(ChunkStream* stream, Value value);

bool referenceWrite(ChunkStream* stream, uint32_t handle);
// The object read (found or made) into the cell; null for a null record.
bool referenceRead(ChunkStream* stream, uint32_t* cell);
bool referencesWrite(ChunkStream* stream, const SharedArray<uint32_t>& handles);
bool referencesRead(ChunkStream* stream, SharedArray<uint32_t>* handles);
bool vectorsWrite(ChunkStream* stream, const SharedArray<Vector4>& vectors);
bool vectorsRead(ChunkStream* stream, SharedArray<Vector4>* vectors);

// Helpers shared with the saved-state stream (counts are read with
// streamReadCount of data/record_binary.h).
// count 32-bit words of a type (3 int, 4 float, 5 atom) appended to the
// vector, which grows only as the words arrive.
bool streamReadWordsInto(ChunkStream* stream, int32_t type, int64_t count, std::vector<uint32_t>& words);
bool streamWriteWords(ChunkStream* stream, int32_t type, const void* words, int32_t count);
