#pragma once
// Sound effects and music for scripts: the output device, a cache of loaded
// samples, channels (voices that play copies of samples, so one sample can
// sound several times at once) and the one music stream. Samples and
// channels are engine objects behind object-table handles; every game start
// and reboot drops them, so a script's old handle reads as none afterwards.
#include <cstdint>

#include "core/atoms.h"
#include "data/settings.h"
#include "script/hooks.h"
#include "shell/audio_device.h"

// Engine kinds of the sound objects. They have no script class and "free"
// leaves them alone; only a reset or "soundReleaseChannel" ends them.
constexpr int32_t kindSoundSample = 40;
constexpr int32_t kindSoundChannel = 41;

constexpr int32_t soundFrequency = 44100;

struct SoundSample {
    Atom name;
    uint32_t handle;
    AudioVoice buffer;  // the loaded frames (none when the file did not decode)
    SoundSample* prev;
    SoundSample* next;
};

struct SoundChannel {
    uint32_t handle;
    AudioVoice buffer;  // plays the frames of the sample it was last given
    SoundChannel* prev;
    SoundChannel* next;
};

struct SoundState {
    bool deviceOn;            // false: sound off (settings, a failed open or reopen)
    AudioMusic* musicStream;  // null when no music is loaded
    SoundSample* samplesHead;  // in loading order
    SoundSample* samplesTail;
    SoundChannel* channelsHead;  // in creation order
    SoundChannel* channelsTail;
};

extern SoundState soundState;

// The "sound" and "music" built-ins, for the shell's export record.
extern const BuiltinTable soundBuiltinTable;

// Opens the device at start-up; true without one when SOUND Disable is set.
// False when the device cannot be opened: start-up ends then.
bool soundStartup();
// At every game start and reboot: drops every sample and channel and
// reopens the device, unless nothing has used it since it opened. A failed reopen turns sound off for the rest of the
// run. The music stream is left as it is: loaded, and playing on when it
// played.
void soundReset();
// After the frame loop: the music, every sample and channel and the device.
void soundShutdown();

// The piece named in the resource folder "Music" ("it", else "ogg") becomes
// the music stream. False without a device or a file, keeping the old
// stream; a file that does not decode leaves no stream.
bool musicLoadStream(Atom name);
// The cached or newly loaded sample ("wav", else "ogg", in "Sound"); null
// without a device, for a name that is not a plain resource name, or when
// neither file exists.
SoundSample* findSample(Atom name);
// Restarts the sample's own buffer with the given volume, pan and rate.
void playSample(SoundSample* sample, float volume, float pan, float rate);
// A new channel; null without a device.
SoundChannel* channelCreate();
void channelRelease(SoundChannel* channel);

// The live sample or channel of a handle; null for 0, stale handles and
// objects of other kinds.
SoundSample* soundSampleOf(uint32_t handle);
SoundChannel* soundChannelOf(uint32_t handle);

// Script numbers to the buffer fields, clamped to what the fields hold
// (never wrapped); NaN gives the neutral value.
uint16_t soundVolumeFromFloat(float volume);  // 0x8000 = 1.0, 0 .. 0xFFFF
int16_t soundPanFromFloat(float pan);         // 0x4000 = 1.0, -0x4000 .. 0x4000
uint32_t soundRateFromFloat(float rate);      // 8.24, 0 .. 0xFFFFFFFF

// A resource name relative to its folder: plain names joined by "/", none
// of them empty, "." or beginning with "..".
bool soundResourceNameValid(const char* name);

// The settings keys the sound reads, of SOUND.
extern const SettingsKeyTable soundKeys;
