#pragma once
// The sound output behind the audio layer: a table of functions over SDL
// audio and SDL_mixer in the window program, and a dummy one (no device)
// that every program starts with.
#include <cstdint>

enum AudioMusicKind : int32_t { audioMusicModule = 1, audioMusicOgg = 2 };

struct AudioDriver {
    const char* name;
    // Opens 16-bit stereo output near the rate; mix runs on the audio thread,
    // with the lock held, after the music is in the stream. The rate got; 0
    // when the device is refused or gives another format.
    int32_t (*open)(int32_t frequency, void (*mix)(int16_t* frames, int32_t frameCount));
    void (*close)();
    // After a close: the audio system shut down.
    void (*quit)();
    void (*lock)();
    void (*unlock)();
    // A sample file's frames as 16-bit stereo at the open rate, in a block
    // from memHeapAlloc with 4 bytes to spare; null when it does not decode.
    int16_t* (*decode)(const void* bytes, int64_t size, int64_t* frameCount);
    // Music decoded from the file's bytes (which it keeps reading while it
    // lives); null when refused.
    void* (*musicLoad)(const void* bytes, int64_t size, AudioMusicKind kind);
    void (*musicFree)(void* music);
    // Plays from the start, looped or once, at the volume (0x8000 = 1.0,
    // nothing louder); false when refused.
    bool (*musicPlay)(void* music, bool looped, uint16_t volume);
    void (*musicVolume)(uint16_t volume);
    void (*musicHalt)();
    bool (*musicPlaying)();
};

extern const AudioDriver audioDummy;
// The driver in use: audioDummy until a program picks another.
extern const AudioDriver* audioDriver;
