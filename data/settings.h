#pragma once
// The settings store: the MAIN record, which holds the whole configuration,
// and a scratch record for the configuration records of the other packed
// databases. A settings group is a row of type "settings" named after the
// group; each key is a field of that row. Keys are read in the kind the
// caller wants; a missing group, key or value gives the default.
#include <cstdint>

#include "data/data_record.h"

struct SettingsStore {
    DataRecord mainRecord;
    DataRecord scratchRecord;
    DataRecord* currentRecord;  // receives (and gives) a packed file's configuration
};

extern SettingsStore settingsStore;

DataRecord* settingsMain();
DataRecord* settingsScratch();
// The record selected by settingsSelectMain or settingsSelectScratch; null before.
DataRecord* settingsCurrent();
void settingsSelectMain();
void settingsSelectScratch();

// Puts the MAIN record's cursor on the group's first row; when there is none
// the cursor stays at -1, so every key reads its default. True when found.
bool settingsSelectGroup(Atom group);
// Moves on to the group's next row (repeated groups); the cursor stays put
// when there is none.
bool settingsNextGroup(Atom group);

// Of the MAIN record's cursor row: the values grouped by four, the last
// group filled with 0.
SharedArray<Vector4> settingsVectorsByName(Atom key);
