#include "data/chunk_codecs.h"

#include <algorithm>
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

// A node's sort key: its count above its number reversed. The smallest key
// is the smallest count, the later node first among equal counts: the order
// the pairing rule picks nodes in.
uint64_t nodeKey(uint32_t count, int node) { return uint64_t(count) << 16 | uint32_t(0xFFFF - node); }
int keyNode(uint64_t key) { return 0xFFFF - int(key & 0xFFFF); }

// Sorts the leaf keys, given in decreasing node order. Counts below 65536
// (every block the encoder writes) go through two stable counting passes on
// the count's bytes; larger ones, from damaged headers, through std::sort.
void sortLeafKeys(uint64_t* keys, int n) {
    uint32_t largest = 0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, uint32_t(keys[i] >> 16));
    if (largest > 0xFFFF) {
        std::sort(keys, keys + n);
        return;
    }
    uint64_t scratch[256];
    uint64_t* from = keys;
    uint64_t* to = scratch;
    for (int shift = 16; shift <= 24; shift += 8) {
        if (shift == 24 && largest <= 0xFF) break;
        int start[257] = {};
        for (int i = 0; i < n; ++i) ++start[((from[i] >> shift) & 0xFF) + 1];
        for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (int i = 0; i < n; ++i) to[start[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys) std::copy(from, from + n, keys);
}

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

// Decoding reads the data bits through a root table indexed by the next
// rootBits bits of the stream. An entry (one 64-bit word) gives up to four
// whole codes: bits 0-7 the bits they take together, bits 8-11 how many it
// keeps (1 to 4), bits 12-17 the first code's length, bits 32-63 the byte
// values, the first lowest. A code longer than the root table leads to a
// sub-table (kind 15): bits 0-7 rootBits, bits 32-35 the sub-table's index
// bits, bits 36-63 its offset. Sub-table entries hold one code each, their
// lengths counted from the end of the root bits; a code longer still (kind
// 0) holds in bits 32-47 the inner node reached, and the tree finishes it a
// bit at a time.
using DecodeEntry = uint64_t;

constexpr uint32_t kKindSub = 15;
constexpr size_t kDecodeSlack = 4 * 4 + 4;  // four lookups of four bytes, and one byte of the tree
constexpr int kMaxRootBits = 11;
constexpr int kMaxSubBits = 6;
constexpr uint32_t kMaxKept = 4;
// Each sub-table holds at most 64 entries and serves a node with at least
// min(7, its index bits + 1) leaves below it: 256 leaves fill at most this.
constexpr int kMaxSubEntries = 256 / 7 * 64 + 64;

constexpr DecodeEntry entryMake(uint32_t bits, uint32_t kind, uint32_t first, uint64_t payload) {
    return bits | kind << 8 | first << 12 | payload << 32;
}
constexpr DecodeEntry entrySingle(uint32_t value, uint32_t length) { return entryMake(length, 1, length, value); }
constexpr DecodeEntry entryNode(uint32_t node, uint32_t length) { return entryMake(length, 0, 0, node); }
constexpr DecodeEntry entrySub(uint32_t offset, uint32_t subBits, uint32_t length) {
    return entryMake(length, kKindSub, 0, subBits | uint64_t(offset) << 4);
}
constexpr uint32_t entryBits(DecodeEntry e) { return uint32_t(e & 0xFF); }
constexpr uint32_t entryKind(DecodeEntry e) { return uint32_t(e >> 8) & 15; }
constexpr uint32_t entryFirst(DecodeEntry e) { return uint32_t(e >> 12) & 63; }
constexpr uint32_t entryPayload(DecodeEntry e) { return uint32_t(e >> 32); }
constexpr uint32_t entrySubBits(DecodeEntry e) { return entryPayload(e) & 15; }
constexpr uint32_t entrySubOffset(DecodeEntry e) { return entryPayload(e) >> 4; }

// The codes of e followed by those of f, when they fit the root bits and
// the four bytes; else e.
DecodeEntry entryJoin(DecodeEntry e, DecodeEntry f, uint32_t rootBits) {
    uint32_t kept = entryKind(e), more = entryKind(f);
    uint32_t bits = entryBits(e) + entryBits(f);
    bool fits = kept >= 1 && kept <= kMaxKept && more >= 1 && kept + more <= kMaxKept && bits <= rootBits;
    if (!fits) return e;
    uint64_t values = entryPayload(e) | uint64_t(entryPayload(f)) << (8 * kept);
    return entryMake(bits, kept + more, entryFirst(e), values & 0xFFFFFFFFu);
}

struct DecodeTables {
    int rootBits;
    DecodeEntry root[1 << kMaxRootBits];
    DecodeEntry sub[kMaxSubEntries];
};

// The root table's size weighs filling it (about two steps an entry)
// against the codes it cannot finish (a sub-table step and a missed branch
// each, about six): the code lengths, weighted by their counts, decide.
int rootBitsFor(const HuffmanTree& tree) {
    int8_t depth[511];
    std::memset(depth, -1, sizeof depth);
    depth[tree.root] = 0;
    uint32_t longer[kMaxRootBits + 2] = {};  // counts by code length, the last for all longer
    for (int n = tree.root; n >= 256; --n) {
        if (depth[n] < 0) continue;
        int d = std::min(depth[n] + 1, kMaxRootBits + 1);
        depth[tree.child0[n]] = depth[tree.child1[n]] = int8_t(d);
    }
    for (int v = 0; v < 256; ++v)
        if (depth[v] >= 0) longer[depth[v]] += tree.counts[v];
    int best = 8;
    uint64_t bestCost = UINT64_MAX;
    for (int bits = 8; bits <= kMaxRootBits; ++bits) {
        uint64_t missed = 0;
        for (int d = bits + 1; d <= kMaxRootBits + 1; ++d) missed += longer[d];
        uint64_t cost = (uint64_t(2) << bits) + 6 * missed;
        if (cost < bestCost) {
            bestCost = cost;
            best = bits;
        }
    }
    return best;
}

// The depth of the deepest leaf below the node, counted from it, up to limit.
int depthBelow(const HuffmanTree& tree, int node, int limit) {
    struct Step {
        int16_t node;
        int16_t depth;
    };
    Step stack[2 * kMaxSubBits + 4];
    int top = 0, deepest = 0;
    stack[top++] = {int16_t(node), 0};
    while (top > 0) {
        Step s = stack[--top];
        deepest = std::max(deepest, int(s.depth));
        if (s.node <= 255 || s.depth == limit) continue;
        stack[top++] = {tree.child0[s.node], int16_t(s.depth + 1)};
        stack[top++] = {tree.child1[s.node], int16_t(s.depth + 1)};
    }
    return deepest;
}

// Fills table (1 << bits entries) with the codes below node, bits deep: a
// leaf above that depth fills every entry its code leads, an inner node at
// it makes the entry atDepth gives (a sub-table or a node for the tree).
template <typename AtDepth>
void fillBelow(const HuffmanTree& tree, int node, int bits, DecodeEntry* table, AtDepth atDepth) {
    struct Step {
        int16_t node;
        uint8_t depth;
        uint32_t code;
    };
    Step stack[2 * kMaxRootBits + 2];
    int top = 0;
    stack[top++] = {int16_t(node), 0, 0};
    while (top > 0) {
        Step s = stack[--top];
        if (s.node <= 255 || s.depth == bits) {
            DecodeEntry e = s.node <= 255 ? entrySingle(uint32_t(s.node), s.depth) : atDepth(s.node, s.depth);
            for (uint32_t j = s.code; j < (1u << bits); j += 1u << s.depth) table[j] = e;
            continue;
        }
        stack[top++] = {tree.child0[s.node], uint8_t(s.depth + 1), s.code};
        stack[top++] = {tree.child1[s.node], uint8_t(s.depth + 1), s.code | (1u << s.depth)};
    }
}

// largestSub: the most index bits of any sub-table made.
void buildDecodeTables(const HuffmanTree& tree, int rootBits, DecodeTables& t, int* largestSub) {
    t.rootBits = rootBits;
    uint32_t used = 0;
    fillBelow(tree, tree.root, rootBits, t.root, [&](int node, int depth) {
        uint32_t subBits = uint32_t(depthBelow(tree, node, kMaxSubBits));
        *largestSub = std::max(*largestSub, int(subBits));
        uint32_t offset = used;
        used += 1u << subBits;
        fillBelow(tree, node, int(subBits), t.sub + offset,
                  [](int deeper, int length) { return entryNode(uint32_t(deeper), uint32_t(length)); });
        return entrySub(offset, subBits, uint32_t(depth));
    });
    // Several codes an entry, in place: the bits left after the first code
    // index the codes that follow it. Upwards, so that entry (a smaller
    // index) is done already, and its first code is the one its index leads
    // to; entry 0 follows itself, its first code repeated.
    uint32_t bits = uint32_t(rootBits);
    DecodeEntry once = t.root[0];
    for (DecodeEntry zero = once;;) {
        DecodeEntry longer = entryJoin(zero, once, bits);
        if (longer == zero) break;
        zero = longer;
        t.root[0] = zero;
    }
    // Branch-free: the longer of the two joins that fit, else the single code.
    for (uint32_t i = 1; i < (1u << rootBits); ++i) {
        DecodeEntry e = t.root[i];
        uint32_t first = entryBits(e);
        DecodeEntry f = t.root[i >> first];
        uint32_t withAll = first + entryBits(f), withFirst = first + entryFirst(f);
        bool short1 = entryKind(e) == 1 && first < bits;
        bool codes = entryKind(f) - 1 < kMaxKept;
        bool okAll = short1 && entryKind(f) - 1 < kMaxKept - 1 && withAll <= bits;
        bool okFirst = short1 && codes && withFirst <= bits;
        uint64_t value = entryPayload(e);
        DecodeEntry joinAll = entryMake(withAll, 1 + entryKind(f), first, (value | uint64_t(entryPayload(f)) << 8) & 0xFFFFFFFFu);
        DecodeEntry joinFirst = entryMake(withFirst, 2, first, value | uint64_t(entryPayload(f) & 0xFF) << 8);
        t.root[i] = okAll ? joinAll : okFirst ? joinFirst : e;
    }
}

// The data bits: fast while at least 8 block bytes are left (whole 64-bit
// loads), one checked code at a time near the end and past the sub-tables.
struct DataReader {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t acc;
    int bits;

    void refillChecked() {
        while (bits <= 56 && p < end) {
            acc |= uint64_t(*p++) << bits;
            bits += 8;
        }
    }
    void take(int n) {
        acc >>= n;
        bits -= n;
    }
};

// Finishes a code from an inner node, a bit at a time; false when the block
// runs out.
bool walkChecked(const HuffmanTree& tree, int node, DataReader& r, uint8_t* out) {
    while (node > 255) {
        if (r.bits == 0) {
            r.refillChecked();
            if (r.bits == 0) return false;
        }
        node = (r.acc & 1) ? tree.child1[node] : tree.child0[node];
        r.take(1);
    }
    *out = uint8_t(node);
    return true;
}

// One code with every bit checked; false when the block runs out.
bool decodeOneChecked(const HuffmanTree& tree, const DecodeTables& t, DataReader& r, uint8_t* out) {
    r.refillChecked();
    DecodeEntry e = t.root[r.acc & ((1u << t.rootBits) - 1)];
    if (entryKind(e) != kKindSub) {
        if (int(entryFirst(e)) > r.bits) return false;
        r.take(int(entryFirst(e)));
        *out = uint8_t(entryPayload(e));
        return true;
    }
    if (int(entryBits(e)) > r.bits) return false;
    r.take(int(entryBits(e)));
    e = t.sub[entrySubOffset(e) + (r.acc & ((1u << entrySubBits(e)) - 1))];
    if (int(entryBits(e)) > r.bits) return false;
    r.take(int(entryBits(e)));
    if (entryKind(e) == 1) {
        *out = uint8_t(entryPayload(e));
        return true;
    }
    return walkChecked(tree, int(entryPayload(e)), r, out);
}

// Hot loop, on locals: after a refill at least 56 bits are counted and the
// lookups take at most 56 (root and sub-table bits each); a root entry
// stores four bytes and keeps one to four. The last group of lookups may
// run past the length, into the kDecodeSlack bytes behind it. A code longer
// than its sub-table goes through the checked path. Returns false on a
// damaged block; o and r tell where the fast part stopped.
template <int kLookups>
bool decodeFast(const HuffmanTree& tree, const DecodeTables& t, DataReader& r, uint8_t*& o, uint8_t* oEnd) {
    const uint32_t mask = (1u << t.rootBits) - 1;
    const uint8_t* p = r.p;
    const uint8_t* fastEnd = r.end - 8;
    uint64_t acc = r.acc;
    int bits = r.bits;
    while (o < oEnd && p <= fastEnd) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        acc |= word << bits;  // the bits above the count are the stream's next ones
        p += (63 - bits) >> 3;
        bits |= 56;
        for (int k = 0; k < kLookups; ++k) {
            DecodeEntry w = t.root[acc & mask];
            uint32_t kept = entryKind(w);
            if (kept == kKindSub) {
                acc >>= t.rootBits;
                bits -= t.rootBits;
                w = t.sub[entrySubOffset(w) + (acc & ((1u << entrySubBits(w)) - 1))];
                if (entryKind(w) == 0) {
                    // Deeper than the sub-table: the tree finishes it, checked
                    // (and never past the length, where bits may run out).
                    if (o >= oEnd) break;
                    acc >>= entryBits(w);
                    bits -= int(entryBits(w));
                    r = {p, r.end, acc, bits};
                    if (!walkChecked(tree, int(entryPayload(w)), r, o)) return false;
                    p = r.p;
                    acc = r.acc;
                    bits = r.bits;
                    ++o;
                    break;
                }
                kept = 1;
            }
            uint32_t values = entryPayload(w);
            std::memcpy(o, &values, 4);
            o += kept;
            acc >>= w & 63;
            bits -= int(w & 63);
        }
    }
    r = {p, r.end, acc, bits};
    // Codes past the length decode into the slack and count for nothing.
    if (o > oEnd) o = oEnd;
    return true;
}

bool huffmanDecodeData(const HuffmanTree& tree, DataReader& r, uint8_t* out, size_t length) {
    DecodeTables t;
    int subBits = 0;
    buildDecodeTables(tree, rootBitsFor(tree), t, &subBits);
    uint8_t* o = out;
    uint8_t* oEnd = out + length;
    // Four lookups a refill when four of the longest fit in 56 bits.
    bool ok = t.rootBits + subBits <= 14 ? decodeFast<4>(tree, t, r, o, oEnd) : decodeFast<3>(tree, t, r, o, oEnd);
    if (!ok) return false;
    for (; o < oEnd; ++o)
        if (!decodeOneChecked(tree, t, r, o)) return false;
    return true;
}

}  // namespace

void huffmanBuildTree(const uint32_t counts[256], HuffmanTree& tree) {
    uint64_t leaves[257];
    int leafCount = 0;
    for (int v = 0; v < 256; ++v) {
        tree.counts[v] = counts[v];
        tree.parent[v] = tree.child0[v] = tree.child1[v] = -1;
    }
    for (int v = 255; v >= 0; --v)
        if (counts[v] != 0) leaves[leafCount++] = nodeKey(counts[v], v);
    sortLeafKeys(leaves, leafCount);
    tree.nodeCount = 256;
    tree.root = 255;
    // Two sorted queues, the leaves and the inner nodes, each ended by a key
    // above every real one; the smallest key of all is at the front of one
    // of them. Inner sums rarely come out of order (only wrapped sums do),
    // so inserting from the back is short.
    constexpr uint64_t kEnd = UINT64_MAX;
    uint64_t inner[257];
    leaves[leafCount] = kEnd;
    inner[0] = kEnd;
    int leafAt = 0, innerAt = 0, innerEnd = 0;
    auto takeSmallest = [&]() {
        uint64_t leaf = leaves[leafAt], in = inner[innerAt];
        bool fromLeaves = leaf < in;
        leafAt += fromLeaves;
        innerAt += !fromLeaves;
        return keyNode(fromLeaves ? leaf : in);
    };
    while ((leafCount - leafAt) + (innerEnd - innerAt) >= 2) {
        int smallest = takeSmallest();
        int second = takeSmallest();
        int node = tree.nodeCount++;
        // Counts from a damaged header may wrap; a node whose sum wraps to 0
        // drops out of the pairing like any node of count 0.
        tree.counts[node] = tree.counts[smallest] + tree.counts[second];
        tree.parent[node] = -1;
        tree.child0[node] = int16_t(second);
        tree.child1[node] = int16_t(smallest);
        tree.parent[smallest] = tree.parent[second] = int16_t(node);
        tree.root = node;
        if (tree.counts[node] == 0) continue;
        uint64_t key = nodeKey(tree.counts[node], node);
        int j = innerEnd++;
        for (; j > innerAt && key < inner[j - 1]; --j) inner[j] = inner[j - 1];
        inner[j] = key;
        inner[innerEnd] = kEnd;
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
    // Pieces are expanded by whole 16-byte blocks into the slack past n
    // while the block still holds a whole piece; exactly near either end.
    constexpr size_t kSlack = 144;
    CodecBuffer out(n + kSlack, 0);
    const uint8_t* d = buffer.data();
    uint8_t* o = out.data();
    size_t pos = 2;
    size_t done = 0;
    size_t touched = 0;  // the end of the last whole block written
    while (pos + 129 <= size && done + kSlack <= n) {
        uint8_t control = d[pos++];
        size_t k = control >= 0x80 ? control - 127u : control + 2u;
        if (control >= 0x80) {
            for (size_t i = 0; i < k; i += 16) std::memcpy(o + done + i, d + pos + i, 16);
            pos += k;
        } else {
            uint8_t block[16];
            std::memset(block, d[pos++], 16);
            for (size_t i = 0; i < k; i += 16) std::memcpy(o + done + i, block, 16);
        }
        touched = done + (k + 15) / 16 * 16;
        done += k;
    }
    while (pos < size && done < n) {
        uint8_t control = d[pos++];
        if (control >= 0x80) {
            size_t k = control - 127u;
            if (k > size - pos) k = size - pos;
            if (k > n - done) k = n - done;
            std::memcpy(o + done, d + pos, k);
            pos += k;
            done += k;
        } else {
            if (pos >= size) break;  // a repeat control without its byte
            size_t k = control + 2u;
            if (k > n - done) k = n - done;
            std::memset(o + done, d[pos++], k);
            done += k;
        }
    }
    // Bytes past the last piece stay zero, also where a block overran them.
    if (touched > done) std::memset(o + done, 0, std::min(touched, n) - done);
    out.resize(n);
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
    // The decoder may write a few bytes past the length: room for them,
    // cut off afterwards.
    CodecBuffer out(length + kDecodeSlack);
    if (tree.root <= 255) {
        // No code was made: every byte is the lone leaf, read from no bits.
        if (length > 0) std::memset(out.data(), tree.root, length);
    } else {
        DataReader data{buffer.data() + reader.bytePos - size_t(reader.bits / 8), buffer.data() + buffer.size(), 0, 0};
        if (!huffmanDecodeData(tree, data, out.data(), length)) return false;
    }
    out.resize(length);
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
