/*
 * Keeps a record as rows, fields and values in flat arrays, and reads and edits it through a
 * cursor that stands on one row. A row holds a type, a name and a list of field numbers; a field
 * holds, for each value, a kind and an index into the atom, float or integer pool. Readers go from
 * column to field number to stored token and convert that last, while writers append to the pools
 * and then point the field at the new slots. Counts and indices are checked on the way, so a
 * broken link reads as a missing value.
 */
#include "data/data_record.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "core/int_math.h"
#include "core/memory.h"

// ---- lists of arrays ----

template <typename T>
void arrayListResize(ArrayList<T>& list, int32_t n) {
    // A negative size counts as 0, which releases every slot but keeps the block for later use.
    if (n < 0) n = 0;
    if (n > list.capacity) {
        // Doubling keeps a long run of appends linear; capacities stay whole
        // steps of the growth granule.
        int64_t want = n > int64_t(list.capacity) * 2 ? n : int64_t(list.capacity) * 2;
        // The result is above `want` even when that is a whole number of steps already. With
        // growShift 3, capacity 8 and n 9, want is 16 and the new capacity (2 + 1) * 8 = 24.
        int32_t capacity = int32_t(((want >> list.growShift) + 1) << list.growShift);
        SharedArray<T>* items = arrayAllocNested<SharedArray<T>>(capacity);
        if (list.items) {
            // The slots move over whole; the old block goes without releasing them.
            memcpy(static_cast<void*>(items), list.items, size_t(list.count) * sizeof(SharedArray<T>));
            // Only the block is freed. Its slots now live in the new block, and releasing them
            // here would take the arrays away from their new place.
            memFree(arrayNestedBlock(list.items));
        }
        list.items = items;
        list.capacity = capacity;
    }
    // Runs only when the list shrinks. Growing within the capacity just raises the count, so the
    // slots beyond it have to be empty arrays already.
    for (int32_t i = n; i < list.count; i++) arrayRelease(list.items[i]);
    list.count = n;
}

// For a list that owns no block yet. The capacity is exactly n, with no slack, so the first push
// after it moves the slots to a larger block.
template <typename T>
void arrayListInit(ArrayList<T>& list, int32_t n) {
    assert(!list.items);
    if (n <= 0) return;
    list.items = arrayAllocNested<SharedArray<T>>(n);
    list.capacity = n;
    list.count = n;
}

// The returned slot is valid until the list next grows, since growing may move all slots to
// another block.
template <typename T>
SharedArray<T>* arrayListPush(ArrayList<T>& list) {
    arrayListResize(list, list.count + 1);
    return &list.items[list.count - 1];
}

// Leaves an empty list that can be filled again; growShift is kept, so it grows by the same steps
// as before.
template <typename T>
void arrayListRelease(ArrayList<T>& list) {
    arrayFreeNested(list.items);
    list.items = nullptr;
    list.count = 0;
    list.capacity = 0;
}

// The template bodies are in this file, so other files can link only to the element types named
// here. A list of another type needs its own lines.
template void arrayListResize(ArrayList<int32_t>&, int32_t);
template void arrayListResize(ArrayList<uint8_t>&, int32_t);
template void arrayListInit(ArrayList<int32_t>&, int32_t);
template void arrayListInit(ArrayList<uint8_t>&, int32_t);
template SharedArray<int32_t>* arrayListPush(ArrayList<int32_t>&);
template SharedArray<uint8_t>* arrayListPush(ArrayList<uint8_t>&);
template void arrayListRelease(ArrayList<int32_t>&);
template void arrayListRelease(ArrayList<uint8_t>&);

// ---- helpers ----

// Grows an array by n after making it the record's own: a block shared with
// another owner is never written through.
template <typename T>
static T* ownGrow(SharedArray<T>& a, int32_t n) {
    arrayMakeUnique(a);
    return arrayGrow(a, n);
}

// The caller checks that i is in range. The array is made the record's own before the store, so
// another owner of the block does not see the change.
template <typename T>
static void ownSet(SharedArray<T>& a, int32_t i, T value) {
    arrayMakeUnique(a);
    a.data[i] = value;
}

static int32_t minCount(int32_t a, int32_t b) { return a < b ? a : b; }

// Counts are taken over every parallel array, so a record whose arrays
// disagree (read from a damaged file) is never indexed past one of them.
static int32_t rowCountOf(const DataRecord* r) {
    return minCount(minCount(r->rowTypes.count, r->rowNames.count), r->rowFields.count);
}

// A field exists only when all four of its arrays reach it; with counts 5, 5, 4 and 5 the record
// has four fields.
static int32_t fieldCountOf(const DataRecord* r) {
    return minCount(minCount(r->fieldTypes.count, r->fieldNames.count),
                    minCount(r->fieldValues.count, r->fieldKinds.count));
}

// The field list of the cursor row, or null when the cursor stands on no row. Functions that need
// a current row use this as their test.
static const SharedArray<int32_t>* cursorColumns(const DataRecord* r) {
    if (r->cursor < 0 || r->cursor >= rowCountOf(r)) return nullptr;
    return &r->rowFields.items[r->cursor];
}

// Turns a column of the cursor row into a field number of the whole record. The number in the
// row's list is stored data, so it is checked too; -1 stands for any failure, and valueCountOf
// takes it as a field with no values.
static int32_t fieldAt(const DataRecord* r, int32_t column) {
    const SharedArray<int32_t>* columns = cursorColumns(r);
    if (!columns || column < 0 || column >= columns->count) return -1;
    int32_t field = columns->data[column];
    return field >= 0 && field < fieldCountOf(r) ? field : -1;
}

// Indices and kinds are parallel, so the shorter of the two lists sets the count.
static int32_t valueCountOf(const DataRecord* r, int32_t field) {
    if (field < 0 || field >= fieldCountOf(r)) return 0;
    return minCount(r->fieldValues.items[field].count, r->fieldKinds.items[field].count);
}

// Whatever cannot be found gives the token of atom 0: a position out of range or an index outside
// its pool.
static Token storedToken(const DataRecord* r, int32_t field, int32_t position) {
    if (position < 0 || position >= valueCountOf(r, field)) return tokenMakeAtom(0, false);
    int32_t index = r->fieldValues.items[field].data[position];
    switch (r->fieldKinds.items[field].data[position]) {
    case valueKindFloat:
        if (index >= 0 && index < r->floatPool.count) return tokenMakeFloat(r->floatPool.data[index]);
        break;
    case valueKindInt:
        if (index >= 0 && index < r->intPool.count) return tokenMakeInteger(r->intPool.data[index]);
        break;
    // Takes atoms and also any kind byte that is neither float nor integer; the index check then
    // applies to the atom pool.
    default:
        if (index >= 0 && index < r->atomPool.count) return tokenMakeAtom(r->atomPool.data[index], false);
        break;
    }
    return tokenMakeAtom(0, false);
}

static int32_t tokenToInt(const Token& t) {
    if (t.kind == tokenInteger) return t.intValue;
    if (t.kind == tokenFloat) return floatToInt(t.floatValue);
    // An atom is read as a number from the text of its name.
    return textToInt32(atomName(t.atom));
}

static float tokenToFloat(const Token& t) {
    if (t.kind == tokenFloat) return t.floatValue;
    // Integers beyond 24 bits may be rounded: 16777217 becomes 16777216.
    if (t.kind == tokenInteger) return float(t.intValue);
    return textToFloat(atomName(t.atom));
}

static Atom intAtom(int32_t value) {
    char text[textNumberMax];
    textFormatInt(value, text);
    return atomIntern(text);
}

// A float goes through an integer first, so 2.0 gives the atom "2", whereas tokenAppendText would
// write it as "2.000000".
static Atom tokenToAtom(const Token& t) {
    if (t.kind == tokenInteger) return intAtom(t.intValue);
    if (t.kind == tokenFloat) return intAtom(floatToInt(t.floatValue));
    return t.atom;
}

static void tokenAppendText(const Token& t, std::string& out) {
    char text[textNumberMax];
    if (t.kind == tokenInteger) {
        out.append(text, size_t(textFormatInt(t.intValue, text)));
    } else if (t.kind == tokenFloat) {
        out.append(text, size_t(textFormatFloat(t.floatValue, text)));
    } else {
        out.append(atomName(t.atom));
    }
}

static SharedString sharedText(const std::string& text) {
    SharedString s;
    stringAssignText(s, text.data(), int32_t(text.size()));
    return s;
}

// ---- number texts ----

int32_t textFormatFloat(float value, char* out) {
    // "%f" of the value promoted to double, without the locale's decimal point.
    std::to_chars_result r = std::to_chars(out, out + textNumberMax - 1, double(value),
                                           std::chars_format::fixed, 6);
    *r.ptr = 0;
    // The length leaves out the NUL. The longest finite value takes 47 characters (sign, 39
    // digits, point, 6 decimals), so textNumberMax has to be at least 48.
    return int32_t(r.ptr - out);
}

int32_t textFormatInt(int32_t value, char* out) {
    // One byte is held back for the NUL. Should the number not fit, r.ptr is the end passed in,
    // and the NUL still lands inside the buffer.
    std::to_chars_result r = std::to_chars(out, out + textNumberMax - 1, value);
    *r.ptr = 0;
    return int32_t(r.ptr - out);
}

// One value is written bare and any other count between bars: 1 and 2 give "|1.000000 2.000000|",
// and none gives "||".
SharedString recordTextOfFloats(const float* values, int32_t n) {
    std::string text;
    char number[textNumberMax];
    if (n == 1) {
        text.append(number, size_t(textFormatFloat(values[0], number)));
        return sharedText(text);
    }
    text.push_back('|');
    for (int32_t i = 0; i < n; i++) {
        if (i > 0) text.push_back(' ');
        text.append(number, size_t(textFormatFloat(values[i], number)));
    }
    text.push_back('|');
    return sharedText(text);
}

SharedString recordTextOfInt(int32_t value) {
    char number[textNumberMax];
    SharedString s;
    // The buffer is filled while the arguments are evaluated, so it holds the digits before
    // stringAssignText reads it.
    stringAssignText(s, number, textFormatInt(value, number));
    return s;
}

SharedString recordTextOfAtom(Atom atom) {
    SharedString s;
    stringAssignText(s, atomName(atom), -1);
    return s;
}

// The name, a # and the number: an atom "Door" with 7 gives "Door#7".
SharedString recordTextOfReference(Atom className, int32_t number) {
    std::string text = atomName(className);
    text.push_back('#');
    char digits[textNumberMax];
    text.append(digits, size_t(textFormatInt(number, digits)));
    return sharedText(text);
}

// ---- life cycle ----

DataRecord* recordNew() {
    void* block = memAllocDefault(int32_t(sizeof(DataRecord)));
    DataRecord* record = new (block) DataRecord{};
    memSetKind(block, recordKind);
    return record;
}

// Null is accepted. The arrays are released first, because their pointers are lost with the block.
void recordFree(DataRecord* record) {
    if (!record) return;
    recordRelease(record);
    memFree(record);
}

// Builds an empty record in memory the caller provides. Nothing is released, so a record that
// still holds arrays has to go through recordRelease first.
void recordInit(DataRecord* record) { new (record) DataRecord{}; }

// Gives up the arrays but not the record's own memory. What remains is an empty record, which
// recordClear relies on.
void recordRelease(DataRecord* record) {
    arrayRelease(record->rowTypes);
    arrayRelease(record->rowNames);
    arrayListRelease(record->rowFields);
    arrayRelease(record->fieldTypes);
    arrayRelease(record->fieldNames);
    arrayListRelease(record->fieldValues);
    arrayListRelease(record->fieldKinds);
    arrayRelease(record->atomPool);
    arrayRelease(record->floatPool);
    arrayRelease(record->intPool);
    record->cursor = -1;
}

void recordClear(DataRecord* record) { recordRelease(record); }

// ---- rows and cursor ----

bool recordNextRow(DataRecord* record, Atom type, Atom name) {
    int32_t rows = rowCountOf(record);
    // The search begins after the cursor, so repeated calls walk from match to match; from -1 it
    // begins at row 0.
    int32_t start = record->cursor < 0 ? 0 : record->cursor + 1;
    for (int32_t i = start; i < rows; i++) {
        // A type or name of 0 matches any row.
        if ((type == 0 || record->rowTypes.data[i] == type) && (name == 0 || record->rowNames.data[i] == name)) {
            record->cursor = i;
            return true;
        }
    }
    // With no match the cursor stays where it was. Another search from the top needs
    // recordResetCursor first.
    return false;
}

// Cuts the three row arrays to their common count before appending, so that the new entries share
// one index. With counts 3, 3 and 2 the new row is number 2, and the third type and name are
// dropped.
bool recordAddRow(DataRecord* record, Atom type, Atom name) {
    int32_t row = rowCountOf(record);
    arrayResize(record->rowTypes, row);
    arrayResize(record->rowNames, row);
    arrayListResize(record->rowFields, row);
    *ownGrow(record->rowTypes, 1) = type;
    *ownGrow(record->rowNames, 1) = name;
    arrayListPush(record->rowFields);
    // The new row becomes the current one, so fields linked next go to it.
    record->cursor = row;
    return true;
}

void recordResetCursor(DataRecord* record) { record->cursor = -1; }

int32_t recordRowCount(const DataRecord* record) { return rowCountOf(record); }

Atom recordRowType(const DataRecord* record) {
    return cursorColumns(record) ? record->rowTypes.data[record->cursor] : 0;
}

Atom recordRowName(const DataRecord* record) {
    return cursorColumns(record) ? record->rowNames.data[record->cursor] : 0;
}

// From the last row the cursor goes to -1 and the answer is false, so the next call begins at the
// first row again. This differs from recordNextRow, which keeps its place at the end.
bool recordStepRow(DataRecord* record) {
    int32_t next = record->cursor < 0 ? 0 : record->cursor + 1;
    record->cursor = next < rowCountOf(record) ? next : -1;
    return record->cursor >= 0;
}

// ---- fields of the cursor row ----

int32_t recordFieldCount(const DataRecord* record) {
    const SharedArray<int32_t>* columns = cursorColumns(record);
    return columns ? columns->count : 0;
}

// When set, it is called at the start of every recordFieldIndex, whether or not the name is found.
// The readers by name and recordSetFieldText pass through there; recordRemoveField does its own
// search and does not.
void (*recordFieldWatch)(const DataRecord* record, Atom name) = nullptr;

// Answers a column of the cursor row, not a field number. When a name occurs twice the first
// column wins, and columns with a broken link are passed over.
int32_t recordFieldIndex(const DataRecord* record, Atom name) {
    if (recordFieldWatch) recordFieldWatch(record, name);
    int32_t columns = recordFieldCount(record);
    for (int32_t c = 0; c < columns; c++) {
        int32_t field = fieldAt(record, c);
        if (field >= 0 && record->fieldNames.data[field] == name) return c;
    }
    return -1;
}

Atom recordFieldTypeAt(const DataRecord* record, int32_t column) {
    int32_t field = fieldAt(record, column);
    return field >= 0 ? record->fieldTypes.data[field] : 0;
}

Atom recordFieldNameAt(const DataRecord* record, int32_t column) {
    int32_t field = fieldAt(record, column);
    return field >= 0 ? record->fieldNames.data[field] : 0;
}

// The number stays valid when the cursor moves, which a column does not; recordSetField and the
// recordValue readers take it.
int32_t recordFieldNumberAt(const DataRecord* record, int32_t column) { return fieldAt(record, column); }

int32_t recordValueCountAt(const DataRecord* record, int32_t column) {
    return valueCountOf(record, fieldAt(record, column));
}

// ---- readers ----

int32_t recordIntAt(const DataRecord* record, int32_t column, int32_t fallback) {
    int32_t field = fieldAt(record, column);
    // The fallback is for a field with no values or no field at all. A value that is present is
    // converted, whatever its kind, and only the first one is read.
    if (valueCountOf(record, field) == 0) return fallback;
    return tokenToInt(storedToken(record, field, 0));
}

float recordFloatAt(const DataRecord* record, int32_t column, float fallback) {
    int32_t field = fieldAt(record, column);
    if (valueCountOf(record, field) == 0) return fallback;
    return tokenToFloat(storedToken(record, field, 0));
}

Atom recordAtomAt(const DataRecord* record, int32_t column, Atom fallback) {
    int32_t field = fieldAt(record, column);
    if (valueCountOf(record, field) == 0) return fallback;
    return tokenToAtom(storedToken(record, field, 0));
}

// Lets recordValueCells share valuesAt without changing the tokens.
static Token tokenAsIs(const Token& t) { return t; }

// Every value of the column's field converted; empty when there is none.
template <typename T>
static SharedArray<T> valuesAt(const DataRecord* record, int32_t column, T (*convert)(const Token&)) {
    SharedArray<T> out;
    int32_t field = fieldAt(record, column);
    int32_t n = valueCountOf(record, field);
    // Leaves before arrayInit, so a missing field and a field without values both give an array
    // with no storage set up.
    if (n == 0) return out;
    arrayInit(out, n);
    for (int32_t i = 0; i < n; i++) out.data[i] = convert(storedToken(record, field, i));
    return out;
}

SharedArray<int32_t> recordIntsAt(const DataRecord* record, int32_t column) {
    return valuesAt(record, column, tokenToInt);
}

SharedArray<float> recordFloatsAt(const DataRecord* record, int32_t column) {
    return valuesAt(record, column, tokenToFloat);
}

SharedArray<Atom> recordAtomsAt(const DataRecord* record, int32_t column) {
    return valuesAt(record, column, tokenToAtom);
}

SharedArray<Token> recordValueCells(const DataRecord* record, int32_t column) {
    return valuesAt(record, column, tokenAsIs);
}

// The values are joined by single spaces, without bars: the integer 1 and the float 2.5 give "1
// 2.500000".
SharedString recordFieldText(const DataRecord* record, int32_t column) {
    int32_t field = fieldAt(record, column);
    int32_t n = valueCountOf(record, field);
    std::string text;
    for (int32_t i = 0; i < n; i++) {
        if (i > 0) text.push_back(' ');
        tokenAppendText(storedToken(record, field, i), text);
    }
    return sharedText(text);
}

StringList recordFieldTexts(const DataRecord* record, int32_t column) {
    StringList list;
    int32_t field = fieldAt(record, column);
    int32_t n = valueCountOf(record, field);
    if (n == 0) return list;
    stringListReserve(list, n);
    std::string text;
    for (int32_t i = 0; i < n; i++) {
        // One string serves all values and keeps its storage between rounds; each slot gets its
        // text from it before the next clear.
        text.clear();
        tokenAppendText(storedToken(record, field, i), text);
        SharedString* slot = stringListPush(list);
        stringAssignText(*slot, text.data(), int32_t(text.size()));
    }
    return list;
}

void recordVectorNAt(const DataRecord* record, int32_t column, int32_t n, float* out,
                     const float* defaults) {
    int32_t field = fieldAt(record, column);
    int32_t count = valueCountOf(record, field);
    for (int32_t i = 0; i < n; i++) {
        if (count == 0) out[i] = defaults[i];
        else out[i] = tokenToFloat(storedToken(record, field, count >= n ? i : 0));
    }
}

Vector4 recordVectorAt(const DataRecord* record, int32_t column, float x, float y, float z, float w) {
    float defaults[4] = {x, y, z, w};
    float v[4];
    recordVectorNAt(record, column, 4, v, defaults);
    return Vector4{v[0], v[1], v[2], v[3]};
}

SharedArray<Vector4> recordVectorsAt(const DataRecord* record, int32_t column) {
    SharedArray<Vector4> out;
    int32_t field = fieldAt(record, column);
    int32_t n = valueCountOf(record, field);
    if (n == 0) return out;
    // Rounds up to whole vectors: five values make two, and the last three components of the
    // second become 0.
    arrayInit(out, (n + 3) / 4);
    // Writes the vectors as one run of floats, which needs Vector4 to be four floats in order with
    // nothing between them.
    float* components = &out.data[0].x;
    for (int32_t i = 0; i < out.count * 4; i++)
        components[i] = i < n ? tokenToFloat(storedToken(record, field, i)) : 0.0f;
    return out;
}

// ---- single values ----

int32_t recordValueInt(const DataRecord* record, int32_t field, int32_t position) {
    // These readers take a field number and do not look at the cursor. A field or position out of
    // range reads as atom 0 and is converted like any other atom.
    return tokenToInt(storedToken(record, field, position));
}

float recordValueFloat(const DataRecord* record, int32_t field, int32_t position) {
    return tokenToFloat(storedToken(record, field, position));
}

Atom recordValueAtom(const DataRecord* record, int32_t field, int32_t position) {
    return tokenToAtom(storedToken(record, field, position));
}

Token recordValueToken(const DataRecord* record, int32_t field, int32_t position) {
    return storedToken(record, field, position);
}

SharedString recordValueText(const DataRecord* record, int32_t field, int32_t position) {
    std::string text;
    tokenAppendText(storedToken(record, field, position), text);
    return sharedText(text);
}

// ---- writers ----

void recordSetField(DataRecord* record, int32_t field, Atom type, Atom name, const Token* values,
                    int32_t count) {
    // Only an existing field can be set; recordAddField makes the entries first and then calls
    // this.
    if (field < 0 || field >= fieldCountOf(record)) return;
    if (count < 0) count = 0;
    ownSet(record->fieldTypes, field, type);
    ownSet(record->fieldNames, field, name);
    int32_t atoms = 0, floats = 0, ints = 0;
    for (int32_t i = 0; i < count; i++) {
        // This sorting by kind has to match the one in the loop that stores the values. If they
        // differed, that loop would write past the slots reserved in a pool.
        if (values[i].kind == tokenInteger) ints++;
        else if (values[i].kind == tokenFloat) floats++;
        else atoms++;
    }
    // Each pool grows once for the whole field.
    int32_t atomBase = record->atomPool.count, floatBase = record->floatPool.count,
            intBase = record->intPool.count;
    // The bases are the pool counts before growing, and so the indices of the first new slots.
    // With 10 atoms and 4 integers in the pools, the values a, 7, b get the indices 10, 4, 11. The
    // field's former pool entries stay where they are, so no other field's indices shift.
    Atom* atomSlots = atoms ? ownGrow(record->atomPool, atoms) : nullptr;
    float* floatSlots = floats ? ownGrow(record->floatPool, floats) : nullptr;
    int32_t* intSlots = ints ? ownGrow(record->intPool, ints) : nullptr;
    SharedArray<int32_t>& indices = record->fieldValues.items[field];
    SharedArray<uint8_t>& kinds = record->fieldKinds.items[field];
    // Both lists need room for count entries, since the loop below writes one index and one kind
    // for each value.
    arrayPrepare(indices, count);
    arrayPrepare(kinds, count);
    for (int32_t i = 0; i < count; i++) {
        const Token& t = values[i];
        if (t.kind == tokenInteger) {
            *intSlots++ = t.intValue;
            indices.data[i] = intBase++;
            kinds.data[i] = valueKindInt;
        } else if (t.kind == tokenFloat) {
            *floatSlots++ = t.floatValue;
            indices.data[i] = floatBase++;
            kinds.data[i] = valueKindFloat;
        } else {
            *atomSlots++ = t.atom;
            indices.data[i] = atomBase++;
            kinds.data[i] = valueKindAtom;
        }
    }
}

// Cuts the four field arrays to their common count, so the new field has the same index in each.
// The field belongs to no row until recordLinkField adds its number to one.
int32_t recordAddField(DataRecord* record, Atom type, Atom name, const Token* values, int32_t count) {
    int32_t field = fieldCountOf(record);
    arrayResize(record->fieldTypes, field);
    arrayResize(record->fieldNames, field);
    arrayListResize(record->fieldValues, field);
    arrayListResize(record->fieldKinds, field);
    *ownGrow(record->fieldTypes, 1) = type;
    *ownGrow(record->fieldNames, 1) = name;
    arrayListPush(record->fieldValues);
    arrayListPush(record->fieldKinds);
    // Comes after all four arrays have grown, because recordSetField ignores a number outside the
    // field count.
    recordSetField(record, field, type, name, values, count);
    return field;
}

// Adds the number to the cursor row without checking it; fieldAt does that on reading. If two rows
// link to the same field, recordSetField changes it for both.
bool recordLinkField(DataRecord* record, int32_t field) {
    if (!cursorColumns(record)) return false;
    *ownGrow(record->rowFields.items[record->cursor], 1) = field;
    return true;
}

bool recordSetFieldText(DataRecord* record, Atom type, Atom name, const char* text) {
    if (!cursorColumns(record)) return false;
    TokenLines lines = tokenizeLines(text ? text : "");
    // Only the first line of the text is used, and at least one line has to be there, even for an
    // empty text.
    const TokenLine& line = lines.items[0];
    int32_t column = recordFieldIndex(record, name);
    if (column >= 0) {
        // The field is found by name alone, so its type is replaced along with its values.
        recordSetField(record, recordFieldNumberAt(record, column), type, name, line.data, line.count);
    } else {
        recordLinkField(record, recordAddField(record, type, name, line.data, line.count));
    }
    // The tokens are released only now, since `line` points into them until recordSetField has
    // copied the values into the pools.
    tokenLinesRelease(lines);
    return true;
}

// Takes the first matching field out of the cursor row and answers the column it had, or -1. Type
// 0 matches any type. The field and its values stay in the record, so field numbers do not change,
// but the later columns of the row move down by one.
int32_t recordRemoveField(DataRecord* record, Atom name, Atom type) {
    int32_t columns = recordFieldCount(record);
    for (int32_t c = 0; c < columns; c++) {
        int32_t field = fieldAt(record, c);
        if (field < 0 || record->fieldNames.data[field] != name) continue;
        if (type != 0 && record->fieldTypes.data[field] != type) continue;
        SharedArray<int32_t>& list = record->rowFields.items[record->cursor];
        // The row's list may share its block with another owner, so it is made the record's own
        // before the erase changes it.
        arrayMakeUnique(list);
        arrayEraseRange(list, c, 1);
        return c;
    }
    return -1;
}

// The readers by name need no test for a missing key: column -1 leads fieldAt to -1 and the value
// count to 0, which gives the fallback here and an empty array in the list readers.
Atom recordAtomByName(const DataRecord* record, Atom key, Atom fallback) {
    return recordAtomAt(record, recordFieldIndex(record, key), fallback);
}

int32_t recordIntByName(const DataRecord* record, Atom key, int32_t fallback) {
    return recordIntAt(record, recordFieldIndex(record, key), fallback);
}

float recordFloatByName(const DataRecord* record, Atom key, float fallback) {
    return recordFloatAt(record, recordFieldIndex(record, key), fallback);
}

SharedArray<Atom> recordAtomsByName(const DataRecord* record, Atom key) {
    return recordAtomsAt(record, recordFieldIndex(record, key));
}

SharedArray<int32_t> recordIntsByName(const DataRecord* record, Atom key) {
    return recordIntsAt(record, recordFieldIndex(record, key));
}

SharedArray<float> recordFloatsByName(const DataRecord* record, Atom key) {
    return recordFloatsAt(record, recordFieldIndex(record, key));
}

// The four numbers are the defaults for a missing key; a key with one to three values still
// repeats its first.
Vector4 recordVectorByName(const DataRecord* record, Atom key, float x, float y, float z, float w) {
    return recordVectorAt(record, recordFieldIndex(record, key), x, y, z, w);
}
