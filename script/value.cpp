/*
 * Gives script values their basic cell operations and keeps the table that turns type names into
 * type ids. A cell is cleared by its type, so the caller's Value stays as it is and only the
 * storage behind it changes. The table is two parallel arrays which valueSystemInit fills and
 * lookups scan from the front, so the earliest entry of a name wins. valueSystemInit has to run
 * before names are looked up or aliases added.
 */
#include "script/value.h"

#include <cstring>
#include <iterator>

#include "script/class_atoms.h"
#include "script/conversions.h"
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
            // The validity test above has turned away unknown ids, so only the array types 7 to 13
            // get here and the cell really is an array header.
            arrayCellRelease(valueArrayCell(v));
            return;
    }
}

Atom referenceClassName(uint32_t reference) {
    if (!handleLive(reference)) return 0;
    ObjectClassInfo info;
    return objectServices.classInfo(reference, &info) ? info.name : 0;
}

static const char* const baseTypeNames[] = {
    "INTEGER", "FLOAT", "VECTOR", "ATOM", "REFERENCE", "INSTANCE", "ARRAY",
    "INTEGERS", "FLOATS", "VECTORS", "ATOMS", "REFERENCES", "INSTANCES"};

const char* valueTypeName(uint32_t type) {
    // The table starts at INTEGER, so id 1 reads slot 0 and id 13 reads slot 12; 0 and 14 fall
    // outside and give "".
    return type >= 1 && type <= std::size(baseTypeNames) ? baseTypeNames[type - 1] : "";
}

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

    // Counting from zero again lets a repeated call rebuild the table instead of adding every name
    // twice.
    valueSystem.typeNames.count = 0;
    valueSystem.typeIds.count = 0;
    valueTypeRegister(0, typeNone);
    for (int32_t i = 0; i < int32_t(std::size(baseTypeNames)); i++) valueTypeRegister(atomIntern(baseTypeNames[i]), i + 1);
    // CLONE and CLONES are second names for the reference types. They follow the none entry and
    // the 13 base names, as entries 14 and 15.
    valueTypeRegister(atomIntern("CLONE"), typeReference);
    valueTypeRegister(atomIntern("CLONES"), typeReferences);

    valueSystem.ready = true;
}

int32_t valueTypeByName(Atom name) {
    const SharedArray<Atom>& names = valueSystem.typeNames;
    for (int32_t i = 0; i < names.count; i++)
        if (names.data[i] == name) return valueSystem.typeIds.data[i];
    // This equals typeNone, so the result cannot tell an unknown name from the none entry.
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
