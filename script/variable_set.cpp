/*
 * Manages sets of named values whose cells live in arenas, one pool for scalars and one for array
 * headers. Names and values are parallel arrays, with a name index as a cache that must be dropped
 * or told whenever the names change or move. Array headers point at blocks outside the arena, so a
 * pool's headers are released before its chunks are reset or destroyed. Sets that borrow their
 * pools leave them alone on reset and release. The two transient sets, scriptTemporaries and
 * scriptReturnValues, also have their array pool positions noted per run so that the pools can be
 * rewound later.
 */
#include "script/variable_set.h"

#include <cstring>

#include "core/limits.h"
#include "script/conversions.h"
#include "script/global_sets.h"

// Goes up when a transient set is initialised, hard reset or released. A soft reset or a rewind
// leaves it alone.
uint32_t transientEpoch = 0;
TransientArrayRuns transientArrayRuns;

void transientArraysNoteRuns() {
    TransientArrayRuns& r = transientArrayRuns;
    // Without both pools there is no position to take; noted stays behind, so a later call catches
    // up on these runs.
    if (!scriptTemporaries.arrayPool || !scriptReturnValues.arrayPool) return;
    ArrayPoolsAt now = {poolPositionOf(scriptTemporaries.arrayPool), poolPositionOf(scriptReturnValues.arrayPool)};
    // Runs are noted late, all with the position of this moment: with noted at 2 and runs at 5,
    // entries 3, 4 and 5 get the same pair.
    for (int32_t run = r.noted + 1; run <= r.runs; run++) r.at[run] = now;
    r.noted = r.runs;
}

// ---- life of a set ----

static void namesAndValuesEmpty(VariableSet* set) {
    nameIndexDrop(&set->index);
    arrayClear(set->names);
    valueArrayResizeFresh(&set->values, 0);
}

// A transient set that drops its chunks invalidates every position taken on it.
static void transientTouched(const VariableSet* set) {
    if (set == &scriptTemporaries || set == &scriptReturnValues) transientEpoch++;
}

// The fields are overwritten without releasing anything, so the set must be new or already
// released.
void variableSetInit(VariableSet* set, int32_t shift) {
    transientTouched(set);
    set->scalarPool = arenaCreate(shift);
    set->arrayPool = arenaCreate(shift);
    set->borrowed = 0;
    set->index = nullptr;
    set->names = SharedArray<Atom>{};
    set->values = SharedArray<Value>{};
}

void variableSetInitMembers(VariableSet* set) {
    // Every scalar cell is cleared or copied into by whoever takes it.
    set->scalarPool = arenaCreateForCells(variableSetMemberShift);
    // A member set starts without an array pool; variableSetArrayPoolMake supplies one later.
    set->arrayPool = nullptr;
    set->borrowed = 0;
    set->index = nullptr;
    set->names = SharedArray<Atom>{};
    set->values = SharedArray<Value>{};
}

void variableSetInitShared(VariableSet* set, Arena* scalarPool, Arena* arrayPool) {
    set->scalarPool = scalarPool;
    set->arrayPool = arrayPool;
    // This flag keeps resets and release away from the pools, which belong to someone else and
    // must outlive the set's use of them.
    set->borrowed = 1;
    set->index = nullptr;
    set->names = SharedArray<Atom>{};
    set->values = SharedArray<Value>{};
}

// Array headers are not released here, so their blocks stay attached until a header is reused or
// poolReleaseArrays finds it. Use variableSetResetHard to give the blocks back at once.
void variableSetResetSoft(VariableSet* set) {
    if (!set->borrowed) {
        if (set->scalarPool) arenaResetSoft(set->scalarPool);
        if (set->arrayPool) arenaResetSoft(set->arrayPool);
    }
    namesAndValuesEmpty(set);
}

void variableSetResetHard(VariableSet* set) {
    transientTouched(set);
    if (!set->borrowed) {
        if (set->arrayPool) {
            // The headers are the only way to the blocks, so they are released before the reset
            // gives up the chunks.
            poolReleaseArrays(set->arrayPool);
            arenaReset(set->arrayPool);
        }
        if (set->scalarPool) arenaReset(set->scalarPool);
    }
    namesAndValuesEmpty(set);
}

void variableSetRelease(VariableSet* set) {
    transientTouched(set);
    if (!set->borrowed) {
        if (set->arrayPool) {
            poolReleaseArrays(set->arrayPool);
            arenaDestroy(set->arrayPool);
        }
        arenaDestroy(set->scalarPool);
    }
    // A borrowed set merely forgets its pools here; for an owning set the pointers would otherwise
    // refer to destroyed arenas.
    set->scalarPool = nullptr;
    set->arrayPool = nullptr;
    nameIndexDrop(&set->index);
    arrayRelease(set->names);
    arrayRelease(set->values);
}

void variableSetMark(VariableSet* set) {
    arenaMark(set->scalarPool);
    arenaMark(variableSetArrayPool(set));
}

// Only the pools go back to the mark. Names and values keep their entries, so the caller must not
// go on using those whose cells were taken after it.
void variableSetRewind(VariableSet* set) {
    arenaRelease(set->scalarPool);
    if (set->arrayPool) arenaRelease(set->arrayPool);
}

// The old pointer is overwritten, so call this only while the set has no array pool.
Arena* variableSetArrayPoolMake(VariableSet* set) {
    set->arrayPool = arenaCreate(variableSetMemberShift);
    return set->arrayPool;
}

// Asks about the pools, not the entries: a value appended with a cell from elsewhere is not owned,
// while any cell in a borrowed pool counts as owned.
bool variableSetOwnsCell(const VariableSet* set, const void* cell) {
    return (set->scalarPool && arenaOwns(set->scalarPool, cell)) ||
           (set->arrayPool && arenaOwns(set->arrayPool, cell));
}

void poolReleaseArrays(Arena* arena) {
    // The pool holds nothing but headers, each at a multiple of the header
    // size; bytes past a chunk's used size are zero or headers that still
    // hold blocks from before a rewind.
    for (ArenaChunk* c = arena->first; c; c = c->next) {
        char* data = arenaChunkData(c);
        // The scan runs to the chunk's capacity, not its used size, to catch headers left by a
        // rewind. With 16-byte headers a capacity of 100 visits offsets 0 to 80 and skips the last
        // 4 bytes.
        for (int32_t off = 0; off + int32_t(sizeof(ArrayCell)) <= c->capacity; off += int32_t(sizeof(ArrayCell)))
            arrayCellRelease(reinterpret_cast<ArrayCell*>(data + off));
    }
}

// ---- cells ----

void* poolScalarCell(Arena* pool, uint32_t type) {
    // The type indexes the size table unchecked, so it must be a valid one; cellOfType makes sure
    // of that.
    int32_t size = valueSizeByType[type];
    void* cell = arenaAlloc(pool, size);
    // Cells are 4 or 16 bytes: fixed sizes clear without a library call.
    if (size == 4) memset(cell, 0, 4);
    else if (size == 16) memset(cell, 0, 16);
    else memset(cell, 0, size_t(size));
    return cell;
}

ArrayCell* poolArrayCell(Arena* pool) {
    // This has to come before the allocation, so that the noted position lies in front of the new
    // header and a rewind to it takes the header back too.
    if (pool == scriptTemporaries.arrayPool || pool == scriptReturnValues.arrayPool) transientArraysNote();
    ArrayCell* cell = static_cast<ArrayCell*>(arenaAlloc(pool, int32_t(sizeof(ArrayCell))));
    arrayCellClear(cell);
    return cell;
}

// Makes an emptied header hold count zeroed elements.
static void arrayCellSize(ArrayCell* cell, uint32_t type, int32_t count) {
    int32_t bytes = memByteSize(count, elementSizeByType[type]);
    cell->data = cell->data ? memResize(cell->data, bytes) : memAllocDefault(bytes);
    // Zeroed elements are valid as they stand: numbers are 0, handles and atoms null, and the
    // elements of an ARRAY are none values.
    memset(cell->data, 0, size_t(bytes));
    cell->count = count;
}

static Value cellOfType(Arena* scalarPool, Arena* arrayPool, uint32_t type, int32_t count) {
    if (type == typeNone || !valueTypeValid(type)) return Value{typeNone, nullptr};
    if (!valueIsArrayType(type)) return Value{type, poolScalarCell(scalarPool, type)};
    ArrayCell* cell = poolArrayCell(arrayPool);
    // A count that is zero, negative or over the limit still yields a usable array cell, just an
    // empty one.
    if (count > 0 && countWithinLimit(count)) arrayCellSize(cell, type, count);
    return Value{type, cell};
}

Value variableSetAllocValue(VariableSet* set, uint32_t type, int32_t count) {
    // The pool is requested through variableSetArrayPool only when an array needs it; scalars pass
    // the field as it is, which may be null.
    if (valueIsArrayType(type)) return cellOfType(set->scalarPool, variableSetArrayPool(set), type, count);
    return cellOfType(set->scalarPool, set->arrayPool, type, count);
}

Value variableSetAllocCopy(VariableSet* set, Value value) {
    Value copy = variableSetAllocValue(set, value.type, 0);
    if (copy.payload && value.payload) {
        valueCopyTable[copy.type](copy.payload, value.payload);
        // An ARRAY's elements are Values pointing at cells elsewhere, so copying the header alone
        // would leave them tied to the source's storage. Copies made in scriptTemporaries skip
        // this step.
        if (copy.type == typeArray && set != &scriptTemporaries) valueDetachElements(set, valueValuesCell(copy));
    }
    return copy;
}

Value variableSetAppend(VariableSet* set, Atom name, Value value) {
    // Growing may move the names to another block, so the index is told both the old and the new
    // address. The value's cell is not copied, and a name already present is not looked for.
    const Atom* before = set->names.data;
    *arrayGrow(set->names, 1) = name;
    nameIndexMoved(set->index, before, set->names.data);
    *arrayGrow(set->values, 1) = value;
    return value;
}

Value variableSetAdd(VariableSet* set, Atom name, uint32_t type) {
    Value v = variableSetAllocValue(set, type, 0);
    // A none or unknown type adds no entry, so the caller sees a none value and the set is
    // unchanged.
    if (v.type != typeNone) variableSetAppend(set, name, v);
    return v;
}

int32_t variableSetFind(const VariableSet* set, Atom name) {
    // The index is a cache of the names: building it changes no result.
    return nameIndexFind(&const_cast<VariableSet*>(set)->index, set->names, name);
}

// To be called after names are altered directly; an index built from the old names would give
// wrong positions.
void variableSetNamesChanged(VariableSet* set) { nameIndexDrop(&set->index); }

void variableSetClearFrom(VariableSet* set, int32_t start) {
    if (start < 0) start = 0;
    // A start beyond the limit leaves the whole set untouched.
    if (!countWithinLimit(start)) return;
    nameIndexDrop(&set->index);
    // Cells are cleared before the entries are cut off, which releases the array blocks they hold.
    // From 5 entries with start 3, entries 3 and 4 are cleared; from 3 with start 5, nothing is
    // cleared and two empty entries are added.
    for (int32_t i = start; i < set->values.count; i++) valueClear(set->values.data[i]);
    int32_t old = set->names.count;
    arraySetCount(set->names, start);
    if (start > old) memset(set->names.data + old, 0, size_t(start - old) * sizeof(Atom));
    valueArraySetCount(&set->values, start);
}

void variableSetResize(VariableSet* set, int32_t count) { variableSetClearFrom(set, count); }

// ---- value arrays ----

void valueArrayResizeFresh(SharedArray<Value>* values, int32_t n) {
    if (n < 0) n = 0;
    int32_t bytes = memByteSize(n, int32_t(sizeof(Value)));
    int32_t kept = 0;
    // A share count of 0 means no one else holds the block, so it can be resized in place. A
    // shared one is let go and replaced, leaving its other holders undisturbed.
    if (values->data && memShareCount(values->data) == 0) {
        kept = values->count < n ? values->count : n;
        if (kept < 0) kept = 0;
        values->data = static_cast<Value*>(memResize(values->data, bytes));
    } else {
        if (values->data) memRelease(values->data);
        values->data = static_cast<Value*>(memAllocDefault(bytes));
    }
    // What survives depends on sharing: growing from 3 to 5 keeps three values in an unshared
    // block but zeroes all five in a new one. Callers must not count on old contents.
    if (n > kept) memset(static_cast<void*>(values->data + kept), 0, size_t(n - kept) * sizeof(Value));
    values->count = n;
}

void valueArrayCopy(const SharedArray<Value>* source, SharedArray<Value>* dest) { arrayCopy(*dest, *source); }

void valueArraySetCount(SharedArray<Value>* values, int32_t count) {
    if (count < 0) count = 0;
    int32_t old = values->count;
    arraySetCount(*values, count);
    // Only the added tail is zeroed, giving none values; earlier entries stay, unlike in
    // valueArrayResizeFresh, which may drop them.
    if (count > old) memset(static_cast<void*>(values->data + old), 0, size_t(count - old) * sizeof(Value));
}

// Returns the first of the n new none values. The pointer holds only until the array next grows or
// is released.
Value* valueArrayAppend(SharedArray<Value>* values, int32_t n) {
    if (n < 0) n = 0;
    Value* first = arrayGrow(*values, n);
    memset(static_cast<void*>(first), 0, size_t(n) * sizeof(Value));
    return first;
}

void valueArrayEmpty(SharedArray<Value>* values) { valueArrayResizeFresh(values, 0); }

// ---- pool positions ----

void poolRewindAcross(Arena* pool, PoolPosition at) {
    // As a mark's rewind: the chunks after the position's up to the current
    // one are emptied, and the position's chunk becomes the current one.
    for (ArenaChunk* k = at.chunk->next; k; k = k->next) {
        // Only the used size is reset. Headers in the chunk keep their blocks, which
        // poolReleaseArrays can still find because it scans the full capacity.
        k->used = 0;
        if (k == pool->current) break;
    }
    // The position must come from this same pool, with its chunk still in the list; a pool whose
    // chunks were dropped since makes it invalid.
    at.chunk->used = at.used;
    pool->current = at.chunk;
}
