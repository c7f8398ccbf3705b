#include "data/chunk_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

CodecBuffer bytesOf(const std::string& s) { return CodecBuffer(s.begin(), s.end()); }

CodecBuffer repeated(size_t n, uint8_t value) { return CodecBuffer(n, value); }

// Deterministic test data; the engine generator is not needed here.
CodecBuffer randomBytes(size_t n, uint32_t seed) {
    CodecBuffer out(n);
    for (auto& b : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = uint8_t(seed >> 24);
    }
    return out;
}

CodecBuffer concat(CodecBuffer a, const CodecBuffer& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Text-like data: words from a small vocabulary, spaces, some runs.
CodecBuffer textLike(size_t n) {
    static const char* words[] = {"sprite", "layer", "  ", "texture", "====", "brush", "\n", "0000"};
    CodecBuffer out;
    uint32_t seed = 7;
    while (out.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 8];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        out.push_back(' ');
    }
    out.resize(n);
    return out;
}

using Codec = bool (*)(CodecBuffer&);

struct CodecPair {
    const char* name;
    Codec encode;
    Codec decode;
};

const CodecPair kCodecs[] = {
    {"fill", fillEncode, fillDecode},
    {"rle", rleEncode, rleDecode},
    {"huffman", huffmanEncode, huffmanDecode},
};

// Every codec on every block: an encoder that answers true must decode back to
// the same bytes; one that answers false must leave them untouched.
TEST(ChunkCodecs, RoundTripOrUntouched) {
    // Fibonacci-like counts make the deepest code tree a block can have.
    CodecBuffer deep;
    for (uint32_t v = 0, a = 1, b = 1; v < 22; ++v, b = a + b, a = b - a)
        deep.insert(deep.end(), a, uint8_t(v));
    CodecBuffer alternating;
    for (int i = 0; i < 4096; ++i) alternating.push_back(uint8_t((i / 2) % 2 ? 'x' : 'y'));

    struct Case {
        const char* name;
        CodecBuffer data;
        bool fill, rle, huffman;  // expected encoder answers
    } cases[] = {
        {"empty", {}, true, false, false},
        {"one byte", {0x41}, true, false, false},
        {"two equal", {7, 7}, true, false, false},
        {"all equal 4096", repeated(4096, 0xAB), true, true, true},
        {"all equal 65535", repeated(65535, 0), true, true, true},
        {"all equal 65536", repeated(65536, 0), false, false, false},
        {"random 4096", randomBytes(4096, 1), false, false, false},
        {"text 4096", textLike(4096), false, true, true},
        {"text 65535", textLike(65535), false, true, true},
        {"deep tree", deep, false, true, true},
        // Runs of two followed by a change: every run costs as much as its bytes.
        {"pairs", alternating, false, false, true},
    };
    for (const Case& c : cases) {
        for (const CodecPair& codec : kCodecs) {
            bool expected = codec.encode == fillEncode ? c.fill
                          : codec.encode == rleEncode  ? c.rle
                                                       : c.huffman;
            CodecBuffer buffer = c.data;
            bool encoded = codec.encode(buffer);
            EXPECT_EQ(encoded, expected) << c.name << " / " << codec.name;
            if (!encoded) {
                EXPECT_EQ(buffer, c.data) << c.name << " / " << codec.name;
                continue;
            }
            if (codec.encode != fillEncode) {
                EXPECT_LT(buffer.size(), c.data.size()) << c.name << " / " << codec.name;
            }
            EXPECT_TRUE(codec.decode(buffer)) << c.name << " / " << codec.name;
            EXPECT_EQ(buffer, c.data) << c.name << " / " << codec.name;
        }
    }
}

// Huffman blocks whose codes run from one bit to far past any lookup table,
// in blocks from a few bytes to the largest: short codes decode in pairs,
// long ones through further tables or the tree, in the middle of the data
// and at its very end.
TEST(ChunkCodecs, HuffmanRoundTripsEveryCodeLength) {
    uint32_t seed = 5;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Byte v with weight about 2^-(v / step): step 1 gives codes 1 to ~17
    // bits long, larger steps spread 8 to 12-bit codes over many values.
    auto skewed = [&next](size_t n, uint32_t step) {
        CodecBuffer out(n);
        for (auto& b : out) {
            int v = 0;
            while (v < 255 && (next() & 0xFFFF) < 0x8000u + 0x8000u / step * (step - 1)) ++v;
            b = uint8_t(v);
        }
        return out;
    };
    // Fibonacci weights shuffled through the block: codes past 20 bits.
    auto deepShuffled = [&next](size_t n) {
        CodecBuffer out;
        for (uint32_t v = 0, a = 1, b = 1; out.size() < n; v = (v + 1) % 22, b = a + b, a = b - a) {
            if (v == 0) a = b = 1;
            out.insert(out.end(), std::min<size_t>(a, n - out.size()), uint8_t(v));
        }
        for (size_t i = n - 1; i > 0; --i) std::swap(out[i], out[next() % (i + 1)]);
        return out;
    };
    // Pixels: an opaque alpha byte, then noisy colour bytes.
    auto pixels = [&next](size_t n) {
        CodecBuffer out(n);
        for (size_t i = 0; i < n; ++i) out[i] = i % 4 == 3 ? 0xFF : uint8_t(i / 64 + next() % 9);
        return out;
    };
    struct Case {
        const char* name;
        CodecBuffer data;
    } cases[] = {
        {"skewed 1, 37 bytes", skewed(37, 1)},
        {"skewed 1, 4096", skewed(4096, 1)},
        {"skewed 1, 65535", skewed(65535, 1)},
        {"skewed 4, 4096", skewed(4096, 4)},
        {"skewed 16, 4096", skewed(4096, 16)},
        {"skewed 16, 65535", skewed(65535, 16)},
        {"deep, 4096", deepShuffled(4096)},
        {"deep, 65535", deepShuffled(65535)},
        {"pixels, 4096", pixels(4096)},
        {"pixels, 65535", pixels(65535)},
    };
    for (const Case& c : cases) {
        CodecBuffer buffer = c.data;
        ASSERT_TRUE(huffmanEncode(buffer)) << c.name;
        EXPECT_TRUE(huffmanDecode(buffer)) << c.name;
        EXPECT_EQ(buffer, c.data) << c.name;
    }
}

// Blocks worked out by hand from the block layouts.
TEST(ChunkCodecs, ExactBytes) {
    CodecBuffer sevenThenFive = concat(repeated(7, 'A'), bytesOf("BCDEF"));
    CodecBuffer runsOf300 = concat(repeated(299, 'x'), {'y'});
    struct Case {
        const char* name;
        Codec encode;
        CodecBuffer data;
        CodecBuffer coded;
    } cases[] = {
        {"fill 4096 zeros", fillEncode, repeated(4096, 0), {0x00, 0x10, 0x00}},
        {"fill empty", fillEncode, {}, {0x00, 0x00, 0x00}},
        {"rle run then literals", rleEncode, sevenThenFive,
         {0x0C, 0x00, 0x05, 'A', 0x84, 'B', 'C', 'D', 'E', 'F'}},
        // Runs are cut at 129; the last byte is always a literal.
        {"rle long run", rleEncode, runsOf300,
         {0x2C, 0x01, 0x7F, 'x', 0x7F, 'x', 0x27, 'x', 0x80, 'y'}},
        // A remainder of one after a full run becomes a one-byte literal.
        {"rle run of 130", rleEncode, concat(repeated(130, 'q'), bytesOf("rs")),
         {0x84, 0x00, 0x7F, 'q', 0x80, 'q', 0x81, 'r', 's'}},
        // lowest 0x61, highest 0x62, presence 1 1, W 3, counts 5 and 3, length 8;
        // 'b' (the smaller count) gets the code 1, 'a' the code 0.
        {"huffman two values", huffmanEncode, bytesOf("abaabbaa"),
         {0x61, 0x62, 0x8F, 0x0E, 0x01, 0x00, 0x32}},
        // Equal counts: the larger value gets the code 1.
        {"huffman equal counts", huffmanEncode, bytesOf("abababbaab"),
         {0x61, 0x62, 0x8F, 0x56, 0x01, 0x00, 0x6A, 0x02}},
        // One value only: the header alone, no data bits.
        {"huffman one value", huffmanEncode, repeated(9, 'z'),
         {0x7A, 0x7A, 0x49, 0x26, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        CodecBuffer buffer = c.data;
        ASSERT_TRUE(c.encode(buffer)) << c.name;
        EXPECT_EQ(buffer, c.coded) << c.name;
    }
    CodecBuffer fiveThenFive = concat(repeated(5, 'A'), bytesOf("BCDEF"));
    EXPECT_FALSE(rleEncode(fiveThenFive)) << "a block as long as the data is refused";
}

// The codec a chunk gets, for the options of its stream.
TEST(ChunkCodecs, ChooseCodec) {
    CodecBuffer distinctRuns;
    for (int v = 0; v < 256; ++v) distinctRuns.insert(distinctRuns.end(), 129, uint8_t(v));
    CodecBuffer runsOfText;
    for (int i = 0; i < 64; ++i)
        for (char c : std::string("abcdabcaab")) runsOfText.insert(runsOfText.end(), 6, uint8_t(c));

    struct Case {
        const char* name;
        CodecOptions options;
        CodecBuffer data;
        uint8_t letter;
        size_t size;  // coded size, 0 = not checked
    } cases[] = {
        {"zeros", {}, repeated(4096, 0), codecFill, 3},
        {"one byte is filled", {true, true}, {9}, codecFill, 3},
        {"two different, no option", {}, {1, 2}, codecStored, 2},
        {"rle only", {false, true}, concat(repeated(7, 'A'), bytesOf("BCDEF")), codecRle, 10},
        {"rle only, no gain", {false, true}, concat(repeated(5, 'A'), bytesOf("BCDEF")), codecStored, 10},
        {"rle only, long run", {false, true}, concat(repeated(299, 'x'), {'y'}), codecRle, 10},
        {"huffman only", {true, false}, bytesOf("abaabbaa"), codecHuffman, 7},
        {"huffman, random", {true, true}, randomBytes(4096, 9), codecStored, 4096},
        {"runs of few values", {true, true}, runsOfText, codecRleHuffman, 0},
        {"runs of every value", {true, true}, distinctRuns, codecRle, 0},
        {"text", {true, true}, textLike(4096), codecHuffman, 0},
    };
    for (const Case& c : cases) {
        CodecBuffer buffer = c.data;
        uint8_t letter = chunkChooseCodec(c.options, buffer);
        EXPECT_EQ(letter, c.letter) << c.name;
        if (c.size) {
            EXPECT_EQ(buffer.size(), c.size) << c.name;
        }
        EXPECT_TRUE(chunkDecode(letter, buffer)) << c.name;
        EXPECT_EQ(buffer, c.data) << c.name;
    }
}

// Damaged blocks: the decoders never read or write past the block or the
// declared length, and answer false where the block cannot be decoded.
TEST(ChunkCodecs, DamagedBlocks) {
    // A long literal piece, then a repeat control that is the block's last
    // byte: the rest of the declared length stays zero.
    CodecBuffer literalThenControl = {0xE8, 0x03, 0xFE};
    CodecBuffer literalDecoded(1000, 0);
    for (uint8_t i = 1; i <= 127; ++i) {
        literalThenControl.push_back(i);
        literalDecoded[i - 1] = i;
    }
    literalThenControl.push_back(0x05);
    struct Case {
        const char* name;
        Codec decode;
        CodecBuffer block;
        bool ok;
        CodecBuffer decoded;  // checked when ok
    } cases[] = {
        {"fill empty", fillDecode, {}, false, {}},
        {"fill two bytes", fillDecode, {1, 0}, false, {}},
        {"rle one byte", rleDecode, {5}, false, {}},
        {"rle no pieces", rleDecode, {3, 0}, true, {0, 0, 0}},
        {"rle repeat control last", rleDecode, {4, 0, 0x7F}, true, {0, 0, 0, 0}},
        {"rle run past the length", rleDecode, {4, 0, 0x7F, 9, 0x00, 8}, true, {9, 9, 9, 9}},
        {"rle literal past the block", rleDecode, {3, 0, 0x85, 1, 2}, true, {1, 2, 0}},
        {"rle literal past the length", rleDecode, {2, 0, 0x82, 1, 2, 3}, true, {1, 2}},
        {"rle long literal, lone control", rleDecode, literalThenControl, true, literalDecoded},
        {"huffman empty", huffmanDecode, {}, false, {}},
        {"huffman highest below lowest", huffmanDecode, {0x62, 0x61, 0xFF, 0xFF, 0xFF, 0xFF}, false, {}},
        {"huffman header cut", huffmanDecode, {0x61, 0x62, 0x8F, 0x0E}, false, {}},
        {"huffman data missing", huffmanDecode, {0x61, 0x62, 0x8F, 0x0E, 0x01, 0x00}, false, {}},
        {"huffman one value", huffmanDecode, {0x7A, 0x7A, 0x49, 0x26, 0x00, 0x00}, true,
         repeated(9, 'z')},
        // Every count zero: no tree, the root is the leaf 255.
        {"huffman no counts", huffmanDecode, {0x00, 0x01, 0x83, 0x01, 0x00}, true,
         repeated(3, 255)},
    };
    for (const Case& c : cases) {
        CodecBuffer buffer = c.block;
        EXPECT_EQ(c.decode(buffer), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(buffer, c.decoded) << c.name;
        }
    }
}

// Every prefix and every single-byte corruption of valid blocks decodes
// without a fault (the sanitizer build checks the memory).
TEST(ChunkCodecs, TruncatedAndFlippedBlocks) {
    CodecBuffer data = textLike(3000);
    for (const CodecPair& codec : {kCodecs[1], kCodecs[2]}) {
        CodecBuffer block = data;
        ASSERT_TRUE(codec.encode(block)) << codec.name;
        for (size_t cut = 0; cut < block.size(); ++cut) {
            CodecBuffer b(block.begin(), block.begin() + cut);
            bool ok = codec.decode(b);
            if (codec.decode == huffmanDecode) {
                EXPECT_FALSE(ok) << "huffman cut at " << cut;
            } else {
                // A cut run-length block still gives the declared length.
                EXPECT_EQ(ok, cut >= 2) << "rle cut at " << cut;
                if (ok) {
                    EXPECT_EQ(b.size(), data.size()) << "rle cut at " << cut;
                }
            }
        }
        for (size_t at = 0; at < block.size(); at += 7) {
            CodecBuffer b = block;
            b[at] ^= 0x5A;
            codec.decode(b);
        }
    }
}

// The literal pairing rule: scan all nodes in order for the two parentless
// nodes with the smallest non-zero counts, a later node winning ties.
void referenceTree(const uint32_t counts[256], HuffmanTree& t) {
    for (int v = 0; v < 256; ++v) {
        t.counts[v] = counts[v];
        t.parent[v] = t.child0[v] = t.child1[v] = -1;
    }
    t.nodeCount = 256;
    t.root = 255;
    for (;;) {
        int smallest = -1, second = -1;
        for (int i = 0; i < t.nodeCount; ++i) {
            if (t.parent[i] >= 0 || t.counts[i] == 0) continue;
            if (smallest < 0 || t.counts[i] <= t.counts[smallest]) {
                second = smallest;
                smallest = i;
            } else if (second < 0 || t.counts[i] <= t.counts[second]) {
                second = i;
            }
        }
        if (second < 0) return;
        int node = t.nodeCount++;
        t.counts[node] = t.counts[smallest] + t.counts[second];
        t.parent[node] = -1;
        t.child0[node] = int16_t(second);
        t.child1[node] = int16_t(smallest);
        t.parent[smallest] = t.parent[second] = int16_t(node);
        t.root = node;
    }
}

TEST(ChunkCodecs, TreeFollowsPairingRule) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        uint32_t counts[256];
        uint32_t range = round % 4 == 0 ? 3 : round % 4 == 1 ? 40 : 70000;
        int used = int(next() % 257);
        for (int v = 0; v < 256; ++v) counts[v] = v < used && next() % 3 ? next() % range : 0;
        if (round == 199)  // sums that wrap to zero drop out
            for (int v = 0; v < 256; ++v) counts[v] = 0x80000000u;
        HuffmanTree expected, actual;
        referenceTree(counts, expected);
        huffmanBuildTree(counts, actual);
        ASSERT_EQ(actual.nodeCount, expected.nodeCount) << round;
        ASSERT_EQ(actual.root, expected.root) << round;
        for (int i = 256; i < expected.nodeCount; ++i) {
            ASSERT_EQ(actual.child0[i], expected.child0[i]) << round << " node " << i;
            ASSERT_EQ(actual.child1[i], expected.child1[i]) << round << " node " << i;
        }
    }
}

// A header whose counts build a chain 40 and more deep: codes far longer than
// 32 bits decode whole.
TEST(ChunkCodecs, HuffmanDecodesCodesLongerThan32Bits) {
    uint32_t counts[256] = {};
    counts[0] = counts[1] = counts[2] = 1;
    for (int v = 3, a = 1, b = 2; v < 45; ++v, b = a + b, a = b - a) counts[v] = uint32_t(b);
    HuffmanTree tree;
    referenceTree(counts, tree);
    auto codeOf = [&tree](int leaf) {
        std::string bits;
        for (int node = leaf; tree.parent[node] >= 0; node = tree.parent[node])
            bits.insert(bits.begin(), tree.child1[tree.parent[node]] == node ? '1' : '0');
        return bits;
    };
    const int message[] = {1, 44, 2, 0, 1, 30};
    std::string dataBits;
    for (int v : message) dataBits += codeOf(v);
    ASSERT_GT(codeOf(1).size(), 40u);

    std::string bits;
    auto put = [&bits](uint32_t value, int n) {
        for (int i = 0; i < n; ++i) bits += char('0' + ((value >> i) & 1));
    };
    put(0, 8);
    put(44, 8);
    for (int v = 0; v <= 44; ++v) put(1, 1);
    put(31, 5);
    for (int v = 0; v <= 44; ++v) put(counts[v], 31);
    put(6, 16);
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    bits += dataBits;
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    CodecBuffer block(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') block[i / 8] |= uint8_t(1 << (i % 8));

    CodecBuffer buffer = block;
    ASSERT_TRUE(huffmanDecode(buffer));
    EXPECT_EQ(buffer, (CodecBuffer{1, 44, 2, 0, 1, 30}));
    block.pop_back();
    EXPECT_FALSE(huffmanDecode(block)) << "the last code runs past the block";
}

}  // namespace
