/*
 * Keeps the two configuration records in one global store and walks the main record's "settings"
 * rows through that record's own cursor, so choosing a group changes what later reads by key see.
 */
#include "data/settings.h"

// Both records are empty from constant initialisation, so readers may run
// before any other static initialiser.
constinit SettingsStore settingsStore{};

DataRecord* settingsMain() { return &settingsStore.mainRecord; }
DataRecord* settingsScratch() { return &settingsStore.scratchRecord; }
DataRecord* settingsCurrent() { return settingsStore.currentRecord; }
void settingsSelectMain() { settingsStore.currentRecord = &settingsStore.mainRecord; }
void settingsSelectScratch() { settingsStore.currentRecord = &settingsStore.scratchRecord; }

namespace {

struct SettingsAtoms {
    Atom settings;
};

const SettingsAtoms& settingsAtoms() { return atomsInterned<SettingsAtoms>("settings"); }

}  // namespace

bool settingsSelectGroup(Atom group) {
    // Without the reset the search would go on from the row chosen last and miss a group that lies
    // before it.
    recordResetCursor(&settingsStore.mainRecord);
    return settingsNextGroup(group);
}

bool settingsNextGroup(Atom group) {
    return recordNextRow(&settingsStore.mainRecord, settingsAtoms().settings, group);
}

SharedArray<Vector4> settingsVectorsByName(Atom key) {
    const DataRecord* main = &settingsStore.mainRecord;
    return recordVectorsAt(main, recordFieldIndex(main, key));
}
