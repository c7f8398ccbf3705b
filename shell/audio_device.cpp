/*
 * Mixes sample voices into the driver's output stream and keeps music ready across a close and
 * reopen of the device. A voice with frames sits in a linked list that audioMixInto walks on the
 * audio thread, so changes to the list, to a voice's play state or to its frames are made under
 * the driver's lock. Music is decoded and played by the driver; here its file bytes, parameters
 * and place in a second list are kept, so that an open can decode it anew. Closing stops the
 * voices and remembers the music that was playing, which the next open starts again.
 */
#include "shell/audio_device.h"

#include <climits>
#include <cstring>

#include "core/memory.h"

struct AudioMusic {
    uint8_t* bytes;  // the file, kept so that a reopened device can decode it again
    int64_t size;
    AudioMusicKind kind;
    void* music;  // the driver's; null while the device is closed or the decoder refused
    // Outlives the driver's music: volume and looping are handed over at each play, so a reopen
    // keeps them.
    AudioParams params;
    AudioMusic* next;
};

namespace {

struct AudioDevice {
    bool open;
    int32_t frequency;
    AudioVoice* voices;  // every voice that has frames, for the mixer
    AudioMusic* musics;
    // Stays set after unlooped music has run out; whether it still sounds is the driver's to say.
    AudioMusic* playingMusic;  // the one the driver was last told to play
    AudioMusic* resumeMusic;   // playing when the device closed: plays again at the reopen
    bool used;                 // frames decoded, a voice given frames or music loaded since the open
};

AudioDevice audioDevice;

// Holds the driver's lock for a scope, which keeps the mixer out while voices change.
struct AudioLock {
    AudioLock() { audioDriver->lock(); }
    ~AudioLock() { audioDriver->unlock(); }
};

// Limits a sum to 16 bits, so that loud voices flatten at the peak instead of wrapping round:
// 30000 + 10000 gives 32767.
int16_t sampleClamp(int32_t s) {
    if (s > INT16_MAX) return INT16_MAX;
    if (s < INT16_MIN) return INT16_MIN;
    return int16_t(s);
}

// Linear pan: the far side fades out, the near side stays at full volume.
void voiceGains(const AudioParams& p, float* left, float* right) {
    float volume = float(p.volume) / 32768.0f;
    // Pan runs from -0x4000 (left) to 0x4000 (right). At full volume 0x2000 gives side 0.5, so
    // left 0.5 and right 1.0.
    int32_t pan = p.pan < -0x4000 ? -0x4000 : (p.pan > 0x4000 ? 0x4000 : p.pan);
    float side = float(pan) / 16384.0f;
    *left = volume * (side > 0.0f ? 1.0f - side : 1.0f);
    *right = volume * (side < 0.0f ? 1.0f + side : 1.0f);
}

// Adds one voice into the stream, interpolating between frames; runs on the
// audio thread with the audio lock held.
void voiceMix(AudioVoice* v, int16_t* out, int32_t frames) {
    const AudioPcm* pcm = v->pcm;
    // Positions are 32.32 fixed point: the frame index in the high half, the fraction in the low
    // half. A rate of 0x01000000 makes a step of exactly one frame per output frame.
    const uint64_t end = uint64_t(pcm->frameCount) << 32;
    const uint64_t step = uint64_t(v->params.rate) << 8;  // 8.24 to 32.32
    float gainLeft, gainRight;
    voiceGains(v->params, &gainLeft, &gainRight);
    uint64_t pos = v->position;
    for (int32_t i = 0; i < frames; i++) {
        // Checked before the frames are read, so an offset at or past the end is handled here too:
        // an unlooped voice stops without adding anything.
        if (pos >= end) {
            if (!v->params.looped) {
                v->playing = 0;
                break;
            }
            // The remainder keeps the overshoot, so the loop stays in step: with 100 frames,
            // position 100.5 goes on at 0.5.
            pos %= end;
        }
        int64_t index = int64_t(pos >> 32);
        // The last frame has no successor: a looped voice blends it into frame 0, any other holds
        // it, so nothing is read past the block.
        int64_t nextIndex = index + 1 < pcm->frameCount ? index + 1 : (v->params.looped ? 0 : index);
        float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
        const int16_t* a = pcm->frames + 2 * index;
        const int16_t* b = pcm->frames + 2 * nextIndex;
        float left = float(a[0]) + (float(b[0]) - float(a[0])) * frac;
        float right = float(a[1]) + (float(b[1]) - float(a[1])) * frac;
        out[2 * i] = sampleClamp(int32_t(out[2 * i]) + int32_t(left * gainLeft));
        out[2 * i + 1] = sampleClamp(int32_t(out[2 * i + 1]) + int32_t(right * gainRight));
        pos += step;
    }
    v->position = pos;
}

// Puts the voice at the head of the list; one already linked stays where it is. The caller holds
// the audio lock, as for voiceUnlink.
void voiceLink(AudioVoice* v) {
    if (v->linked) return;
    v->prev = nullptr;
    v->next = audioDevice.voices;
    if (v->next) v->next->prev = v;
    audioDevice.voices = v;
    v->linked = 1;
}

void voiceUnlink(AudioVoice* v) {
    if (!v->linked) return;
    if (v->prev) v->prev->next = v->next;
    else audioDevice.voices = v->next;
    if (v->next) v->next->prev = v->prev;
    v->prev = v->next = nullptr;
    v->linked = 0;
}

void* musicDecode(const AudioMusic* m) { return audioDriver->musicLoad(m->bytes, m->size, m->kind); }

}  // namespace

// Called by the driver with its lock already held, so it takes none. Voices are added to what the
// stream holds, such as the music.
void audioMixInto(int16_t* frames, int32_t frameCount) {
    for (AudioVoice* v = audioDevice.voices; v; v = v->next) {
        // A block without frames is skipped here, since voiceMix would take a remainder by zero
        // for a looped one.
        if (v->playing && v->pcm && v->pcm->frameCount > 0) voiceMix(v, frames, frameCount);
    }
}

bool audioDeviceOpen(int32_t frequency) {
    if (audioDevice.open) return true;
    int32_t gotFrequency = audioDriver->open(frequency, audioMixInto);
    if (gotFrequency <= 0) return false;
    // Set before the music is resumed, because audioMusicPlay does nothing while the device counts
    // as closed.
    audioDevice.open = true;
    audioDevice.used = false;
    audioDevice.frequency = gotFrequency;
    // Music the decoder refuses now stays in the list with a null pointer, and the next open tries
    // it again.
    for (AudioMusic* m = audioDevice.musics; m; m = m->next) m->music = musicDecode(m);
    AudioMusic* resume = audioDevice.resumeMusic;
    audioDevice.resumeMusic = nullptr;
    audioMusicPlay(resume);
    return true;
}

void audioDeviceClose() {
    // The rest depends on order: ask whether music plays before halting it, and free the driver's
    // music before its device closes.
    if (!audioDevice.open) return;
    // A close and reopen leaves the music as it was: one that plays then
    // starts again (from its beginning: the decoders are made afresh).
    if (audioDevice.playingMusic && audioDriver->musicPlaying()) audioDevice.resumeMusic = audioDevice.playingMusic;
    audioDriver->musicHalt();
    {
        AudioLock lock;
        // Voices stay linked with their frames but do not resume at a reopen; each has to be
        // started again.
        for (AudioVoice* v = audioDevice.voices; v; v = v->next) v->playing = 0;
    }
    for (AudioMusic* m = audioDevice.musics; m; m = m->next) {
        if (m->music) audioDriver->musicFree(m->music);
        m->music = nullptr;
    }
    audioDevice.playingMusic = nullptr;
    audioDriver->close();
    audioDevice.open = false;
}

bool audioDeviceIsOpen() { return audioDevice.open; }

bool audioDeviceUnused() { return audioDevice.open && !audioDevice.used; }

void audioShutdown() {
    audioDeviceClose();
    // The close may just have noted music to resume, so this is cleared after it.
    audioDevice.resumeMusic = nullptr;
    audioDriver->quit();
}

// The result has one holder, the caller. A voice given the block adds its own hold, so the caller
// still releases its one.
AudioPcm* audioPcmDecode(const void* bytes, int64_t size) {
    if (!audioDevice.open || !bytes || size <= 0 || size > INT_MAX) return nullptr;
    // Set before decoding, so a failed attempt counts as use too.
    audioDevice.used = true;
    int64_t frameCount = 0;
    int16_t* frames = audioDriver->decode(bytes, size, &frameCount);
    if (!frames) return nullptr;
    auto* pcm = static_cast<AudioPcm*>(memHeapAllocZero(sizeof(AudioPcm)));
    pcm->frameCount = frameCount;
    pcm->frames = frames;
    pcm->holders = 1;
    return pcm;
}

void audioPcmRetain(AudioPcm* pcm) {
    if (pcm) pcm->holders++;
}

void audioPcmRelease(AudioPcm* pcm) {
    // The frames go with the last holder only.
    if (!pcm || --pcm->holders > 0) return;
    memHeapFree(pcm->frames);
    memHeapFree(pcm);
}

void audioVoiceInit(AudioVoice* voice) {
    *voice = AudioVoice{};
    voice->params = audioParamsNeutral;
}

// The new block is retained before the old one is released, so setting the same block again takes
// its holders from 1 to 2 and back without freeing it. The release waits until the mixer can no
// longer reach the old block through this voice.
void audioVoiceSetPcm(AudioVoice* voice, AudioPcm* pcm) {
    if (pcm) audioDevice.used = true;
    audioPcmRetain(pcm);
    AudioPcm* old = voice->pcm;
    {
        AudioLock lock;
        voice->playing = 0;
        voice->position = 0;
        voice->pcm = pcm;
        if (pcm) voiceLink(voice);
        else voiceUnlink(voice);
    }
    audioPcmRelease(old);
}

int64_t audioVoiceWrite(AudioVoice* voice, const void* bytes, int64_t count, int64_t offset) {
    AudioPcm* pcm = voice->pcm;
    if (!pcm || !bytes || count <= 0 || offset < 0) return 0;
    int64_t size = pcm->frameCount * 4;
    if (offset >= size) return 0;
    // Cuts the write at the end of the block: 100 frames are 400 bytes, so 20 bytes at offset 390
    // write 10. Other voices holding the same block play the new bytes too.
    if (count > size - offset) count = size - offset;
    AudioLock lock;
    memcpy(reinterpret_cast<uint8_t*>(pcm->frames) + offset, bytes, size_t(count));
    return count;
}

// The caller holds the audio lock.
static void voiceStartLocked(AudioVoice* voice, bool looped) {
    if (!audioDevice.open || !voice->pcm) return;
    voice->params.looped = looped ? 1 : 0;
    // The offset counts whole frames and is read only here, so changing it on a playing voice
    // waits for the next start.
    voice->position = uint64_t(voice->params.offset) << 32;
    voice->playing = 1;
}

static void paramsApply(AudioParams& p, uint32_t flags, const AudioParams& params) {
    if (flags & audioParamVolume) p.volume = params.volume;
    if (flags & audioParamRate) p.rate = params.rate;
    if (flags & audioParamPan) p.pan = params.pan;
    if (flags & audioParamOffset) p.offset = params.offset;
    if (flags & audioParamLooped) p.looped = params.looped;
}

void audioVoicePlay(AudioVoice* voice, bool looped) {
    AudioLock lock;
    voiceStartLocked(voice, looped);
}

// Stop, new parameters and start share one lock, so the mixer never runs with half of them. The
// looped argument wins over the one in params. With the device closed or no frames, the parameters
// are kept and the voice stays stopped.
void audioVoiceRestart(AudioVoice* voice, uint32_t flags, const AudioParams& params, bool looped) {
    AudioLock lock;
    voice->playing = 0;
    voice->position = 0;
    paramsApply(voice->params, flags, params);
    voiceStartLocked(voice, looped);
}

void audioVoiceStop(AudioVoice* voice) {
    AudioLock lock;
    voice->playing = 0;
    voice->position = 0;
}

bool audioVoiceIsPlaying(const AudioVoice* voice) {
    if (!audioDevice.open) return false;
    AudioLock lock;
    return voice->playing != 0;
}

// Volume, pan, rate and looping reach a playing voice at the next mix, which reads them afresh.
void audioVoiceSetParams(AudioVoice* voice, uint32_t flags, const AudioParams& params) {
    AudioLock lock;
    paramsApply(voice->params, flags, params);
}

// Fields without their flag are left as they were in out, and so is all of it when the device is
// closed.
bool audioVoiceGetParams(const AudioVoice* voice, uint32_t flags, AudioParams* out) {
    if (!audioDevice.open) return false;
    AudioLock lock;
    const AudioParams& p = voice->params;
    if (flags & audioParamVolume) out->volume = p.volume;
    if (flags & audioParamRate) out->rate = p.rate;
    if (flags & audioParamPan) out->pan = p.pan;
    if (flags & audioParamOffset) out->offset = p.offset;
    if (flags & audioParamLooped) out->looped = p.looped;
    return true;
}

// Also takes the voice off the mixer's list, so it must run before the voice's memory goes away.
void audioVoiceRelease(AudioVoice* voice) { audioVoiceSetPcm(voice, nullptr); }

AudioMusic* audioMusicLoad(const void* bytes, int64_t size, AudioMusicKind kind) {
    if (!audioDevice.open || !bytes || size <= 0 || size > INT_MAX) return nullptr;
    audioDevice.used = true;
    auto* m = static_cast<AudioMusic*>(memHeapAllocZero(sizeof(AudioMusic)));
    // A copy of its own, since the driver keeps reading the bytes while the music lives and a
    // reopen decodes them again.
    m->bytes = static_cast<uint8_t*>(memHeapAlloc(size_t(size)));
    memcpy(m->bytes, bytes, size_t(size));
    m->size = size;
    m->kind = kind;
    m->params = audioParamsNeutral;
    m->music = musicDecode(m);
    if (!m->music) {
        memHeapFree(m->bytes);
        memHeapFree(m);
        return nullptr;
    }
    m->next = audioDevice.musics;
    audioDevice.musics = m;
    return m;
}

void audioMusicFree(AudioMusic* m) {
    if (!m) return;
    if (audioDevice.resumeMusic == m) audioDevice.resumeMusic = nullptr;
    if (audioDevice.playingMusic == m) {
        audioDriver->musicHalt();
        audioDevice.playingMusic = nullptr;
    }
    // Before the bytes are freed below, because the decoder may still read them.
    if (m->music) audioDriver->musicFree(m->music);
    // Walks the links rather than the entries, so the head is removed like any other.
    for (AudioMusic** link = &audioDevice.musics; *link; link = &(*link)->next) {
        if (*link == m) {
            *link = m->next;
            break;
        }
    }
    memHeapFree(m->bytes);
    memHeapFree(m);
}

void audioMusicPlay(AudioMusic* m) {
    if (!m || !m->music || !audioDevice.open) return;
    // When the driver refuses, playingMusic keeps its earlier value.
    if (audioDriver->musicPlay(m->music, m->params.looped != 0, m->params.volume)) audioDevice.playingMusic = m;
}

void audioMusicStop(AudioMusic* m) {
    // Stopping while the device is closed cancels the restart at the next open.
    if (m && audioDevice.resumeMusic == m) audioDevice.resumeMusic = nullptr;
    if (!m || audioDevice.playingMusic != m) return;
    audioDriver->musicHalt();
    audioDevice.playingMusic = nullptr;
}

bool audioMusicIsPlaying(const AudioMusic* m) {
    return m && audioDevice.open && audioDevice.playingMusic == m && audioDriver->musicPlaying();
}

void audioMusicSetParams(AudioMusic* m, uint32_t flags, const AudioParams& params) {
    if (!m) return;
    if (flags & audioParamVolume) {
        m->params.volume = params.volume;
        // Volume reaches the driver at once only for the music it was last told to play; looping
        // is passed on at the next play.
        if (audioDevice.playingMusic == m) audioDriver->musicVolume(params.volume);
    }
    if (flags & audioParamLooped) m->params.looped = params.looped;
}
