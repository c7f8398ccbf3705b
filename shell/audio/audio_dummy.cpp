/*
 * A driver that makes no sound: its open gives rate 0, which counts as a refusal, and its decoders
 * give null. audioDriver starts out pointing here, so calls through it find a function.
 */
#include "shell/audio/audio_driver.h"

namespace {

int32_t noOpen(int32_t, void (*)(int16_t*, int32_t)) { return 0; }
void nothing() {}
int16_t* noDecode(const void*, int64_t, int64_t*) { return nullptr; }
void* noMusic(const void*, int64_t, AudioMusicKind) { return nullptr; }
void noFree(void*) {}
bool noPlay(void*, bool, uint16_t) { return false; }
void noVolume(uint16_t) {}
bool notPlaying() { return false; }

}  // namespace

const AudioDriver audioDummy = {"dummy", noOpen,  nothing, nothing,  nothing,  nothing, noDecode,
                                noMusic, noFree,  noPlay,  noVolume, nothing,  notPlaying};
const AudioDriver* audioDriver = &audioDummy;
