// The animation script class shaping its table: a reset whose rows times
// channels pass the element limit is refused with one line in the default
// log and leaves the table as it was; one at the limit is made.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/limits.h"
#include "objects/animation.h"
#include "script/engine_kinds.h"
#include "tests/objects/class_call_support.h"
#include "tests/objects/default_log_support.h"
#include "tests/objects/objects_install_support.h"

namespace {

using classtest::call;
using classtest::integer;
using classtest::intResult;

// The array belongs to a temporary value, so it must be used before the next tempReset.
Value atoms(const std::vector<const char*>& names) {
    Value v = tempAtoms();
    SharedArray<Atom>* a = valueTypedCell<Atom>(v);
    arrayPrepare(*a, int32_t(names.size()));
    for (size_t i = 0; i < names.size(); i++) a->data[i] = atomIntern(names[i]);
    return v;
}

// The fallback differs from both values the test expects, 0 and 2.5, so a call without a result
// cannot pass.
float floatResult(const CallRecord& r) { return r.result ? *static_cast<float*>(r.result) : -999.0f; }

struct AnimationClassTest : ::testing::Test {
    void SetUp() override {
        valueSystemInit();
        objectstest::install();
    }
    void TearDown() override { tempReset(); }
};

// A table holds one row more than its frames, and that count is what the limit applies to. With
// two channels, 8388607 frames make 8388608 x 2 = 16777216 values, exactly the limit, and pass;
// one frame more makes 16777218 and is refused. At INT_MAX frames the row count no longer fits 32
// bits, and with no channels the product is 0, so the rows must be checked on their own.
TEST_F(AnimationClassTest, ResetPastTheElementLimitIsRefused) {
    struct Case {
        const char* label;
        int32_t frames;
        std::vector<const char*> types;
        const char* log;  // empty: the table takes the new shape
    } cases[] = {
        {"one channel, frames at the integer limit", INT_MAX, {"FLOAT"},
         "animation reset refused: 2147483648 rows x 1 channels exceed 16777216 values\n"},
        {"three channels of two billion frames", 2000000000, {"FLOAT", "INTEGER", "RECT"},
         "animation reset refused: 2000000001 rows x 3 channels exceed 16777216 values\n"},
        {"no channels, frames at the integer limit", INT_MAX, {},
         "animation reset refused: 2147483648 rows x 0 channels exceed 16777216 values\n"},
        {"rows just past the limit", int32_t(kMaxScriptElements), {"FLOAT"},
         "animation reset refused: 16777217 rows x 1 channels exceed 16777216 values\n"},
        {"channels take it past the limit", int32_t(kMaxScriptElements / 2), {"FLOAT", "POINT"},
         "animation reset refused: 8388609 rows x 2 channels exceed 16777216 values\n"},
        {"the most rows of one channel", int32_t(kMaxScriptElements - 1), {"FLOAT"}, ""},
        {"rows times channels at the limit", int32_t(kMaxScriptElements / 2 - 1), {"FLOAT", "INTEGER"}, ""},
    };
    logtest::DefaultLogCapture log;
    for (const Case& c : cases) {
        Animation* a = animationCreate(0);
        // A small known table, 4 frames and so 5 rows, with 2.5 stored in row 1, shows afterwards
        // whether a refused reset touched anything.
        call(a, kindAnimation, "reset", {integer(4), atoms({"FLOAT"}), atoms({"x"})});
        call(a, kindAnimation, "addFloat", {integer(1), integer(1), tempFloat(2.5f)});
        // Drops whatever the preparation logged, so the next take holds only the tested reset's
        // lines.
        log.take();
        // One name for each type, all alike; the accepted two-channel case shows that repeated
        // names do not stop a reset.
        std::vector<const char*> names(c.types.size(), "c");
        call(a, kindAnimation, "reset", {integer(c.frames), atoms(c.types), atoms(names)});
        EXPECT_EQ(log.take(), c.log) << c.label;
        bool refused = *c.log != 0;
        EXPECT_EQ(intResult(call(a, kindAnimation, "frames", {})), refused ? 4 : c.frames) << c.label;
        // A refused reset keeps the values; a made table reads zero to its extra row.
        int32_t row = refused ? 1 : c.frames;
        EXPECT_EQ(floatResult(call(a, kindAnimation, "getFloat", {integer(row), integer(1)})), refused ? 2.5f : 0.0f)
            << c.label;
        EXPECT_EQ(animationRows(a), refused ? 5 : c.frames + 1) << c.label;
        // Freed inside the loop, so that the tables at the limit are not all held at once.
        animationDestroy(a);
        tempReset();
    }
}

}  // namespace
