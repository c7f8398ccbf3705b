// The shell's tests run on the window program's platform back-ends.
#include <gtest/gtest.h>

#include "shell/drivers/platform_drivers.h"

namespace {

struct PlatformEnvironment : ::testing::Environment {
    void SetUp() override { driversUse(platformDrivers); }
};

::testing::Environment* const platformEnvironment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

}  // namespace
