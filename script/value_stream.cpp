/*
 * Stores a Value's contents in a chunk stream and fills them back in, choosing the format by the
 * value's type. Arrays are written as an element count followed by their elements; typed arrays of
 * numbers, atoms and vectors go through shared helpers that treat the data as 32-bit words.
 * References are handed to the saved-state functions instead. Writing and reading must stay
 * matched case by case, because the stream carries no type to resynchronise on. Array readers
 * collect everything first and replace the cell's old contents only once the whole read has
 * succeeded.
 */
#include "script/value_stream.h"

#include <cstring>

#include "core/limits.h"
#include "data/chunk_stream.h"
#include "data/record_binary.h"
#include "script/conversions.h"
#include "script/saved_state.h"

namespace {

// Words are fetched in slices, so a count that the stream cannot back
// fails before it grows anything much.
constexpr int64_t kReadSlice = 4096;

bool readSlice(ChunkStream* stream, int32_t type, uint32_t* words, int32_t n) {
    switch (type) {
    case streamTypeInt: return streamReadInts(stream, reinterpret_cast<int32_t*>(words), n);
    case streamTypeFloat: return streamReadFloats(stream, reinterpret_cast<float*>(words), n);
    case streamTypeAtom: return streamReadAtoms(stream, reinterpret_cast<Atom*>(words), n);
    default: return false;
    }
}

// An array cell of 4-byte elements given its own block holding the words.
void cellTakeWords(ArrayCell* cell, const std::vector<uint32_t>& words, int32_t elementWords) {
    // The cast relies on array cells sharing one layout whatever their element type; vectors also
    // pass through here as plain words.
    auto* array = reinterpret_cast<SharedArray<uint32_t>*>(cell);
    int32_t count = int32_t(words.size() / size_t(elementWords));
    if (count == 0) {
        // An empty array read from the stream must still replace the old contents, so the cell
        // gives up its block.
        arrayRelease(*array);
        return;
    }
    arrayOwnBlock(*array, int32_t(words.size()), false);
    memcpy(array->data, words.data(), words.size() * sizeof(uint32_t));
    // The block was sized in words but the cell counts elements: two vectors arrive as 8 words,
    // and 8 / 4 stores a count of 2.
    cell->count = count;
}

// count, then the elements of a typed array of 4-byte words.
bool readWordArray(ChunkStream* stream, int32_t type, int32_t elementWords, ArrayCell* cell) {
    int32_t count = 0;
    if (!streamReadCount(stream, &count)) return false;
    std::vector<uint32_t> words;
    // The product is taken in 64 bits, so a large count times four words per vector cannot
    // overflow. A failure here returns before the cell is touched.
    if (!streamReadWordsInto(stream, type, int64_t(count) * elementWords, words)) return false;
    cellTakeWords(cell, words, elementWords);
    return true;
}

bool writeWordArray(ChunkStream* stream, int32_t type, int32_t elementWords, const ArrayCell* cell) {
    // A cell without a block is written as an empty array, whatever its count field says.
    int32_t count = cell->data ? cell->count : 0;
    return streamWriteInts(stream, &count, 1) && streamWriteWords(stream, type, cell->data, count * elementWords);
}

}  // namespace

bool streamReadWordsInto(ChunkStream* stream, int32_t type, int64_t count, std::vector<uint32_t>& words) {
    // Words already in the vector belong to the caller; a failure cuts back to this size, so only
    // what this call appended is lost.
    size_t start = words.size();
    for (int64_t done = 0; done < count;) {
        // For 10000 words the slices are 4096, 4096 and 1808. The vector grows by one slice at a
        // time, just before that slice is read.
        int64_t n = count - done < kReadSlice ? count - done : kReadSlice;
        size_t at = words.size();
        words.resize(at + size_t(n));
        if (!readSlice(stream, type, words.data() + at, int32_t(n))) {
            words.resize(start);
            return false;
        }
        done += n;
    }
    return true;
}

bool streamWriteWords(ChunkStream* stream, int32_t type, const void* words, int32_t count) {
    // An empty array succeeds here without its data pointer, which may be null, reaching the
    // stream. The type is not looked at in that case.
    if (count <= 0) return true;
    switch (type) {
    case streamTypeInt: return streamWriteInts(stream, static_cast<const int32_t*>(words), count);
    case streamTypeFloat: return streamWriteFloats(stream, static_cast<const float*>(words), count);
    case streamTypeAtom: return streamWriteAtoms(stream, static_cast<const Atom*>(words), count);
    default: return false;
    }
}

// Types that are stored need a cell, since the payload is read without a null test. A type added
// here needs its counterpart in valueRead, consuming exactly the same data.
bool valueWrite(ChunkStream* stream, Value value) {
    switch (value.type) {
    case typeInteger: return streamWriteInts(stream, valueIntegerCell(value), 1);
    case typeFloat: return streamWriteFloats(stream, valueFloatCell(value), 1);
    case typeVector: return streamWriteFloats(stream, &valueVectorCell(value)->x, 4);
    case typeAtom: return streamWriteAtoms(stream, valueAtomCell(value), 1);
    case typeReference: return referenceWrite(stream, *valueHandleCell(value));
    case typeIntegers: return writeWordArray(stream, streamTypeInt, 1, valueArrayCell(value));
    case typeFloats: return writeWordArray(stream, streamTypeFloat, 1, valueArrayCell(value));
    case typeVectors: return vectorsWrite(stream, *valueTypedCell<Vector4>(value));
    case typeAtoms: return writeWordArray(stream, streamTypeAtom, 1, valueArrayCell(value));
    case typeReferences: return referencesWrite(stream, *valueTypedCell<uint32_t>(value));
    default: return true;  // none, INSTANCE, ARRAY and INSTANCES store nothing
    }
}

bool valueRead(ChunkStream* stream, Value value) {
    // Only a none value may come without a cell; it reads nothing and succeeds.
    if (!value.payload && value.type != typeNone) return false;
    switch (value.type) {
    case typeInteger: return streamReadInts(stream, valueIntegerCell(value), 1);
    case typeFloat: return streamReadFloats(stream, valueFloatCell(value), 1);
    case typeVector: {
        // The floats land in a local first, so a failed read leaves the vector cell as it was.
        float xyzw[4];
        if (!streamReadFloats(stream, xyzw, 4)) return false;
        valueSetVector(value, xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
        return true;
    }
    case typeAtom: return streamReadAtoms(stream, valueAtomCell(value), 1);
    case typeReference: return referenceRead(stream, valueHandleCell(value));
    // Nothing was stored for an INSTANCE, so nothing is read; the cell is set to null rather than
    // keeping an earlier handle.
    case typeInstance: *valueHandleCell(value) = 0; return true;
    case typeIntegers: return readWordArray(stream, streamTypeInt, 1, valueArrayCell(value));
    case typeFloats: return readWordArray(stream, streamTypeFloat, 1, valueArrayCell(value));
    case typeVectors: return vectorsRead(stream, valueTypedCell<Vector4>(value));
    case typeAtoms: return readWordArray(stream, streamTypeAtom, 1, valueArrayCell(value));
    case typeReferences: return referencesRead(stream, valueTypedCell<uint32_t>(value));
    case typeArray:
    // These arrays have no data in the stream either. Emptying them keeps old elements from
    // passing for loaded ones.
    case typeInstances: arrayCellRelease(valueArrayCell(value)); return true;
    default: return true;
    }
}

bool referenceWrite(ChunkStream* stream, uint32_t handle) { return savedReferenceWrite(stream, handle); }

bool referenceRead(ChunkStream* stream, uint32_t* cell) {
    SharedArray<uint32_t> read;
    if (!savedReferencesRead(stream, 1, &read)) return false;
    *cell = read.count > 0 ? read.data[0] : 0;
    // The handle has been copied into the cell by now; the one-element array only carried it here.
    arrayRelease(read);
    return true;
}

bool referencesWrite(ChunkStream* stream, const SharedArray<uint32_t>& handles) {
    int32_t count = handles.data ? handles.count : 0;
    if (!streamWriteInts(stream, &count, 1)) return false;
    // The count is already in the stream at this point, so a failure part-way leaves an incomplete
    // record behind and the caller must give up on it.
    for (int32_t i = 0; i < count; i++)
        if (!savedReferenceWrite(stream, handles.data[i])) return false;
    return true;
}

bool referencesRead(ChunkStream* stream, SharedArray<uint32_t>* handles) {
    int32_t count = 0;
    SharedArray<uint32_t> read;
    if (!streamReadCount(stream, &count) || !savedReferencesRead(stream, count, &read)) return false;
    // The old block goes only after the complete list has been read. The new one is then handed
    // over by assignment, which is why the local array is not released on success.
    arrayRelease(*handles);
    *handles = read;
    return true;
}

bool vectorsWrite(ChunkStream* stream, const SharedArray<Vector4>& vectors) {
    int32_t count = vectors.data ? vectors.count : 0;
    // The count is in vectors and the data in floats: three vectors write a 3 and then 12 floats.
    return streamWriteInts(stream, &count, 1) &&
           streamWriteWords(stream, streamTypeFloat, vectors.data, count * 4);
}

bool vectorsRead(ChunkStream* stream, SharedArray<Vector4>* vectors) {
    static_assert(sizeof(Vector4) == 4 * sizeof(float), "a vector is four floats");
    return readWordArray(stream, streamTypeFloat, 4, reinterpret_cast<ArrayCell*>(vectors));
}
