#include "shell/sound_file.h"

#include <cstring>

namespace {

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool refuse(const char** reason, const char* why) {
    *reason = why;
    return false;
}

// Channels and rate as the converters take them.
bool layoutCheck(uint32_t channels, uint32_t rate, const char** reason) {
    if (channels < 1 || channels > 2) return refuse(reason, "not one or two channels");
    if (rate < soundFileMinRate || rate > soundFileMaxRate) return refuse(reason, "a rate outside 1000 to 192000 Hz");
    return true;
}

// The format chunk: plain PCM of 8 or 16 bits; the decoders' ADPCM paths
// are not trusted with damaged block sizes.
bool wavFormatCheck(const uint8_t* fmt, uint32_t length, const char** reason) {
    if (length < 16) return refuse(reason, "a short format chunk");
    if (read16(fmt) != 1) return refuse(reason, "not PCM");
    uint16_t bits = read16(fmt + 14);
    if (bits != 8 && bits != 16) return refuse(reason, "not 8 or 16 bits a sample");
    return layoutCheck(read16(fmt + 2), read32(fmt + 4), reason);
}

// The decoder reads chunks one after the other without the pad byte of an
// odd-sized one, and wants the format chunk before any chunk but "fact" and
// "LIST": chunks are walked the same way, so the format checked is the one
// it reads, and an odd size before the data is refused.
bool wavFileCheck(const uint8_t* bytes, int64_t size, const char** reason) {
    if (size < 12 || memcmp(bytes + 8, "WAVE", 4) != 0) return refuse(reason, "not a WAVE file");
    bool formatSeen = false;
    for (int64_t at = 12;;) {
        if (size - at < 8) return refuse(reason, formatSeen ? "no data chunk" : "no format chunk");
        const uint8_t* id = bytes + at;
        uint32_t length = read32(bytes + at + 4);
        at += 8;
        if (int64_t(length) > size - at) return refuse(reason, "a chunk runs past the end of the file");
        if (formatSeen && memcmp(id, "data", 4) == 0) return true;
        if (!formatSeen) {
            if (memcmp(id, "fmt ", 4) == 0) {
                if (!wavFormatCheck(bytes + at, length, reason)) return false;
                formatSeen = true;
            } else if (memcmp(id, "fact", 4) != 0 && memcmp(id, "LIST", 4) != 0) {
                return refuse(reason, "no format chunk first");
            }
        }
        if (length & 1) return refuse(reason, "a chunk of odd size before the data");
        at += length;
    }
}

}  // namespace

bool soundOggFileCheck(const uint8_t* bytes, int64_t size, const char** reason) {
    // The first page: a 27-byte header, its segment table, then the
    // identification packet: 1 "vorbis", version, channels, rate.
    if (size < 27 || memcmp(bytes, "OggS", 4) != 0) return refuse(reason, "not an Ogg file");
    int64_t packet = 27 + int64_t(bytes[26]);
    if (size - packet < 16) return refuse(reason, "a short first page");
    const uint8_t* id = bytes + packet;
    if (memcmp(id, "\x01vorbis", 7) != 0 || read32(id + 7) != 0) return refuse(reason, "not Vorbis");
    return layoutCheck(id[11], read32(id + 12), reason);
}

bool soundSampleFileCheck(const uint8_t* bytes, int64_t size, const char** reason) {
    if (!bytes || size < 4) return refuse(reason, "too short");
    if (memcmp(bytes, "RIFF", 4) == 0) return wavFileCheck(bytes, size, reason);
    if (memcmp(bytes, "OggS", 4) == 0) return soundOggFileCheck(bytes, size, reason);
    return refuse(reason, "neither WAVE nor Ogg");
}
