// The sound built-ins' bookkeeping: conversions, resource names, the sample
// cache, writes into sample data, foreign and stale handles, and the game
// that switches sound off.
#include <gtest/gtest.h>

#include <limits>

#include "core/matrix.h"
#include "core/object_table.h"
#include "data/record_text.h"
#include "data/settings.h"
#include "tests/diag_capture.h"
#include "tests/shell/sound_test_support.h"

namespace {

using namespace soundtest;

// Every input here has one defined result. Out-of-range values and infinities saturate at the
// nearer end, and NaN gives the neutral setting: full volume, centre pan or normal speed.
TEST(SoundScript, NumbersClampInsteadOfWrapping) {
    // In C++ converting a NaN or an out-of-range float to an integer is undefined, so the
    // conversions have to sort these out before they cast.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Volume is an unsigned 16-bit number with 0x8000 for 1.0, so 1.99 gives 65208, or 0xFEB8. 2.0
    // would be 65536, which wraps to 0 in 16 bits, hence the stop at 0xFFFF.
    struct VolumeCase {
        float in;
        uint16_t out;
    } volumes[] = {{1.0f, 0x8000}, {0.5f, 0x4000}, {0.0f, 0}, {1.99f, 0xFEB8}, {2.0f, 0xFFFF},
                   {-0.5f, 0},     {inf, 0xFFFF},  {-inf, 0}, {nan, 0x8000}};
    for (const VolumeCase& c : volumes) EXPECT_EQ(soundVolumeFromFloat(c.in), c.out) << c.in;
    // Pan is signed with 0x4000 for full right, so -0.3 is -4915.2 and loses its fraction. The
    // limits are the full sides, well inside the range of int16_t.
    struct PanCase {
        float in;
        int16_t out;
    } pans[] = {{1.0f, 0x4000}, {-1.0f, -0x4000}, {0.25f, 0x1000}, {-0.3f, -4915},
                {2.5f, 0x4000}, {-1e30f, -0x4000}, {nan, 0}};
    for (const PanCase& c : pans) EXPECT_EQ(soundPanFromFloat(c.in), c.out) << c.in;
    // Rate has 24 fraction bits: 255.5 times 0x1000000 is 0xFF800000, close to the top of 32 bits.
    // A negative rate becomes 0, as there is no playing backwards.
    struct RateCase {
        float in;
        uint32_t out;
    } rates[] = {{1.0f, 0x1000000}, {2.0f, 0x2000000}, {0.5f, 0x800000}, {-1.0f, 0},
                 {255.5f, 0xFF800000u}, {1e30f, 0xFFFFFFFFu}, {nan, 0x1000000}};
    for (const RateCase& c : rates) EXPECT_EQ(soundRateFromFloat(c.in), c.out) << c.in;
}

// Subfolders and dots inside a name are fine, but an empty, "." or ".." part refuses the whole
// name. That holds even for "fx/../boom", which would resolve to a file inside the folder.
TEST(SoundScript, ResourceNamesStayInTheirFolder) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"boom", true},    {"fx/boom", true},  {"a/b/c.d", true},  {"", false},      {"/boom", false},
        {"../boom", false}, {"fx/../boom", false}, {"..", false}, {".", false},   {"fx/./boom", false},
        {"fx//boom", false}, {"fx/", false},  {"fx\\boom", false}, {"C:boom", false}, {"NUL>boom", false},
    };
    for (const Case& c : cases) EXPECT_EQ(soundResourceNameValid(c.name), c.valid) << c.name;
}

TEST(SoundScript, SamplesAreCachedAndWavComesFirst) {
    SoundFolder game;
    std::filesystem::create_directories(game.root + "/Sound/fx");
    // The two files named "both" differ in length, 1000 frames here against 22050 in the "ogg", so
    // the frame count tells which one was loaded.
    game.put("Sound/both.wav", wavFile(sine(1000, 100, 5000)));
    game.put("Sound/fx/tone.wav", wavFile(sine(300, 100, 5000)));
    game.put("Sound/bad.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    std::filesystem::copy_file(TOLMI_FIXTURES "/sound/tone440.ogg", game.root + "/Sound/both.ogg");
    std::filesystem::copy_file(TOLMI_FIXTURES "/sound/tone440.ogg", game.root + "/Sound/song.ogg");
    // This file really exists one level above "Sound", so "../outside" can fail only because its
    // name is refused, not because nothing is there.
    game.put("outside.wav", wavFile(sine(1000, 100, 5000)));
    ASSERT_TRUE(soundStartup());
    struct Case {
        const char* name;
        bool found;
        int64_t frames;  // -1: cached without frames
        const char* diagnostic;
    } cases[] = {
        {"both", true, 1000, ""},
        {"song", true, 22050, ""},
        {"fx/tone", true, 300, ""},
        {"bad", true, -1, "Sound/bad.wav: warning: refused: not a WAVE file (soundGetSample)\n"},
        {"missing", false, 0, "Sound/missing.wav: warning: no such file (soundGetSample)\n"},
        {"../outside", false, 0, "Sound: warning: ../outside is no file name in this folder (soundGetSample)\n"},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiagCapture capture;
        uint32_t handle = call("soundGetSample", {argAtom(c.name)}).instance();
        // Taken before the second lookup, so the text compared is what the first lookup alone
        // reported.
        EXPECT_EQ(capture.take(), c.diagnostic);
        ASSERT_EQ(handle != 0, c.found);
        if (!c.found) continue;
        // The same handle again shows the sample came from the cache. This includes "bad", which
        // stays cached without frames after its file was refused.
        EXPECT_EQ(call("soundGetSample", {argAtom(c.name)}).instance(), handle);
        SoundSample* sample = soundSampleOf(handle);
        ASSERT_NE(sample, nullptr);
        int64_t frames = sample->buffer.pcm ? sample->buffer.pcm->frameCount : -1;
        EXPECT_EQ(frames, c.frames);
    }
    // A silent sample plays nothing on a channel.
    uint32_t channel = call("soundNewChannel", {}).instance();
    call("soundChannelPlay", {argInstance(channel), call("soundGetSample", {argAtom("bad")}).result(), argInt(1)});
    EXPECT_EQ(call("soundChannelIsPlaying", {argInstance(channel)}).integer(), 0);
    // instance() gives 0xFFFFFFFF for a result of another type, so 0 here means the built-in did
    // return an instance, and a null one.
    EXPECT_EQ(call("soundNewSample", {argAtom("x")}).instance(), 0u);
}

// A write covers the smallest of three sizes: the count, the bytes the value holds and the bytes
// left in the frames. At offset 24 with 12 bytes of data, 32 - 24 leaves 8, so values 12 to 15
// change.
TEST(SoundScript, SampleWritesStayInsideDataAndFrames) {
    SoundFolder game;
    game.put("Sound/tone.wav", wavFile(std::vector<int16_t>(8, 0)));  // 8 frames, 32 bytes
    ASSERT_TRUE(soundStartup());
    uint32_t handle = call("soundGetSample", {argAtom("tone")}).instance();
    SoundSample* sample = soundSampleOf(handle);
    ASSERT_TRUE(sample && sample->buffer.pcm);
    // Fetched once and read after every case, which relies on soundSetSample writing in place and
    // not replacing the frame buffer.
    const int16_t* frames = sample->buffer.pcm->frames;
    struct Case {
        // Both are in bytes, while the expectations below count 16-bit values: offset 4 is value
        // 2. A negative offset drops the whole write, even where -4 with 8 bytes would reach the
        // first frame.
        int32_t offset, count;
        bool array;  // an INTEGERS of 3 elements (12 bytes), else one INTEGER (4 bytes)
        int32_t firstWritten, written;  // in 16-bit values
    } cases[] = {
        {0, 1000, false, 0, 2},  // one INTEGER gives 4 bytes, whatever the count says
        {4, 1000, true, 2, 6},   // three elements give 12 bytes
        {24, 1000, true, 12, 4},  // the frames end after 8 more bytes
        {0, 2, true, 0, 1},
        {32, 4, true, 0, 0},   // past the end
        {-4, 8, true, 0, 0},   // before the start
        {0, -8, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.count);
        memset(sample->buffer.pcm->frames, 0, 32);
        // Both halves of this number are 0x1111, so the expected values don't depend on byte
        // order.
        Value data = c.array ? argIntegers(3, 0x11111111) : argInt(0x11111111);
        call("soundSetSample", {argInstance(handle), argInt(c.offset), argInt(c.count), data});
        for (int32_t i = 0; i < 16; i++) {
            bool inside = i >= c.firstWritten && i < c.firstWritten + c.written;
            EXPECT_EQ(frames[i], inside ? 0x1111 : 0) << i;
        }
    }
}

TEST(SoundScript, OtherObjectsAndStaleHandlesAreNone) {
    SoundFolder game;
    game.put("Sound/tone.wav", wavFile(sine(1000, 100, 5000)));
    ASSERT_TRUE(soundStartup());
    // The matrix sits in the same object table as samples and channels, so its handle is valid but
    // of the wrong kind. It starts as the identity, which makes a stray write visible.
    Matrix4* matrix = matrixCreate();
    uint32_t foreign = objectTableAdd(matrix);
    uint32_t sample = call("soundGetSample", {argAtom("tone")}).instance();
    uint32_t channel = call("soundNewChannel", {}).instance();
    struct Case {
        const char* what;
        uint32_t sample, channel;
    } cases[] = {
        {"a matrix as both", foreign, foreign},
        {"a sample as the channel", sample, sample},
        {"the kinds swapped", channel, sample},
        {"null", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        call("soundPlay", {argInstance(c.sample)});
        call("soundSetSample", {argInstance(c.sample), argInt(0), argInt(64), argInt(-1)});
        call("soundChannelPlay", {argInstance(c.channel), argInstance(c.sample), argInt(1)});
        call("soundChannelSetVolume", {argInstance(c.channel), argFloat(0.1f)});
        // The volume was just set to 0.1, so reading the default 1.0 shows that the setter changed
        // nothing and the getter found no channel.
        EXPECT_FLOAT_EQ(call("soundChannelGetVolume", {argInstance(c.channel)}).real(), 1.0f);
        EXPECT_FLOAT_EQ(call("soundChannelGetRate", {argInstance(c.channel)}).real(), 1.0f);
        EXPECT_FLOAT_EQ(call("soundChannelGetPan", {argInstance(c.channel)}).real(), 0.0f);
        EXPECT_EQ(call("soundChannelIsPlaying", {argInstance(c.channel)}).integer(), 0);
        call("soundReleaseChannel", {argInstance(c.channel)});
    }
    // In a 4x4 matrix the indices divisible by 5 are the diagonal: 0, 5, 10 and 15.
    for (int i = 0; i < 16; i++) EXPECT_EQ(matrix->m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(objectTableGet(foreign), matrix);
    // The real channel survived all of that; released, its handle is none.
    EXPECT_FLOAT_EQ(call("soundChannelGetVolume", {argInstance(channel)}).real(), 1.0f);
    // Moved off the default first, so that the 1.0 read after the release can't be the channel's
    // own old volume.
    call("soundChannelSetVolume", {argInstance(channel), argFloat(0.5f)});
    EXPECT_FLOAT_EQ(call("soundChannelGetVolume", {argInstance(channel)}).real(), 0.5f);
    call("soundReleaseChannel", {argInstance(channel)});
    EXPECT_EQ(soundChannelOf(channel), nullptr);
    EXPECT_FLOAT_EQ(call("soundChannelGetVolume", {argInstance(channel)}).real(), 1.0f);
    // The entry goes before the memory, so the table never holds a pointer to a freed matrix.
    objectTableRemove(foreign);
    memFree(matrix);
}

TEST(SoundScript, DisabledSoundOpensNothing) {
    SoundFolder game;
    // Both files are present and valid, so the zero results below come from the setting and not
    // from a failed load.
    game.put("Sound/tone.wav", wavFile(sine(1000, 100, 5000)));
    game.put("Music/tune.it", itModule(100));
    std::string text = "BEGIN settings SOUND\nINTEGER Disable = 1\nEND\n";
    StringList lines = recordTextLines(text.c_str(), int64_t(text.size()));
    // The setting has to be merged before soundStartup, which decides there whether to open the
    // device.
    recordMerge(settingsMain(), mergeDuplicate, lines);
    stringListRelease(lines);
    // Sound switched off counts as a successful start; only deviceOn tells the difference.
    EXPECT_TRUE(soundStartup());
    EXPECT_FALSE(soundState.deviceOn);
    EXPECT_EQ(call("soundGetSample", {argAtom("tone")}).instance(), 0u);
    EXPECT_EQ(call("soundNewChannel", {}).instance(), 0u);
    EXPECT_EQ(call("musicLoad", {argAtom("tune")}).integer(), 0);
    EXPECT_EQ(call("musicIsPlaying", {}).integer(), 0);
    EXPECT_FLOAT_EQ(call("soundChannelGetVolume", {argInstance(0)}).real(), 1.0f);
    soundReset();
    EXPECT_FALSE(soundState.deviceOn);
    EXPECT_EQ(game.recorded(), 0);
    // The settings outlive this test, and later tests in the same process would find sound
    // disabled. The checks above are EXPECTs, which don't return early, so a failed one still
    // reaches this line.
    recordClear(settingsMain());
}

}  // namespace
