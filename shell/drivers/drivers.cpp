/*
 * Copies a set's four pointers into the global driver pointers, replacing whatever each one held
 * before.
 */
#include "shell/drivers/drivers.h"

#include "render/fonts/font_driver.h"
#include "shell/audio/audio_driver.h"
#include "shell/http/http_driver.h"
#include "shell/video/video_driver.h"

void driversUse(const Drivers& drivers) {
    videoDriver = drivers.video;
    audioDriver = drivers.audio;
    httpDriver = drivers.http;
    fontDriver = drivers.font;
}
