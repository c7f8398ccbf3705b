// With every slot of the object table taken, each engine-object constructor
// yields none, keeps no half-made object, and the game goes on.
#include <gtest/gtest.h>

#include <vector>

#include "../render/render_test_support.h"
#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/object_table.h"
#include "script/engine_kinds.h"
#include "script/temporaries.h"
#include "tests/objects/objects_install_support.h"

namespace {

class FullObjectTableTest : public renderTest::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        objectstest::install();
    }
};

TEST_F(FullObjectTableTest, EveryConstructorYieldsNoneAndKeepsNothing) {
    const char* constructors[] = {"new:sprite", "new:layer", "new:fx",     "new:physics", "new:console",
                                  "new:matrix", "new:prop",  "new:puppet", "new:animation"};
    // Once with room first, so what the constructors set up once is there.
    for (const char* name : constructors) {
        CallRecord r = renderTest::record({tempInteger(8), tempInteger(8)});
        scriptProviderBuiltin(name)(&r);
        objectDestroyByKind(*static_cast<uint32_t*>(r.result));
        tempReset();
    }
    static int filler = 0;
    std::vector<uint32_t> taken;
    for (uint32_t h; (h = objectTableAdd(&filler)) != 0;) taken.push_back(h);
    diagSetStderr(false);
    for (const char* name : constructors) {
        BuiltinHandler make = scriptProviderBuiltin(name);
        ASSERT_NE(make, nullptr) << name;
        int32_t blocks = memLiveBlockCount();
        CallRecord r = renderTest::record({tempInteger(8), tempInteger(8)});
        make(&r);
        uint32_t made = r.result ? *static_cast<uint32_t*>(r.result) : 0;
        EXPECT_EQ(made, 0u) << name;
        EXPECT_EQ(memLiveBlockCount(), blocks) << name;
        tempReset();
    }
    diagSetStderr(true);
    for (uint32_t h : taken) objectTableRemove(h);
    // A slot again: the constructors make objects.
    CallRecord r = renderTest::record({});
    scriptProviderBuiltin("new:matrix")(&r);
    EXPECT_NE(objectTableGet(*static_cast<uint32_t*>(r.result)), nullptr);
    diagReset();
}

}  // namespace
