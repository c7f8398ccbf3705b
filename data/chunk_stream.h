#pragma once
// The engine's binary container: typed values in up to six channels. A writer
// keeps everything in memory and writes the whole file at flush, as a header
// (the types with their own channel, the atom dictionary) followed by chunks,
// each coded by the best of the chunk codecs. A reader reads the file lazily,
// chunk by chunk, as values are asked for. Numbers are little-endian.
//
// Every failure is a false result. A corrupt or truncated stream is refused:
// type bytes, atom indices, lengths and codec blocks are all checked.
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/atoms.h"
#include "core/shared_string.h"
#include "data/chunk_codecs.h"

struct VfsFile;

// Value types; each may get a channel of its own, the others share channel 0.
enum : int32_t {
    streamTypeRaw = 0,
    streamTypeBit = 1,  // nothing in the engine writes it; the option exists
    streamTypeChar = 2,
    streamTypeInt = 3,
    streamTypeFloat = 4,
    streamTypeAtom = 5,
    streamChannelCount = 6,
};

struct ChannelBuffer {
    CodecBuffer bytes;
    int32_t readPos = 0;  // reader: bytes already handed out
    ChannelBuffer* nextQueued = nullptr;
    bool queued = false;
    int32_t channel = 0;
};

struct ChunkStream {
    ChannelBuffer* channels[streamChannelCount] = {};
    int32_t channelOfType[streamChannelCount] = {};
    VfsFile* file = nullptr;  // the stream holds the record while it lives
    // Writer: atoms in first-written order; reader: the header's names.
    std::vector<Atom> dictionary;
    std::unordered_map<Atom, int32_t> dictionaryIndex;  // writer only
    bool huffman = false;
    bool rle = false;
    bool writer = false;
    // Reader.
    bool fileOpened = false;
    bool headerRead = false;
    int64_t bufferedBytes = 0;  // decoded bytes fetched but not handed out
    // Writer.
    ChannelBuffer* firstQueued = nullptr;
    ChannelBuffer* lastQueued = nullptr;
    int32_t chunkSize = 4096;
    bool useDictionary = false;
    bool flushed = false;
    bool optionsOpen = true;  // until the first value is written
};

// A writing stream on the path; nothing touches the file before the flush.
ChunkStream* streamCreate(const char* path);
// A reading stream on the record, opened for reading at once when it is
// closed (else the first read tries again).
ChunkStream* streamOpen(VfsFile* file);
ChunkStream* streamOpenPath(const char* path);
// A stream inside another record; released with streamRelease.
void streamInitWriter(ChunkStream& stream, VfsFile* file);
void streamInitReader(ChunkStream& stream, VfsFile* file);

// Only before the first value: "bit", "char", "int", "float", "atom" give the
// type its own channel; "dictionary", "huffman", "rle" set the flags.
bool streamSetOption(ChunkStream* stream, Atom option);
bool streamHasOption(const ChunkStream* stream, Atom option);
// Only before the first value; clamped to 255..65535.
bool streamSetChunkSize(ChunkStream* stream, int32_t size);

// Writes the file (to a temporary beside it, renamed over it on the disk).
// A flushed stream answers true again without writing. After a failure the
// file is closed and the values are gone.
bool streamFlush(ChunkStream* stream);
// streamFlush, then the stream released and freed.
bool streamFlushClose(ChunkStream* stream);
// Closes the stream's file when it is open (no flush) and frees the stream.
void streamClose(ChunkStream* stream);
// Frees the buffers and the dictionary, closes a file the reader opened and
// drops the stream's hold on the record; not the stream itself.
void streamRelease(ChunkStream& stream);

// Each answers true unless the stream takes no values (a reader, a flushed
// writer, a type outside 0..5).
bool streamWrite(ChunkStream* stream, int32_t type, const void* bytes, int32_t count);
bool streamWriteInts(ChunkStream* stream, const int32_t* values, int32_t n);
bool streamWriteFloats(ChunkStream* stream, const float* values, int32_t n);
// 1 for every non-zero byte, as 32-bit integers.
bool streamWriteBools(ChunkStream* stream, const uint8_t* values, int32_t n);
// Each: its stored size (NUL included) as an int, then those bytes.
bool streamWriteStrings(ChunkStream* stream, const SharedString* texts, int32_t n);
// Dictionary indices, or names written as texts without the dictionary.
bool streamWriteAtoms(ChunkStream* stream, const Atom* atoms, int32_t n);

// Each answers false when the stream cannot deliver everything asked for;
// the destination is then left as it was. Types that share a channel are
// read in the order they were written.
bool streamRead(ChunkStream* stream, int32_t type, void* destination, int32_t count);
bool streamReadInts(ChunkStream* stream, int32_t* values, int32_t n);
bool streamReadFloats(ChunkStream* stream, float* values, int32_t n);
bool streamReadBools(ChunkStream* stream, uint8_t* values, int32_t n);
// Fresh texts of the stored sizes (the old ones are released); a text always
// ends in a NUL.
bool streamReadStrings(ChunkStream* stream, SharedString* texts, int32_t n);
bool streamReadAtoms(ChunkStream* stream, Atom* atoms, int32_t n);

// The stored bytes of the next n atoms when the stream keeps atoms as texts
// (each its size, then its bytes, in one channel) and all of them lie in
// the bytes fetched already: their start and length. 0 otherwise (nothing
// moves). streamSkipFetched then passes over such bytes.
size_t streamTextAtomsSpan(const ChunkStream* stream, int32_t n, const uint8_t** bytes);
// The same for the next n lists of elements of the type, each its count (an
// int), then count elements of width bytes.
size_t streamListsSpan(const ChunkStream* stream, int32_t n, int32_t type, size_t width, const uint8_t** bytes);
// The same when the type has a channel of its own: the n counts (4 * n bytes
// of the int channel) and the elements after one another in the type's
// channel, whose length is answered; 0 when not all are fetched.
size_t streamListsSplitSpan(const ChunkStream* stream, int32_t n, int32_t type, size_t width, const uint8_t** counts,
                            const uint8_t** elements);
// Passes over length fetched bytes of the type's channel, where such spans lie.
void streamSkipFetched(ChunkStream* stream, int32_t type, size_t length);

// Copies a few bytes; values of 1, 2, 4 and 8 bytes as one store each, so
// that reading the value back right away takes it from that store.
inline void streamCopySmall(void* destination, const uint8_t* from, size_t count) {
    switch (count) {
    case 1: std::memcpy(destination, from, 1); return;
    case 2: std::memcpy(destination, from, 2); return;
    case 4: std::memcpy(destination, from, 4); return;
    case 8: std::memcpy(destination, from, 8); return;
    default:
        if (count > 16) {
            std::memcpy(destination, from, count);
            return;
        }
        auto* to = static_cast<uint8_t*>(destination);
        for (size_t i = 0; i < count; ++i) to[i] = from[i];
    }
}

// streamRead for readers of many small values (compiled modules, records):
// a few bytes that the type's channel holds already are taken in line.
inline bool streamReadSmall(ChunkStream* stream, int32_t type, void* destination, int32_t count) {
    if (stream && !stream->writer && type >= 0 && type < streamChannelCount && count > 0 && count <= 8) {
        ChannelBuffer* b = stream->channels[stream->channelOfType[type]];
        if (b && b->bytes.size() - size_t(b->readPos) >= size_t(count)) {
            streamCopySmall(destination, b->bytes.data() + b->readPos, size_t(count));
            b->readPos += count;
            stream->bufferedBytes -= count;
            return true;
        }
    }
    return streamRead(stream, type, destination, count);
}

// The option names streamSetOption takes: one channel per value type, then
// the codecs.
inline constexpr const char* streamOptionWords[] = {"bit",  "char",       "int",     "float",
                                                    "atom", "dictionary", "huffman", "rle"};
