// The voice mixer's cost per device chunk (1024 stereo frames): voices at
// their own speed and at a changed rate, which interpolates between frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/memory.h"
#include "shell/audio_device.h"

namespace {

AudioPcm* sinePcm(int64_t frames) {
    auto* pcm = static_cast<AudioPcm*>(memHeapAllocZero(sizeof(AudioPcm)));
    pcm->frameCount = frames;
    pcm->frames = static_cast<int16_t*>(memHeapAllocZero(size_t(frames) * 4));
    for (int64_t i = 0; i < frames; i++) {
        auto s = int16_t(4000 * sin(2 * M_PI * double(i) / 100));
        pcm->frames[2 * i] = pcm->frames[2 * i + 1] = s;
    }
    pcm->holders = 1;
    return pcm;
}

void mixVoices(benchmark::State& state, uint32_t rate) {
    const int32_t count = int32_t(state.range(0));
    AudioPcm* pcm = sinePcm(44100);
    std::vector<AudioVoice> voices(static_cast<size_t>(count));
    for (AudioVoice& v : voices) {
        audioVoiceInit(&v);
        audioVoiceSetPcm(&v, pcm);
        v.params.rate = rate;
        v.params.looped = 1;
        v.params.pan = 0x1000;
        v.playing = 1;  // as a play on an open device leaves it
    }
    std::vector<int16_t> chunk(2 * 1024);
    for (auto _ : state) {
        std::fill(chunk.begin(), chunk.end(), 0);
        audioMixInto(chunk.data(), 1024);
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * count);
    for (AudioVoice& v : voices) audioVoiceRelease(&v);
    audioPcmRelease(pcm);
}

void BM_MixVoicesOwnSpeed(benchmark::State& state) { mixVoices(state, 0x1000000); }
void BM_MixVoicesRate1_5(benchmark::State& state) { mixVoices(state, 0x1800000); }

BENCHMARK(BM_MixVoicesOwnSpeed)->Arg(1)->Arg(16);
BENCHMARK(BM_MixVoicesRate1_5)->Arg(1)->Arg(16);

}  // namespace
