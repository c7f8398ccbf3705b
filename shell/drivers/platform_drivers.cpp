/*
 * Gathers the addresses of four back-ends in one constant, in the member order of Drivers.
 */
#include "shell/drivers/platform_drivers.h"

#include "render/fonts/fonts_freetype.h"
#include "shell/audio/audio_sdl.h"
#include "shell/http/http_curl.h"
#include "shell/video/video_sdl.h"

const Drivers platformDrivers = {&videoSdl, &audioSdl, &httpCurl, &fontsFreetype};
