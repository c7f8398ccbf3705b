#include "data/record_binary.h"

#include <cstring>
#include <utility>

#include "core/limits.h"
#include "data/chunk_stream.h"

namespace {

// Elements are read in steps that start here and double with what has come,
// so a damaged count costs no more than the data behind it and a long list
// is copied a logarithmic number of times.
constexpr int32_t kFirstStep = 1024;

int32_t nextStep(int32_t done, int32_t count) {
    int32_t step = done > kFirstStep ? done : kFirstStep;
    return count - done < step ? count - done : step;
}

bool writeCount(ChunkStream* stream, int32_t count) { return streamWriteInts(stream, &count, 1); }

bool readRawBatch(ChunkStream* stream, int32_t* out, int32_t n) { return streamReadInts(stream, out, n); }
bool readRawBatch(ChunkStream* stream, float* out, int32_t n) { return streamReadFloats(stream, out, n); }
bool readRawBatch(ChunkStream* stream, uint8_t* out, int32_t n) {
    return streamRead(stream, streamTypeChar, out, n);
}
bool readAtomBatch(ChunkStream* stream, Atom* out, int32_t n) { return streamReadAtoms(stream, out, n); }

// ---- shared lists ----

enum ListTag : uint8_t { listAtoms = 1, listInts, listFloats, listBytes };

// Lists of up to this many elements are looked up among those read before.
constexpr int32_t kShareMostElements = 64;

struct ListShare {
    uint64_t hash;  // 0: a free slot
    void* data;     // a block the table holds a share of
    int32_t count;
    uint8_t tag;
};

}  // namespace

struct RecordListShares {
    ListShare* slots;
    uint32_t mask;  // slot count - 1; the table is at most half full
    int32_t used;
};

RecordListShares* recordSharesCreate() {
    auto* shares = static_cast<RecordListShares*>(memHeapAlloc(sizeof(RecordListShares)));
    constexpr uint32_t kFirstSlots = 256;
    shares->slots = static_cast<ListShare*>(memHeapAllocZero(kFirstSlots * sizeof(ListShare)));
    shares->mask = kFirstSlots - 1;
    shares->used = 0;
    return shares;
}

void recordSharesFree(RecordListShares* shares) {
    if (!shares) return;
    for (uint32_t i = 0; i <= shares->mask; i++)
        if (shares->slots[i].hash && memRelease(shares->slots[i].data)) memFree(shares->slots[i].data);
    memHeapFree(shares->slots);
    memHeapFree(shares);
}

namespace {

// Word by word: the lists are short and their elements whole words.
uint64_t listHash(uint8_t tag, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint64_t h = 0x9e3779b97f4a7c15ull * (uint64_t(size) << 8 | tag);
    for (; size >= 8; p += 8, size -= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    if (size > 0) {
        uint64_t w = 0;
        memcpy(&w, p, size);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    h ^= h >> 29;
    return h | 1;  // never the free mark
}

void sharesGrow(RecordListShares* shares) {
    uint32_t size = (shares->mask + 1) * 2;
    auto* slots = static_cast<ListShare*>(memHeapAllocZero(size_t(size) * sizeof(ListShare)));
    for (uint32_t i = 0; i <= shares->mask; i++) {
        const ListShare& e = shares->slots[i];
        if (!e.hash) continue;
        uint32_t at = uint32_t(e.hash) & (size - 1);
        while (slots[at].hash) at = (at + 1) & (size - 1);
        slots[at] = e;
    }
    memHeapFree(shares->slots);
    shares->slots = slots;
    shares->mask = size - 1;
}

// A share of the table's list of these elements, or a fresh block of them
// that the table then knows too.
template <typename T>
SharedArray<T> sharesTake(RecordListShares* shares, uint8_t tag, const T* elements, int32_t count) {
    size_t size = size_t(count) * sizeof(T);
    uint64_t hash = listHash(tag, elements, size);
    uint32_t at = uint32_t(hash) & shares->mask;
    for (; shares->slots[at].hash; at = (at + 1) & shares->mask) {
        const ListShare& e = shares->slots[at];
        if (e.hash == hash && e.tag == tag && e.count == count && memcmp(e.data, elements, size) == 0) {
            memShare(e.data);
            return SharedArray<T>{static_cast<T*>(e.data), count};
        }
    }
    SharedArray<T> fresh;
    memcpy(static_cast<void*>(arrayGrow(fresh, count)), elements, size);
    memShare(fresh.data);
    shares->slots[at] = ListShare{hash, fresh.data, count, tag};
    if (uint32_t(++shares->used) * 2 > shares->mask + 1) sharesGrow(shares);
    return fresh;
}

// Reads count elements into a fresh array; the target takes it only whole.
// Through a share table, a short list is read whole first and then shared.
template <typename T, typename Read>
bool readList(ChunkStream* stream, SharedArray<T>& target, Read read, RecordListShares* shares = nullptr,
              uint8_t tag = 0) {
    int32_t count;
    if (!streamReadCount(stream, &count)) return false;
    SharedArray<T> fresh;
    if (shares && count > 0 && count <= kShareMostElements) {
        T elements[kShareMostElements];
        if (!read(stream, elements, count)) return false;
        fresh = sharesTake(shares, tag, elements, count);
    }
    for (int32_t done = fresh.count; done < count;) {
        int32_t k = nextStep(done, count);
        T* slot = arrayGrow(fresh, k);
        if (!read(stream, slot, k)) {
            arrayRelease(fresh);
            return false;
        }
        done += k;
    }
    arrayRelease(target);
    target = fresh;
    return true;
}

template <typename T>
bool readPlainList(ChunkStream* stream, SharedArray<T>& target, RecordListShares* shares = nullptr,
                   uint8_t tag = 0) {
    return readList(
        stream, target, [](ChunkStream* s, T* out, int32_t n) { return readRawBatch(s, out, n); }, shares, tag);
}

// ---- records ----

template <typename T>
bool writeArrayList(ChunkStream* stream, const ArrayList<T>& list, int32_t count,
                    bool (*write)(ChunkStream*, const SharedArray<T>&)) {
    for (int32_t i = 0; i < count; i++)
        if (!write(stream, list.items[i])) return false;
    return true;
}

template <typename T>
bool readArrayList(ChunkStream* stream, ArrayList<T>& list, RecordListShares* shares, uint8_t tag) {
    for (int32_t i = 0; i < list.count; i++)
        if (!readPlainList(stream, list.items[i], shares, tag)) return false;
    return true;
}

bool readAtoms(ChunkStream* stream, SharedArray<Atom>& atoms, RecordListShares* shares) {
    return readList(stream, atoms, readAtomBatch, shares, listAtoms);
}

bool indicesInRange(const SharedArray<int32_t>& indices, int32_t limit) {
    for (int32_t i = 0; i < indices.count; i++)
        if (indices.data[i] < 0 || indices.data[i] >= limit) return false;
    return true;
}

// What every reader of a record relies on: parallel arrays of one length,
// field numbers that name fields, pool indices inside the pool of their kind.
bool recordHoldsTogether(const DataRecord& r) {
    int32_t rows = r.rowFields.count;
    int32_t fields = r.fieldTypes.count;
    if (r.rowTypes.count != rows || r.rowNames.count != rows) return false;
    if (r.fieldNames.count != fields || r.fieldValues.count != fields || r.fieldKinds.count != fields)
        return false;
    for (int32_t i = 0; i < rows; i++)
        if (!indicesInRange(r.rowFields.items[i], fields)) return false;
    for (int32_t f = 0; f < fields; f++) {
        const SharedArray<int32_t>& indices = r.fieldValues.items[f];
        const SharedArray<uint8_t>& kinds = r.fieldKinds.items[f];
        if (indices.count != kinds.count) return false;
        for (int32_t j = 0; j < indices.count; j++) {
            int32_t pool = kinds.data[j] == valueKindAtom    ? r.atomPool.count
                           : kinds.data[j] == valueKindFloat ? r.floatPool.count
                           : kinds.data[j] == valueKindInt   ? r.intPool.count
                                                             : -1;
            if (indices.data[j] < 0 || indices.data[j] >= pool) return false;
        }
    }
    return true;
}

bool readRecordInto(ChunkStream* stream, DataRecord& r, RecordListShares* shares) {
    if (!readAtoms(stream, r.rowTypes, shares) || !readAtoms(stream, r.rowNames, shares) ||
        !readAtoms(stream, r.fieldTypes, shares) || !readAtoms(stream, r.fieldNames, shares) ||
        !readAtoms(stream, r.atomPool, shares) || !readPlainList(stream, r.floatPool, shares, listFloats) ||
        !readPlainList(stream, r.intPool, shares, listInts))
        return false;
    // The lists of lists are sized from the counts only as far as the arrays
    // read above allow: a parallel list never outgrows what it parallels.
    int32_t rows, fieldValues, fieldKinds;
    if (!streamReadCount(stream, &rows) || !streamReadCount(stream, &fieldValues) ||
        !streamReadCount(stream, &fieldKinds))
        return false;
    if (rows != r.rowTypes.count || fieldValues != r.fieldTypes.count || fieldKinds != r.fieldTypes.count)
        return false;
    arrayListInit(r.rowFields, rows);
    arrayListInit(r.fieldValues, fieldValues);
    arrayListInit(r.fieldKinds, fieldKinds);
    return readArrayList(stream, r.rowFields, shares, listInts) &&
           readArrayList(stream, r.fieldValues, shares, listInts) &&
           readArrayList(stream, r.fieldKinds, shares, listBytes);
}

}  // namespace

bool streamReadCount(ChunkStream* stream, int32_t* count) {
    int32_t n;
    if (!streamReadSmall(stream, streamTypeInt, &n, 4) || !countWithinLimit(n)) return false;
    *count = n;
    return true;
}

// ---- lists ----

bool streamWriteAtomList(ChunkStream* stream, const SharedArray<Atom>& atoms) {
    return writeCount(stream, atoms.count) && streamWriteAtoms(stream, atoms.data, atoms.count);
}

bool streamReadAtomList(ChunkStream* stream, SharedArray<Atom>& atoms) {
    return readList(stream, atoms, readAtomBatch);
}

bool streamWriteTextList(ChunkStream* stream, const StringList& texts) {
    return writeCount(stream, texts.count) && streamWriteStrings(stream, texts.items, texts.count);
}

bool streamReadTextList(ChunkStream* stream, StringList& texts) {
    int32_t count;
    if (!streamReadCount(stream, &count)) return false;
    StringList fresh;
    for (int32_t done = 0; done < count;) {
        int32_t k = nextStep(done, count);
        stringListReserve(fresh, done + k);
        fresh.count = done + k;
        if (!streamReadStrings(stream, fresh.items + done, k)) {
            stringListRelease(fresh);
            return false;
        }
        done += k;
    }
    stringListRelease(texts);
    texts = fresh;
    return true;
}

bool streamWriteIntList(ChunkStream* stream, const SharedArray<int32_t>& values) {
    return writeCount(stream, values.count) && streamWriteInts(stream, values.data, values.count);
}

bool streamReadIntList(ChunkStream* stream, SharedArray<int32_t>& values) { return readPlainList(stream, values); }

bool streamWriteFloatList(ChunkStream* stream, const SharedArray<float>& values) {
    return writeCount(stream, values.count) && streamWriteFloats(stream, values.data, values.count);
}

bool streamReadFloatList(ChunkStream* stream, SharedArray<float>& values) { return readPlainList(stream, values); }

bool streamWriteByteList(ChunkStream* stream, const SharedArray<uint8_t>& bytes) {
    return writeCount(stream, bytes.count) && streamWrite(stream, streamTypeChar, bytes.data, bytes.count);
}

bool streamReadByteList(ChunkStream* stream, SharedArray<uint8_t>& bytes) { return readPlainList(stream, bytes); }

// ---- records ----

bool recordWriteBinary(ChunkStream* stream, const DataRecord* record) {
    const DataRecord& r = *record;
    return streamWriteAtomList(stream, r.rowTypes) && streamWriteAtomList(stream, r.rowNames) &&
           streamWriteAtomList(stream, r.fieldTypes) && streamWriteAtomList(stream, r.fieldNames) &&
           streamWriteAtomList(stream, r.atomPool) && streamWriteFloatList(stream, r.floatPool) &&
           streamWriteIntList(stream, r.intPool) && writeCount(stream, r.rowFields.count) &&
           writeCount(stream, r.fieldValues.count) && writeCount(stream, r.fieldKinds.count) &&
           writeArrayList(stream, r.rowFields, r.rowFields.count, streamWriteIntList) &&
           writeArrayList(stream, r.fieldValues, r.fieldValues.count, streamWriteIntList) &&
           writeArrayList(stream, r.fieldKinds, r.fieldKinds.count, streamWriteByteList);
}

bool recordReadBinary(ChunkStream* stream, DataRecord* record) {
    return recordReadBinaryShared(stream, record, nullptr);
}

bool recordReadBinaryShared(ChunkStream* stream, DataRecord* record, RecordListShares* shares) {
    DataRecord fresh;
    recordInit(&fresh);
    if (!readRecordInto(stream, fresh, shares) || !recordHoldsTogether(fresh)) {
        recordRelease(&fresh);
        return false;
    }
    fresh.cursor = record->cursor;
    std::swap(fresh, *record);
    recordRelease(&fresh);
    return true;
}
