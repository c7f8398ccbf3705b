#pragma once
// Sound tests record the mixer's output through SDL's "disk" audio driver:
// a game folder with "Sound" and "Music" in a temporary folder, sample and
// module files written by the test, the built-ins called as scripts call
// them, and the recorded 16-bit stereo frames measured afterwards.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/vfs.h"
#include "script/call_record.h"
#include "script/hooks.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"
#include "shell/install.h"
#include "shell/sound.h"

namespace soundtest {

constexpr int32_t rate = 44100;

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A sine wave of whole periods of periodFrames samples.
inline std::vector<int16_t> sine(int32_t frames, int32_t periodFrames, double amplitude) {
    std::vector<int16_t> s(size_t(frames), 0);
    for (int32_t i = 0; i < frames; i++) {
        s[size_t(i)] = int16_t(std::lround(amplitude * sin(2 * M_PI * i / periodFrames)));
    }
    return s;
}

// A mono 16-bit PCM "wav" file at 44100 Hz.
inline std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples) {
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b(44 + dataBytes, 0);
    memcpy(&b[0], "RIFF", 4);
    put32(b, 4, 36 + dataBytes);
    memcpy(&b[8], "WAVEfmt ", 8);
    put32(b, 16, 16);
    put16(b, 20, 1);  // PCM
    put16(b, 22, 1);  // mono
    put32(b, 24, rate);
    put32(b, 28, rate * 2);
    put16(b, 32, 2);
    put16(b, 34, 16);
    memcpy(&b[36], "data", 4);
    put32(b, 40, dataBytes);
    for (size_t i = 0; i < samples.size(); i++) put16(b, 44 + 2 * i, uint16_t(samples[i]));
    return b;
}

// The smallest module of the tracker format "it": one channel, one looped
// 16-bit sample holding one period of a sine (periodFrames long, played at
// 44100 Hz for the note C-5), one pattern of 64 rows that strikes the note
// on its first row, an order list of that pattern.
inline std::vector<uint8_t> itModule(int32_t periodFrames) {
    const size_t orders = 2, header = 0xC0 + orders + 4 + 4;
    const size_t sampleAt = header, patternAt = sampleAt + 80;
    std::vector<uint8_t> rows = {0x81, 0x03, 60, 1, 0};  // channel 1: note C-5, sample 1; end of row
    rows.resize(rows.size() + 63, 0);                    // 63 empty rows
    const size_t dataAt = patternAt + 8 + rows.size();
    std::vector<uint8_t> b(dataAt + size_t(periodFrames) * 2, 0);
    memcpy(&b[0], "IMPM", 4);
    put16(b, 0x20, orders);
    put16(b, 0x24, 1);       // samples
    put16(b, 0x26, 1);       // patterns
    put16(b, 0x28, 0x0214);  // made with
    put16(b, 0x2A, 0x0200);  // compatible with
    put16(b, 0x2C, 0x0009);  // stereo, linear slides
    b[0x30] = 128;           // global volume
    b[0x31] = 128;           // mixing volume
    b[0x32] = 6;             // speed
    b[0x33] = 125;           // tempo
    b[0x34] = 128;           // separation
    for (int c = 0; c < 64; c++) {
        b[0x40 + size_t(c)] = c == 0 ? 32 : 32 | 128;  // centre; the others off
        b[0x80 + size_t(c)] = 64;
    }
    b[0xC0] = 0;
    b[0xC1] = 255;  // end of the song
    put32(b, 0xC0 + orders, uint32_t(sampleAt));
    put32(b, 0xC0 + orders + 4, uint32_t(patternAt));
    memcpy(&b[sampleAt], "IMPS", 4);
    b[sampleAt + 0x11] = 64;                // global volume
    b[sampleAt + 0x12] = 0x01 | 0x02 | 0x10;  // has data, 16-bit, looped
    b[sampleAt + 0x13] = 64;                // volume
    b[sampleAt + 0x2E] = 1;                 // signed
    put32(b, sampleAt + 0x30, uint32_t(periodFrames));
    put32(b, sampleAt + 0x38, uint32_t(periodFrames));  // loop end
    put32(b, sampleAt + 0x3C, rate);                    // speed of C-5
    put32(b, sampleAt + 0x48, uint32_t(dataAt));
    put16(b, patternAt, uint32_t(rows.size()));
    put16(b, patternAt + 2, 64);
    memcpy(&b[patternAt + 8], rows.data(), rows.size());
    std::vector<int16_t> period = sine(periodFrames, periodFrames, 12000);
    for (int32_t i = 0; i < periodFrames; i++) put16(b, dataAt + 2 * size_t(i), uint16_t(period[size_t(i)]));
    return b;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline int64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// A game folder with "Sound" and "Music" made the current folder, the disk
// driver recording into a file beside them. Sound is shut down and the old
// current folder restored at the end.
struct SoundFolder {
    std::string root, recording, oldCwd;
    SoundFolder() {
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_sound_XXXXXX").string();
        if (mkdtemp(pattern.data())) root = pattern;
        std::filesystem::create_directories(root + "/Sound");
        std::filesystem::create_directories(root + "/Music");
        recording = root + "/recorded.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        vfsSetCurrentDir(root.c_str());
        valueSystemInit();
        shellInstall();
    }
    ~SoundFolder() {
        soundShutdown();
        tempReset();
        vfsSetCurrentDir(oldCwd.c_str());
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const { writeFile(root + "/" + name, bytes); }
    int64_t recorded() const { return fileSize(recording); }
    // Waits until the recording has grown to at least bytes: the driver
    // writes as fast as it mixes, so this is a matter of mixed data, not of
    // time. Gives up after a generous bound so a stuck device fails the test.
    bool waitRecorded(int64_t bytes) const {
        for (int i = 0; i < 60000; i++) {
            if (recorded() >= bytes) return true;
            SDL_Delay(1);
        }
        return false;
    }
    // Every recorded frame: left, right, left, right ...
    std::vector<int16_t> frames() const {
        std::ifstream in(recording, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(bytes.size() / 4 * 2);
        memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }
};

// Measures of the part of a recording where anything sounds.
struct Measure {
    int64_t frames = 0;  // from the first audible frame to the last
    double rmsLeft = 0, rmsRight = 0;
    double frequency = 0;  // by the zero crossings of the louder side
};

inline Measure measure(const std::vector<int16_t>& s, int64_t skipFrames = 0, int64_t maxFrames = -1) {
    Measure m;
    int64_t n = int64_t(s.size() / 2), first = -1, last = -1;
    for (int64_t i = 0; i < n; i++) {
        if (abs(s[size_t(2 * i)]) > 64 || abs(s[size_t(2 * i + 1)]) > 64) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return m;
    first += skipFrames;
    if (maxFrames >= 0 && last > first + maxFrames - 1) last = first + maxFrames - 1;
    if (last <= first) return m;
    m.frames = last - first + 1;
    double sl = 0, sr = 0;
    for (int64_t i = first; i <= last; i++) {
        sl += double(s[size_t(2 * i)]) * s[size_t(2 * i)];
        sr += double(s[size_t(2 * i + 1)]) * s[size_t(2 * i + 1)];
    }
    m.rmsLeft = sqrt(sl / double(m.frames));
    m.rmsRight = sqrt(sr / double(m.frames));
    int side = m.rmsRight > m.rmsLeft ? 1 : 0;
    int64_t crossings = 0;
    for (int64_t i = first + 1; i <= last; i++) {
        bool was = s[size_t(2 * (i - 1) + side)] < 0, is = s[size_t(2 * i + side)] < 0;
        if (was != is) crossings++;
    }
    m.frequency = double(crossings) / 2.0 / (double(m.frames) / rate);
    return m;
}

// Calls a built-in the way a compiled call does.
struct Call {
    CallRecord record{};
    Value result() const { return Value{record.resultType, record.result}; }
    int32_t integer() const { return record.resultType == typeInteger ? *static_cast<int32_t*>(record.result) : -999; }
    float real() const { return record.resultType == typeFloat ? *static_cast<float*>(record.result) : -999.0f; }
    uint32_t instance() const {
        return record.resultType == typeInstance ? *static_cast<uint32_t*>(record.result) : 0xFFFFFFFFu;
    }
};

inline Value argInt(int32_t x) { return tempInteger(x); }
inline Value argFloat(float x) { return tempFloat(x); }
inline Value argAtom(const char* name) { return tempAtom(atomIntern(name)); }
inline Value argInstance(uint32_t handle) {
    Value v = tempInstance();
    *static_cast<uint32_t*>(v.payload) = handle;
    return v;
}

// An INTEGERS temporary of n elements, all of one value.
inline Value argIntegers(int32_t n, int32_t value) {
    Value v = tempIntegers();
    auto* a = static_cast<SharedArray<int32_t>*>(v.payload);
    arrayInit(*a, n);
    for (int32_t i = 0; i < n; i++) a->data[i] = value;
    return v;
}

inline Call call(const char* name, std::initializer_list<Value> args) {
    Call c;
    SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
    int32_t i = 0;
    for (Value v : args) a->data[i++] = v;
    c.record.args = *a;
    BuiltinHandler handler = scriptProviderBuiltin(name);
    if (handler) handler(&c.record);
    return c;
}

}  // namespace soundtest
