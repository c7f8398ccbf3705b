#include "shell/audio/audio_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log_sink.h"
#include "core/memory.h"

namespace {

constexpr int32_t audioChunkFrames = 1024;

// SDL_mixer's entry points. The library (and the music and Ogg decoders it
// brings) is opened with dlopen when a game first needs it, for music or an
// Ogg sample; until then SDL's own audio plays the voices and decodes WAVE
// samples.
#define MIXER_FUNCTIONS(F)                                                                                  \
    F(Mix_Init) F(Mix_OpenAudio) F(Mix_QuerySpec) F(Mix_CloseAudio) F(Mix_SetPostMix) F(Mix_LoadWAV_RW) \
    F(Mix_FreeChunk) F(Mix_LoadMUSType_RW) F(Mix_FreeMusic) F(Mix_VolumeMusic) F(Mix_PlayMusic)          \
    F(Mix_HaltMusic) F(Mix_PlayingMusic)
#define MIXER_POINTER(name) decltype(&::name) name;
#define MIXER_RESOLVE(name) \
    ok = ok && (sdlAudio.mixer.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name))) != nullptr;

struct Mixer {
    MIXER_FUNCTIONS(MIXER_POINTER)
};

// Everything the driver keeps.
struct SdlAudio {
    Mixer mixer;
    const char* mixerFile = "libSDL_mixer-1.2.so.0";
    bool subsystemUp;  // SDL's audio subsystem is initialised
    bool mixerTried;
    bool mixerUp;      // SDL_mixer loaded and its decoders started
    bool open;
    bool mixerOpen;    // the open device is SDL_mixer's
    int32_t frequency;  // asked at the open
    void (*voicesMix)(int16_t*, int32_t);
};

SdlAudio sdlAudio;

// Loads SDL_mixer once a process; false, for good and with one line in the
// default log, when it cannot be.
bool mixerLoad() {
    if (sdlAudio.mixerTried) return sdlAudio.mixerUp;
    sdlAudio.mixerTried = true;
    void* library = dlopen(sdlAudio.mixerFile, RTLD_NOW | RTLD_LOCAL);
    bool ok = library != nullptr;
    MIXER_FUNCTIONS(MIXER_RESOLVE)
    if (!ok) {
        std::string line = std::string("Sound: the library ") + sdlAudio.mixerFile + " cannot be loaded\n";
        logSinkWriteText(&defaultLog, line.c_str());
        return false;
    }
    // Once a process: SDL_mixer 1.2 frees twice when Mix_Quit follows a
    // second Mix_Init, and its decoders need no unloading.
    sdlAudio.mixer.Mix_Init(MIX_INIT_OGG | MIX_INIT_MOD);
    sdlAudio.mixerUp = true;
    return true;
}

// SDL's callback while the device is SDL's own: silence, then the voices.
void plainCallback(void*, Uint8* stream, int length) {
    memset(stream, 0, size_t(length));
    if (sdlAudio.voicesMix) sdlAudio.voicesMix(reinterpret_cast<int16_t*>(stream), length / 4);
}

// SDL_mixer's post-mix hook: the music is in the stream already.
void postMix(void*, Uint8* stream, int length) {
    if (sdlAudio.voicesMix) sdlAudio.voicesMix(reinterpret_cast<int16_t*>(stream), length / 4);
}

// The voices mix 16-bit stereo frames only.
bool formatFits(Uint16 format, int channels, int frequency) {
    return format == AUDIO_S16SYS && channels == 2 && frequency > 0;
}

int32_t plainOpen(int32_t frequency) {
    SDL_AudioSpec want{}, got{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = audioChunkFrames;
    want.callback = plainCallback;
    if (SDL_OpenAudio(&want, &got) < 0) return 0;
    if (!formatFits(got.format, got.channels, got.freq)) {
        SDL_CloseAudio();
        return 0;
    }
    SDL_PauseAudio(0);
    return got.freq;
}

int32_t mixerOpen(int32_t frequency) {
    if (sdlAudio.mixer.Mix_OpenAudio(frequency, AUDIO_S16SYS, 2, audioChunkFrames) < 0) return 0;
    int gotFrequency = 0, gotChannels = 0;
    Uint16 gotFormat = 0;
    if (!sdlAudio.mixer.Mix_QuerySpec(&gotFrequency, &gotFormat, &gotChannels) ||
        !formatFits(gotFormat, gotChannels, gotFrequency)) {
        sdlAudio.mixer.Mix_CloseAudio();
        return 0;
    }
    sdlAudio.mixer.Mix_SetPostMix(postMix, nullptr);
    return gotFrequency;
}

// The sound libraries under SDL (ALSA first) print lines of their own on
// standard error while they look for a device: on a machine without one,
// a screen of them before the program's own line that says what failed.
// Standard error goes to /dev/null while the device is sought.
struct QuietStandardError {
    int saved = -1;
    QuietStandardError() {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        fflush(stderr);
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0) dup2(null, 2);
        close(null);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;
};

int32_t sdlOpen(int32_t frequency, void (*mix)(int16_t*, int32_t)) {
    QuietStandardError quiet;
    if (!sdlAudio.subsystemUp) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return 0;
        sdlAudio.subsystemUp = true;
    }
    sdlAudio.voicesMix = mix;
    sdlAudio.mixerOpen = sdlAudio.mixerUp;
    int32_t got = sdlAudio.mixerUp ? mixerOpen(frequency) : plainOpen(frequency);
    sdlAudio.open = got > 0;
    sdlAudio.frequency = frequency;
    if (!sdlAudio.open) sdlAudio.voicesMix = nullptr;
    return got;
}

void sdlClose() {
    if (!sdlAudio.open) return;
    if (sdlAudio.mixerOpen) {
        sdlAudio.mixer.Mix_HaltMusic();
        sdlAudio.mixer.Mix_SetPostMix(nullptr, nullptr);
        sdlAudio.mixer.Mix_CloseAudio();
    } else {
        SDL_CloseAudio();
    }
    sdlAudio.voicesMix = nullptr;
    sdlAudio.open = false;
}

// SDL_mixer loaded and the open device handed over to it; false when it
// cannot be, with SDL's own device back as it was.
bool mixerReady() {
    if (!sdlAudio.open) return false;
    if (sdlAudio.mixerOpen) return true;
    if (!mixerLoad()) return false;
    void (*mix)(int16_t*, int32_t) = sdlAudio.voicesMix;
    sdlClose();
    if (sdlOpen(sdlAudio.frequency, mix) > 0) return true;
    sdlAudio.mixerUp = false;  // the device refused SDL_mixer: the voices play on without it
    sdlOpen(sdlAudio.frequency, mix);
    return false;
}

void sdlQuit() {
    if (!sdlAudio.subsystemUp) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudio.subsystemUp = false;
}

void sdlLock() { SDL_LockAudio(); }
void sdlUnlock() { SDL_UnlockAudio(); }

// The converted frames in a block of the audio layer's, 4 bytes to spare.
int16_t* framesCopy(const void* from, int64_t frameCount) {
    auto* frames = static_cast<int16_t*>(memHeapAllocZero(size_t(frameCount) * 4 + 4));
    memcpy(frames, from, size_t(frameCount) * 4);
    return frames;
}

// A WAVE file through SDL's loader and converter, as SDL_mixer would.
int16_t* wavDecode(const void* bytes, int64_t size, int64_t* frameCount) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return nullptr;
    SDL_AudioSpec wave{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &wave, &data, &length)) return nullptr;
    SDL_AudioCVT cvt{};
    int16_t* frames = nullptr;
    if (SDL_BuildAudioCVT(&cvt, wave.format, wave.channels, wave.freq, AUDIO_S16SYS, 2, sdlAudio.frequency) >= 0) {
        int sampleBytes = (wave.format & 0xFF) / 8 * wave.channels;
        cvt.len = sampleBytes > 0 ? int(length) & ~(sampleBytes - 1) : 0;
        // The converter counts the grown buffer in an int.
        bool fits = int64_t(cvt.len) * cvt.len_mult <= INT_MAX;
        cvt.buf = fits ? static_cast<Uint8*>(SDL_malloc(size_t(cvt.len) * size_t(cvt.len_mult) + 4)) : nullptr;
        if (cvt.buf) {
            memcpy(cvt.buf, data, size_t(cvt.len));
            if (SDL_ConvertAudio(&cvt) == 0) {
                *frameCount = int64_t(cvt.len_cvt / 4);
                frames = framesCopy(cvt.buf, *frameCount);
            }
            SDL_free(cvt.buf);
        }
    }
    SDL_FreeWAV(data);
    return frames;
}

// Any other sample file through SDL_mixer.
int16_t* mixerDecode(const void* bytes, int64_t size, int64_t* frameCount) {
    if (!mixerReady()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return nullptr;
    Mix_Chunk* chunk = sdlAudio.mixer.Mix_LoadWAV_RW(rw, 1);
    if (!chunk) return nullptr;
    *frameCount = int64_t(chunk->alen / 4);
    int16_t* frames = framesCopy(chunk->abuf, *frameCount);
    sdlAudio.mixer.Mix_FreeChunk(chunk);
    return frames;
}

int16_t* sdlDecode(const void* bytes, int64_t size, int64_t* frameCount) {
    if (!sdlAudio.open || !bytes || size <= 0 || size > INT_MAX) return nullptr;
    if (size >= 4 && memcmp(bytes, "RIFF", 4) == 0) return wavDecode(bytes, size, frameCount);
    return mixerDecode(bytes, size, frameCount);
}

void* sdlMusicLoad(const void* bytes, int64_t size, AudioMusicKind kind) {
    if (!bytes || size <= 0 || size > INT_MAX || !mixerReady()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return nullptr;
    return sdlAudio.mixer.Mix_LoadMUSType_RW(rw, kind == audioMusicOgg ? MUS_OGG : MUS_MOD, 1);
}

// Music exists only once SDL_mixer is in, so these find it loaded.
void sdlMusicFree(void* music) { sdlAudio.mixer.Mix_FreeMusic(static_cast<Mix_Music*>(music)); }

int mixVolume(uint16_t volume) {
    int v = int(volume) * MIX_MAX_VOLUME / 0x8000;
    return v > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : v;
}

void sdlMusicVolume(uint16_t volume) {
    if (sdlAudio.mixerOpen) sdlAudio.mixer.Mix_VolumeMusic(mixVolume(volume));
}

bool sdlMusicPlay(void* music, bool looped, uint16_t volume) {
    if (!sdlAudio.mixerOpen) return false;
    sdlMusicVolume(volume);
    // SDL_mixer plays once for 1 and endlessly for -1.
    return sdlAudio.mixer.Mix_PlayMusic(static_cast<Mix_Music*>(music), looped ? -1 : 1) == 0;
}

void sdlMusicHalt() {
    if (sdlAudio.mixerOpen) sdlAudio.mixer.Mix_HaltMusic();
}

bool sdlMusicPlaying() { return sdlAudio.mixerOpen && sdlAudio.mixer.Mix_PlayingMusic() != 0; }

}  // namespace

void audioSdlMixerFile(const char* file) {
    if (sdlAudio.open) return;
    sdlAudio.mixerFile = file;
    sdlAudio.mixerTried = sdlAudio.mixerUp = false;
}

const AudioDriver audioSdl = {"sdl",        sdlOpen,      sdlClose,       sdlQuit,      sdlLock,
                              sdlUnlock,    sdlDecode,    sdlMusicLoad,   sdlMusicFree, sdlMusicPlay,
                              sdlMusicVolume, sdlMusicHalt, sdlMusicPlaying};
