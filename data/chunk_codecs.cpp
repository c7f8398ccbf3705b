#include "data/chunk_codecs.h"

#include <cassert>
#include <cstring>

namespace {

constexpr size_t kMaxBlock = 65535;  // every decoded length is a u16

void putU16(CodecBuffer& out, size_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Bits go least significant first; seen as bytes, stream bit k is bit k % 8
// of byte k / 8, which is what 32-bit little-endian words give. The output is
// sized beforehand: the writer fills exactly the bytes it was given.
struct BitWriter {
    uint8_t* out;
    uint64_t acc = 0;
    int bits = 0;

    // count <= 32
    void put(uint32_t value, int count) {
        acc |= uint64_t(value) << bits;
        bits += count;
        if (bits >= 32) {
            for (int i = 0; i < 4; ++i) out[i] = uint8_t(acc >> (8 * i));
            out += 4;
            acc >>= 32;
            bits -= 32;
        }
    }
    // Pads with zero bits up to the next byte.
    void finish() {
        for (; bits > 0; bits -= 8) {
            *out++ = uint8_t(acc);
            acc >>= 8;
        }
        acc = 0;
        bits = 0;
    }
};

// Every read is checked against the block: running out is a failure.
struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t bytePos = 0;
    uint64_t acc = 0;
    int bits = 0;

    void refill() {
        while (bits <= 56 && bytePos < size) {
            acc |= uint64_t(data[bytePos++]) << bits;
            bits += 8;
        }
    }
    // count <= 32
    bool get(int count, uint32_t& value) {
        if (bits < count) refill();
        if (bits < count) return false;
        value = count == 0 ? 0 : uint32_t(acc & ((uint64_t(1) << count) - 1));
        acc >>= count;
        bits -= count;
        return true;
    }
    // Drops the bits up to the next byte boundary of the block.
    void alignToByte() {
        int drop = bits & 7;
        acc >>= drop;
        bits -= drop;
    }
};

bool allBytesEqual(const CodecBuffer& buffer) {
    for (size_t i = 1; i < buffer.size(); ++i)
        if (buffer[i] != buffer[0]) return false;
    return true;
}

// RLE output with the size rule: a piece that would make the block reach the
// data's length ends the encoding.
struct RleWriter {
    CodecBuffer out;
    size_t limit;
    bool literals(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            size_t k = count < 128 ? count : 128;
            if (out.size() + 1 + k >= limit) return false;
            out.push_back(uint8_t(127 + k));
            out.insert(out.end(), bytes, bytes + k);
            bytes += k;
            count -= k;
        }
        return true;
    }
    bool run(uint8_t value, size_t count) {
        while (count >= 2) {
            size_t k = count < 129 ? count : 129;
            if (out.size() + 2 >= limit) return false;
            out.push_back(uint8_t(k - 2));
            out.push_back(value);
            count -= k;
        }
        return count == 0 || literals(&value, 1);
    }
};

bool heapBefore(const HuffmanTree& tree, int a, int b) {
    return tree.counts[a] < tree.counts[b] || (tree.counts[a] == tree.counts[b] && a > b);
}

// A small binary heap of parentless nodes ordered by count, later node first
// among equal counts: the order the pairing rule picks them in.
struct NodeHeap {
    int16_t items[256];
    int count = 0;
    const HuffmanTree& tree;

    explicit NodeHeap(const HuffmanTree& t) : tree(t) {}
    void push(int node) {
        int i = count++;
        while (i > 0) {
            int up = (i - 1) / 2;
            if (!heapBefore(tree, node, items[up])) break;
            items[i] = items[up];
            i = up;
        }
        items[i] = int16_t(node);
    }
    int pop() {
        int top = items[0];
        int last = items[--count];
        int i = 0;
        for (;;) {
            int c = 2 * i + 1;
            if (c >= count) break;
            if (c + 1 < count && heapBefore(tree, items[c + 1], items[c])) ++c;
            if (!heapBefore(tree, items[c], last)) break;
            items[i] = items[c];
            i = c;
        }
        if (count > 0) items[i] = int16_t(last);
        return top;
    }
};

// One code, root end at bit 0 of word 0. Trees from damaged headers can be
// 255 deep, so a code may span several words.
struct HuffmanCode {
    uint64_t words[4];
    int length;
};

void huffmanCodes(const HuffmanTree& tree, const uint32_t counts[256], HuffmanCode codes[256]) {
    int path[256];
    for (int v = 0; v < 256; ++v) {
        HuffmanCode& code = codes[v];
        code.length = 0;
        if (counts[v] == 0 || tree.root <= 255) continue;
        int depth = 0;
        for (int node = v; tree.parent[node] >= 0; node = tree.parent[node])
            path[depth++] = tree.child1[tree.parent[node]] == node ? 1 : 0;
        code.length = depth;
        code.words[0] = code.words[1] = code.words[2] = code.words[3] = 0;
        for (int i = 0; i < depth; ++i)
            if (path[depth - 1 - i]) code.words[i >> 6] |= uint64_t(1) << (i & 63);
    }
}

void putCode(BitWriter& writer, const HuffmanCode& code) {
    if (code.length <= 32) {
        writer.put(uint32_t(code.words[0]), code.length);
        return;
    }
    for (int done = 0; done < code.length; done += 32) {
        int piece = code.length - done < 32 ? code.length - done : 32;
        writer.put(uint32_t(code.words[done >> 6] >> (done & 63)), piece);
    }
}

constexpr int kTableBits = 10;

// Entries for every next-10-bits pattern: the leaf and its code length, or
// the inner node reached after 10 bits when the code is longer.
struct DecodeEntry {
    int16_t node;
    uint8_t length;
};

void buildDecodeTable(const HuffmanTree& tree, DecodeEntry* table) {
    struct Step {
        int16_t node;
        uint8_t depth;
        uint32_t code;
    };
    Step stack[2 * kTableBits + 2];
    int top = 0;
    stack[top++] = {int16_t(tree.root), 0, 0};
    while (top > 0) {
        Step s = stack[--top];
        if (s.node <= 255 || s.depth == kTableBits) {
            for (uint32_t j = 0; j < (1u << (kTableBits - s.depth)); ++j)
                table[s.code | (j << s.depth)] = {s.node, s.depth};
            continue;
        }
        stack[top++] = {tree.child0[s.node], uint8_t(s.depth + 1), s.code};
        stack[top++] = {tree.child1[s.node], uint8_t(s.depth + 1), s.code | (1u << s.depth)};
    }
}

bool huffmanDecodeData(const HuffmanTree& tree, BitReader& reader, uint8_t* out, size_t length) {
    DecodeEntry table[1 << kTableBits];
    buildDecodeTable(tree, table);
    // Hot loop: the table resolves codes of up to 10 bits at once; longer
    // codes finish one bit at a time. Every bit taken is checked.
    for (size_t i = 0; i < length; ++i) {
        if (reader.bits < 32) reader.refill();
        const DecodeEntry& e = table[reader.acc & ((1u << kTableBits) - 1)];
        if (e.length > reader.bits) return false;
        reader.acc >>= e.length;
        reader.bits -= e.length;
        int node = e.node;
        while (node > 255) {
            if (reader.bits == 0) {
                reader.refill();
                if (reader.bits == 0) return false;
            }
            node = (reader.acc & 1) ? tree.child1[node] : tree.child0[node];
            reader.acc >>= 1;
            reader.bits -= 1;
        }
        out[i] = uint8_t(node);
    }
    return true;
}

}  // namespace

void huffmanBuildTree(const uint32_t counts[256], HuffmanTree& tree) {
    NodeHeap heap(tree);
    for (int v = 0; v < 256; ++v) {
        tree.counts[v] = counts[v];
        tree.parent[v] = tree.child0[v] = tree.child1[v] = -1;
        if (counts[v] != 0) heap.push(v);
    }
    tree.nodeCount = 256;
    tree.root = 255;
    while (heap.count >= 2) {
        int smallest = heap.pop();
        int second = heap.pop();
        int node = tree.nodeCount++;
        // Counts from a damaged header may wrap; a node whose sum wraps to 0
        // drops out of the pairing like any node of count 0.
        tree.counts[node] = tree.counts[smallest] + tree.counts[second];
        tree.parent[node] = -1;
        tree.child0[node] = int16_t(second);
        tree.child1[node] = int16_t(smallest);
        tree.parent[smallest] = tree.parent[second] = int16_t(node);
        tree.root = node;
        if (tree.counts[node] != 0) heap.push(node);
    }
}

bool fillEncode(CodecBuffer& buffer) {
    if (buffer.size() > kMaxBlock || !allBytesEqual(buffer)) return false;
    uint8_t value = buffer.empty() ? 0 : buffer[0];
    size_t n = buffer.size();
    buffer.clear();
    putU16(buffer, n);
    buffer.push_back(value);
    return true;
}

bool fillDecode(CodecBuffer& buffer) {
    if (buffer.size() < 3) return false;
    size_t n = buffer[0] | size_t(buffer[1]) << 8;
    uint8_t value = buffer[2];
    buffer.assign(n, value);
    return true;
}

bool rleEncode(CodecBuffer& buffer) {
    size_t n = buffer.size();
    if (n < 4 || n > kMaxBlock) return false;
    const uint8_t* d = buffer.data();
    RleWriter writer{{}, n};
    writer.out.reserve(n);
    putU16(writer.out, n);
    size_t literalStart = 0;
    size_t pos = 0;
    while (pos < n) {
        if (n - pos >= 2) {
            // The last byte never joins a run, so it always ends up a literal.
            size_t end = pos + 1;
            while (end < n - 1 && d[end] == d[pos]) ++end;
            if (end - pos >= 2) {
                if (!writer.literals(d + literalStart, pos - literalStart)) return false;
                if (!writer.run(d[pos], end - pos)) return false;
                pos = end;
                literalStart = pos;
                continue;
            }
        }
        ++pos;
    }
    if (!writer.literals(d + literalStart, n - literalStart)) return false;
    buffer.swap(writer.out);
    return true;
}

bool rleDecode(CodecBuffer& buffer) {
    size_t size = buffer.size();
    if (size < 2) return false;
    size_t n = buffer[0] | size_t(buffer[1]) << 8;
    CodecBuffer out(n, 0);
    const uint8_t* d = buffer.data();
    size_t pos = 2;
    size_t done = 0;
    while (pos < size && done < n) {
        uint8_t control = d[pos++];
        if (control >= 0x80) {
            size_t k = control - 127u;
            if (k > size - pos) k = size - pos;
            if (k > n - done) k = n - done;
            std::memcpy(out.data() + done, d + pos, k);
            pos += k;
            done += k;
        } else {
            if (pos >= size) break;  // a repeat control without its byte
            size_t k = control + 2u;
            if (k > n - done) k = n - done;
            std::memset(out.data() + done, d[pos++], k);
            done += k;
        }
    }
    buffer.swap(out);
    return true;
}

bool huffmanEncode(CodecBuffer& buffer) {
    size_t n = buffer.size();
    if (n == 0 || n > kMaxBlock) return false;
    uint32_t counts[256] = {};
    for (uint8_t b : buffer) ++counts[b];
    int lowest = 0;
    while (counts[lowest] == 0) ++lowest;
    int highest = 255;
    while (counts[highest] == 0) --highest;
    uint32_t largest = 0;
    int present = 0;
    for (int v = lowest; v <= highest; ++v) {
        if (counts[v] > largest) largest = counts[v];
        if (counts[v] != 0) ++present;
    }
    int width = 0;
    for (uint64_t p = 1; p <= largest; p <<= 1) ++width;

    HuffmanTree tree;
    huffmanBuildTree(counts, tree);
    static_assert(sizeof(HuffmanCode) * 256 < 16384);
    HuffmanCode codes[256];
    huffmanCodes(tree, counts, codes);

    // Sizes first, so a block that would not be shorter costs no writing.
    size_t headerBits = 8 + 8 + size_t(highest - lowest + 1) + 5 + size_t(present) * width + 16;
    uint64_t dataBits = 0;
    if (lowest != highest)
        for (int v = lowest; v <= highest; ++v) dataBits += uint64_t(counts[v]) * codes[v].length;
    size_t total = (headerBits + 7) / 8 + size_t((dataBits + 7) / 8);
    if (total >= n) return false;

    CodecBuffer out(total);
    BitWriter writer{out.data()};
    writer.put(uint32_t(lowest), 8);
    writer.put(uint32_t(highest), 8);
    for (int v = lowest; v <= highest; ++v) writer.put(counts[v] != 0, 1);
    writer.put(uint32_t(width), 5);
    for (int v = lowest; v <= highest; ++v)
        if (counts[v] != 0) writer.put(counts[v], width);
    writer.put(uint32_t(n), 16);
    writer.finish();
    if (lowest != highest) {
        for (uint8_t b : buffer) putCode(writer, codes[b]);
        writer.finish();
    }
    assert(writer.out == out.data() + out.size());
    buffer.swap(out);
    return true;
}

bool huffmanDecode(CodecBuffer& buffer) {
    BitReader reader{buffer.data(), buffer.size()};
    uint32_t lowest, highest, width, length;
    if (!reader.get(8, lowest) || !reader.get(8, highest) || highest < lowest) return false;
    bool presence[256] = {};
    for (uint32_t v = lowest; v <= highest; ++v) {
        uint32_t bit;
        if (!reader.get(1, bit)) return false;
        presence[v] = bit != 0;
    }
    if (!reader.get(5, width)) return false;
    uint32_t counts[256] = {};
    for (uint32_t v = lowest; v <= highest; ++v)
        if (presence[v] && !reader.get(int(width), counts[v])) return false;
    if (!reader.get(16, length)) return false;
    reader.alignToByte();

    if (lowest == highest) {
        buffer.assign(length, uint8_t(lowest));
        return true;
    }
    HuffmanTree tree;
    huffmanBuildTree(counts, tree);
    CodecBuffer out(length);
    if (!huffmanDecodeData(tree, reader, out.data(), length)) return false;
    buffer.swap(out);
    return true;
}

uint8_t chunkChooseCodec(CodecOptions options, CodecBuffer& buffer) {
    if (allBytesEqual(buffer) && fillEncode(buffer)) return codecFill;
    if (options.huffman) {
        CodecBuffer copy;
        bool rleDone = false;
        if (options.rle) {
            copy = buffer;
            rleDone = rleEncode(copy);
        }
        bool huffmanDone = huffmanEncode(buffer);
        if (rleDone) {
            CodecBuffer both = copy;
            if (huffmanEncode(both)) {
                if (both.size() < buffer.size()) {
                    buffer.swap(both);
                    return codecRleHuffman;
                }
            } else if (copy.size() < buffer.size()) {
                buffer.swap(copy);
                return codecRle;
            }
        }
        return huffmanDone ? codecHuffman : codecStored;
    }
    if (options.rle) return rleEncode(buffer) ? codecRle : codecStored;
    return codecStored;
}

bool chunkDecode(uint8_t letter, CodecBuffer& buffer) {
    switch (letter) {
    case codecFill: return fillDecode(buffer);
    case codecRle: return rleDecode(buffer);
    case codecHuffman: return huffmanDecode(buffer);
    case codecRleHuffman: return huffmanDecode(buffer) && rleDecode(buffer);
    default: return true;  // stored, or a letter without a codec
    }
}
