// "make run" typed twice, unseen (no DISPLAY): each run copies the demo anew,
// so nothing left in the copy outlives it, but its saves are kept, so the
// best score the first run saved is what the second one reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;

// make's own variables are dropped: the run is a new user's, not a step of
// the make that runs the tests.
int makeRun(const std::string& demoDir, const std::string& frames, const std::string& keys, const std::string& out) {
    std::string build = std::filesystem::path(TOLMI_BIN).parent_path().string();
    std::string command = "env -u DISPLAY -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C '" + std::string(TOLMI_SOURCE) +
                          "' run JOBS=2 BUILD='" + build + "' DEMO_DIR='" + demoDir + "' DEMO_FRAMES=" + frames +
                          " DEMO_KEYS=" + keys + " >'" + out + "' 2>&1";
    return std::system(command.c_str());
}

TEST(MakeRun, TheDemosSavesOutliveTheNextRun) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_make_run_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    std::string demo = pattern + "/demo", out = pattern + "/make.txt";
    // Enter on the title card, right through the first two coins, Escape:
    // the score left behind is the new best.
    ASSERT_EQ(makeRun(demo, "40", "2+13,4-13,4+275,30+27", out), 0) << readFile(out);
    EXPECT_NE(readFile(demo + "/demo.txt").find("\nbest 28 saved 20 \n"), std::string::npos) << readFile(out);
    std::ofstream(demo + "/left.txt") << "left over";
    ASSERT_EQ(makeRun(demo, "10", "2+27", out), 0) << readFile(out);
    EXPECT_NE(readFile(demo + "/demo.txt").find("\nbest 20 \n"), std::string::npos) << readFile(out);
    EXPECT_FALSE(std::filesystem::exists(demo + "/left.txt"));
    EXPECT_TRUE(std::filesystem::exists(demo + "/demo/Scripta/game.tme"));
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
}

}  // namespace
