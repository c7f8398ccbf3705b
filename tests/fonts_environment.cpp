// The render and game-object tests draw text in FreeType fonts, as the
// programs do; the rest of the platform is above them.
#include <gtest/gtest.h>

#include "render/fonts/font_driver.h"
#include "render/fonts/fonts_freetype.h"

namespace {

struct FontsEnvironment : ::testing::Environment {
    void SetUp() override { fontDriver = &fontsFreetype; }
};

::testing::Environment* const fontsEnvironment = ::testing::AddGlobalTestEnvironment(new FontsEnvironment);

}  // namespace
