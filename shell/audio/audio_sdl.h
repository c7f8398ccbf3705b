#pragma once
// Sound output over SDL audio and SDL_mixer 1.2 (linked).
#include "shell/audio/audio_driver.h"

extern const AudioDriver audioSdl;
