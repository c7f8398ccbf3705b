#pragma once
// The engine-wide object table: script cells hold a 32-bit handle (slot index
// and generation) instead of a pointer. Removing an object bumps its slot's
// generation, so every handle to it reads as null from then on. Free slots are
// reused oldest first; a slot whose generation would wrap is retired, so a
// stale handle never comes back to life as another object, until a census
// (core/object_census.h) finds no word in the engine's memory that could be a
// handle of it: the slot then starts again. Handle 0 is null.
#include <cstdint>

constexpr int32_t objectIndexBits = 22;
constexpr uint32_t objectIndexMask = (1u << objectIndexBits) - 1;
constexpr uint32_t objectGenerationLimit = 1u << (32 - objectIndexBits);

struct ObjectSlot {
    void* object;         // null while free
    uint32_t generation;  // 1 .. objectGenerationLimit - 1
    uint32_t nextFree;    // free-queue link (slot index, 0 = none)
    uint8_t pinned;       // another owner keeps the object: destroying by kind leaves it
    uint8_t seen;         // retired: the running census met a word that may be its handle
};

struct ObjectTable {
    ObjectSlot* slots;  // slot 0 is never used, so no handle is 0
    uint32_t count;     // slots in use or freed (index 1 .. count - 1)
    uint32_t capacity;
    uint32_t freeHead;  // oldest free slot, 0 = none
    uint32_t freeTail;
    uint32_t live;
    uint32_t firstGeneration;  // lowest generation handed out: 1, nearer the end in tests
    uint32_t retiredHead;      // slots whose generations are used up, linked by nextFree
    uint32_t retired;
    uint64_t removals;  // objects removed so far: while it stands, every live handle keeps its object
};

extern ObjectTable objectTable;

// A new handle for the object; 0 when every slot is taken (one diagnostics
// line says so): the object then has no handle and no script can reach it.
uint32_t objectTableAdd(void* object);
// Every handle to the object reads null from now on; a second call does nothing.
void objectTableRemove(uint32_t handle);
// Pins or unpins the live object of the handle; a stale handle does nothing.
// Removing the object drops its pin.
void objectTablePin(uint32_t handle, bool pinned);
bool objectTablePinned(uint32_t handle);
// Tests: slots handed out from now on start at least at this generation, so
// a slot's generations run out after a few reuses.
void objectTableSetFirstGeneration(uint32_t generation);

// The census of retired slots: begin marks them all unseen, see marks the
// slot of a word that could be one of its handles, end puts every unseen one
// back on the free queue at the first generation.
void objectTableCensusBegin();
inline void objectTableCensusSee(uint32_t word) {
    uint32_t index = word & objectIndexMask;
    if (word >> objectIndexBits == 0 || index >= objectTable.count) return;
    ObjectSlot& slot = objectTable.slots[index];
    if (slot.generation == objectGenerationLimit) slot.seen = 1;
}
// The slots that came back.
uint32_t objectTableCensusEnd();

// The object, or null when the handle is 0, stale or out of range.
inline void* objectTableGet(uint32_t handle) {
    uint32_t index = handle & objectIndexMask;
    if (index == 0 || index >= objectTable.count) return nullptr;
    const ObjectSlot& slot = objectTable.slots[index];
    if (slot.generation != handle >> objectIndexBits) return nullptr;
    return slot.object;
}
