#pragma once
// Where each row of a record text was read: the file and the line of its
// BEGIN, by row type and name, so that a reader finding a row at fault later
// (a class of no base type, a texture row naming no texture) names its line.
// A row read again keeps the latest place; packed rows have none.
#include <cstdint>

#include "core/atoms.h"
#include "core/diagnostics.h"

struct DataRecord;

// occurrence: the row's place among the rows of its type and name in its
// text (from 0), so that two rows of one name keep their own lines.
// record: the record the text is read into, which tells apart rows of one
// name in two texts read into records of their own.
void rowSiteNote(Atom type, Atom name, const char* file, int32_t line, int32_t occurrence = 0,
                 const DataRecord* record = nullptr);
// The row's file and line (the latest row of the type and name); false when
// no text gave the row.
bool rowSiteFind(Atom type, Atom name, DiagSite* site);
// The first row of the type and name any text gave, for a second one to
// name; false when none.
bool rowSiteFirstFind(Atom type, Atom name, DiagSite* site);
// Where a text gave the key of the row (type, name): the field line that a
// reader finding the key's value at fault later names.
void rowFieldSiteNote(Atom type, Atom name, int32_t occurrence, Atom key, const char* file, int32_t line,
                      const DataRecord* record = nullptr);
// The key's line in the latest row of the type and name that gave it, else
// that row's BEGIN line, else no site (file null, line 0).
DiagSite rowFieldSiteOrRow(Atom type, Atom name, Atom key);
// The key's line in the latest row of the type and name that gave it alone.
bool rowFieldSiteFind(Atom type, Atom name, Atom key, DiagSite* site);
// The same for the cursor row of a record read from one text: its own row
// among those of its type and name.
DiagSite recordFieldSite(const DataRecord* record, Atom key);
DiagSite recordRowSite(const DataRecord* record);
// The first row of the type a text gave (the lowest line of the first file
// noted); false when none.
bool rowSiteFirstOfType(Atom type, DiagSite* site);
