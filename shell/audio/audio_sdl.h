#pragma once
// Sound output over SDL audio and SDL_mixer 1.2 (linked).
#include "shell/audio/audio_driver.h"

extern const AudioDriver audioSdl;

// The library file the next need of SDL_mixer opens ("libSDL_mixer-1.2.so.0"
// unless a test names another); with the device closed, whatever the last
// load did is forgotten.
void audioSdlMixerFile(const char* file);
