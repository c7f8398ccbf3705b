// Input devices on SDL's dummy video driver: key states through the test
// seam, mouse and key events through SDL's queue and handleEvent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/display.h"
#include "shell/game_loop.h"
#include "shell/input.h"
#include "shell/shell_builtins.h"
#include "shell/video/video_driver.h"
#include "shell_test_support.h"
#include "tests/script/builtins_test_support.h"

namespace {

using namespace builtinsTest;
using namespace shelltest;

// Starts each test from the same input state. The key array, mouse buttons, typed characters, exit
// flag and window scale are reached through globals, so what one test leaves behind would
// otherwise show up in the next.
struct InputTest : ::testing::Test {
    uint8_t keys[inputKeyCount] = {};
    void SetUp() override {
        ASSERT_TRUE(sdlVideoUp()) << SDL_GetError();
        valueSystemInit();
        ASSERT_TRUE(inputStartup());
        // The input code now reads this fixture's array, so a test presses a key by setting its
        // element to 1.
        inputSetKeyStates(keys);
        memset(input.mouseButtons, 0, sizeof input.mouseButtons);
        clearTypedChars();
        gameLoop.exitRequested = 0;
        display.windowScale = 1;
        // pumpEvents returns false when it stops at a quit event with others still queued.
        // Repeating it until it returns true empties the queue of earlier events.
        while (pumpEvents() == false) {
        }
    }
    void TearDown() override {
        // The array belongs to the fixture and is about to go, so the input code must return to
        // SDL's own.
        inputSetKeyStates(nullptr);
        builtinCall(inputBuiltin("inputStreamClose"), {});
        gameLoop.exitRequested = 0;
        display.windowScale = 1;
    }
    Value call(const char* name, std::initializer_list<Value> args) { return builtinCall(inputBuiltin(name), args); }
    int32_t handleOf(const char* device) { return *valueIntegerCell(call("inputDevice", {tempAtom(device)})); }
};

// SDL_Event is a union, so it is zeroed whole before the key fields are filled. sym is the key
// pressed and unicode the character it types; tests set the two apart on purpose.
SDL_Event keyEvent(uint8_t type, int32_t sym, uint16_t unicode, int32_t mod) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    e.key.keysym.sym = SDLKey(sym);
    e.key.keysym.unicode = unicode;
    e.key.keysym.mod = SDLMod(mod);
    return e;
}

SDL_Event buttonEvent(uint8_t type, uint8_t button, uint16_t x, uint16_t y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

TEST_F(InputTest, DevicesAndTheirNames) {
    int32_t keyboard = handleOf("keyboard"), mouse = handleOf("mouse");
    EXPECT_NE(keyboard, 0);
    EXPECT_NE(mouse, 0);
    EXPECT_NE(keyboard, mouse);
    // There is no second mouse, so the lookup falls back to the keyboard instead of answering 0.
    // An absent joystick does the same below.
    EXPECT_EQ(*valueIntegerCell(call("inputDevice", {tempAtom("mouse"), tempInt(2)})), keyboard);
    // Device numbers count from 1: the lowest integer names none, not a wrapped one.
    EXPECT_EQ(*valueIntegerCell(call("inputDevice", {tempAtom("mouse"), tempInt(INT32_MIN)})), keyboard);
    EXPECT_EQ(handleOf("joystick"), keyboard);
    struct Case {
        const char* builtin;
        std::initializer_list<Value> args;
        const char* want;
    };
    // The failures differ: a device that lacks the key gives code -1, while a handle that names no
    // device, such as 0 or 12345, gives 0. For names, an unknown code and a device other than the
    // keyboard both give the empty atom.
    const Case cases[] = {
        {"inputDeviceKeyName", {tempInt(32), tempInt(keyboard)}, "'SPACE'"},
        {"inputDeviceKeyName", {tempInt(304), tempInt(keyboard)}, "'LEFT_SHIFT'"},
        {"inputDeviceKeyName", {tempInt(400), tempInt(keyboard)}, "''"},
        {"inputDeviceKeyName", {tempInt(-1), tempInt(keyboard)}, "''"},
        {"inputDeviceKeyName", {tempInt(32), tempInt(mouse)}, "''"},
        {"inputDeviceKeyCode", {tempAtom("A"), tempInt(keyboard)}, "97"},
        {"inputDeviceKeyCode", {tempAtom("NO_SUCH_KEY"), tempInt(keyboard)}, "-1"},
        {"inputDeviceKeyCode", {tempAtom("A"), tempInt(mouse)}, "-1"},
        {"inputDeviceKeyCode", {tempAtom("A"), tempInt(0)}, "0"},
        {"inputDeviceKeyCode", {tempAtom("A"), tempInt(12345)}, "0"},
        {"inputDeviceJoystick", {tempInt(keyboard)}, "(0,0,0,0)"},
        {"inputDeviceKeys", {tempInt(0)}, "[]"},
    };
    for (const Case& c : cases) {
        std::string got = renderValue(builtinCall(inputBuiltin(c.builtin), c.args));
        EXPECT_EQ(got, c.want) << c.builtin;
    }
}

TEST_F(InputTest, KeysThroughTheSeamAndCodesOutOfRange) {
    // Pressed in descending order, yet the list comes back ascending, because it follows the key
    // codes and not the order of pressing.
    keys[98] = keys[97] = 1;
    EXPECT_EQ(renderValue(call("inputDeviceKeys", {tempInt(handleOf("keyboard"))})), "[97,98]");
    // Codes outside the key array must answer false without being used as an index.
    for (int32_t code : {-1, 323, 400, INT32_MIN}) EXPECT_FALSE(inputKeyDown(code)) << code;
    EXPECT_TRUE(inputKeyDown(97));
    inputSetKeyStates(nullptr);
    EXPECT_FALSE(inputKeyDown(97));  // SDL's own array: nothing is held
}

// Reading the keys held is one read of the driver's key array, not one a code.
int keyStateReads;
uint8_t driverKeys[inputKeyCount];
// Stands in for the driver's keyStates. It counts its calls and reports the array's length through
// count, as the driver's function does.
const uint8_t* countedKeyStates(int* count) {
    keyStateReads++;
    *count = inputKeyCount;
    return driverKeys;
}

TEST_F(InputTest, TheKeysHeldAreReadOncePerCall) {
    // SetUp put the fixture's array in place, and while that is set the driver would not be asked
    // at all.
    inputSetKeyStates(nullptr);
    const VideoDriver* real = videoDriver;
    // A copy of the real driver with one function replaced, so everything else keeps working while
    // the calls are counted.
    VideoDriver counting = *real;
    counting.keyStates = countedKeyStates;
    videoDriver = &counting;
    memset(driverKeys, 0, sizeof driverKeys);
    driverKeys[32] = driverKeys[276] = 1;
    keyStateReads = 0;
    std::string held = renderValue(call("inputDeviceKeys", {tempInt(handleOf("keyboard"))}));
    int reads = keyStateReads;
    // counting is a local, so the global pointer is restored before the checks and cannot outlive
    // it.
    videoDriver = real;
    EXPECT_EQ(held, "[32,276]");
    EXPECT_EQ(reads, 1);
}

TEST_F(InputTest, MouseFromThePreviousPump) {
    // Window positions are divided by the scale and rounded down, so the click at 101, 51 lands on
    // 50, 25.
    display.windowScale = 2;
    SDL_Event down = buttonEvent(SDL_MOUSEBUTTONDOWN, 1, 101, 51);
    SDL_PushEvent(&down);
    InputDevice* mouse = inputDeviceByHandle(handleOf("mouse"));
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(pumpEvents());
    EXPECT_EQ(input.mouseX, 50);
    EXPECT_EQ(input.mouseY, 25);
    EXPECT_EQ(mouse->stateAt(1), 0);  // until the next poll
    // The pump moves the pointer at once, but a device's button states change only here. Code that
    // reads a device between the two still sees the earlier state.
    pollDevices();
    EXPECT_EQ(mouse->stateAt(1), 1);
    EXPECT_EQ(renderValue(call("inputDeviceKeys", {tempInt(mouse->handle)})), "[1]");
    // Button numbers past the device's eight move only the pointer.
    for (uint8_t button : {uint8_t(8), uint8_t(200), uint8_t(255)}) {
        handleEvent(buttonEvent(SDL_MOUSEBUTTONDOWN, button, 10, 12));
        EXPECT_EQ(input.mouseX, 5);
    }
    handleEvent(buttonEvent(SDL_MOUSEBUTTONUP, 1, 0, 0));
    pollDevices();
    EXPECT_EQ(mouse->stateAt(1), 0);
    // The slots run from 0 to 7; any other number reads as not pressed.
    for (int32_t slot : {-1, 8, 300}) EXPECT_EQ(mouse->stateAt(slot), 0) << slot;
}

TEST_F(InputTest, QuitStopsThePumpAndLeavesTheRest) {
    SDL_Event quit;
    memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    // The helper serves only to give a zeroed event of this type; the position is then written
    // through the union's motion fields.
    SDL_Event later = buttonEvent(SDL_MOUSEMOTION, 0, 0, 0);
    later.motion.x = 30;
    later.motion.y = 40;
    SDL_PushEvent(&quit);
    SDL_PushEvent(&later);
    EXPECT_FALSE(pumpEvents());
    // The motion is still queued behind the quit event, and it takes the second pump to handle it.
    EXPECT_NE(input.mouseX, 30);
    EXPECT_TRUE(pumpEvents());
    EXPECT_EQ(input.mouseX, 30);
}

// Key 285 is F4 and 284 is F3. The exit is asked for when F4 is released with the left Alt held,
// and other modifiers held with it do no harm.
TEST_F(InputTest, AltF4OnlyWithTheLeftAlt) {
    struct Case {
        uint8_t type;
        int32_t sym, mod;
        bool exits;
    } cases[] = {
        {SDL_KEYUP, 285, KMOD_LALT, true},
        {SDL_KEYUP, 285, KMOD_LALT | KMOD_LSHIFT, true},
        {SDL_KEYUP, 285, KMOD_RALT, false},
        {SDL_KEYDOWN, 285, KMOD_LALT, false},
        {SDL_KEYUP, 284, KMOD_LALT, false},
        {SDL_KEYUP, 285, 0, false},
    };
    for (const Case& c : cases) {
        // The flag stays set once raised, so without this reset the first case would make the
        // later ones appear to exit.
        gameLoop.exitRequested = 0;
        handleEvent(keyEvent(c.type, c.sym, 0, c.mod));
        EXPECT_EQ(gameLoop.exitRequested != 0, c.exits) << c.sym << " " << c.mod;
    }
}

TEST_F(InputTest, TypedCharactersOnlyWhileTheStreamIsOpen) {
    handleEvent(keyEvent(SDL_KEYDOWN, 'h', 'h', 0));
    EXPECT_EQ(renderValue(call("inputStream", {})), "[]");
    call("inputStreamOpen", {});
    EXPECT_EQ(input.typedCharsOn, 1);
    // The character comes from the event's unicode field, not from its key, which is 'x'
    // throughout. A 0 means the key types nothing and is skipped, and 0x263A arrives as 9786.
    for (uint16_t c : {uint16_t('h'), uint16_t(0), uint16_t('i'), uint16_t(0x263A)})
        handleEvent(keyEvent(SDL_KEYDOWN, 'x', c, 0));
    // Only a key press adds a character; its release must not add it a second time.
    handleEvent(keyEvent(SDL_KEYUP, 'j', 'j', 0));
    EXPECT_EQ(renderValue(call("inputStream", {})), "[104,105,9786]");
    EXPECT_EQ(renderValue(call("inputStream", {})), "[]");  // taken
    handleEvent(keyEvent(SDL_KEYDOWN, 'k', 'k', 0));
    clearTypedChars();  // the end of the frame drops what nobody took
    EXPECT_EQ(renderValue(call("inputStream", {})), "[]");
    call("inputStreamClose", {});
    handleEvent(keyEvent(SDL_KEYDOWN, 'k', 'k', 0));
    EXPECT_EQ(renderValue(call("inputStream", {})), "[]");
}

TEST_F(InputTest, TakenCharactersStayWithTheirTaker) {
    appendTypedChar(65);
    // Taking hands over the buffer itself. The append and clear that follow work on a new one, so
    // the 65 already taken must survive them.
    SharedArray<int32_t> taken = takeTypedChars();
    appendTypedChar(66);
    clearTypedChars();
    ASSERT_EQ(taken.count, 1);
    EXPECT_EQ(taken.data[0], 65);
    // The taker owns the array and has to release it.
    arrayRelease(taken);
}

}  // namespace
