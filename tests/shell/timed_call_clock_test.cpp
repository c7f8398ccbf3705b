// Timed calls in a booted game wait for the measured time of the frames, also
// when the scripts get a fixed frame time. The frame clock runs on a timer the
// test moves by 20 ms a frame.
#include <gtest/gtest.h>

#include "data/database.h"
#include "script/module.h"
#include "shell/frame_clock.h"
#include "shell/game_loop.h"
#include "shell/install.h"
#include "shell/startup.h"
#include "tests/data/game_test_support.h"
#include "tests/script/module_list_support.h"

namespace {

using gametest::A;
using gametest::GameFolder;

uint32_t fakeNow = 0;
uint32_t fakeTicks() { return fakeNow; }
void fakeDelay(uint32_t millis) { fakeNow += millis; }

// "fired" is due after 1000 ms; "clock", queued last and so serviced first,
// numbers the frames.
const char* kScript = R"(branch new(e)
  lopen('clocked')
  q:queue('fired', 1000)
  q:queue('clock', 0)
end

branch clock()
  Frame = Frame + 1
end

branch fired()
  lwriteln('fired', Frame)
end
)";

TEST(TimedCallClock, ADueCallWaitsForTheMeasuredTimeWhateverTheFixedFrameTime) {
    static const FrameClockTimer timer = {fakeTicks, fakeDelay};
    StartupState saved = startupState;
    for (int32_t fixed : {0, 100, 5}) {
        GameFolder folder;
        folder.write("clocked.tmi", "BEGIN database MAIN\nEND\n");
        folder.write("clocked/Object/game.tme", "BEGIN object GAME\n  OBJECT Scripta = game\n  INTEGER Frame = 0\nEND\n");
        folder.write("clocked/Scripta/game.tme", kScript);
        fakeNow = 0;
        frameClockSetTimer(&timer);
        frameClockStart();
        shellInstall();
        startupState.fixedFrameTime = fixed;
        startupState.writeBackSettings = 0;
        databaseStartup(A("clocked"));
        gameStart(A("clocked"));
        // 60 frames of 20 ms: 1.2 s, one call after 50 frames.
        for (int frame = 0; frame < 60; frame++) {
            fakeNow += 20;
            frameTick();
            gameStep();
        }
        gameShutdown();
        modulesDropAll();
        frameClockSetTimer(nullptr);
        EXPECT_EQ(folder.read("clocked.txt"), "fired 50 \n") << "FixedFrameTime " << fixed;
    }
    startupState = saved;
}

}  // namespace
