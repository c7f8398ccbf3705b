// The script built-ins of sound and music. Sample and channel arguments are
// INSTANCE values of the sound kinds; anything else, and a handle from
// before the last reset, counts as none.
#include "script/call_record.h"
#include "script/run_warnings.h"
#include "shell/sound.h"

namespace {

// Warns the script when the argument is no live sample and returns null, so each caller has to
// cope with null and needs no message of its own.
SoundSample* argSample(int32_t i, const CallRecord* record) {
    SoundSample* sample = soundSampleOf(callArgInstanceHandle(i, record));
    if (!sample) callArgWarnWanted(i, record, "a sound sample");
    return sample;
}

// As argSample, for channels: a sample's handle counts as wrong here and is warned of.
SoundChannel* argChannel(int32_t i, const CallRecord* record) {
    SoundChannel* channel = soundChannelOf(callArgInstanceHandle(i, record));
    if (!channel) callArgWarnWanted(i, record, "a sound channel");
    return channel;
}

// The script gets 1 only when a stream is loaded afterwards; 0 can also mean that the old music
// was kept.
void builtinMusicLoad(CallRecord* record) {
    callResultInteger(record, musicLoadStream(callArgAtom(0, record)) ? 1 : 0);
}

// Hands over the stream as it stands, which is null while no music is loaded.
void builtinMusicPlay(CallRecord*) { audioMusicPlay(soundState.musicStream); }

void builtinMusicStop(CallRecord*) { audioMusicStop(soundState.musicStream); }

void builtinMusicSetLooping(CallRecord* record) {
    // The parameters start out neutral and only the field named by the flag is meant to take
    // effect; the other setters here follow the same pattern.
    AudioParams p = audioParamsNeutral;
    p.looped = callArgBool(0, record) ? 1 : 0;
    audioMusicSetParams(soundState.musicStream, audioParamLooped, p);
}

void builtinMusicSetVolume(CallRecord* record) {
    AudioParams p = audioParamsNeutral;
    // Converted and clamped on the way: 0.5 becomes 16384, and anything below 0 becomes 0.
    p.volume = soundVolumeFromFloat(callArgFloat(0, record));
    audioMusicSetParams(soundState.musicStream, audioParamVolume, p);
}

void builtinMusicIsPlaying(CallRecord* record) {
    callResultInteger(record, audioMusicIsPlaying(soundState.musicStream) ? 1 : 0);
}

void builtinMusicGoTo(CallRecord* record) { callResultInteger(record, 0); }

void builtinSoundGetSample(CallRecord* record) {
    SoundSample* sample = findSample(callArgAtom(0, record));
    // Handle 0 tells the script that there is no sample; a file that was refused still gives a
    // real handle, to a silent one.
    callResultInstance(record, sample ? sample->handle : 0);
}

// (sample, offset, count, data): count bytes of the data into the sample's
// frames at the byte offset, never more than the data holds (4 bytes an
// element) nor past the frames' end.
void builtinSoundSetSample(CallRecord* record) {
    SoundSample* sample = argSample(0, record);
    if (!sample) return;
    int32_t offset = callArgInteger(1, record);
    int32_t count = callArgInteger(2, record);
    IntSpan data = callArgIntegersData(3, record);
    // Missing data, a count of 0 or less and a negative offset end the call without a warning or a
    // write.
    if (!data.data || count <= 0 || offset < 0) return;
    // Widened before multiplying, so a large array cannot overflow 32 bits. With 10 elements 40
    // bytes are available, and a count of 100 is cut to 40.
    int64_t available = int64_t(data.count) * 4;
    audioVoiceWrite(&sample->buffer, data.data, count < available ? count : available, offset);
}

void builtinSoundNewSample(CallRecord* record) { callResultInstance(record, 0); }

// Full volume, centred, at the sample's own rate. A null sample is turned away inside playSample.
void builtinSoundPlay(CallRecord* record) { playSample(argSample(0, record), 1.0f, 0.0f, 1.0f); }

void builtinSoundPlayAt(CallRecord* record) {
    // The script's order is volume, pan, rate, the same as playSample's.
    playSample(argSample(0, record), callArgFloat(1, record), callArgFloat(2, record), callArgFloat(3, record));
}

void builtinSoundNewChannel(CallRecord* record) {
    SoundChannel* channel = channelCreate();
    // Without a device no channel is made and the script gets handle 0.
    callResultInstance(record, channel ? channel->handle : 0);
}

// After this the script's handle is stale, and using it again brings the warning from argChannel.
void builtinSoundReleaseChannel(CallRecord* record) { channelRelease(argChannel(0, record)); }

void builtinSoundChannelPlay(CallRecord* record) {
    SoundChannel* channel = argChannel(0, record);
    SoundSample* sample = argSample(1, record);
    // Both arguments were looked up first, so two wrong ones give two warnings. A sample without
    // frames leaves the channel as it was, still playing whatever it had.
    if (!channel || !sample || !sample->buffer.pcm) return;
    bool looped = callArgBool(2, record);
    // The channel gets the frames before it is started, and from then on plays them on its own
    // voice, apart from the sample's.
    audioVoiceSetPcm(&channel->buffer, sample->buffer.pcm);
    audioVoicePlay(&channel->buffer, looped);
}

void builtinSoundChannelStop(CallRecord* record) {
    if (SoundChannel* channel = argChannel(0, record)) audioVoiceStop(&channel->buffer);
}

// The shared end of the channel setters: they convert the value and name its field by the flag,
// and a missing channel is warned of here.
void channelSet(CallRecord* record, uint32_t flag, const AudioParams& p) {
    if (SoundChannel* channel = argChannel(0, record)) audioVoiceSetParams(&channel->buffer, flag, p);
}

void builtinSoundChannelSetVolume(CallRecord* record) {
    AudioParams p = audioParamsNeutral;
    p.volume = soundVolumeFromFloat(callArgFloat(1, record));
    channelSet(record, audioParamVolume, p);
}

void builtinSoundChannelSetPan(CallRecord* record) {
    AudioParams p = audioParamsNeutral;
    // -1.0 becomes -0x4000 and 1.0 becomes 0x4000; values beyond are held there.
    p.pan = soundPanFromFloat(callArgFloat(1, record));
    channelSet(record, audioParamPan, p);
}

void builtinSoundChannelSetRate(CallRecord* record) {
    AudioParams p = audioParamsNeutral;
    p.rate = soundRateFromFloat(callArgFloat(1, record));
    channelSet(record, audioParamRate, p);
}

// The asked field, or null when there is no channel or the device is closed.
const AudioParams* channelGet(CallRecord* record, uint32_t flag, AudioParams* p) {
    *p = audioParamsNeutral;
    SoundChannel* channel = argChannel(0, record);
    if (!channel) return nullptr;
    // The returned pointer serves as the test for success, and the value itself is read from the
    // caller's p.
    return audioVoiceGetParams(&channel->buffer, flag, p) ? p : nullptr;
}

void builtinSoundChannelGetVolume(CallRecord* record) {
    AudioParams p;
    // Separates the two failures: no channel reads as volume 1.0, a closed device as 0.0. The
    // second lookup inside channelGet adds no second warning, since a missing channel has already
    // returned.
    if (!argChannel(0, record)) return callResultFloat(record, 1.0f);
    callResultFloat(record, channelGet(record, audioParamVolume, &p) ? float(p.volume) / 32768.0f : 0.0f);
}

void builtinSoundChannelGetPan(CallRecord* record) {
    AudioParams p;
    // Needs no early test, because both failures read as 0.0, the centre.
    callResultFloat(record, channelGet(record, audioParamPan, &p) ? float(p.pan) / 16384.0f : 0.0f);
}

void builtinSoundChannelGetRate(CallRecord* record) {
    AudioParams p;
    if (!argChannel(0, record)) return callResultFloat(record, 1.0f);
    // Divided in double and narrowed last, undoing soundRateFromFloat: 0x1800000 reads as 1.5.
    callResultFloat(record, channelGet(record, audioParamRate, &p) ? float(double(p.rate) / 16777216.0) : 0.0f);
}

void builtinSoundChannelIsPlaying(CallRecord* record) {
    SoundChannel* channel = argChannel(0, record);
    // No channel reads as not playing, after the warning.
    callResultInteger(record, channel && audioVoiceIsPlaying(&channel->buffer) ? 1 : 0);
}

// The handlers fetch their arguments by index, so a row's letters must follow the same order:
// soundPlayAt reads indexes 0 to 3 and has four letters. A handler whose arguments are moved needs
// its row changed with it.
const ExportBuiltin soundBuiltinRows[] = {
    {"musicLoad", builtinMusicLoad, 1, "a"},
    {"musicPlay", builtinMusicPlay},
    {"musicStop", builtinMusicStop},
    {"musicSetLooping", builtinMusicSetLooping, 0, "."},
    {"musicSetVolume", builtinMusicSetVolume, 1, "n"},
    {"musicIsPlaying", builtinMusicIsPlaying},
    {"musicGoTo", builtinMusicGoTo, 0, "n"},
    {"soundGetSample", builtinSoundGetSample, 1, "a>W"},
    {"soundSetSample", builtinSoundSetSample, 4, "Wnn."},
    {"soundNewSample", builtinSoundNewSample},
    {"soundPlay", builtinSoundPlay, 1, "W"},
    {"soundPlayAt", builtinSoundPlayAt, 4, "Wnnn"},
    {"soundNewChannel", builtinSoundNewChannel, 0, ">H"},
    {"soundReleaseChannel", builtinSoundReleaseChannel, 1, "H"},
    {"soundChannelPlay", builtinSoundChannelPlay, 2, "HW."},
    {"soundChannelStop", builtinSoundChannelStop, 1, "H"},
    {"soundChannelSetVolume", builtinSoundChannelSetVolume, 2, "Hn"},
    {"soundChannelSetPan", builtinSoundChannelSetPan, 2, "Hn"},
    {"soundChannelSetRate", builtinSoundChannelSetRate, 2, "Hn"},
    {"soundChannelGetVolume", builtinSoundChannelGetVolume, 1, "H"},
    {"soundChannelGetPan", builtinSoundChannelGetPan, 1, "H"},
    {"soundChannelGetRate", builtinSoundChannelGetRate, 1, "H"},
    {"soundChannelIsPlaying", builtinSoundChannelIsPlaying, 1, "H"},
};

}  // namespace

const BuiltinTable soundBuiltinTable = soundBuiltinRows;
