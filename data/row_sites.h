#pragma once
// Where each row of a record text was read: the file and the line of its
// BEGIN, by row type and name, so that a reader finding a row at fault later
// (a class of no base type, a texture row naming no texture) names its line.
// A row read again keeps the latest place; packed rows have none.
#include <cstdint>

#include "core/atoms.h"
#include "core/diagnostics.h"

void rowSiteNote(Atom type, Atom name, const char* file, int32_t line);
// The row's file and line; false when no text gave the row.
bool rowSiteFind(Atom type, Atom name, DiagSite* site);
// The first row of the type a text gave (the lowest line of the first file
// noted); false when none.
bool rowSiteFirstOfType(Atom type, DiagSite* site);
