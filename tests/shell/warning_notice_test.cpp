// The notice of warnings in a real window under Xvfb: the game's picture
// stays the game's but for the row of text along the bottom edge, and three
// seconds of the frame clock after the warnings the notice is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include "game_run_support.h"
#include "xvfb_support.h"

namespace {

using namespace gamerun;
using namespace xvfbtest;

constexpr int32_t screenX = 160, screenY = 120;
constexpr int32_t noticeTop = screenY - 16;  // one row of the built-in font

// What the "notice" game draws: eight bands of 20 pixels.
int64_t bandColour(int32_t x) {
    static const int64_t colours[] = {0x204060, 0x406080, 0x6080A0, 0x80A0C0, 0x308030, 0x50A050, 0x903020, 0xB05040};
    return colours[x / 20];
}

struct Differences {
    int above = 0;   // pixels above the notice's rows that are not the game's
    int notice = 0;  // pixels of the notice's rows that are not the game's
};

Differences againstTheGame(const std::string& shot) {
    Differences d;
    for (int32_t y = 0; y < screenY; y++)
        for (int32_t x = 0; x < screenX; x++) {
            bool differs = xwdPixel(shot, x, y) != bandColour(x);
            (y < noticeTop ? d.above : d.notice) += differs;
        }
    return d;
}

struct NoticeShot {
    std::string shot;  // empty when the window could not be taken
    std::string err;
    bool (*wanted)(const Differences&);
};

// Runs the game in a window with every frame measuring frameMs, waits for
// the log line, then takes the screen until it shows what is wanted (a few
// times at most: the line is logged before its frame is shown).
NoticeShot runAndShoot(const std::string& display, long frameMs, const std::string& line,
                       bool (*wanted)(const Differences&)) {
    NoticeShot out{"", "", wanted};
    GameCopy game("notice");
    std::string program = std::string(TOLMI_BIN) + "/tolmi";
    pid_t pid = startInWindow(program, {"--frame-ms", std::to_string(frameMs), "notice.tmi"}, game.folder, display,
                              game.path("err.txt"));
    if (pid < 0) return out;
    int status = 0;
    bool ended = false;
    auto logged = [&] { return game.read("notice.txt").find(line) != std::string::npos; };
    for (int i = 0; i < 2000 && !ended && !logged(); i++) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) usleep(10000);
    }
    std::string shotPath = game.path("window.xwd");
    for (int i = 0; logged() && i < 20 && (out.shot.empty() || !wanted(againstTheGame(out.shot))); i++) {
        if (i > 0) usleep(50000);
        if (screenshot(display, shotPath)) out.shot = readFile(shotPath);
    }
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    out.err = game.read("err.txt");
    return out;
}

NoticeShot underXvfb(long frameMs, const std::string& line, bool (*wanted)(const Differences&)) {
    NoticeShot shot;
    // A server that cannot be reached (its number taken by another one
    // started at once) is started again.
    for (int attempt = 0; attempt < 5 && shot.shot.empty(); attempt++) {
        VirtualScreen screen("640x480x24");
        if (screen.display.empty()) continue;
        shot = runAndShoot(screen.display, frameMs, line, wanted);
    }
    return shot;
}

const char* const warnings =
    "notice/Scripta/game.tme:11: warning: argument 1 of rendSetBrush (Frame) is an INTEGER, not a brush\n"
    "notice/Scripta/game.tme:12: warning: argument 1 of soundChannelStop (Frame) is an INTEGER, not a sound "
    "channel\n";

// Frames of 0 ms keep the frame clock where the warnings were: the notice
// stays, and the screen can be taken at leisure.
TEST(WarningNotice, TheWindowShowsTheGamesPictureWithTheNoticeAlongTheBottom) {
    XVFB_TOOLS_OR_SKIP();
    NoticeShot shot = underXvfb(0, "warned 10", [](const Differences& d) { return d.above == 0 && d.notice > 0; });
    ASSERT_FALSE(shot.shot.empty()) << shot.err;
    EXPECT_EQ(shot.err.rfind(warnings, 0), 0u) << shot.err;
    Differences d = againstTheGame(shot.shot);
    EXPECT_EQ(d.above, 0) << "the game's picture above the notice is untouched";
    EXPECT_EQ(d.notice, screenX * (screenY - noticeTop)) << "the notice's background covers its rows";
}

// Frames of 20 ms: three seconds are 150 frames; at frame 200 the notice of
// the warnings of frame 3 is gone and the window is the game's picture.
TEST(WarningNotice, ThreeSecondsOfTheFrameClockLater) {
    XVFB_TOOLS_OR_SKIP();
    NoticeShot shot = underXvfb(20, "later 200", [](const Differences& d) { return d.above == 0 && d.notice == 0; });
    ASSERT_FALSE(shot.shot.empty()) << shot.err;
    EXPECT_EQ(shot.err.rfind(warnings, 0), 0u) << shot.err;
    Differences d = againstTheGame(shot.shot);
    EXPECT_EQ(d.above + d.notice, 0) << "the whole window is the game's";
}

}  // namespace
