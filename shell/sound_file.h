#pragma once
// Header checks of sample and music files, made before a decoder sees the
// bytes: the decoders convert to the device's format with fixed-size filter
// chains and trust the channel count and rate a header gives, so a file they
// cannot convert safely is refused here.
#include <cstdint>

// The rates a sample or an "ogg" piece may have, in Hz.
constexpr uint32_t soundFileMinRate = 1000;
constexpr uint32_t soundFileMaxRate = 192000;

// A sample file: RIFF "WAVE" with 8- or 16-bit PCM, or Ogg Vorbis; one or
// two channels at a rate within the bounds, every chunk up to the data
// inside the file. False with a short reason otherwise.
bool soundSampleFileCheck(const uint8_t* bytes, int64_t size, const char** reason);
// An Ogg Vorbis file's first header: one or two channels, a rate within the
// bounds.
bool soundOggFileCheck(const uint8_t* bytes, int64_t size, const char** reason);
