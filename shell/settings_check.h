#pragma once
// The configuration checked against the one table of what the engine reads
// of it (each reader's keys, listed where it reads them): a row of a type
// nothing reads, a key of an engine group or of a database row that no
// reader takes (with the nearest key), a value of none of the words its key
// takes (Flags, Compression, BusyBlends), a key given twice in an engine
// group, and a group of no reader whose name is near an engine group's are
// named at their line; a key name in COMMANDS that the device does not know
// once the command sets are built. What a script reads with ini:read is the
// game's own: keys and groups wait for the scripts before they are named.
#include <cstdint>

#include "core/atoms.h"
#include "core/diagnostics.h"
#include "data/settings.h"

struct InputDevice;

// Sets the data layer's check of the configuration's rows and field lines,
// and of what waited for the scripts.
void settingsCheckInstall();

// Where the configuration text last gave the group's key: its file and line;
// false when no text gave it.
bool settingsKeySite(Atom group, Atom key, DiagSite* site);

// The value name of the key of the occurrence-th row of the group (from 0)
// that the device has no input of: named at the key's line when a
// configuration text gave it. A device that names no inputs is not asked.
void settingsReportInputName(Atom group, int32_t occurrence, Atom key, InputDevice* device, Atom name);
