#pragma once
// DataRecord: the engine's keyed, typed table. Rows carry a type and a name
// atom and list their fields in column order; a field carries a type and a
// name atom and a list of values, each an atom, a float or an integer kept in
// one of three pools. One cursor selects the row that the field operations
// act on.
//
// Fields dropped from a row (RESET merging, field removal) are only unlinked,
// and the pools only grow: nothing is reclaimed before recordClear.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/shared_string.h"
#include "core/vector.h"
#include "data/tokenizer.h"

// The engine-object kind word of a record block.
constexpr int32_t recordKind = 30;

// Kinds of stored values. They differ from token kinds (0 atom, 1 integer,
// 2 float): conversion between the two goes by kind, never by number.
enum : uint8_t {
    valueKindAtom = 0,
    valueKindFloat = 1,
    valueKindInt = 2,
};

// A growable list of arrays laid out like a StringList: the slots live in an
// array of owning records, each slot an array with its own share count.
template <typename T>
struct ArrayList {
    SharedArray<T>* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growShift = 5;
};

struct DataRecord {
    SharedArray<Atom> rowTypes;
    SharedArray<Atom> rowNames;
    ArrayList<int32_t> rowFields;  // per row, its field numbers in column order
    SharedArray<Atom> fieldTypes;
    SharedArray<Atom> fieldNames;
    ArrayList<int32_t> fieldValues;  // per field, the pool index of each value
    ArrayList<uint8_t> fieldKinds;   // per field, the kind of each value
    SharedArray<Atom> atomPool;
    SharedArray<float> floatPool;
    SharedArray<int32_t> intPool;
    int32_t cursor = -1;  // current row; -1 = before the first row
};

// Lists of arrays. Resize keeps the first n slots; new slots are empty.
template <typename T>
void arrayListResize(ArrayList<T>& list, int32_t n);
// An empty list made n empty slots long in a block of exactly n slots, for
// lists whose length is known (read from a file).
template <typename T>
void arrayListInit(ArrayList<T>& list, int32_t n);
// Appends one empty slot and returns it.
template <typename T>
SharedArray<T>* arrayListPush(ArrayList<T>& list);
template <typename T>
void arrayListRelease(ArrayList<T>& list);

// Life cycle. recordNew gives a managed block of kind recordKind.
DataRecord* recordNew();
void recordFree(DataRecord* record);
// For records that are not blocks of their own (static or embedded ones).
void recordInit(DataRecord* record);
void recordRelease(DataRecord* record);
void recordClear(DataRecord* record);

// Rows and cursor. A 0 type or name matches anything. On failure the cursor
// stays where it was.
bool recordNextRow(DataRecord* record, Atom type, Atom name);
bool recordAddRow(DataRecord* record, Atom type, Atom name);
void recordResetCursor(DataRecord* record);
int32_t recordRowCount(const DataRecord* record);
// Of the cursor row; 0 when the cursor is -1.
Atom recordRowType(const DataRecord* record);
Atom recordRowName(const DataRecord* record);
// To the following row whatever its type, from -1 to row 0 and back to -1
// after the last; true while on a row.
bool recordStepRow(DataRecord* record);

// Fields of the cursor row, by column (0-based position in the row).
int32_t recordFieldCount(const DataRecord* record);
// The first column with that field name (the type is not compared), or -1.
int32_t recordFieldIndex(const DataRecord* record, Atom name);
// Called with every name recordFieldIndex looks up; null but in tests that
// learn which settings the engine reads.
extern void (*recordFieldWatch)(const DataRecord* record, Atom name);
Atom recordFieldTypeAt(const DataRecord* record, int32_t column);
Atom recordFieldNameAt(const DataRecord* record, int32_t column);
int32_t recordFieldNumberAt(const DataRecord* record, int32_t column);
// Values of the field at the column; 0 when there is no such field.
int32_t recordValueCountAt(const DataRecord* record, int32_t column);

// Readers of the field at a column. A missing column or an empty field gives
// the default or an empty result; arrays and texts belong to the caller.
int32_t recordIntAt(const DataRecord* record, int32_t column, int32_t fallback);
float recordFloatAt(const DataRecord* record, int32_t column, float fallback);
Atom recordAtomAt(const DataRecord* record, int32_t column, Atom fallback);
SharedArray<int32_t> recordIntsAt(const DataRecord* record, int32_t column);
SharedArray<float> recordFloatsAt(const DataRecord* record, int32_t column);
SharedArray<Atom> recordAtomsAt(const DataRecord* record, int32_t column);
SharedArray<Token> recordValueCells(const DataRecord* record, int32_t column);
// Each value's text, joined by single blanks.
SharedString recordFieldText(const DataRecord* record, int32_t column);
StringList recordFieldTexts(const DataRecord* record, int32_t column);
// Four or more values give the first four, one to three the first value in
// every component, none the default.
Vector4 recordVectorAt(const DataRecord* record, int32_t column, float x, float y, float z, float w);
// The same for n components (2 to 4) into out: n or more values give the
// first n, fewer the first value n times, none the n defaults.
void recordVectorNAt(const DataRecord* record, int32_t column, int32_t n, float* out,
                     const float* defaults);
// The values as floats grouped by four; a last short group is filled with 0.
SharedArray<Vector4> recordVectorsAt(const DataRecord* record, int32_t column);

// Keys of the record's cursor row, read from the first field of that name.
Atom recordAtomByName(const DataRecord* record, Atom key, Atom fallback);
int32_t recordIntByName(const DataRecord* record, Atom key, int32_t fallback);
float recordFloatByName(const DataRecord* record, Atom key, float fallback);
SharedArray<Atom> recordAtomsByName(const DataRecord* record, Atom key);
SharedArray<int32_t> recordIntsByName(const DataRecord* record, Atom key);
SharedArray<float> recordFloatsByName(const DataRecord* record, Atom key);
Vector4 recordVectorByName(const DataRecord* record, Atom key, float x, float y, float z, float w);

// One stored value of a field (field number, position in its value list).
// Out of range reads as the atom 0.
int32_t recordValueInt(const DataRecord* record, int32_t field, int32_t position);
float recordValueFloat(const DataRecord* record, int32_t field, int32_t position);
Atom recordValueAtom(const DataRecord* record, int32_t field, int32_t position);
Token recordValueToken(const DataRecord* record, int32_t field, int32_t position);
// Atoms by name, floats with "%f", integers with "%i".
SharedString recordValueText(const DataRecord* record, int32_t field, int32_t position);

// Writers. recordAddField appends a field and its values and returns its
// number; recordLinkField lists a field as the cursor row's last column.
int32_t recordAddField(DataRecord* record, Atom type, Atom name, const Token* values, int32_t count);
void recordSetField(DataRecord* record, int32_t field, Atom type, Atom name, const Token* values,
                    int32_t count);
bool recordLinkField(DataRecord* record, int32_t field);
// The text's first token line becomes the values of the cursor row's field of
// that name (type replaced too), or of a new last field. False without a row.
bool recordSetFieldText(DataRecord* record, Atom type, Atom name, const char* text);
// Takes the first column of that name (and type, unless 0) out of the cursor
// row; later columns move up. The column, or -1.
int32_t recordRemoveField(DataRecord* record, Atom name, Atom type);

// Texts of script values, locale-independent: n floats (2 to 4) as
// "|%f %f|" and so on, one float as "%f".
SharedString recordTextOfFloats(const float* values, int32_t n);
SharedString recordTextOfInt(int32_t value);
SharedString recordTextOfAtom(Atom atom);
// An object reference: its class name and number, "%s#%i".
SharedString recordTextOfReference(Atom className, int32_t number);
// "%f" and "%i" into a buffer of at least textNumberMax bytes, NUL included;
// the length is returned.
constexpr int32_t textNumberMax = 64;
int32_t textFormatFloat(float value, char* out);
int32_t textFormatInt(int32_t value, char* out);
