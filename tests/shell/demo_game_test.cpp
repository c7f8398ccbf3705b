// The demo game as a newcomer runs it: the window program plays it with
// scripted keys, and the log shows what the keys made happen (coins and a
// rock hit, the score, a save and the load that brings it back, the end of a
// game, a new one, the best score read back by the next run, Escape). Under
// Xvfb the window's pixels are compared with the frame the game kept when it
// paused, and the demo keeps to its frame rate.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>

#include "game_run_support.h"
#include "xvfb_support.h"

namespace {

using namespace gamerun;
using namespace xvfbtest;

// The demo folder of the source tree, beside the tests' fixtures.
const std::string demoFolder = std::string(TOLMI_FIXTURES) + "/../../games/demo";

// A copy of the demo in a fresh temporary folder, removed afterwards.
struct DemoCopy {
    std::string root;  // the folder holding the copy "demo"
    DemoCopy() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_demo_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        root = pattern;
        std::filesystem::copy(demoFolder, root + "/demo", std::filesystem::copy_options::recursive);
    }
    ~DemoCopy() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    std::string path(const std::string& name) const { return root + "/demo/" + name; }
    std::string log() const { return readFile(path("demo.txt")); }
};

// The log's lines that begin with the word, in order.
std::vector<std::string> linesOf(const std::string& log, const std::string& word) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(word + " ", 0) == 0) out.push_back(line);
    return out;
}

// Every run opens on the title card: Enter goes down before frame 2 and the
// game starts then. The keys of play follow, each two frames later than the
// frame of play it is given for, so the log's frame numbers are those given.
std::string afterTitle(const std::string& keys) {
    std::string out = "2+13,4-13";
    std::istringstream in(keys);
    for (std::string step; std::getline(in, step, ',');) {
        size_t sign = step.find_first_of("+-");
        out += "," + std::to_string(std::stol(step.substr(0, sign)) + 2) + step.substr(sign);
    }
    return out;
}

// Right along the first wave's row of coins (the first at frame 14), a
// blast with no rock near, a save with score 30 and five coins left, down
// and right, a load that brings back score 30 and the five coins, then right
// through the rest of the row into a rock; then Escape.
const char* playKeys =
    "2+275,40-275,45+32,47-32,50+286,52-286,60+274,83-274,90+275,130-275,140+290,142-290,150+275,330+27";

TEST(DemoGame, ScriptedKeysCollectACoinHitARockSaveAndLoad) {
    DemoCopy demo;
    ASSERT_FALSE(demo.root.empty());
    GameRun run = runWindow({"--frames", "402", "--keys", afterTitle(playKeys), "demo/demo.tmi"}, demo.root);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string log = demo.log();
    EXPECT_FALSE(std::filesystem::exists(demo.path("Compiler.txt"))) << readFile(demo.path("Compiler.txt"));
    EXPECT_EQ(linesOf(log, "ready"), std::vector<std::string>{"ready sky 320 ship 4 music 1 sounds 13 "}) << log;
    std::vector<std::string> coins = linesOf(log, "collision coin");
    ASSERT_FALSE(coins.empty()) << log;
    EXPECT_EQ(coins[0], "collision coin 14 score 10 ") << log;
    EXPECT_EQ(linesOf(log, "fire"), std::vector<std::string>{"fire 45 broken 0 "}) << log;
    EXPECT_EQ(linesOf(log, "save"), std::vector<std::string>{"save 50 score 30 lives 3 wave 1 coins 5 "}) << log;
    EXPECT_TRUE(std::filesystem::exists(demo.path("saves/progress.tms")));
    EXPECT_EQ(linesOf(log, "load"), std::vector<std::string>{"load 140 score 30 lives 3 wave 1 coins 5 "}) << log;
    // The five coins the load brought back clear the wave.
    EXPECT_EQ(linesOf(log, "collision coin").size(), 8u) << log;
    EXPECT_EQ(linesOf(log, "wave").size(), 1u) << log;
    std::vector<std::string> rocks = linesOf(log, "collision rock");
    ASSERT_EQ(rocks.size(), 1u) << log;
    EXPECT_NE(rocks[0].find(" lives 2 "), std::string::npos) << log;
    // Escape ends the game well before the frame limit, through quit and the
    // shutdown event.
    EXPECT_EQ(linesOf(log, "quit").size(), 2u) << log;
    EXPECT_NE(log.find("quit escape \n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - std::string("free shutdown \n").size()), "free shutdown \n") << log;
}

// The number after a word of a log line ("score 70" -> 70); -1 without it.
long numberAfter(const std::string& line, const std::string& word) {
    size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : strtol(line.c_str() + at + word.size() + 2, nullptr, 10);
}

// Holding right flies the ship to the right edge, where every rock thrown at
// it strikes, each as soon as the ship can be hit again: three lives go and
// the game is over. Enter is taken only once the card has been up half a
// second, and starts a new game, which Escape leaves with a score below the
// best. The next run reads the best score back from its save.
TEST(DemoGame, ThreeRocksEndTheGameEnterStartsAgainAndTheBestScoreOutlivesTheRun) {
    DemoCopy demo;
    ASSERT_FALSE(demo.root.empty());
    const char* keys = "2+275,300+13,302-13,303-275,340+13,342-13,380+13,382-13,420+13,422-13,480+27";
    GameRun run = runWindow({"--frames", "602", "--keys", afterTitle(keys), "demo/demo.tmi"}, demo.root);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string log = demo.log();
    std::vector<std::string> rocks = linesOf(log, "collision rock");
    ASSERT_EQ(rocks.size(), 3u) << log;
    for (long i = 0; i < 3; i++) EXPECT_EQ(numberAfter(rocks[size_t(i)], "lives"), 2 - i) << log;
    std::vector<std::string> over = linesOf(log, "over");
    ASSERT_EQ(over.size(), 1u) << log;
    long overFrame = strtol(over[0].c_str() + 5, nullptr, 10);
    long score = numberAfter(over[0], "score");
    EXPECT_GT(score, 0) << log;
    EXPECT_EQ(numberAfter(over[0], "best"), score) << log;
    // The game over comes with the third rock, after the new best is saved.
    EXPECT_NE(log.find(" lives 0 \nbest "), std::string::npos) << log;
    EXPECT_EQ(numberAfter(linesOf(log, "best").back(), "saved"), score) << log;
    EXPECT_TRUE(std::filesystem::exists(demo.path("saves/best.tms")));
    std::vector<std::string> starts = linesOf(log, "start");
    ASSERT_EQ(starts.size(), 2u) << log;
    EXPECT_EQ(starts[0], "start 0 best 0 ") << log;
    EXPECT_GT(strtol(starts[1].c_str() + 6, nullptr, 10), overFrame + 25) << log;
    EXPECT_EQ(numberAfter(starts[1], "best"), score) << log;
    EXPECT_NE(log.find("quit 480 score 0 best " + std::to_string(score) + " "), std::string::npos) << log;

    GameRun next = runWindow({"--frames", "20", "--keys", "5+27", "demo/demo.tmi"}, demo.root);
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err, "");
    std::vector<std::string> best = linesOf(demo.log(), "best");
    ASSERT_FALSE(best.empty()) << demo.log();
    EXPECT_EQ(best[0], "best " + std::to_string(score) + " ") << demo.log();
}

TEST(DemoGame, LoadingWithoutASaveChangesNothing) {
    DemoCopy demo;
    ASSERT_FALSE(demo.root.empty());
    GameRun run = runWindow({"--frames", "22", "--keys", afterTitle("5+290,7-290"), "demo/demo.tmi"}, demo.root);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesOf(demo.log(), "load"), std::vector<std::string>{"load 5 none "}) << demo.log();
}

// The demo opens on its title card, which waits for Enter however long the
// player reads: nothing is thrown and no life goes. Keys tapped within one
// frame (down and up before the frame polls them, so no frame sees them
// held) still count, as the characters they type: Enter starts, each P
// pauses or goes on (twice in one frame, twice), space blasts.
TEST(DemoGame, TheTitleCardWaitsForEnterAndTapsWithinAFrameCount) {
    DemoCopy demo;
    ASSERT_FALSE(demo.root.empty());
    GameRun idle = runHeadless({"--frame-ms", "20", "--frames", "700", "demo/demo.tmi"}, demo.root);
    ASSERT_EQ(idle.status, 0) << idle.err;
    std::string log = demo.log();
    EXPECT_EQ(linesOf(log, "best"), std::vector<std::string>{"best 0 "}) << log;
    EXPECT_TRUE(linesOf(log, "start").empty()) << log;
    EXPECT_TRUE(linesOf(log, "collision").empty()) << log;
    EXPECT_TRUE(linesOf(log, "over").empty()) << log;

    const char* taps = "2+13,2-13,20+112,20-112,30+112,30-112,40+112,40-112,40+112,40-112,60+32,60-32";
    GameRun run = runWindow({"--frames", "80", "--keys", taps, "demo/demo.tmi"}, demo.root);
    ASSERT_EQ(run.status, 0) << run.err;
    log = demo.log();
    EXPECT_EQ(linesOf(log, "start"), std::vector<std::string>{"start 0 best 0 "}) << log;
    std::vector<std::string> pauses = linesOf(log, "pause");
    ASSERT_EQ(pauses.size(), 4u) << log;
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(pauses[i].substr(pauses[i].size() - 3), i % 2 ? " 0 " : " 1 ") << log;
    EXPECT_EQ(linesOf(log, "fire").size(), 1u) << log;
}

// ---- the window under Xvfb ----

// The red, green and blue of pixel (x, y) of an uncompressed 32-bit TGA
// image stored bottom row first; -1 outside it.
int64_t tgaPixel(const std::string& image, int32_t x, int32_t y) {
    if (image.size() < 18) return -1;
    const auto* h = reinterpret_cast<const uint8_t*>(image.data());
    int32_t w = h[12] | h[13] << 8, rows = h[14] | h[15] << 8;
    if (h[2] != 2 || h[16] != 32 || x >= w || y >= rows) return -1;
    size_t at = 18 + h[0] + (size_t(rows - 1 - y) * size_t(w) + size_t(x)) * 4;
    if (at + 4 > image.size()) return -1;
    return int64_t(h[at + 2]) << 16 | int64_t(h[at + 1]) << 8 | h[at];
}

// Window pixels that differ from the kept frame: the window doubles every
// game pixel, and the console covers the top 32 rows. -1 without a frame.
int windowDifferences(const std::string& window, const std::string& frame) {
    int wrong = 0;
    for (int32_t y = 32; y < 240; y++)
        for (int32_t x = 0; x < 320; x++) {
            int64_t expected = tgaPixel(frame, x, y);
            if (expected < 0) return -1;
            for (int32_t k = 0; k < 4; k++) wrong += xwdPixel(window, 2 * x + k % 2, 2 * y + k / 2) != expected;
        }
    return wrong;
}

struct WindowShot {
    int status = -1;        // the program's exit status
    std::string log;        // the game's log
    std::string window;     // the xwd screenshot taken while paused
    std::string frame;      // the TGA the game kept of the same frame
};

// Plays the demo in a real window: the keys pause it at frame 110, once the
// card that opens the game is down, which keeps the frame as "shot.tga";
// once the log says so, the screen is taken and the program is ended as a
// window manager would (SIGTERM becomes a quit event).
// The line is logged before that frame is shown, and the paused game shows
// the same frame over and over: the screen is taken again until it matches,
// a few times at most.
WindowShot playUnderXvfb(const std::string& displayName, const DemoCopy& demo) {
    WindowShot out;
    std::string program = std::string(TOLMI_BIN) + "/tolmi";
    pid_t pid = startInWindow(program, {"--keys", afterTitle("2+275,30-275,31+274,36-274,110+112,112-112"), "demo/demo.tmi"},
                              demo.root, displayName);
    if (pid < 0) return out;
    // A program that could not reach the server ends at once.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended && demo.log().find("\nshot ") == std::string::npos; i++) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) usleep(10000);
    }
    std::string shotPath = demo.root + "/window.xwd";
    bool shown = demo.log().find("\nshot ") != std::string::npos;
    out.frame = readFile(demo.path("demo/Texture/art/shot.tga"));
    for (int i = 0; shown && i < 20 && (out.window.empty() || windowDifferences(out.window, out.frame) != 0); i++) {
        if (i > 0) usleep(50000);
        if (screenshot(displayName, shotPath)) out.window = readFile(shotPath);
    }
    if (!ended) {
        kill(pid, SIGTERM);
        ended = waitpid(pid, &status, 0) == pid;
    }
    if (ended && WIFEXITED(status)) out.status = WEXITSTATUS(status);
    out.log = demo.log();
    return out;
}

TEST(DemoGame, TheWindowShowsTheFrameTheGameDrew) {
    XVFB_TOOLS_OR_SKIP();
    DemoCopy demo;
    ASSERT_FALSE(demo.root.empty());
    WindowShot shot;
    // A server that cannot be reached (its number taken by another one
    // started at once) is started again.
    for (int attempt = 0; attempt < 5 && shot.window.empty(); attempt++) {
        VirtualScreen screen("800x600x24");
        ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
        std::filesystem::remove(demo.path("demo.txt"));
        shot = playUnderXvfb(screen.display, demo);
    }
    ASSERT_FALSE(shot.window.empty()) << shot.log;
    EXPECT_EQ(shot.status, 0);
    EXPECT_NE(shot.log.find("pause 109 1 \nshot 109 \n"), std::string::npos) << shot.log;
    EXPECT_NE(shot.log.find("free shutdown \n"), std::string::npos) << shot.log;
    ASSERT_FALSE(shot.frame.empty()) << "no kept frame";
    EXPECT_EQ(windowDifferences(shot.window, shot.frame), 0) << "of " << 4 * 320 * (240 - 32);
    std::set<int64_t> colours;  // the frame is a picture, not a blank
    for (int32_t y = 32; y < 240; y++)
        for (int32_t x = 0; x < 320; x++) colours.insert(tgaPixel(shot.frame, x, y));
    EXPECT_GT(colours.size(), 20u);
}

// The demo locks its frame rate to its fixed frame time of 20 ms: 100 frames
// in a window take two seconds, and never less than 1.6.
TEST(DemoGame, AWindowedRunKeepsToFiftyFramesASecond) {
    XVFB_TOOLS_OR_SKIP();
    DemoCopy demo;
    ASSERT_FALSE(demo.root.empty());
    GameRun run;
    double seconds = 0;
    // As above, a server that did not start or cannot be reached is started again.
    for (int attempt = 0; attempt < 5 && run.status != 0; attempt++) {
        VirtualScreen screen("800x600x24");
        if (screen.display.empty()) continue;
        auto start = std::chrono::steady_clock::now();
        run = runProgram("tolmi", {"--frames", "100", "demo/demo.tmi"}, demo.root,
                         {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}, {"DISPLAY", screen.display}});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ASSERT_EQ(run.status, 0) << "no run in a window: " << run.err;
    EXPECT_GE(seconds, 1.6);
}

}  // namespace
