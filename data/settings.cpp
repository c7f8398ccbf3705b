#include "data/settings.h"

// Both records are empty from constant initialisation, so readers may run
// before any other static initialiser.
constinit SettingsStore settingsStore{};

DataRecord* recordMain() { return &settingsStore.mainRecord; }
DataRecord* recordScratch() { return &settingsStore.scratchRecord; }
DataRecord* recordCurrent() { return settingsStore.currentRecord; }
void recordSelectMain() { settingsStore.currentRecord = &settingsStore.mainRecord; }
void recordSelectScratch() { settingsStore.currentRecord = &settingsStore.scratchRecord; }

namespace {

struct SettingsAtoms {
    Atom settings;
};

const SettingsAtoms& settingsAtoms() { return atomsInterned<SettingsAtoms>("settings"); }

}  // namespace

bool settingsSelectGroup(Atom group) {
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
