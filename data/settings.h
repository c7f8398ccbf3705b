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

// The keys of one settings group that one reader takes. Readers read each
// key through their table, so the keys the engine reads are listed where
// they are read, and a configuration's keys are checked against them.
struct SettingsKeyTable {
    const char* group;
    const char* const* keys;
    int32_t count;
    template <size_t N>
    constexpr SettingsKeyTable(const char* groupName, const char* const (&names)[N])
        : group(groupName), keys(names), count(int32_t(N)) {}
};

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
