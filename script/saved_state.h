#pragma once
// Saved states: what follows the save version in a save file. A snapshot
// (kind byte 1) holds the globals and everything reachable from the main
// instance; an export (kind byte 0) holds a chosen list of objects.
//
//   kind byte | snapshot only: (global name atom, typed value)*, atom 0 |
//   int count, count stored references
//   stored reference: int index + 1 (0 = null) | class atom | byte follows |
//                     member block when follows is 1
//   member block:     int count | byte positional | count x (atom, typed value)
//   typed value:      type byte | body by type (ARRAY: int count, typed values)
//
// Each object's members are written once, at its first reference, depth
// first. Writing and reading use work stacks of their own, so a long chain
// of references costs heap, not native stack.
//
// Reading is all or nothing: the whole stream is parsed and checked (counts,
// indices, type ids, nesting, classes, slots, member types) before the game
// is touched, so a truncated or corrupt save changes nothing. Only then are
// the objects found or made, their members filled and their load events
// raised.
#include <cstdint>
#include <vector>

#include "core/atoms.h"
#include "core/limits.h"
#include "core/shared_array.h"

struct ChunkStream;
struct SavedParse;

constexpr uint8_t savedKindExport = 0;
constexpr uint8_t savedKindSnapshot = 1;

// Bounds on what one save may hold; the writer refuses what the reader
// would, so every save that was written can be read back. The largest array
// of each kind a script can make fits, with room beside it; the bounds stay
// so that a damaged file cannot make the reader allocate without end.
constexpr int32_t kSavedMaxNodes = int32_t(kMaxScriptElements) + (1 << 22);      // typed values, elements, references
constexpr int32_t kSavedMaxWords = 4 * int32_t(kMaxScriptElements) + (1 << 24);  // words of scalars and typed arrays
constexpr int32_t kSavedMaxArrayDepth = 64;     // ARRAY inside ARRAY
constexpr int32_t kSavedIndexHeadroom = 1 << 20;  // slots past a class's instance count

// Why a write was refused.
enum SavedWriteFault : uint8_t {
    savedFaultNone,
    savedFaultNodes,   // more than kSavedMaxNodes values
    savedFaultWords,   // more than kSavedMaxWords words
    savedFaultDepth,   // an ARRAY nested deeper than kSavedMaxArrayDepth
    savedFaultStream,  // the stream took no more values
};

struct SavedState {
    std::vector<uint32_t> snapshotWrittenList;  // objects whose written flag a write has set
    int32_t writing;                            // saves being written right now
    SavedParse* pending;                        // globals read, waiting for the instance list
    SavedWriteFault writeFault;                 // why the last write that failed did
};

extern SavedState savedState;

// Writing; each answers false at the first failure, the stream is then not
// to be flushed.
bool snapshotWriteGlobals(ChunkStream* stream);
bool snapshotWriteInstances(ChunkStream* stream, const SharedArray<uint32_t>& objects);
void snapshotWrittenClear();
// The whole snapshot (kind byte, globals, the main instance) or export
// (kind byte, objects). The written flags are cleared whatever the outcome;
// a failure leaves its reason in savedState.writeFault.
bool snapshotWrite(ChunkStream* stream, uint32_t mainInstance);
bool exportWrite(ChunkStream* stream, const SharedArray<uint32_t>& objects);
// The list, then every non-static object reachable through REFERENCE and
// REFERENCES members, each once, pass by pass. Static and deleted objects
// are neither taken nor followed.
SharedArray<uint32_t> exportTreeClosure(const SharedArray<uint32_t>& objects);

// Reading a snapshot after its kind byte: the globals are parsed and held,
// then the instance list is parsed and the whole is applied. False (and the
// game unchanged) for a stream that does not parse or check.
bool snapshotReadGlobals(ChunkStream* stream);
bool snapshotReadInstances(ChunkStream* stream, SharedArray<uint32_t>* objects);
// Reading an export after its kind byte; append gives every stored index a
// new instance.
bool exportRead(ChunkStream* stream, bool append, SharedArray<uint32_t>* objects);

// One line naming a save that opened but was not read as the kind wanted:
// its file and what was wrong ("damaged snapshot", "not an export"), then
// the built-in. kind is the kind byte, -1 when none could be read.
void savedWarnUnread(Atom name, const char* builtin, int32_t kind, uint8_t wanted);

// Stored references outside a save: one written with its contents, or count
// of them read (found or made) into handles.
bool savedReferenceWrite(ChunkStream* stream, uint32_t handle);
bool savedReferencesRead(ChunkStream* stream, int32_t count, SharedArray<uint32_t>* handles);
// Gives the objects' own member blocks this form of stored references, and
// the save folders the current zone.
void savedStateInstall();
