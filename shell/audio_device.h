#pragma once
// The audio layer: one output device of the audio driver, sample frames
// decoded into the device's format, voices that play them with a volume, pan
// and rate of their own, and streamed music. The driver decodes and plays
// the music; the voices are mixed here, on the audio thread, after the
// driver's own mix. Whatever a voice shares with the main thread changes
// only under the driver's audio lock. While the device is closed every
// operation does nothing and every query answers "not playing".
#include <cstdint>

#include "shell/audio/audio_driver.h"

// Which fields of AudioParams a set or a get touches.
enum AudioParamFlag : uint32_t {
    audioParamVolume = 1,
    audioParamRate = 2,
    audioParamPan = 4,
    audioParamOffset = 8,
    audioParamLooped = 16,
};

struct AudioParams {
    uint32_t rate;    // 8.24 fixed point: 0x1000000 plays the frames at their own speed
    uint32_t offset;  // the frame a play starts at
    uint16_t volume;  // 0x8000 = 1.0, 0xFFFF just under 2.0
    int16_t pan;      // -0x4000 left only .. 0 both .. 0x4000 right only
    uint8_t looped;
};

constexpr AudioParams audioParamsNeutral{0x1000000, 0, 0x8000, 0, 0};

// Decoded frames: 16-bit stereo at the device's rate, shared by the voices
// that play them and freed with the last of them.
struct AudioPcm {
    int16_t* frames;  // left, right, left, right ...
    int64_t frameCount;
    int32_t holders;  // main thread only
};

// One playable buffer: a sample's own, or a copy that plays the same frames.
struct AudioVoice {
    AudioPcm* pcm;      // null: nothing to play
    uint64_t position;  // 32.32 frames into the pcm
    AudioParams params;
    uint8_t playing;
    uint8_t linked;     // on the list the mixer walks
    AudioVoice* prev;
    AudioVoice* next;
};

struct AudioMusic;

// Opens the driver's output device (16-bit stereo at the rate asked). Music that was
// loaded before a close is made again, and the piece that was playing at the
// close plays again from its start. False when the driver
// refuses.
bool audioDeviceOpen(int32_t frequency);
// Stops every voice and the music and closes the device.
void audioDeviceClose();
bool audioDeviceIsOpen();
// True while the device is open and nothing has been decoded, given to a
// voice or loaded as music since it opened: a reopen would change nothing.
bool audioDeviceUnused();
// The device closed and the driver's audio shut down.
void audioShutdown();

// Decodes a "wav" or "ogg" file's bytes into the device's format; null
// without a device or for data the driver cannot read. The caller holds it.
AudioPcm* audioPcmDecode(const void* bytes, int64_t size);
void audioPcmRetain(AudioPcm* pcm);
void audioPcmRelease(AudioPcm* pcm);

// A zeroed voice with neutral parameters.
void audioVoiceInit(AudioVoice* voice);
// The voice plays these frames from now on (stopped, at their start); null
// leaves it silent. The voice holds the pcm.
void audioVoiceSetPcm(AudioVoice* voice, AudioPcm* pcm);
// Copies count bytes into the voice's frames at the byte offset; what would
// fall outside them is cut off. The number of bytes written.
int64_t audioVoiceWrite(AudioVoice* voice, const void* bytes, int64_t count, int64_t offset);
// Plays from the offset parameter; looped plays until stopped.
void audioVoicePlay(AudioVoice* voice, bool looped);
// Stops and rewinds.
void audioVoiceStop(AudioVoice* voice);
// Stop, the asked parameters and play, under one hold of the audio lock.
void audioVoiceRestart(AudioVoice* voice, uint32_t flags, const AudioParams& params, bool looped);
bool audioVoiceIsPlaying(const AudioVoice* voice);
void audioVoiceSetParams(AudioVoice* voice, uint32_t flags, const AudioParams& params);
// The asked fields into out; false while the device is closed.
bool audioVoiceGetParams(const AudioVoice* voice, uint32_t flags, AudioParams* out);
// Stopped, off the mixing list and its frames let go: the voice's memory may
// be freed afterwards.
void audioVoiceRelease(AudioVoice* voice);

// Adds every playing voice into a stream of 16-bit stereo frames, saturating:
// the audio thread's work, run with the audio lock held.
void audioMixInto(int16_t* frames, int32_t frameCount);

// Music from a file's bytes (copied); null without a device or for data the
// decoder refuses.
AudioMusic* audioMusicLoad(const void* bytes, int64_t size, AudioMusicKind kind);
void audioMusicFree(AudioMusic* music);
// Plays from the start, once or looped as the looped parameter says.
void audioMusicPlay(AudioMusic* music);
void audioMusicStop(AudioMusic* music);
bool audioMusicIsPlaying(const AudioMusic* music);
// Volume (up to 1.0: the music cannot be made louder than its file) and
// looped, which counts from the next play.
void audioMusicSetParams(AudioMusic* music, uint32_t flags, const AudioParams& params);
