/*
 * Checks, in a child process, the order of exit steps through what they print to stderr.
 */
#include "core/startup.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/atoms.h"

namespace {

Atom keptAtom;

void stepFirst() { fputs("first;", stderr); }
// Reads the atom's name during exit, so the table must still exist then.
void stepSecond() { fprintf(stderr, "second(%s);", atomName(keptAtom)); }

TEST(StartupDeathTest, ExitStepsRunNewestFirstAndTheAtomTableLast) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            coreExitStepAdd(stepFirst);
            keptAtom = atomIntern("kept");
            coreExitStepAdd(stepSecond);
            exit(0);
        },
        testing::ExitedWithCode(0), "^second\\(kept\\);first;$");
}

}  // namespace
