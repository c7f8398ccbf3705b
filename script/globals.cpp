/*
 * Turns the "global" rows of data records into typed cells in scriptGlobals or scriptConstants and
 * finds them again by name. Each definition is listed twice: under its qualified name in the set,
 * and under its plain name in parallel arrays of globalTables. globalsDefineZone empties the plain
 * lists and refills them from the database being built, so plain names follow that database while
 * qualified ones stay. A reference gets a class name among the constants and a cell among the
 * globals, which globalsResetFromConstants later brings together.
 */
#include "script/globals.h"

#include <unordered_map>

#include "data/data_record.h"
#include "data/database.h"
#include "data/row_sites.h"
#include "script/conversions.h"
#include "script/global_sets.h"
#include "script/script_class.h"
#include "script/variable_set.h"

GlobalTables globalTables;

static void globalsInit() {
    // The value system comes first because it makes the sets that the definitions allocate from.
    // Both steps are guarded, so every entry point can call this freely.
    if (!valueSystem.ready) valueSystemInit();
    if (globalTables.ready) return;
    globalTables.atomGlobal = atomIntern("global");
    globalTables.atomConst = atomIntern("CONST");
    globalTables.atomClone = atomIntern("CLONE");
    globalTables.atomClones = atomIntern("CLONES");
    globalTables.ready = true;
}

static std::unordered_map<Atom, DiagSite>& declarationSites(bool constant);

void globalsPlainReset() {
    // Plain names stand for the database being built: a site an earlier
    // game or database gave one no longer says where it is declared.
    for (bool constant : {false, true})
        std::erase_if(declarationSites(constant), [](const auto& entry) { return !atomHasZone(entry.first); });
    // Only the plain lists and their indexes go. The cells belong to the sets, so a lookup by
    // qualified name still finds them.
    nameIndexDrop(&globalTables.globalIndex);
    nameIndexDrop(&globalTables.constantIndex);
    arrayRelease(globalTables.globalNames);
    arrayRelease(globalTables.globalValues);
    arrayRelease(globalTables.constantNames);
    arrayRelease(globalTables.constantValues);
}

static void plainAppend(bool constant, Atom name, Value v) {
    SharedArray<Atom>& names = constant ? globalTables.constantNames : globalTables.globalNames;
    const Atom* before = names.data;
    *arrayGrow(names, 1) = name;
    // Growing may move the names, so the index is told the old and the new address. Names and
    // values must grow in step: findIn uses a position found in one to read the other.
    nameIndexMoved(constant ? globalTables.constantIndex : globalTables.globalIndex, before, names.data);
    *arrayGrow(constant ? globalTables.constantValues : globalTables.globalValues, 1) = v;
}

// A new cell of the type in the chosen set, listed under both names.
static Value defineCell(bool constant, Atom name, Atom qualifiedName, uint32_t type) {
    globalsInit();
    VariableSet* set = constant ? &scriptConstants : &scriptGlobals;
    Value v = variableSetAllocValue(set, type, 0);
    // Both lists get a copy of the same Value, which points at one cell. The callers can therefore
    // write the cell after it is listed, and the result shows under either name.
    variableSetAppend(set, qualifiedName, v);
    plainAppend(constant, name, v);
    return v;
}

// Lists a value the caller has already made, among the globals only; no cell is allocated here.
Value globalDefine(Atom name, Atom qualifiedName, Value value) {
    globalsInit();
    variableSetAppend(&scriptGlobals, qualifiedName, value);
    plainAppend(false, name, value);
    return value;
}

Value globalDefineInteger(bool constant, Atom name, Atom qualifiedName, int32_t value) {
    Value v = defineCell(constant, name, qualifiedName, typeInteger);
    *valueIntegerCell(v) = value;
    return v;
}

Value globalDefineFloat(bool constant, Atom name, Atom qualifiedName, float value) {
    Value v = defineCell(constant, name, qualifiedName, typeFloat);
    *valueFloatCell(v) = value;
    return v;
}

Value globalDefineVector(bool constant, Atom name, Atom qualifiedName, Vector4 value) {
    Value v = defineCell(constant, name, qualifiedName, typeVector);
    *valueVectorCell(v) = value;
    return v;
}

Value globalDefineAtom(bool constant, Atom name, Atom qualifiedName, Atom value) {
    Value v = defineCell(constant, name, qualifiedName, typeAtom);
    *valueAtomCell(v) = value;
    return v;
}

// Takes over the caller's array: the cell shares its contents, then the caller's own hold is
// released. That is why defineLine does not release the arrays it passes on.
template <typename T>
static Value defineArray(bool constant, Atom name, Atom qualifiedName, uint32_t type, SharedArray<T>& values) {
    Value v = defineCell(constant, name, qualifiedName, type);
    arrayShareAssign(*valueTypedCell<T>(v), values);
    arrayRelease(values);
    return v;
}

Value globalDefineIntegers(bool constant, Atom name, Atom qualifiedName, SharedArray<int32_t>& values) {
    return defineArray(constant, name, qualifiedName, typeIntegers, values);
}
Value globalDefineFloats(bool constant, Atom name, Atom qualifiedName, SharedArray<float>& values) {
    return defineArray(constant, name, qualifiedName, typeFloats, values);
}
Value globalDefineVectors(bool constant, Atom name, Atom qualifiedName, SharedArray<Vector4>& values) {
    return defineArray(constant, name, qualifiedName, typeVectors, values);
}
Value globalDefineAtoms(bool constant, Atom name, Atom qualifiedName, SharedArray<Atom>& values) {
    return defineArray(constant, name, qualifiedName, typeAtoms, values);
}

// Where each global and constant was declared, by its qualified and its
// plain name (the first declaration of a plain name counts, as it does for
// the value).
static std::unordered_map<Atom, DiagSite>& declarationSites(bool constant) {
    // Slot 0 is for globals, slot 1 for constants, so a name declared as both keeps two sites.
    static std::unordered_map<Atom, DiagSite> sites[2];
    return sites[constant ? 1 : 0];
}

bool globalDeclarationSite(Atom name, bool constant, DiagSite* site) {
    const auto& sites = declarationSites(constant);
    auto at = sites.find(name);
    // site is left untouched when the name has none.
    if (at == sites.end()) return false;
    *site = at->second;
    return true;
}

static void defineLine(bool constant, Atom zone, Atom type, Atom name, const DataRecord* record, int32_t col) {
    if (type == globalTables.atomClone || type == globalTables.atomClones) return;
    Atom q = zoneQualifyName(zone, name);
    DiagSite site = recordFieldSite(record, name);
    if (site.file) {
        // Assignment lets a later declaration of the same qualified name replace the site, while
        // emplace keeps the first one for the plain name.
        declarationSites(constant)[q] = site;
        declarationSites(constant).emplace(name, site);
    }
    switch (valueTypeByName(type)) {
    case typeInteger: globalDefineInteger(constant, name, q, recordIntAt(record, col, 0)); return;
    case typeFloat: globalDefineFloat(constant, name, q, recordFloatAt(record, col, 0.0f)); return;
    case typeVector: globalDefineVector(constant, name, q, recordVectorAt(record, col, 0, 0, 0, 0)); return;
    case typeAtom: globalDefineAtom(constant, name, q, recordAtomAt(record, col, 0)); return;
    case typeIntegers: {
        SharedArray<int32_t> a = recordIntsAt(record, col);
        globalDefineIntegers(constant, name, q, a);
        return;
    }
    case typeFloats: {
        SharedArray<float> a = recordFloatsAt(record, col);
        globalDefineFloats(constant, name, q, a);
        return;
    }
    case typeVectors: {
        SharedArray<Vector4> a = recordVectorsAt(record, col);
        globalDefineVectors(constant, name, q, a);
        return;
    }
    case typeAtoms: {
        SharedArray<Atom> a = recordAtomsAt(record, col);
        globalDefineAtoms(constant, name, q, a);
        return;
    }
    // An instance starts without a value from the record, and its cell goes to the globals even
    // when the row is a CONST row.
    case typeInstance: defineCell(false, name, q, typeInstance); return;
    case typeInstances: defineCell(false, name, q, typeInstances); return;
    case typeReference:
        // The constant names the class; the reset from constants turns it
        // into that class's static instance.
        globalDefineAtom(true, name, q, zoneQualifyClassName(zone, recordAtomAt(record, col, 0)));
        // The name now stands in both sets, whatever the row's kind: constantFind gives the class
        // atom and globalFind the reference. globalsResetFromConstants relies on the qualified
        // name being the same in both.
        defineCell(false, name, q, typeReference);
        return;
    case typeReferences: {
        SharedArray<Atom> written = recordAtomsAt(record, col);
        SharedArray<Atom> classes = zoneQualifyClassNames(zone, written);
        // The array as written is released here; the qualified one is released by
        // globalDefineAtoms.
        arrayRelease(written);
        globalDefineAtoms(true, name, q, classes);
        defineCell(false, name, q, typeReferences);
        return;
    }
    // Any other type word makes no cell.
    default:
        return;
    }
}

void globalsDefineFromRecord(DataRecord* record, Atom zone) {
    if (!record) return;
    globalsInit();
    // Rewinds first so that a cursor left part way skips no rows, and again at the end for the
    // next reader. A caller's own position in the record is lost.
    recordResetCursor(record);
    while (recordStepRow(record)) {
        if (recordRowType(record) != globalTables.atomGlobal) continue;
        // The row's name picks the set: a "global" row named CONST with three INTEGER fields gives
        // three constants, and with any other name three globals.
        bool constant = recordRowName(record) == globalTables.atomConst;
        int32_t columns = recordFieldCount(record);
        for (int32_t col = 0; col < columns; col++)
            defineLine(constant, zone, recordFieldTypeAt(record, col), recordFieldNameAt(record, col), record, col);
    }
    recordResetCursor(record);
}

void globalsDefineZone() {
    globalsInit();
    // Done once before the loop, so the plain names of all entries in the cluster gather in one
    // list. It also runs before the database check: with no database being built, the plain lists
    // end up empty.
    globalsPlainReset();
    Database* db = databaseAt(databaseBuildingIndex());
    if (!db) return;
    Atom cluster = atomIntern("Object");
    SharedArray<Atom> keys;
    databaseClusterKeysIn(db, cluster, keys);
    for (int32_t i = 0; i < keys.count; i++)
        globalsDefineFromRecord(databaseFindEntryIn(db, cluster, keys.data[i]), db->zone);
    arrayRelease(keys);
}

static Value findIn(const VariableSet* set, NameIndex** index, const SharedArray<Atom>& names,
                    const SharedArray<Value>& values, Atom name) {
    // A name with a zone is looked up in the set, which keeps qualified names; a plain one goes
    // through the index to the plain lists. A miss on either way gives typeNone with a null
    // payload.
    if (atomHasZone(name)) {
        int32_t i = variableSetFind(set, name);
        return i >= 0 ? set->values.data[i] : Value{typeNone, nullptr};
    }
    int32_t i = nameIndexFind(index, names, name);
    return i >= 0 ? values.data[i] : Value{typeNone, nullptr};
}

Value globalFind(Atom name) {
    return findIn(&scriptGlobals, &globalTables.globalIndex, globalTables.globalNames, globalTables.globalValues, name);
}

Value constantFind(Atom name) {
    return findIn(&scriptConstants, &globalTables.constantIndex, globalTables.constantNames, globalTables.constantValues, name);
}

static bool referenceHeld(Value g) {
    // A single reference counts as held only while its handle is live, but an array counts as soon
    // as it has an element, whether or not its handles are live. Other types are never held.
    if (g.type == typeReference) return handleLive(*valueHandleCell(g)) != 0;
    if (g.type == typeReferences) return valueArrayCell(g)->count > 0;
    return false;
}

void globalsResetFromConstants() {
    if (!valueSystem.ready) return;
    // Indexed: making a static instance runs script code. Globals are never
    // removed and their cells never move.
    for (int32_t i = 0; i < scriptGlobals.values.count; i++) {
        // Matched by qualified name, so equal plain names from different zones do not mix. A
        // global without a constant of that name keeps its value.
        int32_t j = variableSetFind(&scriptConstants, scriptGlobals.names.data[i]);
        if (j < 0) continue;
        Value constant = scriptConstants.values.data[j];
        Value global = scriptGlobals.values.data[i];
        if (constant.type == typeNone || !constant.payload || !global.payload) continue;
        // Keeps a reference that is already filled, so a repeated call only fills those that are
        // empty or dead. An INTEGER global with a constant of the same qualified name is set back
        // to the constant each time.
        if (referenceHeld(global)) continue;
        valueAssignIn(&scriptGlobals, global, constant);
    }
}
