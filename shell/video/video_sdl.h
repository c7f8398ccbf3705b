#pragma once
// The window, its events and key states over SDL 1.2 (linked).
#include "shell/video/video_driver.h"

extern const VideoDriver videoSdl;
