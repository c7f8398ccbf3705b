#pragma once
// The text form of a DataRecord. A row opens with "BEGIN", its type and its
// name and closes with "END"; each field line is the field type, the field
// name, "=" and the values; "VECTOR" and "VECTORS" fields take their values
// from groups between "|" bars. ";" and "//" start comments, a line that
// begins with "=" or "#" continues the previous one, and "PRAGMA combine"
// with a mode name sets how the following rows merge with existing rows of
// the same type and name. Lines that do not fit are skipped, and a missing
// file reads as empty; a text read with its origin also names, on the
// diagnostics channel, each line read otherwise than it was written.
#include <cstdint>

#include "core/shared_string.h"
#include "data/data_record.h"

// Merge modes, for a row whose type and name already exist in the record.
enum : int32_t {
    mergeAppend = 0,     // the new fields are appended to the existing row
    mergeOverwrite = 1,  // each new field replaces the first of the same type and name
    mergeDuplicate = 2,  // the row is added as a further row
    mergeReset = 3,      // the existing row's fields give way to the new ones
    mergeIgnore = 4,     // the new row is dropped
};

// "APPEND" ... "IGNORE" to their modes; any other atom gives mergeDuplicate.
int32_t importModeFromAtom(Atom mode);

// Checks one field line of a row against what the row's reader takes, and
// reports at the line what it would not take.
using RecordFieldCheck = void (*)(const char* file, int32_t line, Atom rowType, Atom rowName, Atom fieldType,
                                  Atom fieldName);

// Where a text comes from, for its diagnostics: the file printed with the
// source lines (blank lines counted), and an optional check of field lines.
struct RecordTextOrigin {
    const char* file;
    RecordFieldCheck fieldCheck;
};

// Empties the record first when asked, then merges the file (when the path
// is not empty). The cursor is left at -1.
void recordReadText(const char* path, DataRecord* record, int32_t mode, bool clear);
void recordReadTextAs(const char* path, DataRecord* record, Atom mode, bool clear);

// The logical lines of a file, or of a text of length bytes: comments cut,
// continuation lines joined, both ends trimmed.
StringList recordReadLines(const char* path);
StringList recordTextLines(const char* text, int64_t length);

// Merges the rows found in the lines into the record; the cursor is left at -1.
void recordMerge(DataRecord* record, int32_t mode, const StringList& lines);
// The same for a text of length bytes, naming its mistakes against the origin.
void recordMergeText(DataRecord* record, int32_t mode, const char* text, int64_t length,
                     const RecordTextOrigin& origin);
void recordMergeAs(DataRecord* record, Atom mode, const StringList& lines);

// Every row's lines, each row followed by one empty line; the cursor is left
// at -1.
StringList recordToText(DataRecord* record);
// The "BEGIN" line with the given type and name, the cursor row's field
// lines and the "END" line.
StringList recordRowText(const DataRecord* record, Atom type, Atom name);
// The record's text, each line ended by "\n", replacing the file.
bool recordWriteText(const char* path, DataRecord* record);
