#pragma once
// The chunk stream's own codecs: fill, run-length, Huffman and run-length then
// Huffman. Every codec works in place on a byte buffer. An encoder replaces the
// bytes by their coded form and answers true, or leaves them untouched and
// answers false. A decoder replaces the coded bytes by the decoded ones and
// answers false on a damaged block, never reading or writing past it.
// All block lengths are 16-bit fields: no codec describes more than 65535 bytes.
#include <cstdint>
#include <vector>

using CodecBuffer = std::vector<uint8_t>;

// Codec letters as stored in a chunk head.
enum : uint8_t {
    codecStored = 0,
    codecFill = 'F',
    codecRle = 'R',
    codecHuffman = 'h',
    codecRleHuffman = 'H',
};

// The stream options that decide which codecs a chunk may try.
struct CodecOptions {
    bool huffman = false;
    bool rle = false;
};

// Codes the chunk in place with the best codec the options allow; returns the
// letter to store in the chunk head.
uint8_t chunkChooseCodec(CodecOptions options, CodecBuffer& buffer);
// Decodes in place by the letter. Letters without a codec leave the bytes as
// stored and answer true.
bool chunkDecode(uint8_t letter, CodecBuffer& buffer);

// Three bytes {u16 length, value} when every byte is the same (empty included).
bool fillEncode(CodecBuffer& buffer);
bool fillDecode(CodecBuffer& buffer);
// True only when the block is shorter than the data (4..65535 bytes).
bool rleEncode(CodecBuffer& buffer);
// Pieces that would pass the declared length are cut there; what no piece
// covers is zero.
bool rleDecode(CodecBuffer& buffer);
// True only when the block is shorter than the data (1..65535 bytes).
bool huffmanEncode(CodecBuffer& buffer);
bool huffmanDecode(CodecBuffer& buffer);

// The code tree: leaves 0..255 are the byte values, inner nodes count up
// from 256 in the order they were made.
struct HuffmanTree {
    uint32_t counts[511];
    int16_t parent[511];
    int16_t child0[511];  // the second-smallest of the pair: code bit 0
    int16_t child1[511];  // the smallest of the pair: code bit 1
    int32_t nodeCount;
    int32_t root;  // the last node made, 255 when none was made
};

// Builds the tree from 256 counts: each step joins the two parentless nodes
// with the smallest non-zero counts, a later node winning among equal counts.
void huffmanBuildTree(const uint32_t counts[256], HuffmanTree& tree);
