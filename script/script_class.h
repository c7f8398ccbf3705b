#pragma once
// Script classes. Each row of a database's "Object" cluster whose type word
// is not "global" is one class: the type word names its base type, the row
// name the class; field lines name its modules ("Scripta"), its parent and
// its flags ("Datatype"), and declare members with defaults. Every class has
// an entry in the one class table, which holds its instances (instances.h).
#include <cstdint>

#include "core/arena.h"
#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/variable_set.h"

struct BranchTable;
struct ClassEntry;
struct DataRecord;
struct ScriptObject;

// Bit 31 of a member flag word marks a clone member; the low bits are its type.
constexpr uint32_t memberCloneFlag = 0x80000000u;
inline uint32_t memberFlagType(int32_t flags) { return uint32_t(flags) & ~memberCloneFlag; }

struct ScriptClass {
    VariableSet memberDefaults;  // own pools; after finalising the parent's members come first
    Atom qualifiedName;          // zone ":" name
    Atom name;
    Atom zoneAtom;
    int32_t zoneIndex;
    Atom baseType;                       // the row's type word
    SharedArray<Atom> scripta;           // qualified module names; "@" gives way to the parent's
    SharedArray<Atom> scriptaAsWritten;  // the Scripta line as read
    BranchTable* branchTable;            // shared by classes with equal scripta; null without modules
    Atom parentQualifiedName;
    Atom parentName;  // set when finalised
    ScriptClass* parent;
    uint8_t hasDatatype;
    int32_t classKind;  // ClassKind
    uint8_t recycle;
    uint8_t optimize;
    uint8_t share;
    uint8_t finalised;
    uint8_t finalising;  // guards a parent chain that loops
    SharedArray<int32_t> memberFlags;   // one per member
    SharedArray<int32_t> cloneMembers;  // positions of clone members, ascending
    ClassEntry* entry;
    // Worked out with the first instance: when every member is a scalar
    // that starts as its default's bytes (or a REFERENCE naming no class),
    // a fresh instance takes all its cells in one stretch of its pool. A
    // REFERENCE whose default is a class name found nowhere starts null
    // only while the class table stands as it did: the layout is worked out
    // again once the table's generation moves on.
    int8_t cellLayout;                 // 0 not worked out, 1 one stretch, -1 member by member
    uint32_t cellLayoutGeneration;     // the class table's generation it was worked out under
    int32_t cellBytes;                 // the stretch
    SharedArray<int32_t> cellOffsets;  // each member's cell in it
};

struct ClassEntry {
    ScriptClass* scriptClass;
    SharedArray<ScriptObject*> instances;  // slot i holds index i; null = empty
    SharedArray<int32_t> freeIndices;      // a stack; entries may be stale
    Arena* sharedScalarPool;               // "share" classes only
    Arena* sharedArrayPool;
    uint8_t recycle;
    int32_t creating;  // instances of the class being made right now
};

constexpr int32_t classHashSize = 2048;

struct ClassTable {
    SharedArray<ClassEntry*> classList;  // creation order; a class's entry index is its position
    SharedArray<int32_t> classHash[classHashSize];
    BranchTable* branchTables;  // every table built, newest first, linked through next
    Atom atomScripta, atomParent, atomDatatype, atomObject, atomClone, atomClones, atomGlobal, atomAt;
    Atom atomRecycle, atomOptimize, atomShare, atomImport, atomConst, atomNul;
    bool ready;
    // Bumped whenever a class enters or the table is emptied: what a lookup
    // found under an older count may be found differently now.
    uint32_t generation;
};

extern ClassTable classTable;

// Interns the keywords of class rows once.
void classTableInit();
// Reports an Object-row field line the class and global builders do not read
// (installed as the data layer's objectFieldCheck).
void classFieldLineCheck(const char* file, int32_t line, Atom rowType, Atom rowName, Atom fieldType, Atom fieldName);
// Every class of every database: built zone by zone, parents linked, every
// class finalised.
bool classBuildAll();
// The classes of one Object record of one zone; each row becomes a class.
void classBuildZone(int32_t zoneIndex, Atom zone, DataRecord* record);
// Each class with a parent line gets the first other class of that
// qualified name as its parent.
void classLinkParents();
// classLinkParents, then every class finalised in creation order.
void classFinalizeAll();
// Inheritance, merged members, clone positions and the branch table; runs
// once. A parent chain that loops is cut where it closes: that class
// finalises as a root.
void classFinalize(ScriptClass* scriptClass);
// The branch table of a module list, shared with every class whose list is
// equal; null for an empty list.
BranchTable* classBranchTableFor(const SharedArray<Atom>& scripta);
// A qualified name is found in every zone, a plain one in the current zone;
// the first class entered wins.
ClassEntry* classFind(Atom name);
// Every instance destroyed, every class freed, the table emptied.
void classTableDestroy();
int32_t classCount();
ClassEntry* classEntryAt(int32_t index);

// The zone's text, ":" and the name's text.
Atom zoneQualify(Atom zone, Atom name);
// A name already holding ':' stays as it is.
Atom zoneQualifyName(Atom zone, Atom name);
SharedArray<Atom> zoneQualifyList(Atom zone, const SharedArray<Atom>& names);
// Class names read from rows: as zoneQualifyName, the empty name staying empty.
Atom zoneQualifyClassName(Atom zone, Atom name);
SharedArray<Atom> zoneQualifyClassNames(Atom zone, const SharedArray<Atom>& names);
