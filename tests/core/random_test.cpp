/*
 * Pins the generator's first five values after seed 1 and checks that reseeding replays 64 draws,
 * each between 0 and rngMax inclusive.
 */
#include "core/random.h"

#include <gtest/gtest.h>

TEST(Random, FirstValuesAfterSeedOne) {
    rngSeed(1);
    const int32_t want[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t w : want) EXPECT_EQ(rngNext(), w);
}

TEST(Random, SameSeedRepeatsAndStaysInRange) {
    rngSeed(12345);
    int32_t first[64];
    for (int32_t& v : first) {
        v = rngNext();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, rngMax);
    }
    rngSeed(12345);
    for (int32_t v : first) EXPECT_EQ(rngNext(), v);
}
