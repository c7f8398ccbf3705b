/*
 * Writes values through the chunked stream, reads them back and checks the files in between.
 * Sample writes its values in one fixed order and compares them on reading; writeSample and
 * readSample wrap that in opening and closing a stream. Other tests compare files with byte
 * tables, feed in cut or altered files, and check refused options and failed flushes. A writer
 * goes through create, options and chunk size, values, flush, close, in that order.
 */
#include "data/chunk_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/hooks.h"
#include "data/vfs.h"
#include "vfs_test_support.h"

namespace {

// Adds the bytes one by one, so zeros stay part of the string; building it from a C string would
// end at the first zero.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += char(b);
    return out;
}

// Hands the caller a string that it must give to arrayRelease, as Sample::write does once the
// stream has taken the values.
SharedString text(const std::string& s) {
    SharedString out;
    stringAssignText(out, s.data(), int32_t(s.size()));
    return out;
}

bool setOptions(ChunkStream* s, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (!streamSetOption(s, atomIntern(name))) return false;
    return true;
}

// One stream holding every kind of value, with enough of them to fill
// several chunks on every channel.
struct Sample {
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<uint8_t> bools;
    std::vector<std::string> texts;
    std::vector<Atom> atoms;
    std::string raw, bits;

    // A small sample still spans several chunks of 255 bytes.
    explicit Sample(bool small = false) {
        int scale = small ? 1 : 100;
        for (int i = 0; i < 30 * scale; ++i) ints.push_back(i * 7919 - 1000000);
        ints.push_back(INT32_MIN);
        for (int i = 0; i < 15 * scale; ++i) floats.push_back(float(i) * 0.25f - 3.0f);
        // Equal to 0.0f under ==, so readAndCompare has to compare bytes to tell whether the sign
        // bit survived.
        floats.push_back(-0.0f);
        // Any nonzero byte means true: 2 and 255 come back as 1, which is why readAndCompare
        // spells out the expected list.
        bools = {0, 1, 2, 255, 0};
        // The empty text still stores its NUL and has size 1, unlike the size 0 string that write
        // adds. The long one, 10001 characters or 301 when small, does not fit one chunk of 4096
        // or 255 bytes.
        texts = {"", "abc", std::string(small ? 300 : 10000, 'x') + "y", "tab\there"};
        for (const char* name : {"sprite", "", "MAIN:GAME", "sprite", "layer", "sprite"})
            atoms.push_back(atomIntern(name));
        for (int i = 0; i < 50 * scale; ++i) raw += char(i % 251);
        bits = "bits";
    }

    // Must keep the same order as readAndCompare, since types that share a channel come back only
    // in the order they went in. After a failure the ok chain writes no more, but the strings are
    // still released.
    bool write(ChunkStream* s) const {
        bool ok = streamWriteInts(s, ints.data(), int32_t(ints.size()));
        ok = ok && streamWrite(s, streamTypeRaw, raw.data(), int32_t(raw.size()));
        ok = ok && streamWriteFloats(s, floats.data(), int32_t(floats.size()));
        ok = ok && streamWriteBools(s, bools.data(), int32_t(bools.size()));
        std::vector<SharedString> shared;
        for (const std::string& t : texts) shared.push_back(text(t));
        SharedString none;  // stored size 0
        shared.push_back(none);
        ok = ok && streamWriteStrings(s, shared.data(), int32_t(shared.size()));
        for (SharedString& t : shared) arrayRelease(t);
        ok = ok && streamWriteAtoms(s, atoms.data(), int32_t(atoms.size()));
        ok = ok && streamWrite(s, streamTypeBit, bits.data(), int32_t(bits.size()));
        // Three more ints after all other types: with an int channel they join the earlier ints
        // there, without one they sit behind everything else on the shared channel.
        return ok && streamWriteInts(s, ints.data(), 3);
    }

    // Reads everything back; false at the first read that fails or differs.
    bool readAndCompare(ChunkStream* s) const {
        std::vector<int32_t> i(ints.size());
        if (!streamReadInts(s, i.data(), int32_t(i.size())) || i != ints) return false;
        std::string r(raw.size(), 0);
        if (!streamRead(s, streamTypeRaw, r.data(), int32_t(r.size())) || r != raw) return false;
        std::vector<float> f(floats.size());
        if (!streamReadFloats(s, f.data(), int32_t(f.size()))) return false;
        for (size_t k = 0; k < f.size(); ++k)
            if (std::memcmp(&f[k], &floats[k], 4) != 0) return false;
        std::vector<uint8_t> b(bools.size());
        if (!streamReadBools(s, b.data(), int32_t(b.size()))) return false;
        if (b != std::vector<uint8_t>({0, 1, 1, 1, 0})) return false;
        // One place more than texts, for the string of size 0 that write appends. Sizes count the
        // NUL, so "abc" has to come back with size 4.
        std::vector<SharedString> t(texts.size() + 1);
        bool ok = streamReadStrings(s, t.data(), int32_t(t.size()));
        for (size_t k = 0; ok && k < texts.size(); ++k)
            ok = t[k].size == int32_t(texts[k].size() + 1) && stringChars(t[k]) == texts[k];
        ok = ok && t.back().size == 0;
        for (SharedString& x : t) arrayRelease(x);
        if (!ok) return false;
        std::vector<Atom> a(atoms.size());
        if (!streamReadAtoms(s, a.data(), int32_t(a.size())) || a != atoms) return false;
        std::string bt(bits.size(), 0);
        if (!streamRead(s, streamTypeBit, bt.data(), int32_t(bt.size())) || bt != bits) return false;
        std::vector<int32_t> tail(3);
        return streamReadInts(s, tail.data(), 3) && tail == std::vector<int32_t>(ints.begin(), ints.begin() + 3);
    }
};

class ChunkStreamTest : public ::testing::Test {
protected:
    TempFolder folder;

    // Sets options and chunk size before the first value, since the stream refuses them
    // afterwards. Uses EXPECT because the ASSERT macros return without a value and cannot stand in
    // a function that returns the path.
    std::string writeSample(const std::string& name, std::initializer_list<const char*> options,
                            int32_t chunkSize = 4096, bool small = false) {
        std::string path = folder / name;
        ChunkStream* s = streamCreate(path.c_str());
        EXPECT_TRUE(setOptions(s, options));
        EXPECT_TRUE(streamSetChunkSize(s, chunkSize));
        EXPECT_TRUE(Sample(small).write(s));
        EXPECT_TRUE(streamFlushClose(s));
        return path;
    }

    bool readSample(const std::string& path, bool small = false) {
        ChunkStream* s = streamOpenPath(path.c_str());
        bool ok = Sample(small).readAndCompare(s);
        streamClose(s);
        return ok;
    }
};

TEST_F(ChunkStreamTest, EveryValueTypeRoundTrips) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> options;
        // The stream keeps this between 255 and 65535, so the 10 and 70000 below run at the two
        // limits.
        int32_t chunkSize;
    } cases[] = {
        {"plain", {}, 4096},
        {"own channels", {"bit", "char", "int", "float", "atom"}, 4096},
        {"dictionary", {"dictionary"}, 4096},
        {"codecs", {"huffman", "rle"}, 4096},
        {"everything", {"bit", "char", "int", "float", "atom", "dictionary", "huffman", "rle"}, 4096},
        {"small chunks", {"int", "atom", "dictionary", "huffman", "rle"}, 10},
        {"large chunks", {"float", "huffman"}, 70000},
    };
    for (const Case& c : cases) {
        std::string path = writeSample(std::string(c.name) + ".bin", c.options, c.chunkSize);
        EXPECT_TRUE(readSample(path)) << c.name;
        // Past the end there is nothing more to read.
        ChunkStream* s = streamOpenPath(path.c_str());
        ASSERT_TRUE(Sample().readAndCompare(s)) << c.name;
        int32_t extra;
        EXPECT_FALSE(streamReadInts(s, &extra, 1)) << c.name;
        streamClose(s);
    }
}

// Files worked out by hand from the layout.
TEST_F(ChunkStreamTest, ExactBytes) {
    const int32_t seven = 7;
    const Atom ab[] = {atomIntern("a"), atomIntern("b"), atomIntern("a")};
    // One byte more than a chunk takes when no chunk size is set. A fill chunk has a three-byte
    // body, a two-byte count and the value: 0x00, 0x10, 1 stands for 0x1000 = 4096 bytes of 1.
    const std::string bigRun(4097, '\x01');
    // A file is a list of types with their own channels, ended by 0, then a coding byte, a
    // four-byte dictionary length, the dictionary and the chunks. A chunk head is codec, channel
    // and a two-byte length, low byte first. In "int channel" the 3 is the type, the next 0 ends
    // the list, and 0, 3, 4, 0 heads a stored chunk of 4 bytes on channel 3.
    struct Case {
        const char* name;
        std::initializer_list<const char*> options;
        int what;
        std::string file;
    } cases[] = {
        // No type, plain dictionary of length 0, one stored chunk on channel 0.
        {"one int", {}, 0, bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 7, 0, 0, 0})},
        {"int channel", {"int"}, 0, bytes({3, 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 7, 0, 0, 0})},
        // Dictionary "a" "b"; indices 0 1 0 in first-use order.
        {"atoms", {"atom", "dictionary"}, 1,
         bytes({5, 0, 0, 4, 0, 0, 0, 'a', 0, 'b', 0, 0, 5, 12, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
        // Without the dictionary atoms are texts: length with the NUL, then the bytes.
        {"atom texts", {"char"}, 1,
         bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 2, 6, 0, 'a', 0,
                'b', 0, 'a', 0})},
        // 4097 equal bytes: a fill chunk of 4096, then one of a single byte.
        {"two fill chunks", {}, 2,
         bytes({0, 0, 0, 0, 0, 0, 0x46, 0, 3, 0, 0x00, 0x10, 1, 0x46, 0, 3, 0, 1, 0, 1})},
    };
    for (const Case& c : cases) {
        std::string path = folder / (std::string(c.name) + ".bin");
        ChunkStream* s = streamCreate(path.c_str());
        ASSERT_TRUE(setOptions(s, c.options)) << c.name;
        bool ok = c.what == 0   ? streamWriteInts(s, &seven, 1)
                  : c.what == 1 ? streamWriteAtoms(s, ab, 3)
                                : streamWrite(s, streamTypeRaw, bigRun.data(), int32_t(bigRun.size()));
        ASSERT_TRUE(ok) << c.name;
        ASSERT_TRUE(streamFlushClose(s)) << c.name;
        EXPECT_EQ(hostRead(path), c.file) << c.name;
    }
}

TEST_F(ChunkStreamTest, OptionsCloseAtTheFirstValue) {
    ChunkStream* s = streamCreate((folder / "options.bin").c_str());
    EXPECT_FALSE(streamSetOption(s, atomIntern("zip")));
    EXPECT_TRUE(streamSetOption(s, atomIntern("int")));
    EXPECT_TRUE(streamHasOption(s, atomIntern("int")));
    EXPECT_FALSE(streamHasOption(s, atomIntern("float")));
    EXPECT_TRUE(streamWrite(s, streamTypeChar, "", 0)) << "an empty write keeps the options open";
    EXPECT_TRUE(streamSetChunkSize(s, 10));
    // Sizes out of range are accepted and moved to the nearest limit, not refused. The upper limit
    // is the largest length that the two length bytes of a chunk head can hold.
    EXPECT_EQ(s->chunkSize, 255);
    EXPECT_TRUE(streamSetChunkSize(s, 100000));
    EXPECT_EQ(s->chunkSize, 65535);
    EXPECT_TRUE(streamWrite(s, streamTypeChar, "x", 1));
    EXPECT_FALSE(streamSetOption(s, atomIntern("huffman")));
    EXPECT_FALSE(streamSetChunkSize(s, 1000));
    EXPECT_FALSE(streamWrite(s, 6, "x", 1));
    EXPECT_FALSE(streamWrite(s, -1, "x", 1));
    EXPECT_TRUE(streamFlush(s));
    std::string first = hostRead(folder / "options.bin");
    EXPECT_TRUE(streamFlush(s)) << "a second flush answers true";
    EXPECT_FALSE(streamWrite(s, streamTypeChar, "y", 1)) << "a flushed writer takes no values";
    streamClose(s);
    EXPECT_EQ(hostRead(folder / "options.bin"), first);
}

// Types on channels of their own are read independently of each other.
TEST_F(ChunkStreamTest, ChannelsAreIndependent) {
    std::string path = folder / "channels.bin";
    ChunkStream* w = streamCreate(path.c_str());
    ASSERT_TRUE(setOptions(w, {"int"}));
    std::vector<int32_t> ints(2000);
    for (int i = 0; i < 2000; ++i) ints[size_t(i)] = i;
    std::vector<float> floats(2000, 1.5f);
    // The ints are split around the floats. With an int channel the reader can take all 2000 ints
    // first and the floats afterwards, as order is kept only within a channel.
    ASSERT_TRUE(streamWriteInts(w, ints.data(), 1000));
    ASSERT_TRUE(streamWriteFloats(w, floats.data(), 2000));
    ASSERT_TRUE(streamWriteInts(w, ints.data() + 1000, 1000));
    ASSERT_TRUE(streamFlushClose(w));

    ChunkStream* r = streamOpenPath(path.c_str());
    std::vector<int32_t> readInts(2000);
    std::vector<float> readFloats(2000);
    EXPECT_TRUE(streamReadInts(r, readInts.data(), 2000));
    EXPECT_TRUE(streamReadFloats(r, readFloats.data(), 2000));
    EXPECT_EQ(readInts, ints);
    EXPECT_EQ(readFloats, floats);
    streamClose(r);

    // The header decides the channels, whatever options a reader was given.
    r = streamOpenPath(writeSample("plain.bin", {}).c_str());
    // Accepted, as no value has been read yet, but without effect. The plain file has its ints on
    // channel 0, so a reader that looked for them on channel 3 would fail.
    EXPECT_TRUE(streamSetOption(r, atomIntern("int")));
    EXPECT_TRUE(Sample().readAndCompare(r));
    streamClose(r);
}

// Every prefix of a valid stream is refused somewhere along the reads.
TEST_F(ChunkStreamTest, TruncatedStreamsAreRefused) {
    for (auto options : {std::initializer_list<const char*>{},
                         {"char", "int", "atom", "dictionary", "huffman", "rle"}}) {
        // Each cut costs a file write and a read, so the small sample keeps their number low; 255
        // is the smallest chunk size and still gives several chunks.
        std::string path = writeSample("whole.bin", options, 255, true);
        std::string whole = hostRead(path);
        ASSERT_TRUE(readSample(path, true));
        std::string cutPath = folder / "cut.bin";
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            hostWrite(cutPath, whole.substr(0, cut));
            EXPECT_FALSE(readSample(cutPath, true)) << "cut at " << cut << " of " << whole.size();
        }
    }
}

TEST_F(ChunkStreamTest, DamagedStreamsAreRefused) {
    // Byte 0 ends an empty type list. Putting {6, 0} or {255, 0} in front of substr(1) therefore
    // adds one bad type to the list and leaves the rest of the file as it was.
    const std::string oneInt = bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 7, 0, 0, 0});
    // Atoms on channel 5 and a plain dictionary of two bytes, the single name "a"; index 0 is thus
    // valid and index 1 is the first one past the end.
    const std::string dictionary = bytes({5, 0, 0, 2, 0, 0, 0, 'a', 0});
    // A bad head must fail even where enough data follows: the chunk that claims 8 bytes holds the
    // 4 an int needs and is still refused. The two-byte fill chunk has its count of 4 but no
    // value. In "atom text past the end" the length reads as -16 when signed.
    struct Case {
        const char* name;
        std::string file;
        bool atoms;  // read one atom, else one int
        bool ok;
    } cases[] = {
        {"valid", oneInt, false, true},
        {"type byte 6", bytes({6, 0}) + oneInt.substr(1), false, false},
        {"type byte 255", bytes({255, 0}) + oneInt.substr(1), false, false},
        {"dictionary length past the end", bytes({0, 0, 0x10, 0, 0, 0, 'a', 0}), false, false},
        {"dictionary length of 4 GB", bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), false, false},
        {"channel byte 6", bytes({0, 0, 0, 0, 0, 0, 0, 6, 4, 0, 7, 0, 0, 0}), false, false},
        {"channel byte negative", bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 4, 0, 7, 0, 0, 0}), false, false},
        {"chunk shorter than its head says", bytes({0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 7, 0, 0, 0}), false, false},
        {"fill chunk of two bytes", bytes({0, 0, 0, 0, 0, 0, 0x46, 0, 2, 0, 4, 0}), false, false},
        {"damaged huffman chunk", bytes({0, 0, 0, 0, 0, 0, 0x68, 0, 4, 0, 2, 1, 0, 0}), false, false},
        {"unknown codec letter is stored", bytes({0, 0, 0, 0, 0, 0, 0x50, 0, 4, 0, 7, 0, 0, 0}), false, true},
        {"atom index in the dictionary", dictionary + bytes({0, 5, 4, 0, 0, 0, 0, 0}), true, true},
        {"atom index past the dictionary", dictionary + bytes({0, 5, 4, 0, 1, 0, 0, 0}), true, false},
        {"damaged huffman dictionary", bytes({0, 'h', 3, 0, 0, 0, 2, 1, 0}), true, false},
        {"atom text past the end", bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0xF0, 0xFF, 0xFF, 0xFF}), true, false},
    };
    for (const Case& c : cases) {
        std::string path = folder / (std::string(c.name) + ".bin");
        hostWrite(path, c.file);
        ChunkStream* s = streamOpenPath(path.c_str());
        int32_t value = 0;
        Atom atom = 0;
        bool ok = c.atoms ? streamReadAtoms(s, &atom, 1) : streamReadInts(s, &value, 1);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok) {
            EXPECT_EQ(c.atoms ? atom : value, c.atoms ? atomIntern("a") : 7) << c.name;
        }
        streamClose(s);
    }
}

// A text length read from a damaged stream allocates only what arrives.
TEST_F(ChunkStreamTest, HugeTextLengthIsRefused) {
    std::string path = folder / "text.bin";
    // The chunk itself is whole and holds 8 bytes: a length of 0x7FFFFFFE, or 2147483646, and then
    // only four bytes of text. As an int32_t that length is positive, so a check for negative
    // sizes would not stop it.
    hostWrite(path, bytes({0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0xFE, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 0}));
    ChunkStream* s = streamOpenPath(path.c_str());
    SharedString t;
    stringFromText(t, "kept");
    EXPECT_FALSE(streamReadStrings(s, &t, 1));
    EXPECT_STREQ(stringChars(t), "kept") << "a failed read leaves the destination";
    arrayRelease(t);
    streamClose(s);
}

// A dictionary block too long for a Huffman block's 16-bit length is stored plain.
TEST_F(ChunkStreamTest, LargeDictionaryIsStoredPlain) {
    std::string path = folder / "dictionary.bin";
    std::vector<Atom> atoms;
    // With their NULs the names of one to four digits take 70 + 720 + 8100 + 70000 = 78890 bytes,
    // more than the 65535 that 16 bits can express.
    for (int i = 0; i < 8000; ++i) atoms.push_back(atomIntern(("name_" + std::to_string(i)).c_str()));
    ChunkStream* w = streamCreate(path.c_str());
    ASSERT_TRUE(setOptions(w, {"dictionary", "huffman"}));
    ASSERT_TRUE(streamWriteAtoms(w, atoms.data(), int32_t(atoms.size())));
    ASSERT_TRUE(streamFlushClose(w));
    std::string file = hostRead(path);
    ASSERT_GT(file.size(), 65536u);
    // No option gives a type its own channel here, so byte 0 ends the empty type list and byte 1
    // is the coding byte.
    EXPECT_EQ(file[1], 0) << "coding byte";

    ChunkStream* r = streamOpenPath(path.c_str());
    std::vector<Atom> read(atoms.size());
    EXPECT_TRUE(streamReadAtoms(r, read.data(), int32_t(read.size())));
    EXPECT_EQ(read, atoms);
    streamClose(r);

    // A small dictionary is Huffman-coded when that is shorter.
    w = streamCreate(path.c_str());
    ASSERT_TRUE(setOptions(w, {"dictionary", "huffman"}));
    ASSERT_TRUE(streamWriteAtoms(w, atoms.data(), 100));
    ASSERT_TRUE(streamFlushClose(w));
    EXPECT_EQ(hostRead(path)[1], 'h');
    r = streamOpenPath(path.c_str());
    EXPECT_TRUE(streamReadAtoms(r, read.data(), 100));
    EXPECT_EQ(std::vector<Atom>(read.begin(), read.begin() + 100), std::vector<Atom>(atoms.begin(), atoms.begin() + 100));
    streamClose(r);
}

TEST_F(ChunkStreamTest, FailedFlush) {
    // No folder to write into: false, and nothing is left behind.
    std::string missing = folder / "missing/save.bin";
    ChunkStream* s = streamCreate(missing.c_str());
    ASSERT_TRUE(streamWriteInts(s, &s->chunkSize, 1));
    EXPECT_FALSE(streamFlushClose(s));
    EXPECT_FALSE(hostExists(missing));

    // A path without a name has no file record.
    s = streamCreate((folder.path + "/").c_str());
    EXPECT_FALSE(streamFlush(s));
    streamClose(s);

    // A file open for writing is not written over; the old contents stay.
    std::string path = folder / "open.bin";
    hostWrite(path, "old");
    VfsFile* file = vfsOpenFile(nullptr, path.c_str());
    ASSERT_TRUE(vfsFileOpen(file, true));
    s = streamCreate(path.c_str());
    ASSERT_TRUE(streamWriteInts(s, &s->chunkSize, 1));
    // Fails while the file is open elsewhere. The stream must not count as flushed after this, or
    // the second call would answer true without writing and the old contents would remain.
    EXPECT_FALSE(streamFlush(s));
    vfsFileClose(file);
    vfsReleaseFile(file);
    EXPECT_TRUE(streamFlush(s)) << "the values wait for a flush that can write";
    streamClose(s);
    EXPECT_NE(hostRead(path), "old");
}

}  // namespace

namespace {

int32_t busyCalls = 0;
// A weight other than 0 adds 1000, so a wrong argument breaks the count of 3 instead of passing as
// a call.
void countBusy(int32_t weight) { busyCalls += weight == 0 ? 1 : 1000; }

// The loading indicator is kept alive once per chunk, written or read.
TEST_F(ChunkStreamTest, BusySignalOncePerChunk) {
    auto saved = dataHooks.busySignalRedraw;
    dataHooks.busySignalRedraw = countBusy;
    std::string path = folder / "busy.bin";
    ChunkStream* w = streamCreate(path.c_str());
    // 755 bytes, cut into 255 + 255 + 245, make three chunks.
    std::string bytes(255 * 3 - 10, 'q');
    ASSERT_TRUE(streamSetChunkSize(w, 255));
    ASSERT_TRUE(streamWrite(w, streamTypeRaw, bytes.data(), int32_t(bytes.size())));
    // Reset after the write, and again after the file is opened, so the counts cover just the
    // flush and the read.
    busyCalls = 0;
    ASSERT_TRUE(streamFlushClose(w));
    EXPECT_EQ(busyCalls, 3);
    ChunkStream* r = streamOpenPath(path.c_str());
    busyCalls = 0;
    EXPECT_TRUE(streamRead(r, streamTypeRaw, bytes.data(), int32_t(bytes.size())));
    EXPECT_EQ(busyCalls, 3);
    streamClose(r);
    dataHooks.busySignalRedraw = saved;
}

}  // namespace
