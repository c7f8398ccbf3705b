#include "script/variable_set.h"

#include <cstring>

#include "core/limits.h"
#include "script/conversions.h"

uint32_t transientEpoch = 0;

// ---- life of a set ----

static void namesAndValuesEmpty(VariableSet* set) {
    arrayClearInts(set->names);
    valueArrayResizeFresh(&set->values, 0);
}

// A transient set that drops its chunks invalidates every position taken on it.
static void transientTouched(const VariableSet* set) {
    if (set == &scriptTemporaries || set == &scriptReturnValues) transientEpoch++;
}

void variableSetInit(VariableSet* set, int32_t shift) {
    transientTouched(set);
    set->scalarPool = arenaCreate(shift);
    set->arrayPool = arenaCreate(shift);
    set->borrowed = 0;
    set->names = SharedArray<Atom>{};
    set->values = SharedArray<Value>{};
}

void variableSetInitShared(VariableSet* set, Arena* scalarPool, Arena* arrayPool) {
    set->scalarPool = scalarPool;
    set->arrayPool = arrayPool;
    set->borrowed = 1;
    set->names = SharedArray<Atom>{};
    set->values = SharedArray<Value>{};
}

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
        if (set->arrayPool) poolReleaseArrays(set->arrayPool);
        arenaDestroy(set->arrayPool);
        arenaDestroy(set->scalarPool);
    }
    set->scalarPool = nullptr;
    set->arrayPool = nullptr;
    arrayRelease(set->names);
    arrayRelease(set->values);
}

void variableSetMark(VariableSet* set) {
    arenaMark(set->scalarPool);
    arenaMark(set->arrayPool);
}

void variableSetRewind(VariableSet* set) {
    arenaRelease(set->scalarPool);
    arenaRelease(set->arrayPool);
}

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
        for (int32_t off = 0; off + int32_t(sizeof(ArrayCell)) <= c->capacity; off += int32_t(sizeof(ArrayCell)))
            arrayCellRelease(reinterpret_cast<ArrayCell*>(data + off));
    }
}

// ---- cells ----

static void* scalarCell(Arena* pool, uint32_t type) {
    int32_t size = valueSizeByType[type];
    void* cell = arenaAlloc(pool, size);
    // Cells are 4 or 16 bytes: fixed sizes clear without a library call.
    if (size == 4) memset(cell, 0, 4);
    else if (size == 16) memset(cell, 0, 16);
    else memset(cell, 0, size_t(size));
    return cell;
}

// A header cell from an array pool: a block still shared with others is
// dropped, an own block stays attached for reuse; count 0.
static ArrayCell* arrayPoolCell(Arena* pool) {
    ArrayCell* cell = static_cast<ArrayCell*>(arenaAlloc(pool, int32_t(sizeof(ArrayCell))));
    arrayCellClear(cell);
    return cell;
}

// Makes an emptied header hold count zeroed elements.
static void arrayCellSize(ArrayCell* cell, uint32_t type, int32_t count) {
    int32_t bytes = memByteSize(count, elementSizeByType[type]);
    cell->data = cell->data ? memResize(cell->data, bytes) : memAllocDefault(bytes);
    memset(cell->data, 0, size_t(bytes));
    cell->count = count;
}

static Value cellOfType(Arena* scalarPool, Arena* arrayPool, uint32_t type, int32_t count) {
    if (type == typeNone || !valueTypeValid(type)) return Value{typeNone, nullptr};
    if (!valueIsArrayType(type)) return Value{type, scalarCell(scalarPool, type)};
    ArrayCell* cell = arrayPoolCell(arrayPool);
    if (count > 0 && countWithinLimit(count)) arrayCellSize(cell, type, count);
    return Value{type, cell};
}

Value variableSetAllocValue(VariableSet* set, uint32_t type, int32_t count) {
    return cellOfType(set->scalarPool, set->arrayPool, type, count);
}

Value variableSetAllocCopy(VariableSet* set, Value value) {
    Value copy = variableSetAllocValue(set, value.type, 0);
    if (copy.payload && value.payload) {
        valueCopyTable[copy.type](copy.payload, value.payload);
        if (copy.type == typeArray && set != &scriptTemporaries) valueDetachElements(set, valueValuesCell(copy));
    }
    return copy;
}

Value variableSetAppend(VariableSet* set, Atom name, Value value) {
    *arrayPushInt(set->names) = name;
    *arrayPushValue(set->values) = value;
    return value;
}

Value variableSetAdd(VariableSet* set, Atom name, uint32_t type) {
    Value v = variableSetAllocValue(set, type, 0);
    if (v.type != typeNone) variableSetAppend(set, name, v);
    return v;
}

int32_t variableSetFind(const VariableSet* set, Atom name) {
    for (int32_t i = 0; i < set->names.count; i++)
        if (set->names.data[i] == name) return i;
    return -1;
}

void variableSetClearFrom(VariableSet* set, int32_t start) {
    if (start < 0) start = 0;
    if (!countWithinLimit(start)) return;
    for (int32_t i = start; i < set->values.count; i++) valueClear(set->values.data[i]);
    int32_t old = set->names.count;
    arraySetCountInts(set->names, start);
    if (start > old) memset(set->names.data + old, 0, size_t(start - old) * sizeof(Atom));
    valueArraySetCount(&set->values, start);
}

void variableSetResize(VariableSet* set, int32_t count) { variableSetClearFrom(set, count); }

// ---- value arrays ----

void valueArrayCopy(const SharedArray<Value>* source, SharedArray<Value>* dest) { arrayCopy(*source, *dest); }

void valueArraySetCount(SharedArray<Value>* values, int32_t count) {
    if (count < 0) count = 0;
    int32_t old = values->count;
    arraySetCountInts(*values, count);
    if (count > old) memset(static_cast<void*>(values->data + old), 0, size_t(count - old) * sizeof(Value));
}

Value* valueArrayAppend(SharedArray<Value>* values, int32_t n) {
    if (n < 0) n = 0;
    Value* first = arrayGrowValues(*values, n);
    memset(static_cast<void*>(first), 0, size_t(n) * sizeof(Value));
    return first;
}

void valueArrayEmpty(SharedArray<Value>* values) { valueArrayResizeFresh(values, 0); }

// ---- temporaries ----

static Value tempScalar(uint32_t type) { return Value{type, scalarCell(scriptTemporaries.scalarPool, type)}; }
static Value tempArray(uint32_t type) { return Value{type, arrayPoolCell(scriptTemporaries.arrayPool)}; }

Value valueTempVector(float x, float y, float z, float w) {
    Value v = tempScalar(typeVector);
    valueSetVector(v, x, y, z, w);
    return v;
}

Value valueTempReference() { return tempScalar(typeReference); }
Value valueTempInstance() { return tempScalar(typeInstance); }
Value valueTempIntegers() { return tempArray(typeIntegers); }
Value valueTempFloats() { return tempArray(typeFloats); }
Value valueTempVectors() { return tempArray(typeVectors); }
Value valueTempAtoms() { return tempArray(typeAtoms); }
Value valueTempReferences() { return tempArray(typeReferences); }
Value valueTempInstances() { return tempArray(typeInstances); }

Value valueTempArrayFrom(uint32_t arrayType, const ArrayCell* array) {
    if (!valueIsArrayType(arrayType)) return Value{typeNone, nullptr};
    ArrayCell* cell = static_cast<ArrayCell*>(arenaAlloc(scriptTemporaries.arrayPool, int32_t(sizeof(ArrayCell))));
    // A loop that pins one array every iteration finds its header still
    // holding that block with its share: dropping and retaking it would
    // end in the same state.
    if (cell->data && cell->data == array->data) {
        cell->count = array->count;
        return Value{arrayType, cell};
    }
    arrayCellClear(cell);
    arrayCellShare(cell, array);
    return Value{arrayType, cell};
}

Value valueTempIntegersFrom(const SharedArray<int32_t>* a) {
    return valueTempArrayFrom(typeIntegers, reinterpret_cast<const ArrayCell*>(a));
}
Value valueTempFloatsFrom(const SharedArray<float>* a) {
    return valueTempArrayFrom(typeFloats, reinterpret_cast<const ArrayCell*>(a));
}
Value valueTempVectorsFrom(const SharedArray<Vector4>* a) {
    return valueTempArrayFrom(typeVectors, reinterpret_cast<const ArrayCell*>(a));
}
Value valueTempAtomsFrom(const SharedArray<Atom>* a) {
    return valueTempArrayFrom(typeAtoms, reinterpret_cast<const ArrayCell*>(a));
}
Value valueTempReferencesFrom(const SharedArray<uint32_t>* a) {
    return valueTempArrayFrom(typeReferences, reinterpret_cast<const ArrayCell*>(a));
}

Value tempValueOfType(uint32_t type) {
    return cellOfType(scriptTemporaries.scalarPool, scriptTemporaries.arrayPool, type, 0);
}

SharedArray<Value>* tempValueArray(int32_t n) {
    SharedArray<Value>* a = reinterpret_cast<SharedArray<Value>*>(arrayPoolCell(scriptTemporaries.arrayPool));
    valueArrayResizeFresh(a, countWithinLimit(n) ? n : 0);
    return a;
}

Value valueTempArray(int32_t n) { return Value{typeArray, tempValueArray(n)}; }

// ---- rewinding ----

static void poolMarksDrop(Arena* pool) { pool->marks.count = 0; }

static void transientSetReset(VariableSet* set) {
    if (!set->borrowed) {
        arenaResetSoft(set->scalarPool);
        arenaResetSoft(set->arrayPool);
        // Branch calls never span frames, so no mark can be live here.
        poolMarksDrop(set->scalarPool);
        poolMarksDrop(set->arrayPool);
    }
    namesAndValuesEmpty(set);
}

void tempValuesReset() {
    transientEpoch++;
    transientSetReset(&scriptTemporaries);
    transientSetReset(&scriptReturnValues);
}

void tempValuesMark() { variableSetMark(&scriptTemporaries); }
void tempValuesRewind() { variableSetRewind(&scriptTemporaries); }

void branchValuesMark() {
    variableSetMark(&scriptReturnValues);
    variableSetMark(&scriptTemporaries);
}

static void poolMarkPop(Arena* pool) {
    if (pool->marks.count > 0) pool->marks.count--;
}

void branchValuesRewind(bool keptResult) {
    if (keptResult) {
        // The result stays where it is; dropping the mark keeps the stack
        // balanced, so the enclosing call's rewind frees it in turn.
        poolMarkPop(scriptReturnValues.scalarPool);
        poolMarkPop(scriptReturnValues.arrayPool);
    } else {
        variableSetRewind(&scriptReturnValues);
    }
    variableSetRewind(&scriptTemporaries);
}

static void poolRewindKeepMark(Arena* pool) {
    if (pool->marks.count == 0) {
        arenaResetSoft(pool);
        return;
    }
    arenaRelease(pool);
    arenaMark(pool);
}

// True when the value, or any element of an ARRAY value, has its cell in set.
static bool valueTouches(const VariableSet* set, Value v, int32_t depth) {
    if (!v.payload || !valueTypeValid(v.type) || v.type == typeNone) return false;
    if (variableSetOwnsCell(set, v.payload)) return true;
    if (v.type != typeArray || depth > 8) return false;
    const SharedArray<Value>* a = valueValuesCell(v);
    for (int32_t i = 0; a->data && i < a->count; i++)
        if (valueTouches(set, a->data[i], depth + 1)) return true;
    return false;
}

// A copy in the temporaries whose cells, ARRAY elements included, lie
// outside the return values.
static Value stageInTemporaries(Value v) {
    Value staged = tempValueOfType(v.type);
    if (!valueIsArrayType(v.type)) {
        memcpy(staged.payload, v.payload, size_t(valueSizeByType[v.type]));
        return staged;
    }
    arrayCellShare(valueArrayCell(staged), valueArrayCell(v));
    if (v.type == typeArray) valueDetachElements(&scriptTemporaries, valueValuesCell(staged));
    return staged;
}

Value returnValueStore(Value value) {
    if (value.type == typeNone || !valueTypeValid(value.type) || !value.payload) return Value{typeNone, nullptr};
    if (valueTouches(&scriptReturnValues, value, 0)) value = stageInTemporaries(value);
    poolRewindKeepMark(scriptReturnValues.scalarPool);
    poolRewindKeepMark(scriptReturnValues.arrayPool);
    return variableSetAllocCopy(&scriptReturnValues, value);
}

void poolRewindAcross(Arena* pool, PoolPosition at) {
    // As a mark's rewind: the chunks after the position's up to the current
    // one are emptied, and the position's chunk becomes the current one.
    for (ArenaChunk* k = at.chunk->next; k; k = k->next) {
        k->used = 0;
        if (k == pool->current) break;
    }
    at.chunk->used = at.used;
    pool->current = at.chunk;
}

Value returnValueStoreAt(Value value, const BranchPoolsPosition& entry) {
    if (value.type == typeNone || !valueTypeValid(value.type) || !value.payload) return Value{typeNone, nullptr};
    if (entry.temps.epoch != transientEpoch) return variableSetAllocCopy(&scriptReturnValues, value);
    // A number is read before the rewind, so it needs no staging; its cell
    // lands where the copy would.
    if (value.type == typeInteger || value.type == typeFloat) {
        uint32_t word;
        memcpy(&word, value.payload, 4);
        poolRewindTo(scriptReturnValues.scalarPool, entry.returnScalar);
        poolRewindTo(scriptReturnValues.arrayPool, entry.returnArray);
        void* cell = arenaAlloc(scriptReturnValues.scalarPool, 4);
        memcpy(cell, &word, 4);
        return Value{value.type, cell};
    }
    if (valueTouches(&scriptReturnValues, value, 0)) value = stageInTemporaries(value);
    poolRewindTo(scriptReturnValues.scalarPool, entry.returnScalar);
    poolRewindTo(scriptReturnValues.arrayPool, entry.returnArray);
    return variableSetAllocCopy(&scriptReturnValues, value);
}
