#pragma once
// The settings store: the MAIN record, which holds the whole configuration,
// and a scratch record for the configuration records of the other packed
// databases. A settings group is a row of type "settings" named after the
// group; each key is a field of that row. Keys are read in the kind the
// caller wants; a missing group, key or value gives the default.
#include <cstdint>
#include <set>
#include <utility>

#include "data/data_record.h"

struct SettingsStore {
    DataRecord mainRecord;
    DataRecord scratchRecord;
    DataRecord* currentRecord;  // receives (and gives) a packed file's configuration
};

extern SettingsStore settingsStore;

// The keys of one row of the configuration that one reader takes: a
// settings group, or (rowType "database", group null) every database row.
// Readers read each key through their table, so the keys the engine reads
// are listed where they are read, and a configuration's keys are checked
// against them. In a group whose fields name the game's own things
// (COMMANDS: a field per command) only OBJECT fields are the engine's keys.
struct SettingsKeyTable {
    const char* group;
    const char* const* keys;
    int32_t count;
    const char* rowType = "settings";
    bool objectKeysOnly = false;
    template <size_t N>
    constexpr SettingsKeyTable(const char* groupName, const char* const (&names)[N], const char* type = "settings",
                               bool objectsOnly = false)
        : group(groupName), keys(names), count(int32_t(N)), rowType(type), objectKeysOnly(objectsOnly) {}
};

// The words one key of a configuration row takes as its values (a
// database row's Flags): a value of none of them is named at its line.
struct SettingsWordTable {
    const char* rowType;
    const char* key;
    const char* what;  // "database flag"
    const char* const* words;
    int32_t count;
    template <size_t N>
    constexpr SettingsWordTable(const char* type, const char* keyName, const char* whatText,
                                const char* const (&names)[N])
        : rowType(type), key(keyName), what(whatText), words(names), count(int32_t(N)) {}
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

// The settings a game's scripts read with ini:read: a group and key written
// as literals, a literal group with a computed key, or some computed group.
// The check of the configuration leaves what the game reads to the game.
struct SettingsReads {
    std::set<std::pair<Atom, Atom>> keys;
    std::set<Atom> anyKey;
    bool anyGroup = false;
};
