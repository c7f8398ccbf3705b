/*
 * Turns resource names into loaded samples and music and keeps them, with the channels and the
 * device flag, in soundState. A name is checked and made a path, the file's bytes are checked and
 * then decoded, and the frames go to the voice inside a sample node. Samples and channels sit in
 * linked lists and in the object table, through which scripts reach them by handle. soundStartup
 * comes first: while deviceOn is false, nothing is loaded and no channel is made. Reset and
 * shutdown drop the nodes before they close the device.
 */
#include "shell/sound.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/memory.h"
#include "core/object_table.h"
#include "core/shared_string.h"
#include "data/data_messages.h"
#include "data/path.h"
#include "data/resource_diagnostics.h"
#include "data/save_folders.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "script/engine_kinds.h"
#include "shell/shell_messages.h"
#include "shell/sound_file.h"

SoundState soundState;

namespace {

// The file's path when the name is a resource name and a file with the
// first or else the second extension exists in the folder; empty otherwise,
// with one line naming the file looked for and the built-in.
SharedString resourcePath(SharedString folder, Atom name, const char* first, const char* second, bool* isSecond,
                          const char* builtin) {
    SharedString path;
    // A null name counts as empty text: it fails the check below and returns an empty path without
    // a message.
    const char* text = name ? atomName(name) : "";
    *isSecond = false;
    // Checked before joining, so a name that fails never becomes part of a path.
    if (soundResourceNameValid(text)) {
        path = pathJoin(stringChars(folder), text, first);
        if (!vfsFileExists(nullptr, stringChars(path))) {
            // Kept so that, when both files are missing, the report names the first extension, the
            // preferred one.
            SharedString firstPath = path;
            path = pathJoin(stringChars(folder), text, second);
            *isSecond = true;
            if (!vfsFileExists(nullptr, stringChars(path))) {
                arrayRelease(path);
                resourceReportMissing(stringChars(firstPath), DataMsg::noSuchFile, builtin);
            }
            arrayRelease(firstPath);
        }
    } else if (*text) {
        resourceReport(stringChars(folder), diagText(ShellMsg::noSoundFileName, text, builtin));
    }
    // The folder string is taken over from the caller and released on every way out; callers pass
    // it straight from the call that made it.
    arrayRelease(folder);
    return path;
}

// Builds the node in a raw block and marks the block with its kind, which soundSampleOf and
// soundChannelOf test before they cast. The node is in no list yet; the caller appends it.
template <typename Node>
Node* nodeCreate(int32_t kind) {
    void* block = memAllocDefault(int32_t(sizeof(Node)));
    auto* node = new (block) Node{};
    memSetKind(block, kind);
    audioVoiceInit(&node->buffer);
    node->handle = objectTableAdd(node);
    return node;
}

// The handle goes first, so no lookup can reach a node whose voice is already released. The node
// must have been unlinked before, or its neighbours would point at freed memory.
template <typename Node>
void nodeFree(Node* node) {
    objectTableRemove(node->handle);
    audioVoiceRelease(&node->buffer);
    memFree(node);
}

// Adding at the tail keeps the lists in the order of creation.
template <typename Node>
void listAppend(Node* node, Node*& head, Node*& tail) {
    node->prev = tail;
    node->next = nullptr;
    if (tail) tail->next = node;
    else head = node;
    tail = node;
}

// A node without a neighbour on one side is taken to be that end of the list, so it must really be
// in this list: unlinking a loose node would empty head and tail.
template <typename Node>
void listUnlink(Node* node, Node*& head, Node*& tail) {
    if (node->prev) node->prev->next = node->next;
    else head = node->next;
    if (node->next) node->next->prev = node->prev;
    else tail = node->prev;
    node->prev = node->next = nullptr;
}

// Channels first: they play the samples' frames.
void soundNodesDrop() {
    SoundState& s = soundState;
    // Each pass unlinks the head, which moves the next node up and ends the loop.
    while (SoundChannel* c = s.channelsHead) {
        listUnlink(c, s.channelsHead, s.channelsTail);
        nodeFree(c);
    }
    while (SoundSample* sample = s.samplesHead) {
        listUnlink(sample, s.samplesHead, s.samplesTail);
        nodeFree(sample);
    }
}

// True when the file's header passes its check; otherwise one line naming
// the file, the reason and the built-in, and false.
bool soundFileAccepted(const SharedString& path, const SharedString& bytes, bool sample, const char* builtin) {
    // Stands as the reason when there are no bytes, since no check then runs to replace it.
    const char* reason = "empty";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.text);
    // The string's size includes a closing zero: a 10-byte file has size 11. A size of 0 stays 0
    // instead of becoming -1.
    int64_t size = bytes.size > 0 ? bytes.size - 1 : 0;
    bool ogg = size >= 4 && memcmp(data, "OggS", 4) == 0;
    // Samples always go through their check. Music is checked only when it starts with the Ogg
    // signature; any other music that is not empty is left to audioMusicLoad.
    if (size > 0 && (sample ? soundSampleFileCheck(data, size, &reason) : !ogg || soundOggFileCheck(data, size, &reason)))
        return true;
    resourceReport(stringChars(path), diagText(ShellMsg::soundFileRefused, reason, builtin));
    return false;
}

constexpr const char* soundKeyNames[] = {"Disable"};

}  // namespace

const SettingsKeyTable soundKeys{"SOUND", soundKeyNames};

namespace {

bool soundDisabled() {
    // Without a SOUND group the sound is on, and so it is when the group lacks the key, which then
    // reads as 0.
    if (!settingsSelectGroup(atomIntern(soundKeys.group))) return false;
    return recordIntByName(settingsMain(), atomIntern(soundKeyNames[0]), 0) != 0;
}

}  // namespace

bool soundStartup() {
    soundState.deviceOn = false;
    if (soundDisabled()) return true;
    soundState.deviceOn = audioDeviceOpen(soundFrequency);
    return soundState.deviceOn;
}

void soundReset() {
    // Done even when the device is off or stays open, so handles from before a reset die in every
    // case.
    soundNodesDrop();
    // A device as its open left it (the first game start) stays open: a
    // close waits out the audio thread's buffer.
    if (!soundState.deviceOn || audioDeviceUnused()) return;
    audioDeviceClose();
    soundState.deviceOn = audioDeviceOpen(soundFrequency);
}

void soundShutdown() {
    // The music stream is not in the node lists, so it has to be freed by itself, before the audio
    // goes down.
    audioMusicFree(soundState.musicStream);
    soundState.musicStream = nullptr;
    soundNodesDrop();
    audioShutdown();
    soundState.deviceOn = false;
}

bool musicLoadStream(Atom name) {
    if (!soundState.deviceOn) return false;
    bool ogg = false;
    SharedString path = resourcePath(resourceMusicDir(), name, "it", "ogg", &ogg, "musicLoad");
    // Leaves before the old stream is touched, so music already playing goes on when the name
    // finds no file.
    if (path.size == 0) return false;
    SharedString bytes = readWholeFile(stringChars(path));
    bool accepted = soundFileAccepted(path, bytes, false, "musicLoad");
    // From here the old stream is gone, even if the new file was refused.
    audioMusicFree(soundState.musicStream);
    // The kind follows from which extension was found, not from the bytes.
    AudioMusicKind kind = ogg ? audioMusicOgg : audioMusicModule;
    soundState.musicStream = accepted ? audioMusicLoad(bytes.text, bytes.size - 1, kind) : nullptr;
    if (accepted && !soundState.musicStream)
        resourceReport(stringChars(path), diagText(ShellMsg::doesNotDecode, "musicLoad"));
    arrayRelease(path);
    arrayRelease(bytes);
    return soundState.musicStream != nullptr;
}

SoundSample* findSample(Atom name) {
    SoundState& s = soundState;
    if (!s.deviceOn) return nullptr;
    // Atoms are compared directly, so the same name finds the same sample and its file is decoded
    // once.
    for (SoundSample* sample = s.samplesHead; sample; sample = sample->next) {
        if (sample->name == name) return sample;
    }
    bool ogg = false;
    SharedString path = resourcePath(resourceSoundDir(), name, "wav", "ogg", &ogg, "soundGetSample");
    // A missing file leaves no node, so the next call for that name looks on disk again.
    if (path.size == 0) return nullptr;
    SharedString bytes = readWholeFile(stringChars(path));
    bool accepted = soundFileAccepted(path, bytes, true, "soundGetSample");
    auto* sample = nodeCreate<SoundSample>(kindSoundSample);
    sample->name = name;
    // A file that is refused or does not decode is cached all the same, silent.
    AudioPcm* pcm = accepted ? audioPcmDecode(bytes.text, bytes.size - 1) : nullptr;
    if (accepted && !pcm) resourceReport(stringChars(path), diagText(ShellMsg::doesNotDecode, "soundGetSample"));
    arrayRelease(path);
    arrayRelease(bytes);
    audioVoiceSetPcm(&sample->buffer, pcm);
    // Gives up the hold that audioPcmDecode returned; also reached with null when nothing was
    // decoded.
    audioPcmRelease(pcm);
    listAppend(sample, s.samplesHead, s.samplesTail);
    return sample;
}

// Uses the sample's one voice, so a second call starts the sound over; overlapping copies need
// channels.
void playSample(SoundSample* sample, float volume, float pan, float rate) {
    if (!sample) return;
    AudioParams p = audioParamsNeutral;
    p.volume = soundVolumeFromFloat(volume);
    p.pan = soundPanFromFloat(pan);
    p.rate = soundRateFromFloat(rate);
    p.offset = 0;
    audioVoiceRestart(&sample->buffer, audioParamVolume | audioParamRate | audioParamPan | audioParamOffset, p, false);
}

SoundChannel* channelCreate() {
    if (!soundState.deviceOn) return nullptr;
    auto* channel = nodeCreate<SoundChannel>(kindSoundChannel);
    listAppend(channel, soundState.channelsHead, soundState.channelsTail);
    return channel;
}

void channelRelease(SoundChannel* channel) {
    if (!channel) return;
    // Stopped while the node is still whole, before it leaves the list and its voice is released.
    if (audioVoiceIsPlaying(&channel->buffer)) audioVoiceStop(&channel->buffer);
    listUnlink(channel, soundState.channelsHead, soundState.channelsTail);
    nodeFree(channel);
}

// The kind is compared before the cast, because a handle may belong to any engine object: a
// channel's handle gives null here.
SoundSample* soundSampleOf(uint32_t handle) {
    void* object = engineObjectGet(handle);
    return objectKindOf(object) == kindSoundSample ? static_cast<SoundSample*>(object) : nullptr;
}

SoundChannel* soundChannelOf(uint32_t handle) {
    void* object = engineObjectGet(handle);
    return objectKindOf(object) == kindSoundChannel ? static_cast<SoundChannel*>(object) : nullptr;
}

// NaN is tested first, since it would slip past both limits and its conversion to an integer is
// undefined. 0.5 gives 16384, and 2.0 would be 65536 and is held at 0xFFFF.
uint16_t soundVolumeFromFloat(float volume) {
    if (std::isnan(volume)) return 0x8000;
    double v = double(volume) * 32768.0;
    if (v <= 0.0) return 0;
    if (v >= 65535.0) return 0xFFFF;
    return uint16_t(v);
}

// The cast cuts toward zero: -0.5 gives -8192, while 2.0 is held at 0x4000.
int16_t soundPanFromFloat(float pan) {
    if (std::isnan(pan)) return 0;
    double v = double(pan) * 16384.0;
    if (v <= -16384.0) return -0x4000;
    if (v >= 16384.0) return 0x4000;
    return int16_t(v);
}

// Worked out in double because a float cannot hold the upper limit exactly. 1.5 gives 0x1800000; a
// rate of 300 lies beyond 32 bits and is held at the top.
uint32_t soundRateFromFloat(float rate) {
    if (std::isnan(rate)) return 0x1000000;
    double v = double(rate) * 16777216.0;
    if (v <= 0.0) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(v);
}

bool soundResourceNameValid(const char* name) {
    if (!name || !*name) return false;
    for (const char* part = name;;) {
        const char* slash = strchr(part, '/');
        int32_t length = slash ? int32_t(slash - part) : int32_t(strlen(part));
        // Each part between slashes must pass by itself: "a/b" is accepted, while "a//b" and "a/"
        // fail on their empty part and "./a" on its dot.
        if (length == 0 || (length == 1 && part[0] == '.') || !pathIsPlainName(part, length)) return false;
        if (!slash) return true;
        part = slash + 1;
    }
}
