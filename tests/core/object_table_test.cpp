#include "core/object_table.h"

#include "core/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ObjectTable, HandlesResolveUntilRemoved) {
    int a = 0, b = 0;
    uint32_t ha = objectTableAdd(&a);
    uint32_t hb = objectTableAdd(&b);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(objectTableGet(ha), &a);
    EXPECT_EQ(objectTableGet(hb), &b);
    objectTableRemove(ha);
    EXPECT_EQ(objectTableGet(ha), nullptr);
    EXPECT_EQ(objectTableGet(hb), &b);
    objectTableRemove(ha);  // a second remove does nothing
    EXPECT_EQ(objectTableGet(hb), &b);
    objectTableRemove(hb);
}

TEST(ObjectTable, APinLastsUntilItsObjectIsRemoved) {
    int a = 0, b = 0;
    uint32_t ha = objectTableAdd(&a);
    EXPECT_FALSE(objectTablePinned(ha));
    objectTablePin(ha, true);
    EXPECT_TRUE(objectTablePinned(ha));
    EXPECT_EQ(objectTableGet(ha), &a);
    objectTablePin(ha, false);
    EXPECT_FALSE(objectTablePinned(ha));
    objectTablePin(ha, true);
    objectTableRemove(ha);
    EXPECT_FALSE(objectTablePinned(ha));
    objectTablePin(ha, true);  // stale: nothing
    uint32_t hb = objectTableAdd(&b);
    EXPECT_FALSE(objectTablePinned(hb));
    for (uint32_t h : {0u, 0xffffffffu}) {
        objectTablePin(h, true);
        EXPECT_FALSE(objectTablePinned(h)) << h;
    }
    objectTableRemove(hb);
}

TEST(ObjectTable, NullForeignAndOutOfRangeHandlesReadNull) {
    struct Case {
        uint32_t handle;
    } cases[] = {{0}, {objectIndexMask}, {0xffffffffu}, {1u << objectIndexBits}};
    for (const Case& c : cases) EXPECT_EQ(objectTableGet(c.handle), nullptr) << c.handle;
    objectTableRemove(0xffffffffu);
}

TEST(ObjectTable, ReusedSlotsNeverRevealStaleHandles) {
    int a = 0, b = 0, c = 0;
    uint32_t ha = objectTableAdd(&a);
    uint32_t hb = objectTableAdd(&b);
    objectTableRemove(ha);
    objectTableRemove(hb);
    uint32_t hc = objectTableAdd(&c);  // oldest free slot first: a's
    EXPECT_EQ(hc & objectIndexMask, ha & objectIndexMask);
    EXPECT_NE(hc, ha);
    EXPECT_EQ(objectTableGet(ha), nullptr);
    EXPECT_EQ(objectTableGet(hc), &c);
    objectTableRemove(ha);  // stale: must not remove c
    EXPECT_EQ(objectTableGet(hc), &c);
    objectTableRemove(hc);
}

TEST(ObjectTable, ASlotIsRetiredBeforeItsGenerationWraps) {
    int x = 0;
    std::vector<uint32_t> old;
    uint32_t first = objectTableAdd(&x);
    uint32_t slot = first & objectIndexMask;
    objectTableRemove(first);
    old.push_back(first);
    // Drain other free slots so the same slot keeps coming back.
    std::vector<uint32_t> parked;
    for (;;) {
        uint32_t h = objectTableAdd(&x);
        if ((h & objectIndexMask) == slot) {
            objectTableRemove(h);
            old.push_back(h);
            break;
        }
        parked.push_back(h);
    }
    bool retired = false;
    for (uint32_t i = 0; i < objectGenerationLimit && !retired; i++) {
        uint32_t h = objectTableAdd(&x);
        retired = (h & objectIndexMask) != slot;
        if (retired) {
            parked.push_back(h);
            continue;
        }
        old.push_back(h);
        objectTableRemove(h);
    }
    EXPECT_TRUE(retired);
    std::sort(old.begin(), old.end());
    EXPECT_EQ(std::adjacent_find(old.begin(), old.end()), old.end());
    for (uint32_t h : old) EXPECT_EQ(objectTableGet(h), nullptr);
    for (uint32_t h : parked) objectTableRemove(h);
}

}  // namespace

namespace {

// Every slot taken: a creation gets no handle and says so once, naming the
// count; the objects already made keep theirs, and a freed slot serves again.
TEST(ObjectTable, AFullTableGivesNoHandleAndGoesOn) {
    static int x = 0;
    std::vector<uint32_t> made;
    for (uint32_t h; (h = objectTableAdd(&x)) != 0;) made.push_back(h);
    uint32_t live = objectTable.live, retired = objectTable.retired;
    diagSetStderr(true);
    diagReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(objectTableAdd(&x), 0u);
    EXPECT_EQ(objectTableAdd(&x), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: object table full (" + std::to_string(live) + " objects, " + std::to_string(retired) +
                  " slots retired): the new object is none\n");
    EXPECT_GT(live, objectIndexMask - 4);
    EXPECT_EQ(objectTableGet(made.front()), &x);
    objectTableRemove(made.front());
    uint32_t again = objectTableAdd(&x);
    EXPECT_NE(again, 0u);
    EXPECT_EQ(again & objectIndexMask, made.front() & objectIndexMask);
    made.front() = again;
    for (uint32_t h : made) objectTableRemove(h);
    diagReset();
}

}  // namespace

#include <cstring>
#include <set>

#include "core/arena.h"
#include "core/memory.h"
#include "core/object_census.h"

namespace {

// The retired slots that some word of the engine's memory may name: what
// the census must keep back. Whatever else lives in the process (the atoms
// of earlier tests, say) holds numbers that look like handles too.
std::set<uint32_t> retiredSlotsNamed() {
    std::set<uint32_t> named;
    auto see = [&](const char* p, uint64_t length) {
        for (uint64_t at = 0; at + 4 <= length; at += 4) {
            uint32_t word;
            memcpy(&word, p + at, 4);
            uint32_t index = word & objectIndexMask;
            if (word >> objectIndexBits && index < objectTable.count &&
                objectTable.slots[index].generation == objectGenerationLimit)
                named.insert(index);
        }
    };
    for (BlockHeader* h = blockList.head; h; h = h->next) see(reinterpret_cast<const char*>(h + 1), h->usedSize);
    for (Arena* a = arenaFirstLive(); a; a = a->liveNext)
        for (ArenaChunk* c = a->first; c; c = c == a->current ? nullptr : c->next) see(arenaChunkData(c), c->used);
    return named;
}

// Slots that start at their last generation retire after one use. A census
// gives back every one whose handle no word of the engine's memory holds;
// the one a block still names stays retired, so its handle stays null.
TEST(ObjectTable, ACensusGivesBackRetiredSlotsNoValueNames) {
    static int x = 0;
    objectTableSetFirstGeneration(objectGenerationLimit - 1);  // one use a slot
    std::vector<uint32_t> used;
    for (int i = 0; i < 100; i++) used.push_back(objectTableAdd(&x));
    for (uint32_t h : used) objectTableRemove(h);
    auto* held = static_cast<uint32_t*>(memAllocDefault(8));
    held[0] = 0;
    held[1] = used[7];  // a stale handle a script value still holds
    uint32_t retiredBefore = objectTable.retired;
    EXPECT_GE(retiredBefore, 100u);
    std::set<uint32_t> named = retiredSlotsNamed();
    EXPECT_TRUE(named.count(used[7] & objectIndexMask));
    EXPECT_EQ(objectCensusRun(), retiredBefore - named.size());
    EXPECT_EQ(objectTable.retired, named.size());
    auto isRetired = [](uint32_t slot) {
        for (uint32_t i = objectTable.retiredHead; i; i = objectTable.slots[i].nextFree)
            if (i == slot) return true;
        return false;
    };
    EXPECT_TRUE(isRetired(used[7] & objectIndexMask));
    // Made again and again through the slots that came back: never the held one.
    for (int round = 0; round < 3; round++) {
        std::vector<uint32_t> again;
        for (int i = 0; i < 200; i++) again.push_back(objectTableAdd(&x));
        for (uint32_t h : again) {
            EXPECT_NE(h & objectIndexMask, used[7] & objectIndexMask);
            objectTableRemove(h);
        }
        EXPECT_EQ(objectTableGet(held[1]), nullptr);
        objectCensusRun();
    }
    memFree(held);
    bool stillNamed = retiredSlotsNamed().count(used[7] & objectIndexMask) > 0;
    objectCensusRun();
    EXPECT_EQ(isRetired(used[7] & objectIndexMask), stillNamed);
    objectTableSetFirstGeneration(1);
}

}  // namespace
