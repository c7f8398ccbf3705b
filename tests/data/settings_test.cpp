/*
 * Fills the main settings record by hand and reads it through group selection and key lookup.
 * Selecting a group moves the record's cursor to a row of type "settings" with that name, and the
 * lookups by name then search the cursor's row, so a selection has to come before them. The record
 * is shared by the whole process, so the fixture clears it on both sides of each test.
 */
#include "data/settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Atom A(const char* name) { return atomIntern(name); }

void addField(DataRecord* r, const char* type, const char* name, const char* values) {
    TokenLines lines = tokenizeLines(values);
    // The new field is linked to the cursor's row, so in SetUp the order of calls decides which
    // group a key belongs to.
    recordLinkField(r, recordAddField(r, A(type), A(name), lines.items[0].data, lines.items[0].count));
    tokenLinesRelease(lines);
}

struct Settings : ::testing::Test {
    // Borrowed from the settings module: the tests clear it but do not free it.
    DataRecord* main = settingsMain();
    void SetUp() override {
        recordClear(main);
        recordAddRow(main, A("settings"), A("DISPLAY"));
        addField(main, "INTEGER", "ScreenX", "800");
        addField(main, "FLOAT", "Scale", "2.75");
        addField(main, "ATOM", "Depth", "12");
        // ScreenX is repeated on purpose, to show that the first value, 800, wins over 1024.
        addField(main, "INTEGER", "ScreenX", "1024");
        addField(main, "VECTOR", "Tint", "0.5 1 1 1");
        addField(main, "VECTORS", "Path", "1 2 3 4 5 6");
        // The row has type "keys", so selecting the group SOUND must not find it.
        recordAddRow(main, A("keys"), A("SOUND"));
        addField(main, "INTEGER", "Volume", "7");
        recordAddRow(main, A("settings"), A("COMMANDS"));
        addField(main, "ATOM", "Fire", "space");
        recordAddRow(main, A("settings"), A("COMMANDS"));
        addField(main, "ATOM", "Fire", "enter");
        // Adding rows left the cursor on the last one. The reset makes a test start without a
        // selected group.
        recordResetCursor(main);
    }
    void TearDown() override { recordClear(main); }
};

TEST_F(Settings, KeysWithDefaults) {
    struct Case {
        const char* group;
        const char* key;
        int32_t asInt;
        float asFloat;
        const char* asAtom;
    } cases[] = {
        {"DISPLAY", "ScreenX", 800, 800.0f, "800"},  // the first of a repeated key
        {"DISPLAY", "Scale", 2, 2.75f, "2"},          // the field type is not checked
        {"DISPLAY", "Depth", 12, 12.0f, "12"},
        {"DISPLAY", "Missing", -1, -1.0f, "dflt"},
        // Another group holding the key, or a row of another type, is no help.
        {"SOUND", "Volume", -1, -1.0f, "dflt"},
        {"VISUAL", "ScreenX", -1, -1.0f, "dflt"},
    };
    for (const Case& c : cases) {
        bool found = settingsSelectGroup(A(c.group));
        // A failed selection must leave the cursor at -1. If it stayed on the DISPLAY row of the
        // case before, looking up ScreenX under VISUAL would give 800 instead of the default.
        EXPECT_EQ(found, main->cursor >= 0) << c.group;
        EXPECT_EQ(recordIntByName(main, A(c.key), -1), c.asInt) << c.group << " " << c.key;
        EXPECT_EQ(recordFloatByName(main, A(c.key), -1.0f), c.asFloat) << c.group << " " << c.key;
        EXPECT_STREQ(atomName(recordAtomByName(main, A(c.key), A("dflt"))), c.asAtom) << c.key;
    }
}

TEST_F(Settings, ArraysAndVectors) {
    ASSERT_TRUE(settingsSelectGroup(A("DISPLAY")));
    SharedArray<int32_t> ints = recordIntsByName(main, A("Path"));
    EXPECT_EQ(std::vector<int32_t>(ints.data, ints.data + ints.count), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    arrayRelease(ints);
    EXPECT_EQ(recordFloatsByName(main, A("Nope")).count, 0);
    EXPECT_EQ(recordAtomsByName(main, A("Nope")).count, 0);
    EXPECT_TRUE(vectorEquals(recordVectorByName(main, A("Tint"), 0, 0, 0, 0), Vector4{0.5f, 1, 1, 1}));
    // Scale has one value, which fills all four components.
    EXPECT_TRUE(vectorEquals(recordVectorByName(main, A("Scale"), 0, 0, 0, 0), Vector4{2.75f, 2.75f, 2.75f, 2.75f}));
    EXPECT_TRUE(vectorEquals(recordVectorByName(main, A("Nope"), 1, 2, 3, 4), Vector4{1, 2, 3, 4}));
    SharedArray<Vector4> path = settingsVectorsByName(A("Path"));
    ASSERT_EQ(path.count, 2);
    // Six values make two vectors, the second padded with zeros.
    EXPECT_TRUE(vectorEquals(path.data[1], Vector4{5, 6, 0, 0}));
    arrayRelease(path);
}

TEST_F(Settings, RepeatedGroupsStepInOrder) {
    std::vector<Atom> fire;
    // The next group is searched from the cursor on, so the two COMMANDS rows come in the order
    // they were added, and the loop ends when no further one matches.
    for (bool on = settingsSelectGroup(A("COMMANDS")); on; on = settingsNextGroup(A("COMMANDS")))
        fire.push_back(recordAtomByName(main, A("Fire"), 0));
    EXPECT_EQ(fire, (std::vector<Atom>{A("space"), A("enter")}));
}

TEST_F(Settings, CurrentRecordSelection) {
    // The selection is a global state; the test ends with the main record selected.
    settingsSelectScratch();
    EXPECT_EQ(settingsCurrent(), settingsScratch());
    settingsSelectMain();
    EXPECT_EQ(settingsCurrent(), settingsMain());
    EXPECT_NE(settingsMain(), settingsScratch());
}

}  // namespace
