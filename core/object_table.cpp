/*
 * Hands out handles and recycles their slots through two lists that share the nextFree link: a
 * first-in, first-out free queue and a stack of retired slots. objectTableAdd takes the queue's
 * head and makes a new slot only when the queue is empty; objectTableRemove sends the slot to the
 * queue's tail or, once its generations are used up, to the retired stack. A census moves the
 * unseen retired slots back to the queue.
 */
#include "core/object_table.h"

#include "core/core_messages.h"
#include "core/diagnostics.h"
#include "core/memory.h"

// The count starts at 1, so index 0 can mean "none" in every link.
constinit ObjectTable objectTable = {nullptr, 1, 0, 0, 0, 0, 1, 0, 0, 0};

static void freeQueuePush(uint32_t index) {
    if (objectTable.freeTail) objectTable.slots[objectTable.freeTail].nextFree = index;
    else objectTable.freeHead = index;
    objectTable.freeTail = index;
}

// 0 when every slot is in use or retired.
static uint32_t objectSlotNew() {
    if (objectTable.count > objectIndexMask) return 0;
    if (objectTable.count >= objectTable.capacity) {
        uint32_t capacity = objectTable.capacity ? objectTable.capacity * 2 : 256;
        if (capacity > objectIndexMask + 1) capacity = objectIndexMask + 1;
        // The slots may move here, so an ObjectSlot reference must not be held across an add.
        objectTable.slots = static_cast<ObjectSlot*>(memHeapRealloc(objectTable.slots, capacity * sizeof(ObjectSlot)));
        objectTable.capacity = capacity;
    }
    uint32_t index = objectTable.count++;
    objectTable.slots[index] = ObjectSlot{nullptr, objectTable.firstGeneration, 0, 0, 0};
    return index;
}

// Out of line, so that the message's formatting costs the adds that succeed nothing.
[[gnu::noinline, gnu::cold]] static void objectTableFullWarn() {
    diagWarningHere(CoreMsg::objectTableFull, objectTable.live, objectTable.retired);
}

uint32_t objectTableAdd(void* object) {
    uint32_t index = objectTable.freeHead;
    if (index) {
        // Oldest free slot first, so generations advance slowly everywhere.
        objectTable.freeHead = objectTable.slots[index].nextFree;
        // With a stale tail the next freeQueuePush would link behind a slot in use and leave
        // freeHead at 0.
        if (!objectTable.freeHead) objectTable.freeTail = 0;
    } else {
        index = objectSlotNew();
        if (!index) {
            objectTableFullWarn();
            return 0;
        }
    }
    ObjectSlot& slot = objectTable.slots[index];
    // Forward only: a generation that jumps ahead never revives a handle.
    if (slot.generation < objectTable.firstGeneration) slot.generation = objectTable.firstGeneration;
    slot.object = object;
    slot.nextFree = 0;
    objectTable.live++;
    // Generation 3 in slot 5 gives 3 * 4194304 + 5 = 12582917.
    return (slot.generation << objectIndexBits) | index;
}

void objectTableRemove(uint32_t handle) {
    uint32_t index = handle & objectIndexMask;
    if (index == 0 || index >= objectTable.count) return;
    ObjectSlot& slot = objectTable.slots[index];
    // A repeated removal stops here, so live is not lowered twice.
    if (slot.generation != handle >> objectIndexBits) return;
    slot.object = nullptr;
    slot.pinned = 0;
    objectTable.live--;
    objectTable.removals++;
    // A slot whose generation would wrap waits for a census.
    if (++slot.generation == objectGenerationLimit) {
        // The generation is now 1024, which a handle's ten bits cannot hold, so no handle matches
        // the slot.
        slot.nextFree = objectTable.retiredHead;
        objectTable.retiredHead = index;
        objectTable.retired++;
        return;
    }
    freeQueuePush(index);
}

void objectTableCensusBegin() {
    for (uint32_t i = objectTable.retiredHead; i; i = objectTable.slots[i].nextFree) objectTable.slots[i].seen = 0;
}

uint32_t objectTableCensusEnd() {
    uint32_t kept = 0, back = 0;
    for (uint32_t i = objectTable.retiredHead, next; i; i = next) {
        ObjectSlot& slot = objectTable.slots[i];
        // Saved first, because both branches below overwrite the link.
        next = slot.nextFree;
        if (slot.seen) {
            slot.nextFree = kept;
            kept = i;
            continue;
        }
        slot.generation = objectTable.firstGeneration;
        slot.nextFree = 0;
        freeQueuePush(i);
        back++;
    }
    objectTable.retiredHead = kept;
    objectTable.retired -= back;
    return back;
}

void objectTableSetFirstGeneration(uint32_t generation) {
    objectTable.firstGeneration = generation >= 1 && generation < objectGenerationLimit ? generation : 1;
}

void objectTablePin(uint32_t handle, bool pinned) {
    // Also proves the index in range for the access below.
    if (!objectTableGet(handle)) return;
    objectTable.slots[handle & objectIndexMask].pinned = pinned ? 1 : 0;
}

bool objectTablePinned(uint32_t handle) {
    return objectTableGet(handle) && objectTable.slots[handle & objectIndexMask].pinned;
}
