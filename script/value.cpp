#include "script/value.h"

#include <cstring>

#include "script/class_atoms.h"
#include "script/global_sets.h"
#include "script/object_services.h"
#include "script/variable_set.h"

ValueSystem valueSystem;

void valueClear(Value v) {
    if (!v.payload || !valueTypeValid(v.type)) return;
    switch (v.type) {
        case typeNone:
            return;
        case typeVector:
            *valueVectorCell(v) = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
            return;
        case typeInteger:
        case typeFloat:
        case typeAtom:
        case typeReference:
        case typeInstance:
            memset(v.payload, 0, 4);
            return;
        default:
            arrayCellRelease(valueArrayCell(v));
            return;
    }
}

void arrayCellClear(ArrayCell* cell) {
    if (cell->data && memShareCount(cell->data) != 0) {
        memRelease(cell->data);
        cell->data = nullptr;
    }
    cell->count = 0;
}

void arrayCellRelease(ArrayCell* cell) {
    if (cell->data && memRelease(cell->data)) memFree(cell->data);
    cell->data = nullptr;
    cell->count = 0;
}

void arrayCellPrepare(ArrayCell* cell, int32_t count, int32_t elementSize) {
    int32_t bytes = memByteSize(count, elementSize);
    if (cell->data && memShareCount(cell->data) == 0) {
        cell->data = memResize(cell->data, bytes);
    } else {
        if (cell->data) memRelease(cell->data);
        cell->data = memAllocDefault(bytes);
    }
    cell->count = count;
}

void arrayCellShare(ArrayCell* dest, const ArrayCell* source) {
    if (dest->data == source->data) {
        dest->count = source->count;
        return;
    }
    void* data = source->data;
    int32_t count = source->count;
    if (data) memShare(data);
    arrayCellRelease(dest);
    dest->data = data;
    dest->count = data ? count : 0;
}

static int32_t cellCount(const ArrayCell* cell) { return cell->data && cell->count > 0 ? cell->count : 0; }

void arrayBlockCopyInto(ArrayCell* dest, const ArrayCell* source, int32_t elementSize) {
    if (dest == source) return;
    int32_t n = cellCount(source);
    void* from = source->data;
    if (from) memShare(from);  // the source may live in the destination's block
    int32_t bytes = memByteSize(n, elementSize);
    if (!dest->data) {
        dest->data = memAllocDefault(bytes);
    } else if (memShareCount(dest->data) != 0) {
        memRelease(dest->data);
        dest->data = memAllocDefault(bytes);
    } else {
        dest->data = memResize(dest->data, bytes);
    }
    if (n > 0) memcpy(dest->data, from, size_t(bytes));
    dest->count = n;
    if (from && memRelease(from)) memFree(from);
}

void arrayBlockCopyNew(ArrayCell* dest, const ArrayCell* source, int32_t elementSize) {
    int32_t n = cellCount(source);
    int32_t bytes = memByteSize(n, elementSize);
    void* block = memAllocDefault(bytes);
    if (n > 0) memcpy(block, source->data, size_t(bytes));
    dest->data = block;
    dest->count = n;
}

void valueArrayResizeFresh(SharedArray<Value>* values, int32_t n) {
    if (n < 0) n = 0;
    int32_t bytes = memByteSize(n, int32_t(sizeof(Value)));
    int32_t kept = 0;
    if (values->data && memShareCount(values->data) == 0) {
        kept = values->count < n ? values->count : n;
        if (kept < 0) kept = 0;
        values->data = static_cast<Value*>(memResize(values->data, bytes));
    } else {
        if (values->data) memRelease(values->data);
        values->data = static_cast<Value*>(memAllocDefault(bytes));
    }
    if (n > kept) memset(static_cast<void*>(values->data + kept), 0, size_t(n - kept) * sizeof(Value));
    values->count = n;
}

Atom referenceClassName(uint32_t reference) {
    if (!handleLive(reference)) return 0;
    ObjectClassInfo info;
    return objectServices.classInfo(reference, &info) ? info.name : 0;
}

static const char* const baseTypeNames[] = {
    "INTEGER", "FLOAT", "VECTOR", "ATOM", "REFERENCE", "INSTANCE", "ARRAY",
    "INTEGERS", "FLOATS", "VECTORS", "ATOMS", "REFERENCES", "INSTANCES"};

void valueSystemInit() {
    // Conversions to ATOM need the truth atom even when the caller skipped this.
    if (!classAtoms.ready) classAtomsIntern();
    valueSystem.atomNew = atomIntern("new");
    valueSystem.atomFree = atomIntern("free");
    valueSystem.atomImport = atomIntern("import");
    static const char* const keywords[] = {"ATOM", "ATOMS", "INTEGER", "INTEGERS", "FLOAT", "FLOATS",
                                           "VECTOR", "VECTORS", "REFERENCE", "REFERENCES", "CLONE",
                                           "CLONES", "ARRAY", "INSTANCE", "INSTANCES"};
    for (const char* k : keywords) atomIntern(k);

    globalSetsMake();

    valueSystem.typeNames.count = 0;
    valueSystem.typeIds.count = 0;
    valueTypeRegister(0, typeNone);
    for (int32_t i = 0; i < 13; i++) valueTypeRegister(atomIntern(baseTypeNames[i]), i + 1);
    valueTypeRegister(atomIntern("CLONE"), typeReference);
    valueTypeRegister(atomIntern("CLONES"), typeReferences);

    valueSystem.ready = true;
}

int32_t valueTypeByName(Atom name) {
    const SharedArray<Atom>& names = valueSystem.typeNames;
    for (int32_t i = 0; i < names.count; i++)
        if (names.data[i] == name) return valueSystem.typeIds.data[i];
    return 0;
}

void valueTypeRegister(Atom name, int32_t id) {
    *arrayGrow(valueSystem.typeNames, 1) = name;
    *arrayGrow(valueSystem.typeIds, 1) = id;
}

void valueTypeAlias(const char* newName, const char* existingName) {
    int32_t id = valueTypeByName(atomIntern(existingName));
    if (id != 0) valueTypeRegister(atomIntern(newName), id);
}

Atom valueTypeNameAt(int32_t i) {
    if (i < 0 || i >= valueSystem.typeNames.count) return 0;
    return valueSystem.typeNames.data[i];
}

int32_t valueTypeNameCount() { return valueSystem.typeNames.count; }
