#include "shell/audio/audio_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cstring>

#include "core/memory.h"

namespace {

constexpr int32_t audioChunkFrames = 1024;

bool sdlAudioUp = false;  // SDL's audio subsystem is initialised
void (*voicesMix)(int16_t*, int32_t) = nullptr;

// SDL_mixer's post-mix hook: the music is in the stream already.
void postMix(void*, Uint8* stream, int length) {
    if (voicesMix) voicesMix(reinterpret_cast<int16_t*>(stream), length / 4);
}

int32_t sdlOpen(int32_t frequency, void (*mix)(int16_t*, int32_t)) {
    if (!sdlAudioUp) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return 0;
        sdlAudioUp = true;
    }
    // Once a process: SDL_mixer 1.2 frees twice when Mix_Quit follows a
    // second Mix_Init, and its decoders need no unloading.
    static bool decodersUp = false;
    if (!decodersUp) {
        Mix_Init(MIX_INIT_OGG | MIX_INIT_MOD);
        decodersUp = true;
    }
    if (Mix_OpenAudio(frequency, AUDIO_S16SYS, 2, audioChunkFrames) < 0) return 0;
    int gotFrequency = 0, gotChannels = 0;
    Uint16 gotFormat = 0;
    // The voices mix 16-bit stereo frames only.
    if (!Mix_QuerySpec(&gotFrequency, &gotFormat, &gotChannels) || gotFormat != AUDIO_S16SYS || gotChannels != 2 ||
        gotFrequency <= 0) {
        Mix_CloseAudio();
        return 0;
    }
    voicesMix = mix;
    Mix_SetPostMix(postMix, nullptr);
    return gotFrequency;
}

void sdlClose() {
    Mix_HaltMusic();
    Mix_SetPostMix(nullptr, nullptr);
    voicesMix = nullptr;
    Mix_CloseAudio();
}

void sdlQuit() {
    if (!sdlAudioUp) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioUp = false;
}

void sdlLock() { SDL_LockAudio(); }
void sdlUnlock() { SDL_UnlockAudio(); }

int16_t* sdlDecode(const void* bytes, int64_t size, int64_t* frameCount) {
    if (!bytes || size <= 0 || size > INT_MAX) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) return nullptr;
    *frameCount = int64_t(chunk->alen / 4);
    auto* frames = static_cast<int16_t*>(memHeapAllocZero(size_t(*frameCount) * 4 + 4));
    memcpy(frames, chunk->abuf, size_t(*frameCount) * 4);
    Mix_FreeChunk(chunk);
    return frames;
}

void* sdlMusicLoad(const void* bytes, int64_t size, AudioMusicKind kind) {
    if (!bytes || size <= 0 || size > INT_MAX) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
    if (!rw) return nullptr;
    return Mix_LoadMUSType_RW(rw, kind == audioMusicOgg ? MUS_OGG : MUS_MOD, 1);
}

void sdlMusicFree(void* music) { Mix_FreeMusic(static_cast<Mix_Music*>(music)); }

int mixVolume(uint16_t volume) {
    int v = int(volume) * MIX_MAX_VOLUME / 0x8000;
    return v > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : v;
}

void sdlMusicVolume(uint16_t volume) { Mix_VolumeMusic(mixVolume(volume)); }

bool sdlMusicPlay(void* music, bool looped, uint16_t volume) {
    sdlMusicVolume(volume);
    // SDL_mixer plays once for 1 and endlessly for -1.
    return Mix_PlayMusic(static_cast<Mix_Music*>(music), looped ? -1 : 1) == 0;
}

void sdlMusicHalt() { Mix_HaltMusic(); }
bool sdlMusicPlaying() { return Mix_PlayingMusic() != 0; }

}  // namespace

const AudioDriver audioSdl = {"sdl",        sdlOpen,      sdlClose,       sdlQuit,      sdlLock,
                              sdlUnlock,    sdlDecode,    sdlMusicLoad,   sdlMusicFree, sdlMusicPlay,
                              sdlMusicVolume, sdlMusicHalt, sdlMusicPlaying};
