/*
 * Turns the rows of each database's "Object" cluster into ScriptClass records and finds them again
 * by name. classBuildAll drives it: classBuildZone reads rows into classes that stand alone, then
 * classFinalizeAll links parents and merges inherited modules and members, ancestors first.
 * Linking waits until the rows of all databases are read, since a parent may come later than its
 * child. The shared state is classTable: classList holds the entries, classHash holds indices into
 * that list, branchTables holds tables shared by equal module lists, and generation tells
 * classFind when its remembered result is out of date.
 */
#include "script/script_class.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/limits.h"
#include "core/memory.h"
#include "core/name_distance.h"
#include "data/data_messages.h"
#include "data/data_record.h"
#include "data/database.h"
#include "data/hooks.h"
#include "data/row_sites.h"
#include "script/calls.h"
#include "script/class_atoms.h"
#include "script/conversions.h"
#include "script/instances.h"
#include "script/script_messages.h"
#include "script/script_object.h"
#include "script/variable_set.h"

ClassTable classTable;

// Both classBuildAll and classBuildZone call this, and the ready flag makes repeats return at
// once. It has to come before any row is read, because field types and names are compared with
// these atoms.
void classTableInit() {
    if (classTable.ready) return;
    classTable.atomScripta = atomIntern("Scripta");
    classTable.atomParent = atomIntern("Parent");
    classTable.atomDatatype = atomIntern("Datatype");
    classTable.atomObject = atomIntern("OBJECT");
    classTable.atomClone = atomIntern("CLONE");
    classTable.atomClones = atomIntern("CLONES");
    classTable.atomGlobal = atomIntern("global");
    classTable.atomAt = atomIntern("@");
    classTable.atomRecycle = atomIntern("recycle");
    classTable.atomOptimize = atomIntern("optimize");
    classTable.atomShare = atomIntern("share");
    classTable.atomImport = atomIntern("import");
    classTable.atomConst = atomIntern("const");
    classTable.atomNul = atomIntern("nul");
    classTable.ready = true;
}

// ---- zones ----

Atom zoneQualify(Atom zone, Atom name) {
    // Zone "ui" and name "Button" give the atom of "ui:Button", so qualified names can be compared
    // as plain atoms.
    std::string text = atomName(zone);
    text += ':';
    text += atomName(name);
    return atomIntern(text.c_str());
}

// A name that brings its own zone is kept, which lets a row refer to another zone: in "ui",
// "Button" becomes "ui:Button" while "core:Button" stays.
Atom zoneQualifyName(Atom zone, Atom name) { return atomHasZone(name) ? name : zoneQualify(zone, name); }

// The result is a new array that the caller has to release or hand on; names is left as it was.
SharedArray<Atom> zoneQualifyList(Atom zone, const SharedArray<Atom>& names) {
    SharedArray<Atom> out;
    if (names.count <= 0) return out;
    arrayInit(out, names.count);
    for (int32_t i = 0; i < names.count; i++) out.data[i] = zoneQualifyName(zone, names.data[i]);
    return out;
}

// Zero means that no class is named. It stays zero so that later code can test for it, as
// classLinkParents does with parentQualifiedName.
Atom zoneQualifyClassName(Atom zone, Atom name) { return name ? zoneQualifyName(zone, name) : 0; }

SharedArray<Atom> zoneQualifyClassNames(Atom zone, const SharedArray<Atom>& names) {
    SharedArray<Atom> out = zoneQualifyList(zone, names);
    // zoneQualifyList treats a zero like any other atom, so the zeros are put back here. Positions
    // in the result match those in names.
    for (int32_t i = 0; i < names.count; i++)
        if (!names.data[i]) out.data[i] = 0;
    return out;
}

// ---- building one row ----

static ScriptClass* classNew() {
    // No constructor runs on this block: the zero bytes are the starting state, with no parent and
    // neither finalising nor finalised set. variableSetInit has to follow the memset, which would
    // wipe what it sets up.
    void* block = memAlloc(int32_t(sizeof(ScriptClass)), memFlagZeroFill, blockList.defaultShift);
    memset(block, 0, sizeof(ScriptClass));
    ScriptClass* c = static_cast<ScriptClass*>(block);
    variableSetInit(&c->memberDefaults);
    return c;
}

// Appends a member whose default has storedType; the flag word says its type.
static Value classAddMember(ScriptClass* c, Atom name, uint32_t storedType, int32_t flagWord) {
    // Names, values and memberFlags are parallel arrays, so one append to each keeps an index
    // meaning the same member in all of them. storedType and flagWord may differ: a reference is
    // stored as an atom naming a class, while its flag word says typeReference.
    Value v = variableSetAllocValue(&c->memberDefaults, storedType, 0);
    variableSetAppend(&c->memberDefaults, name, v);
    *arrayGrow(c->memberFlags, 1) = flagWord;
    return v;
}

// Moves the caller's array into an array cell.
template <typename T>
static void cellTake(Value v, SharedArray<T>& array) {
    // The cell gets its hold on the data before the caller's hold is given up, so the caller must
    // not go on using array.
    arrayShareAssign(*valueTypedCell<T>(v), array);
    arrayRelease(array);
}

// Each token becomes a value of its own type, so the cells 1 2.5 red give an integer, a float and
// an atom. With no tokens, or more than countWithinLimit accepts, the member still exists but gets
// no elements here.
static void arrayDefaultFromTokens(ScriptClass* c, Value v, const DataRecord* record, int32_t column) {
    SharedArray<Token> tokens = recordValueCells(record, column);
    SharedArray<Value>* elements = valueValuesCell(v);
    if (tokens.count > 0 && countWithinLimit(tokens.count)) {
        valueArrayResizeFresh(elements, tokens.count);
        for (int32_t i = 0; i < tokens.count; i++) {
            const Token& t = tokens.data[i];
            uint32_t type = t.kind == tokenFloat ? typeFloat : t.kind == tokenInteger ? typeInteger : typeAtom;
            // Elements are allocated in the class's variable set but not appended to it: they have
            // no name or flag word and are reached through the array.
            Value e = variableSetAllocValue(&c->memberDefaults, type, 0);
            if (type == typeFloat) *valueFloatCell(e) = t.floatValue;
            else if (type == typeInteger) *valueIntegerCell(e) = t.intValue;
            else *valueAtomCell(e) = t.atom;
            elements->data[i] = e;
        }
    }
    arrayRelease(tokens);
}

// Class names are stored as atoms under a reference flag, qualified with the class's zone.
// Instance types get a member but read nothing from the row, and a type without a case adds no
// member at all.
static void classAddTypedMember(ScriptClass* c, uint32_t type, Atom name, const DataRecord* record, int32_t col) {
    Atom zone = c->zoneAtom;
    switch (type) {
    case typeInteger:
        *valueIntegerCell(classAddMember(c, name, type, int32_t(type))) = recordIntAt(record, col, 0);
        return;
    case typeFloat:
        *valueFloatCell(classAddMember(c, name, type, int32_t(type))) = recordFloatAt(record, col, 0.0f);
        return;
    case typeVector:
        *valueVectorCell(classAddMember(c, name, type, int32_t(type))) = recordVectorAt(record, col, 0, 0, 0, 0);
        return;
    case typeAtom:
        *valueAtomCell(classAddMember(c, name, type, int32_t(type))) = recordAtomAt(record, col, 0);
        return;
    case typeReference: {
        // The default names a class; assigning it gives that class's static instance.
        Value v = classAddMember(c, name, typeAtom, int32_t(type));
        *valueAtomCell(v) = zoneQualifyClassName(zone, recordAtomAt(record, col, 0));
        return;
    }
    case typeInstance:
    case typeInstances:
        classAddMember(c, name, type, int32_t(type));
        return;
    case typeArray:
        arrayDefaultFromTokens(c, classAddMember(c, name, type, int32_t(type)), record, col);
        return;
    case typeIntegers: {
        SharedArray<int32_t> a = recordIntsAt(record, col);
        cellTake(classAddMember(c, name, type, int32_t(type)), a);
        return;
    }
    case typeFloats: {
        SharedArray<float> a = recordFloatsAt(record, col);
        cellTake(classAddMember(c, name, type, int32_t(type)), a);
        return;
    }
    case typeVectors: {
        SharedArray<Vector4> a = recordVectorsAt(record, col);
        cellTake(classAddMember(c, name, type, int32_t(type)), a);
        return;
    }
    case typeAtoms: {
        SharedArray<Atom> a = recordAtomsAt(record, col);
        cellTake(classAddMember(c, name, type, int32_t(type)), a);
        return;
    }
    case typeReferences: {
        SharedArray<Atom> written = recordAtomsAt(record, col);
        SharedArray<Atom> a = zoneQualifyClassNames(zone, written);
        // Qualifying made a second array, so the one read from the row is released here; cellTake
        // gives up the other.
        arrayRelease(written);
        cellTake(classAddMember(c, name, typeAtoms, int32_t(type)), a);
        return;
    }
    default:
        return;
    }
}

// A clone is stored just like a reference, as one qualified class name or a list of them.
// memberCloneFlag is what tells them apart, and classFinalizeOne later collects the indices of the
// flagged members in cloneMembers.
static void classAddClone(ScriptClass* c, bool many, Atom name, const DataRecord* record, int32_t col) {
    if (!many) {
        Value v = classAddMember(c, name, typeAtom, int32_t(typeReference | memberCloneFlag));
        *valueAtomCell(v) = zoneQualifyClassName(c->zoneAtom, recordAtomAt(record, col, 0));
        return;
    }
    SharedArray<Atom> written = recordAtomsAt(record, col);
    SharedArray<Atom> a = zoneQualifyClassNames(c->zoneAtom, written);
    arrayRelease(written);
    cellTake(classAddMember(c, name, typeAtoms, int32_t(typeReferences | memberCloneFlag)), a);
}

static void classReadDatatype(ScriptClass* c, const DataRecord* record, int32_t col) {
    SharedArray<Atom> words = recordAtomsAt(record, col);
    bool import = false, isConst = false, nul = false;
    // Set even when the line holds no known word: its presence alone stops classFinalizeOne from
    // copying the parent's kind, recycle and optimize.
    c->hasDatatype = 1;
    for (int32_t i = 0; i < words.count; i++) {
        Atom w = words.data[i];
        if (w == classTable.atomRecycle) c->recycle = 1;
        else if (w == classTable.atomOptimize) c->optimize = 1;
        else if (w == classTable.atomShare) c->share = 1;
        else if (w == classTable.atomImport) import = true;
        else if (w == classTable.atomConst) isConst = true;
        else if (w == classTable.atomNul) nul = true;
    }
    // Import wins over const and const over nul, whatever the written order: "nul import" gives
    // classKindImport.
    c->classKind = import ? classKindImport : isConst ? classKindConst : nul ? classKindNul : classKindPlain;
    arrayRelease(words);
}

// An "OBJECT" line; true when it was the Scripta or Parent line.
static void classReadObjectLine(ScriptClass* c, Atom name, const DataRecord* record, int32_t col, bool* hasScripta,
                                bool* hasParent) {
    if (name == classTable.atomScripta) {
        // A repeated Scripta line replaces the earlier one, so what that one stored is released
        // first.
        arrayRelease(c->scriptaAsWritten);
        arrayRelease(c->scripta);
        c->scriptaAsWritten = recordAtomsAt(record, col);
        // scriptaAsWritten keeps the row's own spelling. The copy is qualified below and later
        // replaced by the expanded list in classResolveScripta.
        arrayCopy(c->scripta, c->scriptaAsWritten);
        for (int32_t i = 0; i < c->scripta.count; i++) {
            // The "@" that stands for the parent's modules has to stay bare. Qualified to
            // something like "ui:@", it would no longer equal atomAt and would pass for a module.
            Atom m = c->scripta.data[i];
            if (m != classTable.atomAt) c->scripta.data[i] = zoneQualifyClassName(c->zoneAtom, m);
        }
        *hasScripta = true;
    } else if (name == classTable.atomParent) {
        c->parentQualifiedName = zoneQualifyClassName(c->zoneAtom, recordAtomAt(record, col, 0));
        *hasParent = true;
    } else if (name == classTable.atomDatatype) {
        classReadDatatype(c, record, col);
    }
}

// Where each global of an Object folder was first declared, by folder and
// name: a second declaration is named at its line. The first one counts.
struct GlobalDeclarations {
    std::unordered_map<std::string, std::pair<std::string, int32_t>> first;
};
static GlobalDeclarations globalDeclarations;

// The length of the path up to its folder (the zone's Object folder and
// whatever lies below it share one set of globals).
static size_t objectFolderLength(const std::string& path) {
    // The last "Object/" counts, and the lower-case form is tried when there is none. 7 is the
    // length of either, so "game/Object/ui/a" gives 5 + 7 = 12, the prefix "game/Object/". A path
    // with neither gives 0, so such paths share one empty prefix.
    size_t at = path.rfind("Object/");
    if (at == std::string::npos) at = path.rfind("object/");
    return at == std::string::npos ? 0 : at + 7;
}

static void globalDeclarationNote(const char* file, int32_t line, bool constant, const char* name) {
    std::string path = file;
    size_t folder = objectFolderLength(path);
    // The middle part keeps constants and globals apart: one of each under the same name in a
    // folder is no repeat.
    std::string key = path.substr(0, folder) + (constant ? "\nCONST\n" : "\n\n") + name;
    // emplace leaves an existing entry untouched, so at leads to the earliest declaration either
    // way, and first says whether this call made it.
    auto [at, first] = globalDeclarations.first.emplace(key, std::make_pair(path, line));
    const auto& [firstPath, firstLine] = at->second;
    // The same line read again (a reboot reads the rows anew) is no second declaration.
    if (first || (firstPath == path && firstLine == line)) return;
    diagWarning(file, line, ScriptMsg::declaredAgain, constant ? "constant" : "global", name,
                diagFirstWhere(firstPath.c_str(), firstLine, file));
}

// The lines of an Object row that the builders above leave unread: an
// OBJECT line of a class other than Scripta, Parent and Datatype, and in a
// "global" row a line of a type that declares nothing. Names are compared as
// text: the check runs while the databases load, before the table's atoms.
void classFieldLineCheck(const char* file, int32_t line, Atom rowType, Atom rowName, Atom fieldType, Atom fieldName) {
    const char* type = atomName(fieldType);
    const char* name = atomName(fieldName);
    // No class is built from a "global" row, so its lines follow a rule of their own: the four
    // types listed here are reported, and a line of another type is noted as a declaration, a
    // constant if the row is named CONST.
    if (!strcmp(atomName(rowType), "global")) {
        for (const char* idle : {"OBJECT", "ARRAY", "CLONE", "CLONES"})
            if (!strcmp(type, idle)) {
                diagWarning(file, line, ScriptMsg::declaresNothing, type, name);
                return;
            }
        globalDeclarationNote(file, line, !strcmp(atomName(rowName), "CONST"), name);
        return;
    }
    if (strcmp(type, "OBJECT") != 0) return;
    // These are the names classReadObjectLine acts on, so the two have to be kept in step.
    for (const char* read : {"Scripta", "Parent", "Datatype"})
        if (!strcmp(name, read)) return;
    diagWarning(file, line, ScriptMsg::objectLineUnread, name);
}

// Masking picks a bucket evenly from the low bits only if classHashSize is a power of two. New
// indices go at the end, so a bucket lists its classes in creation order, and searches that stop
// at the first match find the oldest.
static void classHashInsert(Atom key, int32_t entryIndex) {
    *arrayGrow(classTable.classHash[uint32_t(key) & (classHashSize - 1)], 1) = entryIndex;
}

static void classEnter(ScriptClass* c) {
    // A new class can change what a lookup should find, so the result remembered by classFind is
    // made stale.
    classTable.generation++;
    // This is the index the append at the end will give the entry, so nothing may be added to
    // classList in between.
    int32_t entryIndex = classTable.classList.count;
    uint32_t first = uint32_t(c->qualifiedName) & (classHashSize - 1);
    // A class goes into two buckets, matching the two searches in classLookUp: by qualified name,
    // and by the sum of name and zone. With 256 buckets, name 300 and zone 20 would give 320 & 255
    // = 64. If both fall together, it is entered once.
    uint32_t second = (uint32_t(c->name) + uint32_t(c->zoneAtom)) & (classHashSize - 1);
    classHashInsert(Atom(first), entryIndex);
    if (second != first) classHashInsert(Atom(second), entryIndex);

    ClassEntry* entry = static_cast<ClassEntry*>(memHeapAllocZero(sizeof(ClassEntry)));
    entry->scriptClass = c;
    c->entry = entry;
    // This runs before parents are linked, so share counts from the class's own Datatype line, and
    // classFinalizeOne does not pass it down. Without share both pool pointers stay null.
    if (c->share) {
        entry->sharedScalarPool = arenaCreate(variableSetMemberShift);
        entry->sharedArrayPool = arenaCreate(variableSetMemberShift);
    }
    *arrayGrow(classTable.classList, 1) = entry;
}

// A row type that is no base type makes a class nothing can instantiate:
// named at the row's line, with the nearest base type.
static void classCheckBaseType(Atom type, Atom name) {
    // These texts serve for the suggestion, while the atoms below decide whether the type is
    // known, so a new base type belongs in both lists. After a warning the class is still built.
    static const char* const baseTypes[] = {"object", "game", "player", "actor", "plugin", "neural", "facelist", "window"};
    if (!classAtoms.ready) classAtomsIntern();
    const ClassAtoms& k = classAtoms;
    for (Atom known : {k.object, k.game, k.player, k.actor, k.plugin, k.neural, k.facelist, k.window})
        if (type == known) return;
    DiagSite site{nullptr, 0};
    // If the row's place is not found, the site is emptied whatever the search left in it, and the
    // warning goes out without a place.
    if (!rowSiteFind(type, name, &site)) site = DiagSite{nullptr, 0};
    const char* near = type ? nameNearest(atomName(type), baseTypes) : nullptr;
    if (near) diagWarning(site.file, site.line, ScriptMsg::noBaseTypeNear, atomName(type), atomName(name), near);
    else diagWarning(site.file, site.line, ScriptMsg::noBaseType, atomName(type), atomName(name));
}

static ClassEntry* classLookUp(Atom name, Atom zone);

// A second class of a name in one zone: the first is the one found.
static void classCheckAgain(const ScriptClass* c) {
    // This has to run before classEnter, or a class would find itself. The later class is entered
    // all the same, but it stands behind the first in their buckets.
    const ClassEntry* first = classLookUp(c->name, c->zoneAtom);
    if (!first) return;
    DiagSite site{nullptr, 0}, firstSite{nullptr, 0};
    if (!rowSiteFind(c->baseType, c->name, &site)) site = DiagSite{nullptr, 0};
    if (!first->scriptClass || !rowSiteFirstFind(first->scriptClass->baseType, c->name, &firstSite))
        firstSite = DiagSite{nullptr, 0};
    diagWarning(site.file, site.line, ScriptMsg::classAgain, atomName(c->name),
                firstSite.file ? diagFirstWhere(firstSite.file, firstSite.line, site.file) : "");
}

static void classBuildRow(int32_t zoneIndex, Atom zone, DataRecord* record) {
    ScriptClass* c = classNew();
    c->baseType = recordRowType(record);
    c->name = recordRowName(record);
    classCheckBaseType(c->baseType, c->name);
    // The zone is set before the columns are read, because the readers qualify class and module
    // names with it.
    c->zoneAtom = zone;
    c->zoneIndex = zoneIndex;
    c->qualifiedName = zoneQualify(zone, c->name);
    bool hasScripta = false, hasParent = false;
    int32_t columns = recordFieldCount(record);
    // OBJECT lines describe the class itself. CLONE, CLONES and the value types add members in
    // column order, and a column of an unknown type is passed over.
    for (int32_t col = 0; col < columns; col++) {
        Atom type = recordFieldTypeAt(record, col);
        Atom name = recordFieldNameAt(record, col);
        if (type == classTable.atomObject) {
            classReadObjectLine(c, name, record, col, &hasScripta, &hasParent);
        } else if (type == classTable.atomClone || type == classTable.atomClones) {
            classAddClone(c, type == classTable.atomClones, name, record, col);
        } else {
            uint32_t id = uint32_t(valueTypeByName(type));
            if (valueTypeValid(id) && id != typeNone) classAddTypedMember(c, id, name, record, col);
        }
    }
    // A class that names a parent but writes no Scripta line takes over the parent's modules
    // through this "@". A Scripta line without "@" leaves them out.
    if (hasParent && !hasScripta) *arrayGrow(c->scripta, 1) = classTable.atomAt;
    classCheckAgain(c);
    classEnter(c);
}

void classBuildZone(int32_t zoneIndex, Atom zone, DataRecord* record) {
    if (!record) return;
    classTableInit();
    // Rows are read through the record's own cursor, so it is reset before the loop to start at
    // the first row, and again afterwards for the next reader.
    recordResetCursor(record);
    while (recordStepRow(record)) {
        if (recordRowType(record) == classTable.atomGlobal) continue;
        classBuildRow(zoneIndex, zone, record);
        busySignalRedraw(0);
    }
    recordResetCursor(record);
}

// ---- parents and finalising ----

int32_t classCount() { return classTable.classList.count; }

// Null comes from an index out of range; loops bounded by classCount use the result without
// testing it.
ClassEntry* classEntryAt(int32_t index) {
    if (index < 0 || index >= classTable.classList.count) return nullptr;
    return classTable.classList.data[index];
}

// "OBJECT Parent = thnig": the class inherits nothing, named at the line.
static void classWarnNoParent(const ScriptClass* c) {
    std::vector<const char*> names;
    // The class itself is left out of the candidates, so its own entry does not become the
    // suggestion.
    for (int32_t i = 0; i < classCount(); i++)
        if (const ScriptClass* other = classEntryAt(i)->scriptClass; other != c) names.push_back(atomName(other->name));
    const char* wanted = atomName(c->parentQualifiedName);
    const char* colon = strrchr(wanted, ':');
    // Cuts the zone off for the message: "ui:thnig" becomes "thnig". If nothing follows the last
    // colon, the whole text is used.
    const char* written = colon && colon[1] ? colon + 1 : wanted;
    DiagSite site = rowFieldSiteOrRow(c->baseType, c->name, classTable.atomParent);
    std::string row = std::string(atomName(c->baseType)) + " " + atomName(c->name);
    diagWarning(site.file, site.line, DataMsg::namesNothingIn, written, "class", row, "Parent",
                nameHint(written, names, NameHintList::names));
}

void classLinkParents() {
    int32_t n = classCount();
    for (int32_t i = 0; i < n; i++) {
        ScriptClass* c = classEntryAt(i)->scriptClass;
        // Cleared first, so that a class whose parent is not found does not keep an earlier link.
        c->parent = nullptr;
        Atom wanted = c->parentQualifiedName;
        if (!wanted) continue;
        // A bucket lists its classes in creation order, so the first match is
        // the first class of that name.
        const SharedArray<int32_t>& bucket = classTable.classHash[uint32_t(wanted) & (classHashSize - 1)];
        for (int32_t k = 0; k < bucket.count; k++) {
            ScriptClass* p = classEntryAt(bucket.data[k])->scriptClass;
            // Different names can share a bucket, so the whole qualified name is compared. A class
            // naming itself is passed over and, unless another class has that same qualified name,
            // ends up without a parent and is warned about.
            if (p != c && p->qualifiedName == wanted) {
                c->parent = p;
                break;
            }
        }
        if (!c->parent) classWarnNoParent(c);
    }
}

// A module that comes twice in a class's list, once at least by the class's
// own line: each of its listings runs its new and free branches. Named at
// the Scripta line, once per module.
static void classCheckModulesTwice(const ScriptClass* c, const SharedArray<Atom>& modules,
                                   const std::vector<bool>& own) {
    // modules is the expanded list and own runs parallel to it. With parent modules a, b and the
    // line "@ a", the list is a, b, a and own is false, false, true, so a is reported. A pair that
    // came wholly from the parent is skipped, as it was checked with the parent.
    std::vector<Atom> named;
    for (int32_t j = 1; j < modules.count; j++)
        for (int32_t i = 0; i < j; i++) {
            Atom m = modules.data[j];
            if (modules.data[i] != m || !(own[size_t(i)] || own[size_t(j)])) continue;
            // A module listed three times comes up again at its third place; named keeps it to one
            // warning.
            if (std::find(named.begin(), named.end(), m) != named.end()) break;
            named.push_back(m);
            DiagSite site = rowFieldSiteOrRow(c->baseType, c->name, classTable.atomScripta);
            const char* text = atomName(m);
            const char* colon = strrchr(text, ':');
            diagWarning(site.file, site.line, ScriptMsg::moduleListedTwice, colon ? colon + 1 : text,
                        atomName(c->name));
            break;
        }
}

// Replaces each "@" by the parent's modules at that very place: with parent modules a, b, the line
// "c @ d" gives c, a, b, d. The parent has to be finalised already, since its own "@" is then
// expanded. Without a parent, "@" adds nothing.
static void classResolveScripta(ScriptClass* c) {
    SharedArray<Atom> out;
    // Whether each entry is the class's own: its parent's modules are not,
    // unless "@" is written again.
    std::vector<bool> own;
    bool parents = false;
    for (int32_t i = 0; i < c->scripta.count; i++) {
        Atom m = c->scripta.data[i];
        if (m != classTable.atomAt) {
            *arrayGrow(out, 1) = m;
            own.push_back(true);
        } else if (c->parent) {
            arrayAppend(out, c->parent->scripta);
            // The slots just added are filled with parents: false for the first "@", true for a
            // further one, where the class itself repeats the modules. With parent module a, "@ @"
            // gives false, true, and a is reported.
            own.resize(size_t(out.count), parents);
            parents = true;
        }
    }
    classCheckModulesTwice(c, out, own);
    arrayRelease(c->scripta);
    // The class takes over out as it is, so it is not released here.
    c->scripta = out;
}

// The parent's members first, each overridden by the class's first member of
// that name; then the class's members the parent lacks, in its order.
static void classMergeMembers(ScriptClass* c) {
    // Parent members a, b and own members b, c give a, b, c, with b from the class. Inherited
    // members keep their parent's index, and an override brings its own flag word, so it may
    // change the type. Value handles are copied, not the cells behind them: an inherited default
    // is still the parent's cell, and writing to it would change both.
    const VariableSet& own = c->memberDefaults;
    const VariableSet& inherited = c->parent->memberDefaults;
    SharedArray<Atom> names;
    SharedArray<Value> values;
    SharedArray<int32_t> flags;
    for (int32_t i = 0; i < inherited.names.count; i++) {
        Atom name = inherited.names.data[i];
        int32_t j = variableSetFind(&own, name);
        *arrayGrow(names, 1) = name;
        *arrayGrow(values, 1) = j >= 0 ? own.values.data[j] : inherited.values.data[i];
        *arrayGrow(flags, 1) = j >= 0 ? c->memberFlags.data[j] : c->parent->memberFlags.data[i];
    }
    for (int32_t j = 0; j < own.names.count; j++) {
        if (variableSetFind(&inherited, own.names.data[j]) >= 0) continue;
        *arrayGrow(names, 1) = own.names.data[j];
        *arrayGrow(values, 1) = own.values.data[j];
        *arrayGrow(flags, 1) = c->memberFlags.data[j];
    }
    // own refers to this same set, so its arrays can be released only now that both loops have
    // read them.
    arrayRelease(c->memberDefaults.names);
    arrayRelease(c->memberDefaults.values);
    arrayRelease(c->memberFlags);
    c->memberDefaults.names = names;
    // The name array was swapped directly, so the set has to be told: variableSetFind searches it
    // again when a subclass is merged.
    variableSetNamesChanged(&c->memberDefaults);
    c->memberDefaults.values = values;
    c->memberFlags = flags;
}

static void classFinalizeOne(ScriptClass* c) {
    ScriptClass* p = c->parent;
    // A Datatype line replaces the inherited settings as a whole: if the parent has recycle and
    // the class writes just "const", the class does not recycle.
    if (p && !c->hasDatatype) {
        c->classKind = p->classKind;
        c->recycle = p->recycle;
        c->optimize = p->optimize;
    }
    c->parentName = p ? p->name : 0;
    classResolveScripta(c);
    if (p) classMergeMembers(c);
    // These are indices into the member arrays, so they are gathered after the merge has fixed the
    // positions. The branch table likewise needs the expanded module list.
    arrayRelease(c->cloneMembers);
    for (int32_t i = 0; i < c->memberFlags.count; i++)
        if (uint32_t(c->memberFlags.data[i]) & memberCloneFlag) *arrayGrow(c->cloneMembers, 1) = i;
    c->branchTable = classBranchTableFor(c->scripta);
    c->finalising = 0;
    c->finalised = 1;
}

void classFinalize(ScriptClass* c) {
    if (!c || c->finalised) return;
    // Walk up to the first finalised ancestor (or the root), then finalise
    // from the top down: no recursion, whatever the chain's length.
    SharedArray<ScriptClass*> chain;
    // If A's parent is B, B's is C and C's is A, the chain becomes A, B, C. A then comes up again
    // still marked finalising, so C loses its parent, and C, B, A are finished in that order.
    for (ScriptClass* k = c; k && !k->finalised; k = k->parent) {
        if (k->finalising) {
            // The chain loops back to k: the class that closed it is a root.
            if (chain.count > 0) chain.data[chain.count - 1]->parent = nullptr;
            break;
        }
        k->finalising = 1;
        *arrayGrow(chain, 1) = k;
    }
    for (int32_t i = chain.count - 1; i >= 0; i--) classFinalizeOne(chain.data[i]);
    arrayRelease(chain);
}

// A database's index and zone become those of its classes. The zone that was current before the
// call is not restored here.
bool classBuildAll() {
    classTableInit();
    instancesInstallServices();
    Atom cluster = atomIntern("Object");
    for (int32_t z = 0; z < databaseCount(); z++) {
        Database* db = databaseAt(z);
        zoneSetCurrent(db->zone);
        SharedArray<Atom> keys;
        databaseClusterKeysIn(db, cluster, keys);
        for (int32_t i = 0; i < keys.count; i++) classBuildZone(z, db->zone, databaseFindEntryIn(db, cluster, keys.data[i]));
        arrayRelease(keys);
    }
    classFinalizeAll();
    return true;
}

void classFinalizeAll() {
    // Links come first because classFinalize walks up them. A class already finished as another's
    // ancestor returns at once when its own turn comes.
    classLinkParents();
    for (int32_t i = 0; i < classCount(); i++) {
        ClassEntry* entry = classEntryAt(i);
        classFinalize(entry->scriptClass);
        // Copied after finalising, since recycle may have come from the parent.
        entry->recycle = entry->scriptClass->recycle;
    }
}

// ---- lookup ----

namespace {
// The last class found, by the name and the zone it was looked for in:
// code making objects of one class in a row finds it again in one compare
// while the table stands as it did then.
struct ClassFound {
    Atom name;
    // Zero when the name was qualified, as such a search does not depend on the current zone.
    Atom zone;
    // The table's generation at the time of the find. Entering a class or destroying the table
    // raises it, and the remembered result no longer matches.
    uint32_t generation;
    // Null until a first search succeeds; failed searches are not remembered.
    ClassEntry* entry;
};
ClassFound classFound;
}  // namespace

// The two bucket formulas have to match those in classEnter. A qualified name is searched by
// itself and zone is ignored; a bare name is looked for in the given zone alone, with no fallback
// to others.
static ClassEntry* classLookUp(Atom name, Atom zone) {
    if (atomHasZone(name)) {
        const SharedArray<int32_t>& bucket = classTable.classHash[uint32_t(name) & (classHashSize - 1)];
        for (int32_t i = 0; i < bucket.count; i++) {
            ClassEntry* e = classTable.classList.data[bucket.data[i]];
            if (e->scriptClass->qualifiedName == name) return e;
        }
        return nullptr;
    }
    const SharedArray<int32_t>& bucket =
        classTable.classHash[(uint32_t(name) + uint32_t(zone)) & (classHashSize - 1)];
    for (int32_t i = 0; i < bucket.count; i++) {
        ClassEntry* e = classTable.classList.data[bucket.data[i]];
        // Both parts are compared because sums coincide: name 5 in zone 7 and name 7 in zone 5
        // both give 12.
        if (e->scriptClass->name == name && e->scriptClass->zoneAtom == zone) return e;
    }
    return nullptr;
}

ClassEntry* classFind(Atom name) {
    if (!name) return nullptr;
    // A qualified name is looked for in no zone of its own.
    Atom zone = atomHasZone(name) ? 0 : zoneCurrent();
    const ClassFound& last = classFound;
    // After classTableDestroy the remembered entry points to freed memory; the generation test is
    // what keeps it from being returned.
    if (last.entry && last.name == name && last.zone == zone && last.generation == classTable.generation)
        return last.entry;
    ClassEntry* e = classLookUp(name, zone);
    if (e) classFound = ClassFound{name, zone, classTable.generation, e};
    return e;
}

// ---- teardown ----

static void classFree(ScriptClass* c) {
    // branchTable is not released here, because classes with equal module lists share it;
    // classTableDestroy frees the tables once the classes are gone.
    variableSetRelease(&c->memberDefaults);
    arrayRelease(c->scripta);
    arrayRelease(c->scriptaAsWritten);
    arrayRelease(c->memberFlags);
    arrayRelease(c->cloneMembers);
    arrayRelease(c->cellOffsets);
    memFree(c);
}

void classTableDestroy() {
    classTable.generation++;
    globalDeclarations.first.clear();
    for (int32_t i = 0; i < classHashSize; i++) arrayRelease(classTable.classHash[i]);
    // Instances go in a pass of their own, so that while any are being cleared each class and its
    // pools still exist.
    for (int32_t i = 0; i < classTable.classList.count; i++) classEntryClearInstances(classTable.classList.data[i]);
    for (int32_t i = 0; i < classTable.classList.count; i++) {
        ClassEntry* e = classTable.classList.data[i];
        classFree(e->scriptClass);
        // Arrays held by values in the shared pool are released before the arena that holds those
        // values is destroyed.
        if (e->sharedArrayPool) poolReleaseArrays(e->sharedArrayPool);
        arenaDestroy(e->sharedArrayPool);
        arenaDestroy(e->sharedScalarPool);
        arrayRelease(e->instances);
        arrayRelease(e->freeIndices);
        memHeapFree(e);
    }
    arrayRelease(classTable.classList);
    // Nothing refers to a table once its classes and their objects are gone;
    // classes built later look their modules up afresh.
    while (BranchTable* t = classTable.branchTables) {
        // The next table is read out before this one is freed. The atoms and the ready flag stay
        // as they are, so classes can be built again without interning.
        classTable.branchTables = t->next;
        branchTableFree(t);
    }
}

// Order counts: a, b and b, a are different lists. Testing for an empty list keeps memcmp from
// being handed null pointers.
static bool moduleListsEqual(const SharedArray<Atom>& a, const SharedArray<Atom>& b) {
    return a.count == b.count && (a.count == 0 || memcmp(a.data, b.data, size_t(a.count) * sizeof(Atom)) == 0);
}

// Classes with the same expanded module list get the same table, so a change to one table affects
// them all. A class without modules has none and gets null.
BranchTable* classBranchTableFor(const SharedArray<Atom>& scripta) {
    if (scripta.count <= 0) return nullptr;
    for (BranchTable* t = classTable.branchTables; t; t = t->next)
        if (moduleListsEqual(t->moduleNames, scripta)) return t;
    BranchTable* table = branchTableNew(scripta.data, scripta.count);
    table->next = classTable.branchTables;
    classTable.branchTables = table;
    return table;
}
