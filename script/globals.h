#pragma once
// Script globals and constants: the "global" rows of each database's
// "Object" cluster. A row named "CONST" declares constants, any other row
// globals. Both live in their global sets under qualified names (zone ":"
// name) for the whole run; the plain-name tables hold the declarations of
// the database being built, so its scripts bind plain names to its own.
#include <cstdint>

#include "core/atoms.h"
#include "core/diagnostics.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "script/name_index.h"
#include "script/value.h"

struct DataRecord;

struct GlobalTables {
    SharedArray<Atom> globalNames;
    SharedArray<Value> globalValues;  // the same cells as the globals set
    SharedArray<Atom> constantNames;
    SharedArray<Value> constantValues;
    NameIndex* globalIndex;    // over globalNames
    NameIndex* constantIndex;  // over constantNames
    Atom atomGlobal, atomConst, atomClone, atomClones;
    bool ready;
};

extern GlobalTables globalTables;

// The definition pass of the database being built, the last one listed:
// the plain tables emptied, then every entry of its "Object" cluster.
void globalsDefineZone();
void globalsPlainReset();
// The "global" rows of one record, names qualified with the zone.
void globalsDefineFromRecord(DataRecord* record, Atom zone);

// Definers: the value appended to the constants set (constant set) or the
// globals set under the qualified name, and to the matching plain table.
Value globalDefineInteger(bool constant, Atom name, Atom qualifiedName, int32_t value);
Value globalDefineFloat(bool constant, Atom name, Atom qualifiedName, float value);
Value globalDefineVector(bool constant, Atom name, Atom qualifiedName, Vector4 value);
Value globalDefineAtom(bool constant, Atom name, Atom qualifiedName, Atom value);
// The array definers take the caller's array.
Value globalDefineIntegers(bool constant, Atom name, Atom qualifiedName, SharedArray<int32_t>& values);
Value globalDefineFloats(bool constant, Atom name, Atom qualifiedName, SharedArray<float>& values);
Value globalDefineVectors(bool constant, Atom name, Atom qualifiedName, SharedArray<Vector4>& values);
Value globalDefineAtoms(bool constant, Atom name, Atom qualifiedName, SharedArray<Atom>& values);
// A global whose cell the caller made in the globals set.
Value globalDefine(Atom name, Atom qualifiedName, Value value);

// A qualified name in the set, a plain one in the plain table; the first
// declaration wins. None when absent.
Value globalFind(Atom name);
Value constantFind(Atom name);
// The record line that declared the global or constant (by either name);
// false for one of a packed database or none.
bool globalDeclarationSite(Atom name, bool constant, DiagSite* site);

// Every global with a constant of its name takes the constant's value,
// except a REFERENCE that is set and REFERENCES that are not empty.
void globalsResetFromConstants();
