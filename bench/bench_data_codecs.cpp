// Encode and decode throughput of the chunk codecs against zlib (deflate level
// 6, inflate) on the same synthetic record text, cut into stream-sized chunks.
#include "data/chunk_codecs.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

constexpr size_t kTextSize = 1 << 20;

// Record-file-like text: rows of typed fields with names and numbers.
const CodecBuffer& syntheticText() {
    static CodecBuffer text = [] {
        static const char* types[] = {"INTEGER", "FLOAT", "ATOM", "VECTOR", "ATOMS"};
        static const char* names[] = {"PosX", "PosY", "Texture", "Speed", "SpriteScale",
                                      "Brush", "Layer", "Frames", "Colour", "Sound"};
        std::string out;
        uint32_t seed = 1;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7fff;
        };
        char line[128];
        for (int row = 0; out.size() < kTextSize; ++row) {
            std::snprintf(line, sizeof line, "BEGIN sprite actor_%d\n", row);
            out += line;
            for (unsigned f = 0, n = 3 + next() % 6; f < n; ++f) {
                std::snprintf(line, sizeof line, "    %s %s = %u %u.%02u\n", types[next() % 5],
                              names[next() % 10], next() % 1000, next() % 100, next() % 100);
                out += line;
            }
            out += "END\n\n";
        }
        out.resize(kTextSize);
        return CodecBuffer(out.begin(), out.end());
    }();
    return text;
}

template <typename Each>
void forEachChunk(size_t chunkSize, Each each) {
    const CodecBuffer& text = syntheticText();
    for (size_t at = 0; at < text.size(); at += chunkSize) {
        size_t n = text.size() - at < chunkSize ? text.size() - at : chunkSize;
        each(text.data() + at, n);
    }
}

void reportRatio(benchmark::State& state, size_t coded) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
    state.counters["ratio"] = double(coded) / double(kTextSize);
}

void BM_ChunkEncode(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    CodecOptions options{true, state.range(1) != 0};
    size_t coded = 0;
    for (auto _ : state) {
        coded = 0;
        forEachChunk(chunkSize, [&](const uint8_t* p, size_t n) {
            CodecBuffer buffer(p, p + n);
            benchmark::DoNotOptimize(chunkChooseCodec(options, buffer));
            coded += buffer.size() + 4;
        });
    }
    reportRatio(state, coded);
}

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
            CodecBuffer buffer = c.bytes;
            if (!chunkDecode(c.letter, buffer)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    reportRatio(state, coded);
}

void BM_ZlibDeflate(benchmark::State& state) {
    size_t chunkSize = size_t(state.range(0));
    std::vector<Bytef> out(compressBound(uLong(chunkSize)));
    size_t coded = 0;
    for (auto _ : state) {
        coded = 0;
        forEachChunk(chunkSize, [&](const uint8_t* p, size_t n) {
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

// Arguments: chunk size, and for the engine's codecs whether "rle" is on.
BENCHMARK(BM_ChunkEncode)->Args({4096, 0})->Args({4096, 1})->Args({65535, 1});
BENCHMARK(BM_ChunkDecode)->Args({4096, 0})->Args({4096, 1})->Args({65535, 1});
BENCHMARK(BM_ZlibDeflate)->Arg(4096)->Arg(65535);
BENCHMARK(BM_ZlibInflate)->Arg(4096)->Arg(65535);

}  // namespace
