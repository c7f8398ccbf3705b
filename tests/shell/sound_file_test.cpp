// Sample and music files whose headers the decoders cannot take safely are
// refused before decoding, with one diagnostic line; sound files
// that pass still play, WAVE samples even without the music and Ogg
// decoders' library.
#include <gtest/gtest.h>

#include "core/log_sink.h"
#include "shell/audio/audio_sdl.h"
#include "tests/shell/sound_test_support.h"

namespace {

using namespace soundtest;

// The smallest sample with every field at a place of its own: 8-bit mono
// PCM, 4 frames of data.
std::vector<uint8_t> tinyWav(uint16_t format, uint16_t channels, uint32_t frequency, uint16_t bits) {
    // A header of 44 bytes and 4 bytes of data. The fill value 0x80 is the middle level of
    // unsigned 8-bit PCM, so the data that no later line overwrites is silence.
    std::vector<uint8_t> b(48, 0x80);
    memcpy(&b[0], "RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk header: 48 - 8 = 40.
    put32(b, 4, 40);
    memcpy(&b[8], "WAVEfmt ", 8);
    put32(b, 16, 16);
    put16(b, 20, format);
    put16(b, 22, channels);
    put32(b, 24, frequency);
    // The product is 32-bit unsigned and may wrap: for the rate 2147483647 it becomes 4294967288,
    // and the field 536870911.
    put32(b, 28, frequency * channels * bits / 8);
    // Bytes per frame. For 16-bit stereo this is 4, so the 4 data bytes are then one frame and not
    // four.
    put16(b, 32, uint16_t(channels * bits / 8));
    put16(b, 34, bits);
    memcpy(&b[36], "data", 4);
    put32(b, 40, 4);
    return b;
}

// Takes its bytes by value, so the caller's good file stays unchanged and can be the base of
// several cases.
std::vector<uint8_t> edited(std::vector<uint8_t> b, size_t at, uint32_t value) {
    put32(b, at, value);
    return b;
}

// A copy of the fixture "ogg" file with its channel count and rate replaced.
std::vector<uint8_t> oggWith(uint8_t channels, uint32_t frequency) {
    std::ifstream in(TOLMI_FIXTURES "/sound/tone440.ogg", std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An Ogg page header has 27 bytes, the last of them the number of entries in the segment table
    // that follows; the first packet starts after that table. With one entry it starts at 28. In a
    // Vorbis identification packet the channel count is at byte 11 and the rate at byte 12. at()
    // throws if the fixture could not be read, where [] would reach past an empty vector.
    size_t id = 27 + size_t(b.at(26));
    b.at(id + 11) = channels;
    put32(b, id + 12, frequency);
    return b;
}

// Sends the default log to a file in the test's folder. The base is built first, so root is ready
// when log is formed, and file logging is switched off before the base is destroyed.
struct LoggedFolder : SoundFolder {
    std::string log = root + "/default.log";
    LoggedFolder() { logSinkSetFile(&defaultLog, log.c_str()); }
    ~LoggedFolder() { defaultLog.fileOn = 0; }
    // Reads the file anew on each call, so it returns everything logged so far. A log file that
    // does not exist gives an empty text.
    std::string logged() const {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST(SoundFile, DamagedSampleHeadersAreRefused) {
    const std::vector<uint8_t> good = tinyWav(1, 1, 8000, 8);
    std::vector<uint8_t> oddChunk = good;  // a LIST chunk of 1 byte before the format
    // The chunk goes in at byte 12, right after WAVE, and pushes the format chunk back by 9 bytes:
    // 8 of chunk header and 1 of content, with no padding byte.
    oddChunk.insert(oddChunk.begin() + 12, {'L', 'I', 'S', 'T', 1, 0, 0, 0, 0});
    // Each case breaks one property of a good file. Several sit right at a limit: 999 and 192001
    // lie one outside the range of rates, and a data size of 5 reaches one byte past the 4 that
    // are there.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"channels0", tinyWav(1, 0, 8000, 8), "not one or two channels"},
        {"channels3", tinyWav(1, 3, 8000, 8), "not one or two channels"},
        {"rate0", tinyWav(1, 1, 0, 8), "a rate outside"},
        {"rate1", tinyWav(1, 1, 1, 8), "a rate outside"},
        {"rate999", tinyWav(1, 1, 999, 8), "a rate outside"},
        {"rateHuge", tinyWav(1, 1, 2147483647, 8), "a rate outside"},
        {"rate192001", tinyWav(1, 2, 192001, 16), "a rate outside"},
        {"adpcm", tinyWav(2, 1, 8000, 4), "not PCM"},
        {"bits24", tinyWav(1, 1, 8000, 24), "not 8 or 16 bits"},
        {"dataPastEnd", edited(good, 40, 5), "past the end"},
        {"dataHuge", edited(good, 40, 0xFFFFFFFF), "past the end"},
        {"fmtPastEnd", edited(good, 16, 1000), "past the end"},
        {"fmtShort", edited(good, 16, 8), "a short format chunk"},
        {"noData", std::vector<uint8_t>(good.begin(), good.begin() + 36), "no data chunk"},
        {"notWave", edited(good, 8, 0x45564157 + 1), "not a WAVE file"},
        {"oddChunk", oddChunk, "a chunk of odd size"},
        {"aiff", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}, "neither WAVE nor Ogg"},
        {"oggRate1", oggWith(1, 1), "a rate outside"},
        {"oggChannels0", oggWith(0, 44100), "not one or two channels"},
        {"oggChannels6", oggWith(6, 44100), "not one or two channels"},
    };
    LoggedFolder game;
    // The AIFF and Ogg bytes are stored as .wav too, so the reasons expected for them must come
    // from the content and not from the extension.
    for (const Case& c : cases) game.put(std::string("Sound/") + c.name + ".wav", c.bytes);
    ASSERT_TRUE(soundStartup());
    size_t lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused like a file that does not decode: cached, silent.
        SoundSample* sample = soundSampleOf(call("soundGetSample", {argAtom(c.name)}).instance());
        // A refused file still yields a sample; what marks it as refused is the absence of PCM.
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->buffer.pcm, nullptr);
        std::string log = game.logged();
        // The log keeps growing over the cases, so the count must rise by exactly one for each.
        EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')), ++lines);
        // The log ends in a newline, so the search starts one character before it to find the end
        // of the previous line. In "a\nb\n" it starts at index 2, finds the newline at 1 and gives
        // 2, the start of "b".
        size_t lastStart = lines == 1 ? 0 : log.rfind('\n', log.size() - 2) + 1;
        std::string line = log.substr(lastStart);
        EXPECT_NE(line.find(std::string("Sound/") + c.name + ".wav: warning: refused: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_NE(line.find(" (soundGetSample)\n"), std::string::npos) << line;
    }
}

TEST(SoundFile, SoundHeadersWithinBoundsPlay) {
    LoggedFolder game;
    // 4410 frames with a period of 100 frames: a tenth of a second of 441 Hz at 44100 Hz.
    std::vector<uint8_t> listFirst = wavFile(sine(4410, 100, 8000));
    // The counterpart of the odd LIST chunk: with 2 bytes of content, a chunk before the format is
    // skipped and the sample plays.
    listFirst.insert(listFirst.begin() + 12, {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'a', 'b'});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t frames;  // at the device's 44100 Hz; -1: some
    } cases[] = {
        {"lowest", tinyWav(1, 1, 1000, 8), -1},
        {"highest", tinyWav(1, 2, 192000, 16), 0},
        {"listFirst", listFirst, 4410},
        {"ogg", oggWith(1, 44100), 22050},
    };
    for (const Case& c : cases) game.put(std::string("Sound/") + c.name + ".wav", c.bytes);
    ASSERT_TRUE(soundStartup());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundSample* sample = soundSampleOf(call("soundGetSample", {argAtom(c.name)}).instance());
        ASSERT_NE(sample, nullptr);
        ASSERT_NE(sample->buffer.pcm, nullptr);
        // For "highest", one frame at 192000 Hz is about 0.23 of a frame at 44100 Hz, hence the
        // expected 0; its PCM must exist all the same.
        if (c.frames >= 0) {
            EXPECT_NEAR(double(sample->buffer.pcm->frameCount), double(c.frames), 2);
        }
    }
    EXPECT_EQ(game.logged(), "");
    // The one that passes plays: a tenth of a second of 441 Hz.
    int64_t start = game.recorded();
    call("soundPlay", {argInstance(call("soundGetSample", {argAtom("listFirst")}).instance())});
    // The sound takes 4410 * 4 = 17640 bytes; waiting for 65536 more leaves room for output that
    // comes before or after it.
    ASSERT_TRUE(game.waitRecorded(start + 4410 * 4 + 65536));
    // Shut down before measuring, so that nothing more is played into the recording while it is
    // read.
    soundShutdown();
    Measure m = measure(game.frames());
    EXPECT_NEAR(double(m.frames), 4410, 2);
    EXPECT_NEAR(m.frequency, 441, 10);
}

TEST(SoundFile, DamagedOggMusicIsRefused) {
    LoggedFolder game;
    game.put("Music/bad.ogg", oggWith(1, 1));
    game.put("Music/good.ogg", oggWith(1, 44100));
    ASSERT_TRUE(soundStartup());
    EXPECT_EQ(call("musicLoad", {argAtom("bad")}).integer(), 0);
    // A refused file must leave no music stream behind, besides the 0 that musicLoad returns.
    EXPECT_EQ(soundState.musicStream, nullptr);
    std::string log = game.logged();
    EXPECT_NE(log.find("Music/bad.ogg: warning: refused: a rate outside 1000 to 192000 Hz (musicLoad)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // A refusal must not block the music loaded after it.
    EXPECT_EQ(call("musicLoad", {argAtom("good")}).integer(), 1);
}

// The music and Ogg decoders' library cannot be loaded: one line in the
// default log, no music and silent Ogg samples, each named as not decoding,
// while WAVE samples, which
// SDL decodes itself, play on.
TEST(SoundFile, WithoutTheMixerLibraryWaveSamplesPlayOn) {
    LoggedFolder game;
    game.put("Music/tune.it", std::vector<uint8_t>(itModule(100)));
    game.put("Sound/song.ogg", oggWith(1, 44100));
    game.put("Sound/tone.wav", wavFile(sine(4410, 100, 8000)));
    // Has to come before soundStartup, so that the startup already works with the name that cannot
    // be loaded.
    audioSdlMixerFile("libtolmi-missing.so.1");
    ASSERT_TRUE(soundStartup());
    EXPECT_EQ(call("musicLoad", {argAtom("tune")}).integer(), 0);
    SoundSample* ogg = soundSampleOf(call("soundGetSample", {argAtom("song")}).instance());
    ASSERT_NE(ogg, nullptr);
    EXPECT_EQ(ogg->buffer.pcm, nullptr);
    std::string log = game.logged();
    // rfind with position 0 requires this to be the first line of the log, ahead of the two
    // messages for the files.
    EXPECT_EQ(log.rfind("Sound: the library libtolmi-missing.so.1 cannot be loaded\n", 0), 0u) << log;
    EXPECT_NE(log.find("Music/tune.it: warning: does not decode (musicLoad)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Sound/song.ogg: warning: does not decode (soundGetSample)\n"), std::string::npos) << log;
    // One line for the library and one for each of the two files: the failed load is not reported
    // again at the second use.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    uint32_t tone = call("soundGetSample", {argAtom("tone")}).instance();
    int64_t start = game.recorded();
    call("soundPlay", {argInstance(tone)});
    ASSERT_TRUE(game.waitRecorded(start + 4410 * 4 + 65536));
    soundShutdown();
    Measure m = measure(game.frames());
    EXPECT_NEAR(double(m.frames), 4410, 2);
    EXPECT_NEAR(m.frequency, 441, 10);
    // The name outlives this test within the process, so it is set back for the tests that run
    // after it.
    audioSdlMixerFile("libSDL_mixer-1.2.so.0");
}

}  // namespace
