#pragma once
// Diagnostics for resource files and folders a built-in could not find or
// read: one line naming the path looked for, why, and the built-in.
#include <cstdint>

#include "core/atoms.h"
#include "core/diag_forms.h"
#include "core/diagnostics.h"

// The zone of the current zone's database when its row names no Resource
// folder, so resources are looked for in the game's folder; 0 when it names
// one or there is no database.
Atom resourceFolderUnnamedZone();

// "PATH: warning: why (builtin)". A missing resource's row takes the
// built-in and the zone whose database names no Resource folder, if any
// ("no such file (soundLoad; database main names no Resource folder)").
void resourceReportMissing(const char* path, DiagRow<2> missing, const char* builtin);
void resourceReport(const char* path, const DiagText& why);

// A string entry that the database of the index does not hold: named at the
// site that gave the name, against its String folder or its packed file when
// it was read from one, with the nearest entry there is.
void databaseReportMissingString(int32_t index, Atom key, const DiagSite& site, const char* builtin);
// A binary entry the database does not hold, named as the file it would come
// from.
void databaseReportMissingBinary(int32_t index, Atom key, const char* builtin);
