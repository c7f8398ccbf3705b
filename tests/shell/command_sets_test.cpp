// Command sets built from COMMANDS and JOYSTICK groups, fed by key states
// through the test seam and mouse buttons through handleEvent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "objects/hooks.h"
#include "shell/command_sets.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/player_handoff.h"
#include "shell/shell_builtins.h"
#include "shell_test_support.h"

namespace {

using namespace shelltest;

constexpr int32_t keyA = 97, keyB = 98, keyLeft = 276, keyRight = 275, keyDown = 274;

using Events = std::vector<std::pair<std::string, int32_t>>;

struct CommandSetTest : ::testing::Test {
    uint8_t keys[inputKeyCount] = {};
    void SetUp() override {
        ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
        ASSERT_TRUE(inputStartup());
        inputSetKeyStates(keys);
        memset(input.mouseButtons, 0, sizeof input.mouseButtons);
    }
    void TearDown() override {
        inputSetKeyStates(nullptr);
        recordClear(settingsMain());
        loadCommandSets();
    }
    void load(const std::string& rows) {
        mainFromText(rows);
        loadCommandSets();
    }
    // One frame: the devices polled, the sets updated.
    void frame() {
        pollDevices();
        updateCommandSets();
    }
    // The events of set k taken, by command name.
    Events take(int32_t k) {
        SharedArray<CommandEvent> events = takeCommandEvents(k);
        SharedArray<Atom> names = commandSetNames(k);
        Events out;
        for (int32_t i = 0; i < events.count; i++) {
            const CommandEvent& e = events.data[i];
            out.push_back({e.command < names.count ? atomName(names.data[e.command]) : "?", e.state});
        }
        arrayRelease(events);
        arrayRelease(names);
        return out;
    }
    std::vector<std::string> names(int32_t k) {
        SharedArray<Atom> a = commandSetNames(k);
        std::vector<std::string> out;
        for (int32_t i = 0; i < a.count; i++) out.push_back(atomName(a.data[i]));
        arrayRelease(a);
        return out;
    }
};

TEST_F(CommandSetTest, BoundInputsAreOredIntoEvents) {
    load("BEGIN settings COMMANDS\n"
         " ATOM Jump = A\n"
         " ATOM Fire = A\n"
         " ATOM Jump = B\n"
         " ATOMS Duck = NO_SUCH_KEY B\n"
         " INTEGER Shoot = 32\n"
         "END\n");
    EXPECT_EQ(commandSets.count, 2);
    EXPECT_EQ(names(0), (std::vector<std::string>{"Jump", "Fire", "Duck", "Shoot"}));
    struct Step {
        std::vector<int32_t> held;
        Events events;
    } steps[] = {
        {{}, {}},
        {{keyA}, {{"Jump", 1}, {"Fire", 1}}},  // one key, two commands, in index order
        {{keyA}, {}},                          // held: no new event
        {{keyA, keyB}, {{"Duck", 1}}},         // Jump stays pressed by either key
        {{keyB}, {{"Fire", 0}}},
        {{32}, {{"Jump", 0}, {"Duck", 0}, {"Shoot", 1}}},
        {{}, {{"Shoot", 0}}},
    };
    for (const Step& s : steps) {
        memset(keys, 0, sizeof keys);
        for (int32_t k : s.held) keys[k] = 1;
        frame();
        EXPECT_EQ(take(0), s.events) << s.held.size();
    }
    // A press and release between two frames leaves nothing.
    keys[keyA] = 1;
    keys[keyA] = 0;
    frame();
    EXPECT_EQ(take(0), Events{});
}

// The settings file merges like the game's configuration does: a second
// group of the same name replaces the first unless the file asks for
// duplicates before it.
TEST_F(CommandSetTest, ASecondGroupOfTheSettingsFileIsASetOfItsOwnOnlyAfterTheDuplicatePragma) {
    const struct {
        const char* label;
        const char* text;
        std::vector<std::vector<std::string>> sets;
    } cases[] = {
        {"two plain groups", "BEGIN settings COMMANDS\n ATOM Fire = A\nEND\nBEGIN settings COMMANDS\n ATOM Jump = B\nEND\n",
         {{"Jump"}, {}}},
        {"the pragma before the second",
         "BEGIN settings COMMANDS\n ATOM Fire = A\nEND\nPRAGMA combine DUPLICATE\n"
         "BEGIN settings COMMANDS\n ATOM Jump = B\nEND\n",
         {{"Fire"}, {"Jump"}, {}}},
    };
    for (const auto& c : cases) {
        recordClear(settingsMain());
        StringList lines = recordTextLines(c.text, int64_t(strlen(c.text)));
        recordMerge(settingsMain(), mergeReset, lines);
        stringListRelease(lines);
        loadCommandSets();
        ASSERT_EQ(commandSets.count, int32_t(c.sets.size())) << c.label;
        for (size_t k = 0; k < c.sets.size(); k++) EXPECT_EQ(names(int32_t(k)), c.sets[k]) << c.label << ", set " << k;
    }
}

TEST_F(CommandSetTest, GroupsFeedSetsInOrder) {
    load("BEGIN settings COMMANDS\n ATOM Fire = A\nEND\n"
         "BEGIN settings JOYSTICK\n ATOM LEFT = A\nEND\n"
         "BEGIN settings VISUAL\nEND\n"
         "BEGIN settings COMMANDS\n ATOM Jump = B\nEND\n");
    EXPECT_EQ(commandSets.count, 3);
    EXPECT_EQ(names(0), std::vector<std::string>{"Fire"});
    EXPECT_EQ(names(1), std::vector<std::string>{"Jump"});
    EXPECT_TRUE(names(2).empty());
    keys[keyA] = 1;  // LEFT of set 0 is A; the other directions stay the arrows
    keys[keyDown] = 1;
    frame();
    Vector4 axis = commandSetAxis(0);
    EXPECT_EQ(axis.x, -1.0f);
    EXPECT_EQ(axis.y, 1.0f);
    EXPECT_EQ(commandSetAxis(1).x, 0.0f);
    keys[keyA] = 0;
    keys[keyLeft] = 1;
    keys[keyRight] = 1;
    frame();
    EXPECT_EQ(commandSetAxis(0).x, 1.0f);
    for (int32_t k : {-1, 3, 1000}) {
        EXPECT_TRUE(take(k).empty()) << k;
        EXPECT_TRUE(names(k).empty()) << k;
        EXPECT_EQ(commandSetAxis(k).x, 0.0f) << k;
    }
}

TEST_F(CommandSetTest, NamedDevicesAndTheirSlots) {
    load("BEGIN settings COMMANDS\n"
         " ATOM Fire = A\n"
         " OBJECT Device = mouse\n"
         " INTEGER Click = 1\n"
         " INTEGER Wild = 300 -1\n"
         " OBJECT Device = nothing\n"
         " INTEGER Middle = 2\n"
         "END\n"
         "BEGIN settings JOYSTICK\n OBJECT Device = mouse\n OBJECT DeviceID = 1\n ATOM LEFT = A\nEND\n");
    keys[keyA] = 1;
    keys[keyLeft] = 1;
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = 1;
    handleEvent(e);
    e.button.button = 2;
    handleEvent(e);
    frame();
    // Fire on the keyboard, Click and Wild on the mouse, where slots outside
    // its buttons never read as pressed; a device that does not exist gives
    // the keyboard, so Middle is key 2.
    EXPECT_EQ(take(0), (Events{{"Fire", 1}, {"Click", 1}}));
    Vector4 axis = commandSetAxis(0);  // a mouse axis stays zero
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
}

// A device number at the integer limit names no device: the group falls
// back to the keyboard, whose LEFT key drives the axis.
TEST_F(CommandSetTest, ADeviceNumberAtTheIntegerLimitNamesNoDevice) {
    load("BEGIN settings JOYSTICK\n OBJECT Device = mouse\n OBJECT DeviceID = -2147483648\n ATOM LEFT = A\nEND\n");
    keys[keyA] = 1;
    frame();
    EXPECT_EQ(commandSetAxis(0).x, -1.0f);
}

TEST_F(CommandSetTest, PlayersTakeEventsThroughTheObjectsHooks) {
    playerHandoffInstall();
    load("BEGIN settings COMMANDS\n ATOM Fire = A\n ATOM Jump = B\nEND\n");
    keys[keyB] = 1;
    frame();
    SharedArray<CommandEvent> events;
    SharedArray<Atom> commandNames;
    ASSERT_TRUE(objectsHooks.takeCommandEvents(0, &events, &commandNames));
    ASSERT_EQ(events.count, 1);
    EXPECT_EQ(events.data[0].command, 1);
    EXPECT_EQ(events.data[0].state, 1);
    ASSERT_EQ(commandNames.count, 2);
    EXPECT_STREQ(atomName(commandNames.data[1]), "Jump");
    arrayRelease(events);
    arrayRelease(commandNames);
    EXPECT_TRUE(objectsHooks.takeCommandEvents(1, &events, &commandNames));  // the empty last set
    EXPECT_EQ(events.count, 0);
    EXPECT_FALSE(objectsHooks.takeCommandEvents(2, &events, &commandNames));
    Vector4 axis{};
    EXPECT_FALSE(objectsHooks.commandSetAxis(-1, &axis));
    input.mouseX = 7;
    int32_t x = 0, y = 0;
    objectsHooks.mousePosition(&x, &y);
    EXPECT_EQ(x, 7);
    objectsHooksReset();
}

TEST_F(CommandSetTest, CursorWarpsInWindowPixels) {
    playerHandoffInstall();
    ScreenSize size(64, 48);
    mainFromText("BEGIN settings DISPLAY\n INTEGER HardwareScale = 2\nEND\n");
    ASSERT_TRUE(openDisplay());
    objectsHooks.setMousePosition(10, 20);
    EXPECT_EQ(input.mouseX, 10);
    int wx = 0, wy = 0;
    SDL_GetMouseState(&wx, &wy);
    EXPECT_EQ(wx, 20);
    EXPECT_EQ(wy, 40);
    EXPECT_TRUE(pumpEvents());  // the warp's own motion reads back as the same point
    EXPECT_EQ(input.mouseX, 10);
    EXPECT_EQ(input.mouseY, 20);
    // Kept to SDL's signed 16-bit window coordinates rather than wrapped;
    // SDL then holds the pointer inside the window.
    objectsHooks.setMousePosition(-5, 1 << 30);
    SDL_GetMouseState(&wx, &wy);
    EXPECT_EQ(wx, 0);
    EXPECT_EQ(wy, display.videoSurface->h - 1);
    objectsHooksReset();
}

TEST_F(CommandSetTest, NoGroupsGiveOneEmptySet) {
    load("");
    EXPECT_EQ(commandSets.count, 1);
    keys[keyA] = 1;
    frame();
    EXPECT_TRUE(take(0).empty());
}

TEST_F(CommandSetTest, UnreadEventsKeepOnlyTheNewest) {
    load("BEGIN settings COMMANDS\n ATOM Fire = A\nEND\n");
    for (int32_t i = 0; i < commandEventLimit + 10; i++) {
        keys[keyA] = uint8_t(i & 1 ? 0 : 1);
        frame();
    }
    SharedArray<CommandEvent> events = takeCommandEvents(0);
    ASSERT_EQ(events.count, commandEventLimit);
    // The last frame released the key: the newest event is (Fire, 0).
    EXPECT_EQ(events.data[events.count - 1].command, 0);
    EXPECT_EQ(events.data[events.count - 1].state, 0);
    EXPECT_EQ(events.data[0].state, 1);
    arrayRelease(events);
}

}  // namespace
