#pragma once
// Input devices and typed characters. The keyboard and the mouse are polled
// once per frame into arrays of input states that the command sets read;
// typed characters are gathered from key events while a script has the
// input stream open. Everything is fed by pumpEvents at the end of a frame:
// the keyboard through SDL's key-state array, the mouse through the events
// of that pump, which poll copies into the mouse's states the next frame.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "data/settings.h"

union SDL_Event;
struct DataRecord;

constexpr int32_t inputKeyCount = 323;   // SDL's key codes 0 to 322
constexpr int32_t inputMouseButtons = 8;  // button numbers 0 to 7

// The four direction inputs of an axis; each device makes its own.
struct AxisMapping {
    virtual ~AxisMapping() = default;
};

struct InputDevice {
    Atom name;                    // "keyboard" or "mouse"
    int32_t deviceId;             // 0-based number among devices of the same name
    SharedArray<int32_t> states;  // one per input slot: 0 released, else pressed
    InputDevice* next;            // the list owns its devices
    int32_t handle;               // what scripts name the device by; never 0

    InputDevice(const char* deviceName, int32_t states);
    virtual ~InputDevice();
    // Every input now pressed, in ascending order, into out.
    virtual void inputsDown(SharedArray<int32_t>* out);
    // The axis of a mapping this device made; a null mapping gives zero.
    virtual Vector4 axisFromMapping(const AxisMapping* mapping) = 0;
    virtual Vector4 ownAxis();
    // The name of an input code, 0 for none; the code of a name, -1 for none.
    virtual Atom inputName(int32_t code);
    virtual int32_t inputCode(Atom inputName);
    // The state slot that will hold the input's state.
    virtual int32_t bindInput(int32_t code);
    virtual AxisMapping* newMapping() = 0;
    void deleteMapping(AxisMapping* mapping);
    // Reads a mapping from the record's cursor row (a JOYSTICK group).
    virtual void mappingFromRows(AxisMapping* mapping, DataRecord* record, int32_t firstField) = 0;
    virtual void poll() = 0;
    // The state at a slot; a slot outside the states reads as released.
    int32_t stateAt(int32_t slot) const;
};

struct InputState {
    InputDevice* devices;        // the mouse, then the keyboard
    InputDevice* defaultDevice;  // the keyboard; what a lookup that finds nothing yields
    Atom keyNames[inputKeyCount];
    int32_t mouseX, mouseY;      // in game pixels
    uint8_t mouseButtons[inputMouseButtons];
    SharedArray<int32_t> typedChars;  // character codes typed since the last clear
    uint8_t typedCharsOn;             // the input stream is open
    const uint8_t* keyOverride;       // test key states in place of SDL's, or null
    int32_t lastHandle;               // the handle the newest device got
};

extern InputState input;

// Key names and the two devices. SDL's video must be initialised for the key
// names. Always true; a second call only renames the keys.
bool inputStartup();
// Every device samples its inputs, in list order.
void pollDevices();
// Reads every pending SDL event; false at a quit event, which leaves the
// later events in SDL's queue.
bool pumpEvents();
// The same after waiting up to the milliseconds for the first event.
bool pumpEventsWaiting(uint32_t millis);
void handleEvent(const SDL_Event& event);

void appendTypedChar(int32_t code);
// Drops the typed characters; runs at the end of every frame.
void clearTypedChars();
// Opens the input stream: typed characters are gathered, with SDL's
// character translation and key repeat on. Closing turns both off again.
// Each does nothing when the stream already is so.
void typedCharsOpen();
void typedCharsClose();
// The typed characters, handed over with the caller's share; the list starts
// empty again.
SharedArray<int32_t> takeTypedChars();

// The first device with that name and id, else the default device.
InputDevice* findDevice(Atom name, int32_t deviceId);
// The device a script handle names, or null.
InputDevice* inputDeviceByHandle(int32_t handle);
// The key's state in SDL's key-state array; codes outside 0..322 read as
// released, and so does the error console's key while the console holds it.
bool inputKeyDown(int32_t code);

// Test seam: 323 key states read in place of SDL's key-state array (pushed
// SDL events do not change that array); null goes back to SDL's.
void inputSetKeyStates(const uint8_t* states);

// The keys of a JOYSTICK group that the keyboard's axis reads.
extern const SettingsKeyTable keyboardAxisKeys;
