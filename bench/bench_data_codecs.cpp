// Encode and decode throughput of the chunk codecs against zlib (deflate level
// 6, inflate) on the same synthetic record text, cut into stream-sized chunks;
// then both side by side on the project's own files and two RGBA images, with
// the speed ratio in the output.
#include "data/chunk_codecs.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Measures chunkChooseCodec and chunkDecode against zlib on the same bytes cut into the same
// chunks. The first four benchmarks run one coder each over generated text and report bytes per
// second and a size ratio. The two side-by-side ones run both coders within each iteration, time
// them with their own clock and publish the results as counters. Each input is built once, on
// first use, and then shared by reference, so it must stay unmodified. Coded sizes count four
// extra bytes per chunk for both coders, which keeps the ratios comparable.
constexpr size_t kTextSize = 1 << 20;

// Record-file-like text: rows of typed fields with names and numbers.
const CodecBuffer& syntheticText() {
    // The function-local static runs the lambda on the first call only; later calls return the
    // same buffer.
    static CodecBuffer text = [] {
        static const char* types[] = {"INTEGER", "FLOAT", "ATOM", "VECTOR", "ATOMS"};
        static const char* names[] = {"PosX", "PosY", "Texture", "Speed", "SpriteScale",
                                      "Brush", "Layer", "Frames", "Colour", "Sound"};
        std::string out;
        uint32_t seed = 1;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            // Uses bits 16 to 30 of the state, because the low bits of a generator modulo a power
            // of two repeat after short periods.
            return (seed >> 16) & 0x7fff;
        };
        char line[128];
        for (int row = 0; out.size() < kTextSize; ++row) {
            std::snprintf(line, sizeof line, "BEGIN sprite actor_%d\n", row);
            out += line;
            // Each record gets three to eight field lines. The count is drawn once, in the loop's
            // initialiser.
            for (unsigned f = 0, n = 3 + next() % 6; f < n; ++f) {
                std::snprintf(line, sizeof line, "    %s %s = %u %u.%02u\n", types[next() % 5],
                              names[next() % 10], next() % 1000, next() % 100, next() % 100);
                out += line;
            }
            out += "END\n\n";
        }
        // The loop ends at or past the target, so the last record is cut off to give exactly
        // kTextSize bytes, the size reportRatio divides by.
        out.resize(kTextSize);
        return CodecBuffer(out.begin(), out.end());
    }();
    return text;
}

// Calls each(pointer, length) on consecutive slices, the last one shorter if the size does not
// divide evenly. With 65,535-byte chunks the 1,048,576 bytes give 16 full slices and one of 16
// bytes. chunkSize must be above zero, or the loop would not advance.
template <typename Each>
void forEachChunk(size_t chunkSize, Each each) {
    const CodecBuffer& text = syntheticText();
    for (size_t at = 0; at < text.size(); at += chunkSize) {
        size_t n = text.size() - at < chunkSize ? text.size() - at : chunkSize;
        each(text.data() + at, n);
    }
}

// coded is the total of one pass over the text, so a ratio below 1 means it shrank. Throughput
// counts plain bytes for encoders and decoders alike.
void reportRatio(benchmark::State& state, size_t coded) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
    state.counters["ratio"] = double(coded) / double(kTextSize);
}

void BM_ChunkEncode(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    CodecOptions options{true, state.range(1) != 0};
    size_t coded = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so that the ratio describes one pass and not the sum of
        // them all.
        coded = 0;
        forEachChunk(chunkSize, [&](const uint8_t* p, size_t n) {
            // The encoder replaces the buffer's content with the coded bytes, so each chunk needs
            // a fresh copy of the text. That copy is part of the measured time.
            CodecBuffer buffer(p, p + n);
            benchmark::DoNotOptimize(chunkChooseCodec(options, buffer));
            coded += buffer.size() + 4;
        });
    }
    reportRatio(state, coded);
}

// Encodes every chunk before the timed loop and keeps the codec letter beside the bytes, since
// chunkDecode needs it to pick the matching decoder.
void BM_ChunkDecode(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    CodecOptions options{true, state.range(1) != 0};
    struct Coded {
        uint8_t letter;
        CodecBuffer bytes;
    };
    std::vector<Coded> chunks;
    size_t coded = 0;
    forEachChunk(chunkSize, [&](const uint8_t* p, size_t n) {
        CodecBuffer buffer(p, p + n);
        uint8_t letter = chunkChooseCodec(options, buffer);
        coded += buffer.size() + 4;
        chunks.push_back({letter, buffer});
    });
    for (auto _ : state) {
        for (const Coded& c : chunks) {
            // Decoding happens in place, so it works on a copy and leaves the coded chunk intact
            // for the next iteration.
            CodecBuffer buffer = c.bytes;
            if (!chunkDecode(c.letter, buffer)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    reportRatio(state, coded);
}

void BM_ZlibDeflate(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    // compressBound is zlib's worst case for a full chunk, so this one buffer has room for the
    // output of every call.
    std::vector<Bytef> out(compressBound(uLong(chunkSize)));
    size_t coded = 0;
    for (auto _ : state) {
        coded = 0;
        forEachChunk(chunkSize, [&](const uint8_t* p, size_t n) {
            // compress2 reads the capacity from size and writes the coded length back to it, so it
            // must be set again before each call.
            uLongf size = uLongf(out.size());
            compress2(out.data(), &size, p, uLong(n), 6);
            coded += size + 4;
        });
    }
    reportRatio(state, coded);
}

void BM_ZlibInflate(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    std::vector<std::vector<Bytef>> chunks;
    size_t coded = 0;
    forEachChunk(chunkSize, [&](const uint8_t* p, size_t n) {
        std::vector<Bytef> out(compressBound(uLong(n)));
        uLongf size = uLongf(out.size());
        compress2(out.data(), &size, p, uLong(n), 6);
        out.resize(size);
        coded += size + 4;
        chunks.push_back(std::move(out));
    });
    // One full chunk is enough room, as no stored chunk was made from more than chunkSize bytes.
    std::vector<Bytef> plain(chunkSize);
    for (auto _ : state) {
        for (const auto& c : chunks) {
            uLongf size = uLongf(plain.size());
            if (uncompress(plain.data(), &size, c.data(), uLong(c.size())) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(plain.data());
        }
    }
    reportRatio(state, coded);
}

// ---- side by side on the project's own files ----

constexpr size_t kFilesSize = 10 << 20;
// One image takes 512 * 512 * 4 = 1,048,576 bytes, so the pair adds 2 MB to the 10 MB of files.
constexpr int kImageSide = 512;

// The source tree's text files in path order, repeated up to 10 MB.
CodecBuffer projectFiles() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const char* folder : {"core", "data", "script", "shell", "render", "objects", "tests", "bench", "tools"}) {
        // With an error code the iterator does not throw when a folder can't be opened: ec gets
        // set, the loop ends and the next folder is tried.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(fs::path(TOLMI_SOURCE_DIR) / folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) paths.push_back(it->path());
    }
    // Directory iteration has no specified order; sorting makes the same tree give the same input.
    std::sort(paths.begin(), paths.end());
    CodecBuffer all;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Without any file content the fill loop below would insert nothing and never end; a single
    // line feed lets it finish.
    if (all.empty()) all.push_back('\n');
    CodecBuffer out;
    while (out.size() < kFilesSize) out.insert(out.end(), all.begin(), all.begin() + std::min(all.size(), kFilesSize - out.size()));
    return out;
}

// Two 512 x 512 ARGB images: a noisy gradient like a photograph, and a
// sprite sheet of flat shapes on a transparent ground.
void appendImages(CodecBuffer& out) {
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7fff;
    };
    // Appends the low byte first whatever the machine's byte order: 0xFFE04030 becomes 30 40 E0
    // FF.
    auto put = [&out](uint32_t c) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(c >> (8 * k)));
    };
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) {
            // Red and green reach 255 before the noise of 0 to 7 is added, so they can pass a
            // byte; the masks below wrap them, for example 262 to 6, and keep them out of the
            // neighbouring channel.
            uint32_t r = uint32_t(x / 2 + next() % 8), g = uint32_t(y / 2 + next() % 8), b = uint32_t((x + y) / 4);
            put(0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
        }
    static const uint32_t colours[] = {0xFFE04030u, 0xFF30A050u, 0xFF2050D0u, 0xFFF0F0F0u, 0xFF000000u};
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x) {
            int cx = x % 64 - 32, cy = y % 64 - 32;
            // Numbers the 64-pixel cells row by row, eight to a row, modulo 5. Pixel (130, 70) is
            // in column 2 of row 1, so 10 % 5 gives cell 0.
            int cell = (x / 64 + y / 64 * 8) % 5;
            // The squared radius shrinks with the cell number, from 576 (24 pixels) for cell 0 to
            // 416 (about 20 pixels) for cell 4.
            bool inside = cx * cx + cy * cy < 24 * 24 - cell * 40;
            // The outer three to four pixels of a disc form a black outline; cell 4 is black
            // throughout.
            bool edge = inside && cx * cx + cy * cy >= 21 * 21 - cell * 40;
            put(!inside ? 0u : edge ? colours[4] : colours[cell]);
        }
}

const CodecBuffer& sideBySideInput() {
    static CodecBuffer input = [] {
        CodecBuffer in = projectFiles();
        appendImages(in);
        return in;
    }();
    return input;
}

// One input chunk in both coded forms. size is the plain length, against which the decoded result
// is checked.
struct CodedChunk {
    uint8_t letter;
    CodecBuffer ours;
    std::vector<Bytef> zlib;
    size_t size;
};

// Encodes the whole input with both coders ahead of timing. The two out parameters are reset here
// and receive the total coded sizes.
std::vector<CodedChunk> codedChunks(size_t chunkSize, size_t* oursBytes, size_t* zlibBytes) {
    const CodecBuffer& in = sideBySideInput();
    std::vector<CodedChunk> chunks;
    *oursBytes = *zlibBytes = 0;
    for (size_t at = 0; at < in.size(); at += chunkSize) {
        size_t n = std::min(chunkSize, in.size() - at);
        // ours starts as the plain bytes; the call below turns them into coded ones and returns
        // the letter to decode them with.
        CodedChunk c{0, CodecBuffer(in.begin() + long(at), in.begin() + long(at + n)), {}, n};
        c.letter = chunkChooseCodec(CodecOptions{true, true}, c.ours);
        c.zlib.resize(compressBound(uLong(n)));
        uLongf size = uLongf(c.zlib.size());
        compress2(c.zlib.data(), &size, in.data() + at, uLong(n), 6);
        c.zlib.resize(size);
        *oursBytes += c.ours.size() + 4;
        *zlibBytes += size + 4;
        chunks.push_back(std::move(c));
    }
    return chunks;
}

// The steady clock never runs backwards, so a change of the system time can't distort a
// measurement.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration decodes every chunk with both decoders in turn, so a busy
// machine slows both alike; the counters give MB/s of decoded bytes and the
// ratio ours / inflate (above 1: ours is faster).
void BM_DecodeSideBySide(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    size_t oursBytes, zlibBytes;
    std::vector<CodedChunk> chunks = codedChunks(chunkSize, &oursBytes, &zlibBytes);
    double oursSeconds = 0, zlibSeconds = 0;
    CodecBuffer buffer;
    std::vector<Bytef> plain(chunkSize);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const CodedChunk& c : chunks) {
            buffer.assign(c.ours.begin(), c.ours.end());
            // The length is compared as well, so a decode that reports success but yields the
            // wrong amount of data still fails the benchmark.
            if (!chunkDecode(c.letter, buffer) || buffer.size() != c.size) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(buffer.data());
        }
        oursSeconds += secondsSince(start);
        start = std::chrono::steady_clock::now();
        for (const CodedChunk& c : chunks) {
            uLongf size = uLongf(plain.size());
            if (uncompress(plain.data(), &size, c.zlib.data(), uLong(c.zlib.size())) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(plain.data());
        }
        zlibSeconds += secondsSince(start);
    }
    double decoded = double(sideBySideInput().size()) * double(state.iterations());
    state.counters["ours_MB/s"] = decoded / oursSeconds / 1e6;
    state.counters["inflate_MB/s"] = decoded / zlibSeconds / 1e6;
    // Both sides process the same bytes, so the speed ratio is the inverse ratio of the times: 2 s
    // for ours against 3 s for inflate gives 1.5.
    state.counters["ours/inflate"] = zlibSeconds / oursSeconds;
    state.counters["ours_size"] = double(oursBytes) / double(sideBySideInput().size());
    state.counters["zlib_size"] = double(zlibBytes) / double(sideBySideInput().size());
}

// The encoders the same way: ours (huffman and rle) against deflate level 6.
void BM_EncodeSideBySide(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    const CodecBuffer& in = sideBySideInput();
    double oursSeconds = 0, zlibSeconds = 0;
    CodecBuffer buffer;
    std::vector<Bytef> out(compressBound(uLong(chunkSize)));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < in.size(); at += chunkSize) {
            size_t n = std::min(chunkSize, in.size() - at);
            // Refills the buffer with plain text, because the previous call left coded bytes in
            // it. assign can reuse the existing capacity.
            buffer.assign(in.begin() + long(at), in.begin() + long(at + n));
            benchmark::DoNotOptimize(chunkChooseCodec(CodecOptions{true, true}, buffer));
        }
        oursSeconds += secondsSince(start);
        start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < in.size(); at += chunkSize) {
            uLongf size = uLongf(out.size());
            compress2(out.data(), &size, in.data() + at, uLong(std::min(chunkSize, in.size() - at)), 6);
            benchmark::DoNotOptimize(out.data());
        }
        zlibSeconds += secondsSince(start);
    }
    double plain = double(in.size()) * double(state.iterations());
    state.counters["ours_MB/s"] = plain / oursSeconds / 1e6;
    state.counters["deflate_MB/s"] = plain / zlibSeconds / 1e6;
    state.counters["ours/deflate"] = zlibSeconds / oursSeconds;
}

// Arguments: chunk size, and for the engine's codecs whether "rle" is on.
BENCHMARK(BM_ChunkEncode)->Args({4096, 0})->Args({4096, 1})->Args({65535, 1});
BENCHMARK(BM_ChunkDecode)->Args({4096, 0})->Args({4096, 1})->Args({65535, 1});
BENCHMARK(BM_ZlibDeflate)->Arg(4096)->Arg(65535);
BENCHMARK(BM_ZlibInflate)->Arg(4096)->Arg(65535);
BENCHMARK(BM_DecodeSideBySide)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSideBySide)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace
