// What the mixer sends to the device, recorded by SDL's disk driver and
// measured: loudness per side, length and pitch of samples, channels and
// music, and the device reopened at a reset.
#include <gtest/gtest.h>

#include "shell/audio/audio_driver.h"
#include "tests/shell/sound_test_support.h"

namespace {

using namespace soundtest;

constexpr int32_t sampleFrames = 11025;  // a quarter of a second
constexpr int32_t period = 100;          // 441 Hz
constexpr double amplitude = 8000;
const double sineRms = amplitude / sqrt(2.0);

void putSine(const SoundFolder& game, const char* name) {
    game.put(std::string("Sound/") + name + ".wav", wavFile(sine(sampleFrames, period, amplitude)));
}

// Plays the sample once with the settings and records until well after it
// has ended; the device is shut down so the recording is complete.
Measure playRecorded(const SoundFolder& game, float volume, float pan, float speed) {
    if (!soundStartup()) return Measure{};
    uint32_t sample = call("soundGetSample", {argAtom("tone")}).instance();
    int64_t start = game.recorded();
    call("soundPlayAt", {argInstance(sample), argFloat(volume), argFloat(pan), argFloat(speed)});
    double seconds = double(sampleFrames) / rate / (speed > 0 ? speed : 1);
    EXPECT_TRUE(game.waitRecorded(start + int64_t(seconds * 44100 * 4) + 65536));
    soundShutdown();
    return measure(game.frames());
}

TEST(SoundOutput, SampleVolumePanAndRate) {
    SoundFolder game;
    putSine(game, "tone");
    struct Case {
        float volume, pan, rate;
        double left, right;  // expected RMS per side
        double frequency;
        int64_t frames;
    } cases[] = {
        {1.0f, 0.0f, 1.0f, sineRms, sineRms, 441, sampleFrames},
        {0.5f, 0.0f, 1.0f, sineRms / 2, sineRms / 2, 441, sampleFrames},
        {1.0f, 1.0f, 1.0f, 0, sineRms, 441, sampleFrames},
        {1.0f, -0.5f, 1.0f, sineRms, sineRms / 2, 441, sampleFrames},
        {1.0f, 0.0f, 2.0f, sineRms, sineRms, 882, sampleFrames / 2},
        {0.5f, 0.0f, 0.5f, sineRms / 2, sineRms / 2, 220.5, sampleFrames * 2},
        // Out of range is clamped, not wrapped: 2.0 is the loudest volume
        // (not silence), -0.5 is silence (not 1.5), pan 3.0 is full right.
        {2.0f, 0.0f, 1.0f, sineRms * 2, sineRms * 2, 441, sampleFrames},
        {-0.5f, 0.0f, 1.0f, 0, 0, 0, 0},
        {1.0f, 3.0f, 1.0f, 0, sineRms, 441, sampleFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan << " rate " << c.rate);
        Measure m = playRecorded(game, c.volume, c.pan, c.rate);
        EXPECT_NEAR(m.rmsLeft, c.left, 0.03 * sineRms);
        EXPECT_NEAR(m.rmsRight, c.right, 0.03 * sineRms);
        EXPECT_NEAR(m.frequency, c.frequency, 0.02 * c.frequency);
        EXPECT_NEAR(double(m.frames), double(c.frames), 0.02 * double(c.frames) + 2);
    }
}

TEST(SoundOutput, ChannelsLoopAndOverlap) {
    SoundFolder game;
    putSine(game, "tone");
    ASSERT_TRUE(soundStartup());
    uint32_t sample = call("soundGetSample", {argAtom("tone")}).instance();
    uint32_t left = call("soundNewChannel", {}).instance();
    uint32_t right = call("soundNewChannel", {}).instance();
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, left);
    call("soundChannelSetPan", {argInstance(left), argFloat(-1.0f)});
    call("soundChannelSetPan", {argInstance(right), argFloat(1.0f)});
    call("soundChannelSetVolume", {argInstance(right), argFloat(0.5f)});
    call("soundChannelSetRate", {argInstance(right), argFloat(2.0f)});
    EXPECT_FLOAT_EQ(call("soundChannelGetPan", {argInstance(left)}).real(), -1.0f);
    EXPECT_FLOAT_EQ(call("soundChannelGetVolume", {argInstance(right)}).real(), 0.5f);
    EXPECT_FLOAT_EQ(call("soundChannelGetRate", {argInstance(right)}).real(), 2.0f);

    int64_t start = game.recorded();
    call("soundChannelPlay", {argInstance(left), argInstance(sample), argInt(1)});
    call("soundChannelPlay", {argInstance(right), argInstance(sample), argInt(1)});
    // Three lengths of the sample later both still loop.
    ASSERT_TRUE(game.waitRecorded(start + 3 * sampleFrames * 4 + 65536));
    EXPECT_EQ(call("soundChannelIsPlaying", {argInstance(left)}).integer(), 1);
    EXPECT_EQ(call("soundChannelIsPlaying", {argInstance(right)}).integer(), 1);
    call("soundChannelStop", {argInstance(right)});
    EXPECT_EQ(call("soundChannelIsPlaying", {argInstance(right)}).integer(), 0);
    call("soundReleaseChannel", {argInstance(left)});
    EXPECT_EQ(call("soundChannelIsPlaying", {argInstance(left)}).integer(), 0);
    soundShutdown();

    Measure m = measure(game.frames(), 0, 2 * sampleFrames);
    EXPECT_EQ(m.frames, 2 * sampleFrames);
    EXPECT_NEAR(m.rmsLeft, sineRms, 0.03 * sineRms);
    EXPECT_NEAR(m.rmsRight, sineRms / 2, 0.03 * sineRms);
}

// One piece of music played looped, measured from 0.6 to 0.8 seconds: past
// the end of the half-second "ogg", so that one has looped by then.
Measure playMusic(const SoundFolder& game, const char* name, int32_t* loaded, int32_t* playing, float volume = 1.0f) {
    if (!soundStartup()) return Measure{};
    *loaded = call("musicLoad", {argAtom(name)}).integer();
    call("musicSetLooping", {argInt(1)});
    call("musicSetVolume", {argFloat(volume)});
    int64_t start = game.recorded();
    call("musicPlay", {argInt(0)});
    EXPECT_TRUE(game.waitRecorded(start + 44100 * 4 + 65536));
    *playing = call("musicIsPlaying", {}).integer();
    soundShutdown();
    return measure(game.frames(), 26460, 8820);
}

TEST(SoundOutput, MusicModuleAndOgg) {
    SoundFolder game;
    game.put("Music/tune.it", itModule(period));
    std::filesystem::copy_file(TOLMI_FIXTURES "/sound/tone440.ogg", game.root + "/Music/song.ogg");
    struct Case {
        const char* name;
        int32_t loaded;
        double frequency;
    } cases[] = {
        {"tune", 1, 441},
        {"song", 1, 440},
        {"missing", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t loaded = -1, playing = -1;
        Measure m = playMusic(game, c.name, &loaded, &playing);
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(playing, c.loaded);
        EXPECT_NEAR(m.frequency, c.frequency, 0.02 * c.frequency);
        EXPECT_EQ(m.rmsLeft > 1000, c.loaded == 1);
    }
}

// Music volumes: 0.5 halves the output; 2.0 is as loud as it gets (the
// module at full volume), never silence.
TEST(SoundOutput, MusicVolume) {
    SoundFolder game;
    game.put("Music/tune.it", itModule(period));
    int32_t loaded = 0, playing = 0;
    double full = playMusic(game, "tune", &loaded, &playing, 1.0f).rmsLeft;
    ASSERT_GT(full, 1000);
    struct Case {
        float volume;
        double share;
    } cases[] = {{0.5f, 0.5}, {0.25f, 0.25}, {2.0f, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_NEAR(playMusic(game, "tune", &loaded, &playing, c.volume).rmsLeft / full, c.share, 0.03);
    }
}

TEST(SoundOutput, MusicStaysThroughAFailedLoadAndStops) {
    SoundFolder game;
    game.put("Music/tune.it", itModule(period));
    ASSERT_TRUE(soundStartup());
    EXPECT_EQ(call("musicLoad", {argAtom("tune")}).integer(), 1);
    call("musicSetLooping", {argInt(1)});
    call("musicPlay", {argInt(0)});
    EXPECT_EQ(call("musicLoad", {argAtom("../Music/tune")}).integer(), 0);
    EXPECT_EQ(call("musicLoad", {argAtom("missing")}).integer(), 0);
    EXPECT_EQ(call("musicIsPlaying", {}).integer(), 1);
    call("musicStop", {argInt(0)});
    EXPECT_EQ(call("musicIsPlaying", {}).integer(), 0);
    EXPECT_EQ(call("musicGoTo", {argInt(5)}).integer(), 0);
}

// A reset (a game start or a reboot) leaves the music alone: looped music
// that played goes on playing on the reopened device, stopped music stays
// stopped and loaded.
TEST(SoundOutput, MusicPlaysOnThroughAReset) {
    SoundFolder game;
    game.put("Music/tune.it", itModule(period));
    std::filesystem::copy_file(TOLMI_FIXTURES "/sound/tone440.ogg", game.root + "/Music/song.ogg");
    struct Case {
        const char* name;
        bool stopped;  // stopped before the reset
        double frequency;
    } cases[] = {{"tune", false, 441}, {"song", false, 440}, {"tune", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.stopped ? " stopped" : " playing"));
        ASSERT_TRUE(soundStartup());
        ASSERT_EQ(call("musicLoad", {argAtom(c.name)}).integer(), 1);
        call("musicSetLooping", {argInt(1)});
        call("musicPlay", {argInt(0)});
        ASSERT_TRUE(game.waitRecorded(game.recorded() + 8820 * 4));
        if (c.stopped) call("musicStop", {argInt(0)});
        soundReset();
        EXPECT_EQ(call("musicIsPlaying", {}).integer(), c.stopped ? 0 : 1);
        EXPECT_NE(soundState.musicStream, nullptr);
        ASSERT_TRUE(game.waitRecorded(44100 * 4 + 65536));
        soundShutdown();
        Measure m = measure(game.frames(), 0, 8820);
        EXPECT_EQ(m.rmsLeft > 1000, !c.stopped);
        EXPECT_NEAR(m.frequency, c.frequency, 0.02 * c.frequency);
    }
}

TEST(SoundOutput, ResetReopensTheDeviceAndDropsHandles) {
    SoundFolder game;
    putSine(game, "tone");
    ASSERT_TRUE(soundStartup());
    uint32_t sample = call("soundGetSample", {argAtom("tone")}).instance();
    uint32_t channel = call("soundNewChannel", {}).instance();
    call("soundChannelSetVolume", {argInstance(channel), argFloat(0.25f)});
    call("soundPlay", {argInstance(sample)});
    ASSERT_TRUE(game.waitRecorded(game.recorded() + sampleFrames * 4 + 65536));
    // The reopened device starts a new recording, so that sound is gone.
    soundReset();
    EXPECT_EQ(soundSampleOf(sample), nullptr);
    EXPECT_EQ(soundChannelOf(channel), nullptr);
    EXPECT_FLOAT_EQ(call("soundChannelGetVolume", {argInstance(channel)}).real(), 1.0f);
    EXPECT_EQ(call("soundChannelIsPlaying", {argInstance(channel)}).integer(), 0);
    call("soundChannelPlay", {argInstance(channel), argInstance(sample), argInt(1)});
    call("soundPlay", {argInstance(sample)});
    uint32_t again = call("soundGetSample", {argAtom("tone")}).instance();
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, sample);
    // Only the new handle sounds.
    int64_t start = game.recorded();
    call("soundPlay", {argInstance(again)});
    ASSERT_TRUE(game.waitRecorded(start + sampleFrames * 4 + 65536));
    soundShutdown();
    Measure m = measure(game.frames());
    EXPECT_NEAR(double(m.frames), sampleFrames, 2);
    EXPECT_NEAR(m.rmsLeft, sineRms, 0.03 * sineRms);
}

// A reset closes and reopens only a device something has used since it
// opened: at the game's start the device has just opened, and a close
// waits out the audio thread's buffer.
int closeCount;
const AudioDriver* openDriver;
void countingClose() {
    closeCount++;
    openDriver->close();
}

TEST(SoundOutput, AResetReopensOnlyAUsedDevice) {
    SoundFolder game;
    putSine(game, "tone");
    game.put("Music/tune.it", itModule(period));
    struct Case {
        const char* use;
        bool (*call)();  // true when the built-in did what it was asked
        int closes;      // by the first reset; the second finds the device fresh
    } cases[] = {
        {"nothing", [] { return true; }, 0},
        {"soundNewChannel", [] { return call("soundNewChannel", {}).instance() != 0; }, 0},
        {"soundGetSample", [] { return call("soundGetSample", {argAtom("tone")}).instance() != 0; }, 1},
        {"musicLoad", [] { return call("musicLoad", {argAtom("tune")}).integer() == 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        ASSERT_TRUE(soundStartup());
        EXPECT_TRUE(c.call());
        openDriver = audioDriver;
        AudioDriver counting = *audioDriver;
        counting.close = countingClose;
        audioDriver = &counting;
        closeCount = 0;
        soundReset();
        EXPECT_EQ(closeCount, c.closes);
        closeCount = 0;
        soundReset();
        EXPECT_EQ(closeCount, 0);
        audioDriver = openDriver;
        EXPECT_TRUE(soundState.deviceOn);
        soundShutdown();
    }
}

// The audio thread waits on the lock, so a play takes it once.
int lockCount;
const AudioDriver* realDriver;
void countingLock() {
    lockCount++;
    realDriver->lock();
}

TEST(SoundOutput, APlayTakesTheAudioLockOnce) {
    SoundFolder game;
    putSine(game, "tone");
    ASSERT_TRUE(soundStartup());
    uint32_t sample = call("soundGetSample", {argAtom("tone")}).instance();
    realDriver = audioDriver;
    AudioDriver counting = *audioDriver;
    counting.lock = countingLock;
    audioDriver = &counting;
    lockCount = 0;
    call("soundPlayAt", {argInstance(sample), argFloat(1.0f), argFloat(0.0f), argFloat(1.0f)});
    EXPECT_EQ(lockCount, 1);
    lockCount = 0;
    call("soundPlay", {argInstance(sample)});
    EXPECT_EQ(lockCount, 1);
    audioDriver = realDriver;
    EXPECT_TRUE(audioVoiceIsPlaying(&soundSampleOf(sample)->buffer));
    soundShutdown();
}

}  // namespace
