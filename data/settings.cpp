#include "data/settings.h"

// Both records are empty from constant initialisation, so readers may run
// before any other static initialiser.
constinit SettingsStore settingsStore{};

DataRecord* recordMain() { return &settingsStore.mainRecord; }
DataRecord* recordScratch() { return &settingsStore.scratchRecord; }
DataRecord* recordCurrent() { return settingsStore.currentRecord; }
void recordSelectMain() { settingsStore.currentRecord = &settingsStore.mainRecord; }
void recordSelectScratch() { settingsStore.currentRecord = &settingsStore.scratchRecord; }

static Atom settingsAtom() {
    if (!settingsStore.settingsAtom) settingsStore.settingsAtom = atomIntern("settings");
    return settingsStore.settingsAtom;
}

bool settingsSelectGroup(Atom group) {
    recordResetCursor(&settingsStore.mainRecord);
    return settingsNextGroup(group);
}

bool settingsNextGroup(Atom group) {
    return recordNextRow(&settingsStore.mainRecord, settingsAtom(), group);
}

Atom recordAtomByName(const DataRecord* record, Atom key, Atom fallback) {
    return recordAtomAt(record, recordFieldIndex(record, key), fallback);
}

int32_t recordIntByName(const DataRecord* record, Atom key, int32_t fallback) {
    return recordIntAt(record, recordFieldIndex(record, key), fallback);
}

float recordFloatByName(const DataRecord* record, Atom key, float fallback) {
    return recordFloatAt(record, recordFieldIndex(record, key), fallback);
}

SharedArray<Atom> recordAtomsByName(const DataRecord* record, Atom key) {
    return recordAtomsAt(record, recordFieldIndex(record, key));
}

SharedArray<int32_t> recordIntsByName(const DataRecord* record, Atom key) {
    return recordIntsAt(record, recordFieldIndex(record, key));
}

SharedArray<float> recordFloatsByName(const DataRecord* record, Atom key) {
    return recordFloatsAt(record, recordFieldIndex(record, key));
}

Vector4 recordVectorByName(const DataRecord* record, Atom key, float x, float y, float z, float w) {
    return recordVectorAt(record, recordFieldIndex(record, key), x, y, z, w);
}

SharedArray<Vector4> recordVectorsByName(Atom key) {
    const DataRecord* main = &settingsStore.mainRecord;
    return recordVectorsAt(main, recordFieldIndex(main, key));
}
