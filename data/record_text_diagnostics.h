#pragma once
// What the record text reader says on the diagnostics channel about lines it
// reads otherwise than they were written. Reading stays as it is: these only
// name the lines.
#include <cstdint>

#include "core/atoms.h"
#include "data/tokenizer.h"

// The type words a field line may carry: the script value types with their
// aliases, and OBJECT.
bool recordTypeWordKnown(Atom type);

// A field line (type, name, "=", values) of the row: an unknown type word, a
// first value that does not read as an INTEGER, FLOAT, VECTOR or a list of
// them, or a type of one value given more, of which the readers keep the
// first (unless the engine reads the key as a list whatever its type).
void recordCheckFieldLine(const char* file, int32_t line, const TokenLine& tokens, Atom rowType, Atom rowName);
// A line inside a row that is no field line, as the reader found it.
void recordReportSkippedLine(const char* file, int32_t line, const char* text);
// A row that reaches the BEGIN at line nextBegin, or (nextBegin 0) the end of
// the file, without END.
void recordReportNoEnd(const char* file, int32_t line, Atom type, Atom name, int32_t nextBegin);
// A row head without a type or a name: the row is dropped.
void recordReportNoRowName(const char* file, int32_t line, Atom type);
// A key given again in one row (type, name): readers take one of the two.
void recordReportKeyTwice(const char* file, int32_t line, Atom type, Atom name, Atom key, int32_t firstLine);
// A row given again in one text, whose merge mode replaces the first's
// fields (RESET) or drops the later row (IGNORE).
void recordReportRowAgain(const char* file, int32_t line, Atom type, Atom name, int32_t firstLine, bool replaces);
