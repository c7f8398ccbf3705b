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

// Names read as texts are keyed by their stored bytes, so a repeated list
// is known before any of its names is interned.
enum ListTag : uint8_t { listAtoms = 1, listInts, listFloats, listBytes, listAtomTexts };
// Marks a whole list of lists (a record's row or field lists), keyed by its
// stored bytes; its entry holds a share of each list.
constexpr uint8_t listOfLists = 0x80;

// Lists of up to this many elements are looked up among those read before.
constexpr int32_t kShareMostElements = 64;
// The most bytes of a key joined from two channels.
constexpr size_t kJoinedKeyMost = 1024;

struct ListShare {
    uint64_t hash;       // 0: a free slot
    void* data;          // a block the table holds a share of; for a list of lists, count records holding one each
    const uint8_t* key;  // the elements, or a copy of the stored bytes it was read from
    uint32_t keySize;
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

template <typename T>
static void releaseLists(SharedArray<T>* lists, int32_t count) {
    for (int32_t i = 0; i < count; i++) arrayRelease(lists[i]);
    memHeapFree(lists);
}

void recordSharesFree(RecordListShares* shares) {
    if (!shares) return;
    for (uint32_t i = 0; i <= shares->mask; i++) {
        ListShare& e = shares->slots[i];
        if (!e.hash) continue;
        if (e.key != e.data) memHeapFree(const_cast<uint8_t*>(e.key));
        if (e.tag == (listBytes | listOfLists)) {
            releaseLists(static_cast<SharedArray<uint8_t>*>(e.data), e.count);
        } else if (e.tag & listOfLists) {
            releaseLists(static_cast<SharedArray<int32_t>*>(e.data), e.count);
        } else if (memRelease(e.data)) {
            memFree(e.data);
        }
    }
    memHeapFree(shares->slots);
    memHeapFree(shares);
}

namespace {

uint64_t load64(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

uint32_t load32(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// Word by word in two lanes: the keys are short and made of whole words.
// The last bytes are taken as two words that may overlap; the size is in
// the seed, so that loses nothing.
uint64_t listHash(uint8_t tag, const uint8_t* p, size_t size) {
    uint64_t a = 0x9e3779b97f4a7c15ull * (uint64_t(size) << 8 | tag), b = ~a;
    for (; size > 16; p += 16, size -= 16) {
        a = (a ^ load64(p)) * 0xff51afd7ed558ccdull;
        b = (b ^ load64(p + 8)) * 0xc4ceb9fe1a85ec53ull;
        a ^= a >> 32;
        b ^= b >> 29;
    }
    uint64_t w0 = 0, w1 = 0;
    if (size >= 8) {
        w0 = load64(p);
        w1 = load64(p + size - 8);
    } else if (size >= 4) {
        w0 = load32(p);
        w1 = load32(p + size - 4);
    } else if (size > 0) {
        w0 = uint64_t(p[0]) | uint64_t(p[size / 2]) << 8 | uint64_t(p[size - 1]) << 16;
    }
    a = (a ^ w0) * 0xff51afd7ed558ccdull;
    b = (b ^ w1) * 0xc4ceb9fe1a85ec53ull;
    uint64_t h = a ^ (b >> 31) ^ (a >> 29);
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

// Keys of up to 16 bytes compare as two words that may overlap.
bool keysEqual(const uint8_t* a, const uint8_t* b, uint32_t size) {
    if (size >= 8 && size <= 16) return load64(a) == load64(b) && load64(a + size - 8) == load64(b + size - 8);
    if (size >= 4 && size < 8) return load32(a) == load32(b) && load32(a + size - 4) == load32(b + size - 4);
    return memcmp(a, b, size) == 0;
}

// The entry of the key, or the free slot where it goes.
ListShare* sharesFind(RecordListShares* shares, uint8_t tag, const uint8_t* key, uint32_t size, uint64_t hash) {
    uint32_t at = uint32_t(hash) & shares->mask;
    for (; shares->slots[at].hash; at = (at + 1) & shares->mask) {
        ListShare& e = shares->slots[at];
        if (e.hash == hash && e.tag == tag && e.keySize == size && keysEqual(e.key, key, size)) return &e;
    }
    return &shares->slots[at];
}

// A share of the entry's list, or, for a free slot, a fresh block of the
// elements that the entry then holds (with a copy of the stored bytes for
// a key of its own).
template <typename T>
SharedArray<T> sharesTake(RecordListShares* shares, ListShare* slot, ListShare entry, const T* elements) {
    if (slot->hash) {
        memShare(slot->data);
        return SharedArray<T>{static_cast<T*>(slot->data), slot->count};
    }
    SharedArray<T> fresh;
    memcpy(static_cast<void*>(arrayGrow(fresh, entry.count)), elements, size_t(entry.count) * sizeof(T));
    memShare(fresh.data);
    entry.data = fresh.data;
    if (!entry.key) {
        entry.key = reinterpret_cast<const uint8_t*>(fresh.data);
    } else {
        auto* copy = static_cast<uint8_t*>(memHeapAlloc(entry.keySize));
        memcpy(copy, entry.key, entry.keySize);
        entry.key = copy;
    }
    *slot = entry;
    if (uint32_t(++shares->used) * 2 > shares->mask + 1) sharesGrow(shares);
    return fresh;
}

// Reads count elements into a fresh array; the target takes it only whole.
// Through a share table, a short list is read whole first and then shared.
template <typename T, typename Read>
bool readCounted(ChunkStream* stream, int32_t count, SharedArray<T>& target, Read read, RecordListShares* shares,
                 uint8_t tag) {
    SharedArray<T> fresh;
    if (shares && count > 0 && count <= kShareMostElements) {
        T elements[kShareMostElements];
        if (!read(stream, elements, count)) return false;
        auto* key = reinterpret_cast<const uint8_t*>(elements);
        uint32_t size = uint32_t(count) * sizeof(T);
        uint64_t hash = listHash(tag, key, size);
        ListShare* slot = sharesFind(shares, tag, key, size, hash);
        fresh = sharesTake(shares, slot, ListShare{hash, nullptr, nullptr, size, count, tag}, elements);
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

template <typename T, typename Read>
bool readList(ChunkStream* stream, SharedArray<T>& target, Read read, RecordListShares* shares = nullptr,
              uint8_t tag = 0) {
    int32_t count;
    return streamReadCount(stream, &count) && readCounted(stream, count, target, read, shares, tag);
}

template <typename T>
bool readPlainList(ChunkStream* stream, SharedArray<T>& target, RecordListShares* shares = nullptr,
                   uint8_t tag = 0) {
    return readList(
        stream, target, [](ChunkStream* s, T* out, int32_t n) { return readRawBatch(s, out, n); }, shares, tag);
}

// Atoms through a share table: names stored as texts are matched by their
// stored bytes when those are at hand, and interned only the first time.
bool readSharedAtoms(ChunkStream* stream, SharedArray<Atom>& atoms, RecordListShares* shares) {
    int32_t count;
    if (!streamReadCount(stream, &count)) return false;
    const uint8_t* stored = nullptr;
    size_t span = count <= kShareMostElements ? streamTextAtomsSpan(stream, count, &stored) : 0;
    if (span == 0 || span > UINT32_MAX) return readCounted(stream, count, atoms, readAtomBatch, shares, listAtoms);
    uint64_t hash = listHash(listAtomTexts, stored, span);
    ListShare* slot = sharesFind(shares, listAtomTexts, stored, uint32_t(span), hash);
    Atom elements[kShareMostElements];
    if (slot->hash) {
        streamSkipFetched(stream, streamTypeInt, span);
    } else {
        // The stored bytes stay where they are while names are read from them.
        if (!readAtomBatch(stream, elements, count)) return false;
    }
    SharedArray<Atom> fresh =
        sharesTake(shares, slot, ListShare{hash, nullptr, stored, uint32_t(span), count, listAtomTexts}, elements);
    arrayRelease(atoms);
    atoms = fresh;
    return true;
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
bool readEachList(ChunkStream* stream, ArrayList<T>& list, RecordListShares* shares, uint8_t tag) {
    for (int32_t i = 0; i < list.count; i++)
        if (!readPlainList(stream, list.items[i], shares, tag)) return false;
    return true;
}

// The lists through a share table: when their stored bytes are at hand and
// match a list of lists read before, each list is a share of that one's.
template <typename T>
bool readArrayList(ChunkStream* stream, ArrayList<T>& list, RecordListShares* shares, uint8_t tag) {
    const uint8_t* stored = nullptr;
    int32_t type = sizeof(T) == 1 ? streamTypeChar : streamTypeInt;
    size_t span = shares ? streamListsSpan(stream, list.count, type, sizeof(T), &stored) : 0;
    // Counts and elements in channels of their own: the key is the counts,
    // then the elements.
    uint8_t joined[kJoinedKeyMost];
    const uint8_t *counts = nullptr, *elements = nullptr;
    size_t elementBytes = shares && span == 0 && list.count <= kShareMostElements
                              ? streamListsSplitSpan(stream, list.count, type, sizeof(T), &counts, &elements)
                              : 0;
    size_t countBytes = size_t(list.count) * 4;
    if (elementBytes > 0 && countBytes + elementBytes <= kJoinedKeyMost) {
        memcpy(joined, counts, countBytes);
        memcpy(joined + countBytes, elements, elementBytes);
        stored = joined;
        span = countBytes + elementBytes;
    } else {
        elementBytes = 0;
    }
    if (span == 0 || span > UINT32_MAX) return readEachList(stream, list, shares, tag);
    uint8_t listsTag = tag | listOfLists;
    uint64_t hash = listHash(listsTag, stored, span);
    ListShare* slot = sharesFind(shares, listsTag, stored, uint32_t(span), hash);
    if (slot->hash) {
        const auto* lists = static_cast<const SharedArray<T>*>(slot->data);
        for (int32_t i = 0; i < list.count; i++) arrayShareAssign(list.items[i], lists[i]);
        if (elementBytes > 0) {
            streamSkipFetched(stream, streamTypeInt, countBytes);
            streamSkipFetched(stream, type, elementBytes);
        } else {
            streamSkipFetched(stream, streamTypeInt, span);
        }
        return true;
    }
    // The key is copied first: the reads below move through its bytes.
    auto* key = static_cast<uint8_t*>(memHeapAlloc(span));
    memcpy(key, stored, span);
    if (!readEachList(stream, list, shares, tag)) {
        memHeapFree(key);
        return false;
    }
    auto* lists = static_cast<SharedArray<T>*>(memHeapAlloc(size_t(list.count) * sizeof(SharedArray<T>)));
    for (int32_t i = 0; i < list.count; i++) arrayShareInit(lists[i], list.items[i]);
    // The lists read may have grown the table: the slot is found again.
    slot = sharesFind(shares, listsTag, key, uint32_t(span), hash);
    *slot = ListShare{hash, lists, key, uint32_t(span), list.count, listsTag};
    if (uint32_t(++shares->used) * 2 > shares->mask + 1) sharesGrow(shares);
    return true;
}

bool readAtoms(ChunkStream* stream, SharedArray<Atom>& atoms, RecordListShares* shares) {
    return shares ? readSharedAtoms(stream, atoms, shares) : readList(stream, atoms, readAtomBatch);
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
