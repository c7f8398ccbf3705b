// Limits that change what a script gets each say so once per site: an array
// asked past the element limit comes back empty, a text past it is cut, a
// call nested past the depth guard yields none.
#include <string>
#include <vector>

#include "builtins_test_support.h"
#include "core/diagnostics.h"
#include "script/builtins_array.h"
#include "script/builtins_text.h"
#include "script/interpreter.h"
#include "script/temporaries.h"

namespace {

using namespace builtinsTest;

using ScriptLimits = ValueTest;

TEST_F(ScriptLimits, EachCapThatChangesAResultSaysSoOnce) {
    diagSetStderr(true);
    diagReset();
    testing::internal::CaptureStderr();
    // Twice each: the same site speaks once.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(builtinRun(builtinRepeat, {tempInt(7), tempInt(1 << 25)}), "[]");
        EXPECT_EQ(builtinRun(builtinSeqi, {tempInt(0), tempInt(INT32_MAX)}), "[]");
    }
    std::string text((size_t(1) << 24) + 5, 'a');
    SharedArray<int32_t> cut = scriptStringFromBytes(text.data(), int64_t(text.size()));
    EXPECT_EQ(cut.count, 1 << 24);
    arrayRelease(cut);
    int32_t depth = interpreter.callDepth;
    interpreter.callDepth = kMaxCallDepth;
    ExecFrame frame{};
    EXPECT_FALSE(interpCallEnter(&frame, nullptr));
    interpreter.callDepth = depth;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: more than 16777216 elements asked of one array: the result is empty\n"
              "warning: text longer than 16777216 characters cut there\n"
              "warning: calls nested deeper than 4000 or past the native stack: the call yields none\n");
    // Within the limits nothing is said.
    testing::internal::CaptureStderr();
    EXPECT_EQ(builtinRun(builtinRepeat, {tempInt(7), tempInt(2)}), "[7,7]");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    tempReset();
    diagReset();
}

}  // namespace
