/*
 * Turns typed values into a chunked file and back. Each type maps to a channel; a writer gathers
 * bytes per channel in chunk-sized buffers and holds them in memory until streamFlush puts a
 * header and the coded chunks into one block that replaces the file. A reader takes the type map
 * and the dictionary from that header, then decodes chunks on demand and keeps those of other
 * channels for later reads. Options must be set before the first byte is written, and the values
 * of a channel must be read in the order they were written.
 */
#include "data/chunk_stream.h"

#include <bit>
#include <cstring>
#include <string>

#include "data/hooks.h"
#include "data/vfs.h"

static_assert(std::endian::native == std::endian::little,
              "stream values are written as the host holds them: little-endian");

namespace {

// A reader keeps the chunks of other channels until they are asked for. Valid
// streams are read in about the order they were written; a damaged one could
// make tiny fill chunks pile up without end, so the pile has a ceiling.
constexpr int64_t kMaxBufferedBytes = int64_t(256) << 20;
// Texts arrive in steps of this size, so a length read from a damaged stream
// allocates no more than the bytes that did come.
constexpr size_t kTextStep = 65536;

struct StreamAtoms {
    Atom typeOption[streamChannelCount];  // [1..5]: "bit" .. "atom"
    Atom dictionary, huffman, rle;
};

// Both searches over typeOption start at 1, so an option's slot number is also its type number and
// slot 0 is not compared.
const StreamAtoms& optionAtoms() {
    const char* const* o = streamOptionWords;
    return atomsInterned<StreamAtoms>("", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
}

// Guards the indexing of channelOfType and channels. Type 0 passes, although it has no option of
// its own.
bool validType(int32_t type) { return type >= 0 && type < streamChannelCount; }

void putU32(CodecBuffer& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Puts the value together byte by byte, so p needs no alignment; the caller makes sure that four
// bytes are there.
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The slot holds the channel's current buffer, made on first use. The buffer records its channel
// itself because a full one leaves the slot but still needs the number when it is flushed.
ChannelBuffer* channelBuffer(ChunkStream& s, int32_t channel) {
    if (!s.channels[channel]) {
        s.channels[channel] = new ChannelBuffer;
        s.channels[channel]->channel = channel;
    }
    return s.channels[channel];
}

// A writer's buffer can be in the queue and in a slot at once. Its slot is therefore cleared
// before the delete, or the second loop would delete it again; that loop then frees the buffers
// that were never queued, such as a reader's.
void freeBuffers(ChunkStream& s) {
    for (ChannelBuffer* b = s.firstQueued; b;) {
        ChannelBuffer* next = b->nextQueued;
        for (ChannelBuffer*& c : s.channels)
            if (c == b) c = nullptr;
        delete b;
        b = next;
    }
    s.firstQueued = s.lastQueued = nullptr;
    for (ChannelBuffer*& c : s.channels) {
        delete c;
        c = nullptr;
    }
    s.bufferedBytes = 0;
}

// Takes the file pointer without retaining it: the caller either hands over a reference it owns or
// retains one itself.
void resetStream(ChunkStream& s, VfsFile* file, bool writer) {
    s = ChunkStream{};
    s.file = file;
    s.writer = writer;
}

// ---- writing ----

void queueBuffer(ChunkStream& s, ChannelBuffer* b) {
    // Called for every piece written, so the flag keeps a buffer from being linked twice, which
    // would break the list.
    if (b->queued) return;
    b->queued = true;
    b->nextQueued = nullptr;
    if (s.lastQueued)
        s.lastQueued->nextQueued = b;
    else
        s.firstQueued = b;
    s.lastQueued = b;
}

// Chunks are cut at the chunk size and queued in the order in which each got
// its first byte.
bool writeBytes(ChunkStream* s, int32_t type, const void* bytes, size_t count) {
    if (!s || !s->writer || s->flushed || !validType(type)) return false;
    // An empty write succeeds without closing the options.
    if (count == 0) return true;
    if (!bytes) return false;
    // From here on bytes lie in buffers chosen by the type map, so a later change of the map would
    // split a type over two channels.
    s->optionsOpen = false;
    int32_t channel = s->channelOfType[type];
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t size = size_t(s->chunkSize);
    while (count > 0) {
        // Looked up again in each round, because a buffer that fills up leaves its slot. With a
        // chunk size of 255, a first write of 600 bytes gives chunks of 255, 255 and 90, and the
        // last stays open for more.
        ChannelBuffer* b = channelBuffer(*s, channel);
        if (b->bytes.empty()) b->bytes.reserve(size);
        size_t k = size - b->bytes.size();
        if (k > count) k = count;
        queueBuffer(*s, b);
        b->bytes.insert(b->bytes.end(), p, p + k);
        p += k;
        count -= k;
        if (b->bytes.size() == size) s->channels[channel] = nullptr;  // full: it stays queued
    }
    return true;
}

// Copies the host's bytes as they are, which is why the host must be little-endian.
bool writeU32(ChunkStream* s, uint32_t value) { return writeBytes(s, streamTypeInt, &value, 4); }

// Layout: one byte for each type with a channel of its own, a 0 to end them, the coding byte, a
// u32 block length, then the dictionary block. With no options and no names that is six zero
// bytes.
void buildHeader(const ChunkStream& s, CodecBuffer& out) {
    for (int32_t t = 1; t < streamChannelCount; ++t)
        if (s.channelOfType[t] == t) out.push_back(uint8_t(t));
    out.push_back(0);
    CodecBuffer block;
    // Names go out in index order, each with its NUL, so a name's position in the block is the
    // index that streamWriteAtoms stored.
    for (Atom a : s.dictionary) {
        const char* name = atomName(a);
        block.insert(block.end(), name, name + std::strlen(name) + 1);
    }
    // A Huffman block records 16 bits of length: a larger dictionary stays plain.
    uint8_t coding = 0;
    if (s.huffman && !block.empty() && block.size() <= 65535) {
        CodecBuffer coded = block;
        if (huffmanEncode(coded)) {
            block.swap(coded);
            coding = codecHuffman;
        }
    }
    out.push_back(coding);
    // This is the length as stored, after coding, since the reader needs it to find the first
    // chunk.
    putU32(out, uint32_t(block.size()));
    out.insert(out.end(), block.begin(), block.end());
}

// ---- reading ----

bool fileRead(ChunkStream& s, void* buffer, size_t count) {
    return count == 0 || vfsFileRead(s.file, buffer, int32_t(count));
}

bool openForReading(ChunkStream& s) {
    if (s.fileOpened) return true;
    if (!s.file || !vfsFileOpen(s.file, false)) return false;
    s.fileOpened = true;
    return true;
}

bool readHeaderOnce(ChunkStream& s) {
    // A type the header does not list shares channel 0.
    for (int32_t& c : s.channelOfType) c = 0;
    for (;;) {
        uint8_t type;
        if (!fileRead(s, &type, 1)) return false;
        if (type == 0) break;
        if (type >= streamChannelCount) return false;
        s.channelOfType[type] = type;
    }
    uint8_t head[5];
    if (!fileRead(s, head, 5)) return false;
    // head[0] is the coding byte and the four after it are the block length.
    uint32_t length = getU32(head + 1);
    // The length is compared with what is left of the file before the block is allocated, so a
    // damaged length cannot ask for more memory than the file has bytes.
    int64_t left = int64_t(vfsFileSize(s.file)) - vfsFileTell(s.file);
    if (int64_t(length) > left) return false;
    CodecBuffer block(length);
    if (!fileRead(s, block.data(), length)) return false;
    if (head[0] != 0 && !huffmanDecode(block)) return false;
    // Names end at NUL bytes; bytes after the last NUL make one more name.
    std::string name;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] != 0) {
            name += char(block[i]);
            continue;
        }
        // An empty name is kept too, because dropping it would shift the index of every name after
        // it.
        s.dictionary.push_back(atomIntern(name.c_str()));
        name.clear();
    }
    if (!name.empty()) s.dictionary.push_back(atomIntern(name.c_str()));
    return true;
}

// A failed header leaves the stream as it was, to be tried again from the start.
bool readHeader(ChunkStream& s) {
    if (s.headerRead) return true;
    if (!vfsFileAtEnd(s.file) && readHeaderOnce(s)) {
        s.headerRead = true;
        return true;
    }
    // Undoes a half-read header: without this a second try would append the names again and start
    // in the middle of the file.
    for (int32_t& c : s.channelOfType) c = 0;
    s.dictionary.clear();
    vfsFileSeek(s.file, 0);
    return false;
}

// Counts the unread bytes only; those before readPos have been handed out and wait to be dropped
// by fetchChunk.
size_t available(const ChunkStream& s, int32_t channel) {
    const ChannelBuffer* b = s.channels[channel];
    return b ? b->bytes.size() - size_t(b->readPos) : 0;
}

// Reads chunks in file order until one of the channel has been appended;
// chunks of other channels are kept for later.
bool fetchChunk(ChunkStream& s, int32_t channel) {
    for (;;) {
        if (vfsFileAtEnd(s.file)) return false;
        // A chunk head is the codec letter, the channel and the u16 length of the coded bytes, low
        // byte first: 0x34, 0x12 means 4660 bytes.
        uint8_t head[4];
        if (!fileRead(s, head, 4)) return false;
        // Bytes from 128 up turn negative here and are refused with the other channels out of
        // range.
        int32_t destination = int8_t(head[1]);
        if (destination < 0 || destination >= streamChannelCount) return false;
        busySignalRedraw(0);
        CodecBuffer data(head[2] | size_t(head[3]) << 8);
        if (!fileRead(s, data.data(), data.size())) return false;
        if (!chunkDecode(head[0], data)) return false;
        int64_t decoded = int64_t(data.size());
        ChannelBuffer* b = channelBuffer(s, destination);
        if (size_t(b->readPos) == b->bytes.size()) {
            b->bytes.swap(data);  // all read: the chunk becomes the buffer
        } else {
            // Bytes already read are dropped before the append, so the buffer holds only unread
            // data and readPos can go back to 0.
            b->bytes.erase(b->bytes.begin(), b->bytes.begin() + b->readPos);
            b->bytes.insert(b->bytes.end(), data.begin(), data.end());
        }
        b->readPos = 0;
        // Counts decoded bytes not yet read, over all channels. Whatever moves readPos forward
        // must subtract the same amount, or the ceiling is reached too early.
        s.bufferedBytes += decoded;
        if (s.bufferedBytes > kMaxBufferedBytes) return false;
        if (destination == channel) return true;
    }
}

// Nothing is handed out unless all count bytes are there.
bool readBytes(ChunkStream* s, int32_t type, void* destination, size_t count) {
    if (!s || s->writer || !validType(type)) return false;
    // The usual case first: the bytes are in the channel's buffer already
    // (a buffer exists only once the header has been read).
    if (ChannelBuffer* b = s->channels[s->channelOfType[type]]; b && b->bytes.size() - size_t(b->readPos) >= count) {
        if (count == 0) return true;
        streamCopySmall(destination, b->bytes.data() + b->readPos, count);
        b->readPos += int32_t(count);
        s->bufferedBytes -= int64_t(count);
        return true;
    }
    // Even a read of zero bytes gets here when the channel has no buffer, and so opens the file
    // and reads the header; streamReadAtoms relies on that.
    if (!openForReading(*s) || !readHeader(*s)) return false;
    // The channel is looked up only now because the header has just filled the map.
    int32_t channel = s->channelOfType[type];
    // One chunk may hold less than is asked for, so fetching goes on until there is enough. On
    // failure readPos has not moved, and what was fetched stays in the buffers.
    while (available(*s, channel) < count)
        if (!fetchChunk(*s, channel)) return false;
    if (count == 0) return true;
    ChannelBuffer* b = s->channels[channel];
    streamCopySmall(destination, b->bytes.data() + b->readPos, count);
    b->readPos += int32_t(count);
    s->bufferedBytes -= int64_t(count);
    return true;
}

bool readU32(ChunkStream* s, uint32_t& value) { return readBytes(s, streamTypeInt, &value, 4); }

// A text of the length read before it; the bytes come in steps.
bool readText(ChunkStream* s, uint32_t length, std::string& text) {
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. If a later step fails, the
    // earlier ones have been consumed already.
    text.clear();
    while (text.size() < length) {
        size_t k = length - text.size();
        if (k > kTextStep) k = kTextStep;
        size_t at = text.size();
        text.resize(at + k);
        if (!readBytes(s, streamTypeChar, text.data() + at, k)) return false;
    }
    return true;
}

// A negative n gives 0 instead of wrapping to a huge size.
size_t byteCount(int32_t n, size_t width) { return n > 0 ? size_t(n) * width : 0; }

}  // namespace

// ---- making and ending streams ----

ChunkStream* streamCreate(const char* path) {
    // The reference from vfsOpenFile passes to the stream, and streamRelease gives it back.
    ChunkStream* s = new ChunkStream;
    resetStream(*s, vfsOpenFile(nullptr, path), true);
    return s;
}

// The stream is returned even when the file is null or does not open; reads then fail in
// openForReading.
ChunkStream* streamOpen(VfsFile* file) {
    ChunkStream* s = new ChunkStream;
    streamInitReader(*s, file);
    return s;
}

ChunkStream* streamOpenPath(const char* path) {
    VfsFile* file = vfsOpenFile(nullptr, path);
    ChunkStream* s = streamOpen(file);
    vfsReleaseFile(file);  // the stream holds its own
    return s;
}

// The file is not opened or changed here, only at streamFlush.
void streamInitWriter(ChunkStream& stream, VfsFile* file) {
    resetStream(stream, file, true);
    if (file) vfsRetainFile(file);
}

void streamInitReader(ChunkStream& stream, VfsFile* file) {
    resetStream(stream, file, false);
    if (!file) return;
    vfsRetainFile(file);
    // A failed open is not reported; fileOpened stays false and the first read tries again.
    stream.fileOpened = vfsFileOpen(file, false);
}

// Works only while optionsOpen is set, which the first non-empty write ends. A type option gives
// the type the channel of its own number.
bool streamSetOption(ChunkStream* stream, Atom option) {
    if (!stream || !stream->optionsOpen) return false;
    const StreamAtoms& atoms = optionAtoms();
    for (int32_t t = 1; t < streamChannelCount; ++t) {
        if (option == atoms.typeOption[t]) {
            stream->channelOfType[t] = t;
            return true;
        }
    }
    if (option == atoms.dictionary) return stream->useDictionary = true;
    if (option == atoms.huffman) return stream->huffman = true;
    if (option == atoms.rle) return stream->rle = true;
    return false;
}

// On a reader the type options follow the map, so they tell about the file only after its header
// has been read.
bool streamHasOption(const ChunkStream* stream, Atom option) {
    if (!stream) return false;
    const StreamAtoms& atoms = optionAtoms();
    for (int32_t t = 1; t < streamChannelCount; ++t)
        if (option == atoms.typeOption[t]) return stream->channelOfType[t] == t;
    if (option == atoms.dictionary) return stream->useDictionary;
    if (option == atoms.huffman) return stream->huffman;
    if (option == atoms.rle) return stream->rle;
    return false;
}

bool streamSetChunkSize(ChunkStream* stream, int32_t size) {
    if (!stream || !stream->optionsOpen) return false;
    // The upper bound keeps a chunk's length within the u16 of its head: 100 becomes 255 and
    // 100000 becomes 65535.
    stream->chunkSize = size < 255 ? 255 : size > 65535 ? 65535 : size;
    return true;
}

bool streamFlush(ChunkStream* stream) {
    if (!stream || !stream->writer) return false;
    if (stream->flushed) return true;
    VfsFile* file = stream->file;
    // Asked before anything is coded or freed, so a refusal here leaves the buffers and the
    // dictionary as they were.
    if (!vfsFileCanReplace(file)) return false;
    CodecBuffer out;
    buildHeader(*stream, out);
    CodecOptions options{stream->huffman, stream->rle};
    for (ChannelBuffer* b = stream->firstQueued; b; b = b->nextQueued) {
        if (b->bytes.empty()) continue;
        busySignalRedraw(0);
        // Codes the bytes in place, so the length must be taken after this call, not before.
        uint8_t letter = chunkChooseCodec(options, b->bytes);
        size_t n = b->bytes.size();
        out.push_back(letter);
        out.push_back(uint8_t(b->channel));
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.insert(out.end(), b->bytes.begin(), b->bytes.end());
        // Swapping with an empty buffer gives the memory back at once, while clear would keep it;
        // the chunk is in the output by now.
        CodecBuffer().swap(b->bytes);
    }
    freeBuffers(*stream);
    stream->dictionary.clear();
    stream->dictionaryIndex.clear();
    // The whole file goes out at once, over the old one only when it was all
    // written.
    stream->flushed = vfsFileReplace(file, out.data(), int64_t(out.size()));
    return stream->flushed;
}

// Destroys the stream whether or not the flush succeeds, so the pointer must not be used after a
// false answer.
bool streamFlushClose(ChunkStream* stream) {
    if (!stream) return false;
    bool ok = streamFlush(stream);
    streamRelease(*stream);
    delete stream;
    return ok;
}

// Drops whatever a writer has not flushed. It deletes the stream, so it is for those from
// streamCreate, streamOpen and streamOpenPath; one set up in the caller's own storage ends with
// streamRelease.
void streamClose(ChunkStream* stream) {
    if (!stream) return;
    streamRelease(*stream);
    delete stream;
}

void streamRelease(ChunkStream& stream) {
    freeBuffers(stream);
    stream.dictionary.clear();
    stream.dictionaryIndex.clear();
    if (stream.file) {
        // Closes only a file this stream opened and that is still open, before the reference is
        // given up.
        if (stream.fileOpened && stream.file->openFlags != 0) vfsFileClose(stream.file);
        vfsReleaseFile(stream.file);
    }
    // With the pointer cleared, a second release does nothing to the file.
    stream.file = nullptr;
    stream.fileOpened = false;
    stream.headerRead = false;
}

// ---- values ----

bool streamWrite(ChunkStream* stream, int32_t type, const void* bytes, int32_t count) {
    if (count < 0) return false;
    return writeBytes(stream, type, bytes, size_t(count));
}

bool streamWriteInts(ChunkStream* stream, const int32_t* values, int32_t n) {
    return n >= 0 && writeBytes(stream, streamTypeInt, values, byteCount(n, 4));
}

bool streamWriteFloats(ChunkStream* stream, const float* values, int32_t n) {
    return n >= 0 && writeBytes(stream, streamTypeFloat, values, byteCount(n, 4));
}

bool streamWriteBools(ChunkStream* stream, const uint8_t* values, int32_t n) {
    if (n < 0 || (n > 0 && !values)) return false;
    // Goes through writeBytes so that an empty list still fails on a null, reading or flushed
    // stream.
    if (n == 0) return writeBytes(stream, streamTypeInt, nullptr, 0);
    // Each flag becomes a 32-bit 0 or 1 in the int channel. They are converted in blocks on the
    // stack: 300 flags go out as 256 and 44.
    int32_t words[256];
    for (int32_t done = 0; done < n;) {
        int32_t k = n - done < 256 ? n - done : 256;
        for (int32_t i = 0; i < k; ++i) words[i] = values[done + i] != 0;
        if (!writeBytes(stream, streamTypeInt, words, byteCount(k, 4))) return false;
        done += k;
    }
    return true;
}

bool streamWriteStrings(ChunkStream* stream, const SharedString* texts, int32_t n) {
    if (n < 0 || (n > 0 && !texts)) return false;
    if (n == 0) return writeBytes(stream, streamTypeInt, nullptr, 0);
    for (int32_t i = 0; i < n; ++i) {
        // A string without text is stored as size 0 with no bytes after it.
        uint32_t size = texts[i].size > 0 && texts[i].text ? uint32_t(texts[i].size) : 0;
        if (!writeU32(stream, size)) return false;
        if (!writeBytes(stream, streamTypeChar, texts[i].text, size)) return false;
    }
    return true;
}

bool streamWriteAtoms(ChunkStream* stream, const Atom* atoms, int32_t n) {
    if (!stream || n < 0 || (n > 0 && !atoms)) return false;
    if (n == 0) return writeBytes(stream, streamTypeInt, nullptr, 0);
    for (int32_t i = 0; i < n; ++i) {
        if (stream->useDictionary) {
            // Offers the next free index and keeps the old one if the atom is known: atoms a, b, a
            // are written as 0, 1, 0 with a dictionary of two names.
            auto [at, isNew] = stream->dictionaryIndex.try_emplace(atoms[i], int32_t(stream->dictionary.size()));
            if (isNew) stream->dictionary.push_back(atoms[i]);
            uint32_t index = uint32_t(at->second);
            if (!writeBytes(stream, streamTypeAtom, &index, 4)) return false;
        } else {
            const char* name = atomName(atoms[i]);
            // The size counts the NUL, which lets streamReadAtoms intern a name straight from the
            // buffer.
            uint32_t size = uint32_t(std::strlen(name) + 1);
            if (!writeU32(stream, size) || !writeBytes(stream, streamTypeChar, name, size)) return false;
        }
    }
    return true;
}

namespace {

// The fetched bytes of the channel that holds both types, or null.
const ChannelBuffer* sharedChannel(const ChunkStream* stream, int32_t type, int32_t other) {
    // The span functions look only at bytes fetched before; they neither open the file nor fetch
    // chunks.
    if (!stream || stream->writer || !stream->headerRead) return nullptr;
    int32_t channel = stream->channelOfType[type];
    return stream->channelOfType[other] == channel ? stream->channels[channel] : nullptr;
}

// Walks n pieces, each a count then count * width bytes; the length, or 0
// when they pass the fetched bytes.
size_t spanOfPieces(const ChannelBuffer* b, int32_t n, size_t width, const uint8_t** bytes) {
    const uint8_t* start = b->bytes.data() + b->readPos;
    // at never passes left, so the subtractions below cannot wrap.
    size_t left = b->bytes.size() - size_t(b->readPos), at = 0;
    for (int32_t i = 0; i < n; i++) {
        if (left - at < 4) return 0;
        // Multiplied in 64 bits, so that a large damaged count does not wrap to a small size. With
        // width 4, counts of 2 and 0 span 4 + 8 + 4 = 16 bytes.
        uint64_t size = uint64_t(getU32(start + at)) * width;
        at += 4;
        if (left - at < size) return 0;
        at += size_t(size);
    }
    *bytes = start;
    return at;
}

}  // namespace

size_t streamTextAtomsSpan(const ChunkStream* stream, int32_t n, const uint8_t** bytes) {
    const ChannelBuffer* b = sharedChannel(stream, streamTypeChar, streamTypeInt);
    // With a dictionary, atoms are stored as indices and there are no texts to walk.
    if (!b || n <= 0 || !stream->dictionary.empty()) return 0;
    return spanOfPieces(b, n, 1, bytes);
}

// Needs the counts and the elements in one channel, where they lie in turn; streamListsSplitSpan
// handles separate channels. Nothing is consumed: the caller passes the length to
// streamSkipFetched.
size_t streamListsSpan(const ChunkStream* stream, int32_t n, int32_t type, size_t width, const uint8_t** bytes) {
    const ChannelBuffer* b = validType(type) ? sharedChannel(stream, type, streamTypeInt) : nullptr;
    if (!b || n <= 0) return 0;
    return spanOfPieces(b, n, width, bytes);
}

size_t streamListsSplitSpan(const ChunkStream* stream, int32_t n, int32_t type, size_t width, const uint8_t** counts,
                            const uint8_t** elements) {
    // The counts lie together in the int channel and the elements in their own. Counts 3, 0, 2
    // with width 4 take 12 bytes there and give a result of 20, so the two channels have to be
    // skipped separately.
    if (!stream || stream->writer || !stream->headerRead || !validType(type) || n <= 0) return 0;
    int32_t countChannel = stream->channelOfType[streamTypeInt], channel = stream->channelOfType[type];
    const ChannelBuffer* c = stream->channels[countChannel];
    const ChannelBuffer* e = stream->channels[channel];
    if (countChannel == channel || !c || !e || c->bytes.size() - size_t(c->readPos) < size_t(n) * 4) return 0;
    const uint8_t* start = c->bytes.data() + c->readPos;
    uint64_t total = 0;
    for (int32_t i = 0; i < n; i++) total += uint64_t(getU32(start + 4 * size_t(i))) * width;
    // Lists that are all empty also answer 0, the same as when the bytes are not there.
    if (total == 0 || total > e->bytes.size() - size_t(e->readPos)) return 0;
    *counts = start;
    *elements = e->bytes.data() + e->readPos;
    return size_t(total);
}

// Moves readPos only, so pointers from a span stay good until the channel's next fetch. A length
// beyond the fetched bytes skips nothing, and the stream must not be null.
void streamSkipFetched(ChunkStream* stream, int32_t type, size_t length) {
    if (!validType(type)) return;
    ChannelBuffer* b = stream->channels[stream->channelOfType[type]];
    if (!b || length > b->bytes.size() - size_t(b->readPos)) return;
    b->readPos += int32_t(length);
    stream->bufferedBytes -= int64_t(length);
}

bool streamRead(ChunkStream* stream, int32_t type, void* destination, int32_t count) {
    if (count < 0 || (count > 0 && !destination)) return false;
    return readBytes(stream, type, destination, size_t(count));
}

bool streamReadInts(ChunkStream* stream, int32_t* values, int32_t n) {
    return n >= 0 && (n == 0 || values) && readBytes(stream, streamTypeInt, values, byteCount(n, 4));
}

bool streamReadFloats(ChunkStream* stream, float* values, int32_t n) {
    return n >= 0 && (n == 0 || values) && readBytes(stream, streamTypeFloat, values, byteCount(n, 4));
}

bool streamReadBools(ChunkStream* stream, uint8_t* values, int32_t n) {
    if (n < 0 || (n > 0 && !values)) return false;
    // The words are read into scratch space first, so a failed read leaves the caller's values
    // unchanged.
    std::vector<int32_t> words(static_cast<size_t>(n));
    if (!readBytes(stream, streamTypeInt, words.data(), byteCount(n, 4))) return false;
    for (int32_t i = 0; i < n; ++i) values[i] = words[size_t(i)] != 0;
    return true;
}

bool streamReadStrings(ChunkStream* stream, SharedString* texts, int32_t n) {
    if (n < 0 || (n > 0 && !texts)) return false;
    if (n == 0) return readBytes(stream, streamTypeInt, nullptr, 0);
    // Texts are built here and moved over only when all of them have been read, so a failure
    // leaves the caller's strings as they were.
    std::vector<SharedString> fresh(static_cast<size_t>(n));
    std::string text;
    bool ok = true;
    for (int32_t i = 0; ok && i < n; ++i) {
        uint32_t size;
        // The bound keeps the size within int32_t for the call below. A size of 0 leaves the fresh
        // string in its default state.
        ok = readU32(stream, size) && size < uint32_t(INT32_MAX) && readText(stream, size, text);
        // The stored size counts the NUL; the text keeps that size and
        // always ends in a NUL, whatever the last stored byte was.
        if (ok && size > 0) stringAssignText(fresh[size_t(i)], text.data(), int32_t(size - 1));
    }
    for (int32_t i = 0; i < n; ++i) {
        if (ok) {
            // The old text is released before the new one takes its place; the reference moves
            // with the copy, so fresh is not released as well.
            arrayRelease(texts[i]);
            texts[i] = fresh[size_t(i)];
        } else {
            // After a failure the texts already made belong to no one else and are released here.
            arrayRelease(fresh[size_t(i)]);
        }
    }
    return ok;
}

bool streamReadAtoms(ChunkStream* stream, Atom* atoms, int32_t n) {
    if (!stream || n < 0 || (n > 0 && !atoms)) return false;
    // One index (a non-empty dictionary means the header has been read):
    // the usual read of a compiled module.
    if (n == 1 && !stream->dictionary.empty()) {
        uint32_t index;
        // The index comes from the file, so it is checked before it selects a name.
        if (!streamReadSmall(stream, streamTypeAtom, &index, 4) || index >= stream->dictionary.size()) return false;
        *atoms = stream->dictionary[index];
        return true;
    }
    if (!readBytes(stream, streamTypeAtom, nullptr, 0)) return false;  // opens and reads the header
    // Most lists are short: their scratch stays on the stack.
    constexpr int32_t kShort = 64;
    Atom shortRead[kShort];
    std::vector<Atom> longRead(n > kShort ? size_t(n) : 0);
    Atom* read = n > kShort ? longRead.data() : shortRead;
    if (!stream->dictionary.empty()) {
        uint32_t shortIndices[kShort];
        std::vector<uint32_t> longIndices(n > kShort ? size_t(n) : 0);
        uint32_t* indices = n > kShort ? longIndices.data() : shortIndices;
        if (!readBytes(stream, streamTypeAtom, indices, byteCount(n, 4))) return false;
        for (int32_t i = 0; i < n; ++i) {
            // One bad index fails the whole list; the results are still in scratch, so atoms is
            // untouched.
            if (indices[i] >= stream->dictionary.size()) return false;
            read[i] = stream->dictionary[indices[i]];
        }
    } else {
        std::string name;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t size;
            if (!readU32(stream, size)) return false;
            // A name whose bytes, its NUL last, lie whole in the buffer is
            // interned where it lies.
            ChannelBuffer* b = stream->channels[stream->channelOfType[streamTypeChar]];
            if (size > 0 && b && b->bytes.size() - size_t(b->readPos) >= size &&
                b->bytes[size_t(b->readPos) + size - 1] == 0) {
                read[i] = atomIntern(reinterpret_cast<const char*>(b->bytes.data() + b->readPos));
                // Skips the full stored size even if an earlier NUL ended the name, so the next
                // size is read from the right place.
                b->readPos += int32_t(size);
                stream->bufferedBytes -= int64_t(size);
                continue;
            }
            if (!readText(stream, size, name)) return false;
            read[i] = atomIntern(name.c_str());  // up to the first NUL
        }
    }
    // atoms may be null when n is 0, and memcpy must not be given a null pointer.
    if (n > 0) std::memcpy(atoms, read, size_t(n) * sizeof(Atom));
    return true;
}
