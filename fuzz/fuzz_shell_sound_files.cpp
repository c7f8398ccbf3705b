// Any bytes as a sound file of a game, loaded the way the sound built-ins
// load one: the first byte picks a sample ("wav" or "ogg" in "Sound") or a
// piece of music ("it" or "ogg" in "Music"), the rest is the file. A sample
// is played and a piece of music started and stopped; then the reset of a
// reboot drops the sample. The device is SDL's dummy driver. A file that
// does not load gives no sound, never a fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/drivers/platform_drivers.h"
#include "fuzz_game_support.h"
#include "shell/audio_device.h"
#include "shell/install.h"
#include "shell/sound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    driversUse(platformDrivers);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    valueSystemInit();
    shellInstall();
    fuzzgame::scratchEnter();
    if (!soundStartup()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const files[] = {"Sound/fz.wav", "Sound/fz.ogg", "Music/fz.it", "Music/fz.ogg"};
    int kind = data[0] & 3;
    fuzzgame::scratchEnter();
    fuzzgame::writeFile(files[kind], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    Atom name = atomIntern("fz");
    if (kind < 2) {
        playSample(findSample(name), 1.0f, 0.0f, 1.0f);
    } else if (musicLoadStream(name)) {
        audioMusicPlay(soundState.musicStream);
        audioMusicStop(soundState.musicStream);
    }
    soundReset();
    vfsCommitAll(true);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(fuzzgame::scratch()) / files[kind], ec);
    return 0;
}
