#pragma once
// Command sets: named commands (Fire, Jump, ...) bound to inputs of the
// input devices. Once per frame each set ORs the states of every command's
// inputs and records a (command, state) event for every command whose state
// changed; a set with a device also carries an axis from four direction
// inputs. Set k serves player k. The sets come from the settings groups
// COMMANDS and JOYSTICK: the k-th of each feeds set k.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "data/settings.h"
#include "objects/hooks.h"

struct AxisMapping;
struct DataRecord;
struct InputDevice;

struct CommandBinding {
    int32_t command;       // index in the set's names
    int32_t slot;          // where the input's state stands in the device's states
    InputDevice* device;
    CommandBinding* next;
};

struct CommandSet {
    InputDevice* device;            // the axis device; set only by a JOYSTICK group
    AxisMapping* mapping;           // the axis inputs, made by the device, owned here
    CommandBinding* bindings;       // newest first
    SharedArray<Atom> names;        // a command's index is its position here
    SharedArray<int32_t> states;    // each command's state, 0 or 1
    SharedArray<int32_t> newStates;  // this frame's combined input state
    SharedArray<CommandEvent> events;  // oldest first, until taken
    Vector4 axis;                   // (0, 0, 0, 0) until a frame computes one
    CommandSet* next;
};

// Events a set keeps while nobody takes them; older ones give way.
constexpr int32_t commandEventLimit = 4096;

struct CommandSets {
    CommandSet* first;
    CommandSet** index;  // set k at position k
    int32_t count;
};

extern CommandSets commandSets;

// Builds the sets from the settings store, freeing any earlier ones. The
// chain always ends with one empty set. The input devices must exist.
void loadCommandSets();
// Once per frame, after the devices are polled.
void updateCommandSets();
// The events of set k since the last take, with the caller's share; the
// set's list starts empty. Empty for a set that does not exist.
SharedArray<CommandEvent> takeCommandEvents(int32_t index);
// The command names of set k, shared with the caller; empty out of range.
SharedArray<Atom> commandSetNames(int32_t index);
// The axis of set k; (0, 0, 0, 0) out of range.
Vector4 commandSetAxis(int32_t index);

// The steps of loading and updating, on one set.
// occurrence: the group's place among the groups of its name, for warnings.
void commandSetLoadGroup(DataRecord* record, CommandSet* set, bool isCommands, int32_t occurrence = 0);
void commandSetAddBinding(CommandSet* set, Atom command, int32_t code, InputDevice* device);
void updateCommandSet(CommandSet* set);
// Frees the set and every set behind it.
void commandSetsFree(CommandSet* set);

// The keys the sets read of COMMANDS (its OBJECT fields: the others name
// commands) and of JOYSTICK (its device; the device's mapping reads the rest).
extern const SettingsKeyTable commandsKeys;
extern const SettingsKeyTable joystickDeviceKeys;
