/*
 * Keeps the keyboard and mouse state in the one global input. Events from the video driver go
 * through handleEvent, which updates the pointer, the mouse buttons and the typed characters;
 * pollDevices then copies key and button states into each device's states array. inputStartup must
 * run before devices are looked up or polled, since it builds the key names and the device list.
 * Key reads go through keyArray and keyHeld, so a test override and the error console's hold on a
 * key apply to polling, axes and inputsDown alike.
 */
#include "shell/input.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "data/data_record.h"
#include "shell/display.h"
#include "shell/settings_check.h"
#include "shell/error_console.h"
#include "shell/game_loop.h"
#include "shell/video/video_driver.h"

// Static storage starts this zeroed: no devices, no override, the stream closed, and lastHandle 0,
// which makes the first device's handle 1.
InputState input;

namespace {

constexpr int32_t keyLeft = 276, keyUp = 273, keyRight = 275, keyDown = 274;
constexpr int32_t keyF4 = 285;

struct KeyboardMapping : AxisMapping {
    int32_t codes[4] = {keyLeft, keyUp, keyRight, keyDown};  // left, up, right, down
};

// The key states in force, read once: the override a test or a key script
// sets, else the video driver's array; count is how many codes it covers.
const uint8_t* keyArray(int32_t* count) {
    if (input.keyOverride) {
        *count = inputKeyCount;
        return input.keyOverride;
    }
    int n = 0;
    // No array from the driver means a count of 0, so keyHeld never reads through the null. A
    // longer array is cut to inputKeyCount, which keeps codes inside keyNames.
    const uint8_t* keys = videoDriver->keyStates(&n);
    *count = keys ? (n < inputKeyCount ? n : inputKeyCount) : 0;
    return keys;
}

// Once the error console has come up, its key is its own.
bool keyHeld(const uint8_t* keys, int32_t count, int32_t code) {
    // The range is tested before the array is read, so the code -1 left by an unknown key name
    // reads as released.
    return code >= 0 && code < count && keys[code] != 0 && !errorConsoleHoldsKey(code);
}

// The four direction inputs of the keyboard's axis, in the mapping's order.
constexpr const char* keyboardAxisKeyNames[] = {"LEFT", "UP", "RIGHT", "DOWN"};

// Slots are given out in binding order, not by key code. boundCodes and states grow together and
// neither shrinks while the device lives, so a slot from bindInput stays good.
struct KeyboardDevice : InputDevice {
    SharedArray<int32_t> boundCodes;  // boundCodes[i] is the key whose state is states[i]

    KeyboardDevice() : InputDevice("keyboard", 0) {}
    ~KeyboardDevice() override { arrayRelease(boundCodes); }

    void inputsDown(SharedArray<int32_t>* out) override {
        int32_t count = 0;
        const uint8_t* keys = keyArray(&count);
        for (int32_t code = 0; code < count; code++)
            if (keyHeld(keys, count, code)) *arrayGrow(*out, 1) = code;
    }
    Vector4 axisFromMapping(const AxisMapping* mapping) override {
        auto* keys = dynamic_cast<const KeyboardMapping*>(mapping);
        // The cast also turns away a null mapping and one made by another device, such as the
        // mouse's plain AxisMapping.
        if (!keys) return Vector4{0, 0, 0, 0};
        auto down = [&](int32_t i) { return inputKeyDown(keys->codes[i]) ? 1.0f : 0.0f; };
        // Opposite keys cancel, and y grows downwards: LEFT and DOWN held give x = 0 - 1 = -1 and
        // y = 1 - 0 = 1. The keys are read at this moment, not from the polled states, so they
        // need no slots.
        return Vector4{down(2) - down(0), down(3) - down(1), 0, 0};
    }
    Atom inputName(int32_t code) override {
        return code >= 0 && code < inputKeyCount ? input.keyNames[code] : 0;
    }
    int32_t inputCode(Atom keyName) override {
        // Where two codes share a name, the lowest wins.
        for (int32_t code = 0; code < inputKeyCount; code++)
            if (input.keyNames[code] == keyName) return code;
        return -1;
    }
    int32_t bindInput(int32_t code) override {
        int32_t slot = arrayFind(boundCodes, code);
        // Binding a key again gives its first slot; a new key reads as released until the next
        // poll.
        if (slot >= 0) return slot;
        *arrayGrow(boundCodes, 1) = code;
        *arrayGrow(states, 1) = 0;
        return boundCodes.count - 1;
    }
    AxisMapping* newMapping() override { return new (std::nothrow) KeyboardMapping; }
    void mappingFromRows(AxisMapping* mapping, DataRecord* record, int32_t) override;
    void poll() override {
        int32_t count = 0;
        const uint8_t* keys = keyArray(&count);
        for (int32_t i = 0; i < boundCodes.count && i < states.count; i++) {
            states.data[i] = keyHeld(keys, count, boundCodes.data[i]) ? 1 : 0;
        }
    }
};

void KeyboardDevice::mappingFromRows(AxisMapping* mapping, DataRecord* record, int32_t) {
    auto* keys = dynamic_cast<KeyboardMapping*>(mapping);
    if (!keys || !record) return;
    const char* const* directions = keyboardAxisKeyNames;
    Atom atomType = atomIntern("ATOM"), atomsType = atomIntern("ATOMS");
    for (int32_t i = 0; i < 4; i++) {
        int32_t column = recordFieldIndex(record, atomIntern(directions[i]));
        // A direction without a field keeps the code it had, which is an arrow key in a fresh
        // mapping.
        if (column < 0) continue;
        Atom type = recordFieldTypeAt(record, column);
        if (type == atomType || type == atomsType) {
            Atom name = recordAtomAt(record, column, 0);
            // A name that no key has stores -1, so that direction stays released instead of
            // falling back to the arrow key.
            keys->codes[i] = inputCode(name);
            // The group's place among its like is not known here: its latest line names it.
            if (keys->codes[i] < 0)
                settingsReportInputName(atomIntern("JOYSTICK"), -1, atomIntern(directions[i]), this, name);
        } else
            keys->codes[i] = recordIntAt(record, column, keys->codes[i]);
    }
}

struct MouseDevice : InputDevice {
    MouseDevice() : InputDevice("mouse", inputMouseButtons) {}

    void inputsDown(SharedArray<int32_t>* out) override {
        for (int32_t b = 0; b < inputMouseButtons; b++)
            if (input.mouseButtons[b]) *arrayGrow(*out, 1) = b;
    }
    Vector4 axisFromMapping(const AxisMapping*) override { return Vector4{0, 0, 0, 0}; }
    AxisMapping* newMapping() override { return new (std::nothrow) AxisMapping; }
    void mappingFromRows(AxisMapping*, DataRecord*, int32_t) override {}
    void poll() override {
        for (int32_t b = 0; b < inputMouseButtons && b < states.count; b++) states.data[b] = input.mouseButtons[b];
    }
};

// Inserts at the head, so the newest device is polled first. A null from a failed allocation is
// skipped.
void deviceInsert(InputDevice* device) {
    if (!device) return;
    device->next = input.devices;
    input.devices = device;
}

void keyNamesBuild() {
    for (int32_t code = 0; code < inputKeyCount; code++) {
        std::string text = videoDriver->keyName(code);
        for (char& c : text) {
            // The cast matters because toupper is undefined for a negative char.
            c = char(toupper(static_cast<unsigned char>(c)));
            // Makes each name a single word: "left shift" becomes LEFT_SHIFT and "[1]" becomes
            // _1_.
            if (c == ' ' || c == '[' || c == ']') c = '_';
        }
        input.keyNames[code] = atomIntern(text.c_str());
    }
}

// Typed characters start again: a shared block is let go, an owned one kept.
void typedCharsRestart() {
    if (input.typedChars.data && !arrayIsUnique(input.typedChars)) arrayRelease(input.typedChars);
    input.typedChars.count = 0;
}

void mousePosition(int32_t x, int32_t y) {
    // A scale of 0 or less counts as 1, which avoids a division by zero. At scale 3, window pixel
    // 100 is game pixel 33.
    int32_t scale = display.windowScale > 0 ? display.windowScale : 1;
    input.mouseX = x / scale;
    input.mouseY = y / scale;
}

}  // namespace

// ---- devices ----

InputDevice::InputDevice(const char* deviceName, int32_t stateCount)
    : name(atomIntern(deviceName)), deviceId(0), next(nullptr), handle(++input.lastHandle) {
    if (stateCount > 0) {
        arrayInit(states, stateCount);
        memset(states.data, 0, size_t(stateCount) * sizeof(int32_t));
    }
}

InputDevice::~InputDevice() {
    arrayRelease(states);
    // Deletes the rest of the list in turn, so a device must be unlinked before it is deleted
    // alone.
    delete next;
}

void InputDevice::inputsDown(SharedArray<int32_t>*) {}
Vector4 InputDevice::ownAxis() { return Vector4{0, 0, 0, 0}; }
Atom InputDevice::inputName(int32_t) { return 0; }
int32_t InputDevice::inputCode(Atom) { return -1; }
// Fits a device whose slots are its codes, such as the mouse, where slot 2 is button 2.
int32_t InputDevice::bindInput(int32_t code) { return code; }
void InputDevice::deleteMapping(AxisMapping* mapping) { delete mapping; }

int32_t InputDevice::stateAt(int32_t slot) const {
    return slot >= 0 && slot < states.count && states.data ? states.data[slot] : 0;
}

bool inputStartup() {
    keyNamesBuild();
    if (input.devices) return true;
    InputDevice* keyboard = new (std::nothrow) KeyboardDevice;
    deviceInsert(keyboard);
    // Null if the allocation failed; findDevice can then return null as well.
    input.defaultDevice = keyboard;
    deviceInsert(new (std::nothrow) MouseDevice);
    return true;
}

void pollDevices() {
    for (InputDevice* d = input.devices; d; d = d->next) d->poll();
}

bool pumpEventsWaiting(uint32_t millis) {
    SDL_Event event;
    if (videoDriver->waitEvent(&event, millis)) {
        if (event.type == SDL_QUIT) return false;
        // This event is already off the queue, so it must be handled before pumpEvents drains the
        // rest. A time-out skips it and still drains the queue.
        handleEvent(event);
    }
    return pumpEvents();
}

bool pumpEvents() {
    SDL_Event event;
    while (videoDriver->pollEvent(&event)) {
        if (event.type == SDL_QUIT) return false;
        handleEvent(event);
    }
    return true;
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        // The error console is asked first, and a key press it takes is not gathered as typed
        // text.
        if (errorConsoleKeyPressed(event.key.keysym.sym)) break;
        // Keys that make no character, such as the arrows, carry 0.
        if (input.typedCharsOn && event.key.keysym.unicode != 0) appendTypedChar(event.key.keysym.unicode);
        break;
    case SDL_KEYUP:
        // Only raises a flag when F4 is let go: later events are still read, unlike after
        // SDL_QUIT.
        if (event.key.keysym.sym == keyF4 && (event.key.keysym.mod & KMOD_LALT)) gameLoop.exitRequested = 1;
        break;
    case SDL_MOUSEMOTION: mousePosition(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A click carries its own position, so the pointer is right even with no motion event
        // before it.
        mousePosition(event.button.x, event.button.y);
        // Keeps the index inside the array; higher button numbers are dropped.
        if (event.button.button < inputMouseButtons)
            input.mouseButtons[event.button.button] = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    default: break;
    }
}

void appendTypedChar(int32_t code) { *arrayGrow(input.typedChars, 1) = code; }

void clearTypedChars() { typedCharsRestart(); }

void typedCharsOpen() {
    if (input.typedCharsOn) return;
    input.typedCharsOn = 1;
    videoDriver->textInput(true);
}

void typedCharsClose() {
    if (!input.typedCharsOn) return;
    input.typedCharsOn = 0;
    videoDriver->textInput(false);
}

SharedArray<int32_t> takeTypedChars() {
    SharedArray<int32_t> taken;
    // The share must come first: typedCharsRestart then finds the block not unique and lets it go,
    // leaving the characters to the caller.
    arrayShareInit(taken, input.typedChars);
    typedCharsRestart();
    return taken;
}

InputDevice* findDevice(Atom name, int32_t deviceId) {
    for (InputDevice* d = input.devices; d; d = d->next)
        if (d->name == name && d->deviceId == deviceId) return d;
    return input.defaultDevice;
}

InputDevice* inputDeviceByHandle(int32_t handle) {
    if (handle == 0) return nullptr;
    for (InputDevice* d = input.devices; d; d = d->next)
        if (d->handle == handle) return d;
    return nullptr;
}

bool inputKeyDown(int32_t code) {
    int32_t count = 0;
    const uint8_t* keys = keyArray(&count);
    return keyHeld(keys, count, code);
}

// Keeps only the pointer, so the caller's array must outlive its use here.
void inputSetKeyStates(const uint8_t* states) { input.keyOverride = states; }

const SettingsKeyTable keyboardAxisKeys{"JOYSTICK", keyboardAxisKeyNames};
