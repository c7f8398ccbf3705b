#pragma once
// The configuration's settings groups checked against what the engine reads:
// a key of one of the engine's own groups that no reader takes is named at
// its line, with the nearest key the group has; a key name in COMMANDS that
// the device does not know is named once the command sets are built. A
// game's own groups, read with ini:read, are left alone.
#include <cstdint>

#include "core/atoms.h"
#include "core/diagnostics.h"

struct InputDevice;

// Sets the data layer's check of settings field lines.
void settingsCheckInstall();

// Where the configuration text last gave the group's key: its file and line;
// false when no text gave it.
bool settingsKeySite(Atom group, Atom key, DiagSite* site);

// The value name of the key of the occurrence-th row of the group (from 0)
// that the device has no input of: named at the key's line when a
// configuration text gave it. A device that names no inputs is not asked.
void settingsReportInputName(Atom group, int32_t occurrence, Atom key, InputDevice* device, Atom name);
