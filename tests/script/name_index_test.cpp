// Large variable sets find names through an index: every result stays the
// first occurrence a scan of the names gives, across appends, cuts, renames
// in place and resets.
#include <cstdio>
#include <random>
#include <vector>

#include "script/global_sets.h"
#include "script/name_index.h"
#include "value_test_support.h"

namespace {

class NameIndexTest : public ValueTest {
protected:
    VariableSet set{};
    std::vector<Atom> pool;  // names, many repeated; the last is never added
    void SetUp() override {
        ValueTest::SetUp();
        variableSetInit(&set);
        char text[16];
        for (int i = 0; i < 300; i++) {
            snprintf(text, sizeof text, "n%d", i);
            pool.push_back(atomIntern(text));
        }
    }
    void TearDown() override {
        variableSetRelease(&set);
        ValueTest::TearDown();
    }
    // Every name of the pool, found as the scan finds it.
    void expectAgreement(int step) {
        for (Atom a : pool) {
            ASSERT_EQ(variableSetFind(&set, a), nameIndexScan(set.names, a)) << "step " << step << " atom " << a;
        }
    }
};

}  // namespace

TEST_F(NameIndexTest, FindAgreesWithTheScanThroughEveryChange) {
    std::mt19937 rng(44);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    for (int step = 0; step < 3000; step++) {
        int op = pick(100);
        int count = variableSetCount(&set);
        if (op < 70) {
            variableSetAdd(&set, pool[size_t(pick(int(pool.size()) - 1))], typeInteger);
        } else if (op < 80 && count > 0) {
            variableSetClearFrom(&set, pick(count + 1));
        } else if (op < 85) {
            variableSetClearFrom(&set, count + pick(40));  // grows with empty names
        } else if (op < 97 && count > 0) {
            arrayMakeUnique(set.names);
            set.names.data[pick(count)] = pool[size_t(pick(int(pool.size()) - 1))];
            variableSetNamesChanged(&set);
        } else if (op < 98) {
            variableSetResetSoft(&set);
        }
        expectAgreement(step);
    }
}

TEST_F(NameIndexTest, ALargeSetKeepsItsOrderAndFirstOccurrences) {
    for (int round = 0; round < 2; round++)
        for (size_t i = 0; i + 1 < pool.size(); i++) variableSetAdd(&set, pool[i], typeInteger);
    ASSERT_EQ(variableSetCount(&set), 2 * int(pool.size() - 1));
    for (size_t i = 0; i + 1 < pool.size(); i++) {
        EXPECT_EQ(set.names.data[i], pool[i]);
        EXPECT_EQ(variableSetFind(&set, pool[i]), int32_t(i));
    }
    EXPECT_EQ(variableSetFind(&set, pool.back()), -1);
}
