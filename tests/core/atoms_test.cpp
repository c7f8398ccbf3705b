/*
 * Checks the table that turns names into numbers and back. Atoms are handed out in the order of
 * interning, with 0 for the empty name, and a name with a colon carries an extra bit. The table is
 * shared by the whole process and keeps what earlier tests interned, so the tests compare with
 * atomCount() taken beforehand, or use names of their own, instead of expecting fixed numbers.
 */
#include "core/atoms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup.h"

namespace {

// Looks in the table itself, since atomIntern does not tell which bucket it used. The bucket is
// not range-checked here; callers pass a value of at most 0xfff.
bool bucketHolds(int32_t bucket, Atom atom) {
    const SharedArray<AtomEntry>& b = atomTable.buckets[bucket];
    for (int32_t i = 0; i < b.count; i++)
        if (b.data[i].atom == atom) return true;
    return false;
}

TEST(Atoms, EmptyAndNullAreAtomZero) {
    EXPECT_EQ(atomIntern(nullptr), 0);
    EXPECT_EQ(atomIntern(""), 0);
    EXPECT_STREQ(atomName(0), "");
    EXPECT_TRUE(atomNameEquals(0, nullptr));
    EXPECT_TRUE(atomNameEquals(0, ""));
}

TEST(Atoms, InterningIsStableAndCaseSensitive) {
    int32_t before = atomCount();
    Atom main = atomIntern("AtomsTestMAIN");
    // A new name without a colon gets the count so far as its atom, which then is the count's old
    // value.
    EXPECT_EQ(main, before);
    EXPECT_EQ(atomIntern("AtomsTestMAIN"), main);
    EXPECT_EQ(atomCount(), before + 1);
    Atom mixed = atomIntern("AtomsTestMain");
    EXPECT_NE(mixed, main);
    EXPECT_STREQ(atomName(mixed), "AtomsTestMain");
    EXPECT_TRUE(atomNameEquals(main, "AtomsTestMAIN"));
    EXPECT_FALSE(atomNameEquals(main, "AtomsTestMain"));
}

TEST(Atoms, ColonAnywhereSetsTheZoneBit) {
    struct Case {
        const char* name;
        bool zone;
    } cases[] = {{"MAIN:GAME", true}, {"atoms:", true}, {":atoms", true}, {"atomsplain", false}};
    for (const Case& c : cases) {
        Atom a = atomIntern(c.name);
        EXPECT_EQ(atomHasZone(a), c.zone) << c.name;
        EXPECT_STREQ(atomName(a), c.name);
        // With the zone bit cleared the atom still finds the full name, so the bit plays no part
        // in the lookup.
        EXPECT_STREQ(atomName(Atom(uint32_t(a) & ~atomZoneBit)), c.name);
    }
}

TEST(Atoms, BucketsFollowTheSignedByteSum) {
    Atom ab = atomIntern("atomsXY");
    Atom ba = atomIntern("atomsYX");  // same letters: same bucket, two atoms
    EXPECT_NE(ab, ba);
    int32_t sum = 0;
    for (const char* p = "atomsXY"; *p; p++) sum += *p;
    EXPECT_TRUE(bucketHolds(sum & 0xfff, ab));
    EXPECT_TRUE(bucketHolds(sum & 0xfff, ba));
    Atom high = atomIntern("\xE9");
    // As a signed byte 0xE9 is -23, and -23 & 0xfff is 0xfe9; summed as unsigned it would land in
    // bucket 0x0e9.
    EXPECT_TRUE(bucketHolds(0xfe9, high));
    EXPECT_STREQ(atomName(high), "\xE9");
}

TEST(Atoms, ManyNamesWithFewByteSumsStayDistinctAndStable) {
    // Six-letter words share a few hundred byte sums: every one is its own
    // atom, in the order of interning, and found again after the table grew.
    int32_t before = atomCount();
    std::vector<std::string> names;
    for (int32_t i = 0; i < 200000; i++) {
        std::string w = "AT";
        // Writes i in base 26, lowest digit first: 27 gives "ATbbaa". Four digits allow 456976
        // words, so the 200000 names are all different.
        for (int32_t k = i, d = 0; d < 4; d++, k /= 26) w += char('a' + k % 26);
        names.push_back(w);
    }
    for (size_t i = 0; i < names.size(); i++) ASSERT_EQ(atomIntern(names[i].c_str()), before + int32_t(i));
    EXPECT_EQ(atomCount(), before + int32_t(names.size()));
    for (size_t i = 0; i < names.size(); i++) {
        ASSERT_EQ(atomIntern(names[i].c_str()), before + int32_t(i));
        ASSERT_EQ(atomName(before + int32_t(i)), names[i]);
    }
    EXPECT_EQ(atomCount(), before + int32_t(names.size()));
    EXPECT_TRUE(atomHasZone(atomIntern("ATzz:zone")));
    EXPECT_EQ(atomIntern("ATzz:zone"), atomIntern("ATzz:zone"));
}

TEST(Atoms, LongNamesAreKeptWhole) {
    std::string name(5000, 'a');
    name += "atoms";
    Atom a = atomIntern(name.c_str());
    EXPECT_EQ(atomName(a), name);
    EXPECT_EQ(atomIntern(name.c_str()), a);
}

TEST(Atoms, AtomsNeverInternedReadAsEmpty) {
    struct Case {
        // From the first unused number up to values with the top bit set: a lookup has to check
        // the range before it reads an entry.
        Atom atom;
    } cases[] = {{atomCount()}, {atomCount() + 100}, {INT32_MAX}, {INT32_MIN | 0x7ffffff0}, {-1}};
    for (const Case& c : cases) {
        EXPECT_STREQ(atomName(c.atom), "") << c.atom;
        EXPECT_FALSE(atomNameEquals(c.atom, "x"));
    }
}

TEST(AtomsDeathTest, AFreshRunStartsWithAtomOne) {
    // The threadsafe style starts the test program anew for the child. A plain fork would inherit
    // the names interned by earlier tests, and "first" would not be atom 1. The exit status
    // carries the result back.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = atomIntern("first") == 1 && atomIntern("first") == 1 && atomIntern("second") == 2;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
