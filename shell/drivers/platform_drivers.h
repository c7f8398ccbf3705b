#pragma once
// The window program's platform back-ends: SDL's video and audio, libcurl
// (loaded on the first post) and FreeType fonts.
#include "shell/drivers/drivers.h"

extern const Drivers platformDrivers;
