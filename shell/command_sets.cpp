/*
 * Builds a chain of command sets from the settings rows and turns polled device states into events
 * and axes. loadCommandSets walks the store with one cursor for COMMANDS and one for JOYSTICK, so
 * groups pair up by their order among their own kind. Once the chain is complete an index array is
 * built over it, and the queries by set number go through that array, while the frame update walks
 * the chain itself. updateCommandSet needs the devices polled first; the events it appends wait in
 * the set until takeCommandEvents hands them over.
 */
#include "shell/command_sets.h"

#include <cstdlib>
#include <new>

#include "core/int_math.h"
#include "data/data_record.h"
#include "data/settings.h"
#include "shell/input.h"
#include "shell/settings_check.h"

CommandSets commandSets;

namespace {
// Positions in deviceKeyNames; the two lists must keep the same order.
enum { keyDevice, keyDeviceId };
constexpr const char* deviceKeyNames[] = {"Device", "DeviceID"};
}  // namespace

// A COMMANDS group's other fields are the game's commands.
const SettingsKeyTable commandsKeys{"COMMANDS", deviceKeyNames, "settings", true};
const SettingsKeyTable joystickDeviceKeys{"JOYSTICK", deviceKeyNames};

namespace {

// commandAtoms fills these fields by position, so a field added or moved here needs the same
// change in its list of names.
struct CommandAtoms {
    Atom settings, commands, joystick, object, device, deviceId, atom, atoms;
};

const CommandAtoms& commandAtoms() {
    return atomsInterned<CommandAtoms>("settings", commandsKeys.group, joystickDeviceKeys.group, "OBJECT",
                                       deviceKeyNames[keyDevice], deviceKeyNames[keyDeviceId], "ATOM", "ATOMS");
}

CommandSet* commandSetNew() {
    CommandSet* set = new (std::nothrow) CommandSet{};
    return set;
}

// The set after this one, appended when there is none yet.
CommandSet* commandSetFollowing(CommandSet* set) {
    // When the allocation fails the same set is returned, so the cursors in loadCommandSets never
    // become null and later groups load into the last set.
    if (!set->next) {
        set->next = commandSetNew();
        if (set->next) commandSets.count++;
    }
    return set->next ? set->next : set;
}

CommandSet* commandSetAt(int32_t index) {
    return index >= 0 && index < commandSets.count && commandSets.index ? commandSets.index[index] : nullptr;
}

// If the array cannot be allocated, commandSetAt finds no set and the queries answer empty, though
// the chain still exists and is updated.
void indexBuild() {
    free(commandSets.index);
    commandSets.index = static_cast<CommandSet**>(calloc(size_t(commandSets.count), sizeof(CommandSet*)));
    if (!commandSets.index) return;
    int32_t k = 0;
    for (CommandSet* s = commandSets.first; s && k < commandSets.count; s = s->next) commandSets.index[k++] = s;
}

// Each value of the field at the column bound to the field's command.
// A name the device does not know binds nothing the player can press: it is
// named against the k-th COMMANDS group.
void bindField(DataRecord* record, int32_t column, CommandSet* set, InputDevice* device, bool byName, int32_t k) {
    // Text values are looked up as input names on the device, other values are taken as input
    // codes directly. An unknown name is reported but still goes through commandSetAddBinding, so
    // its command gets a place in the set's names.
    Atom command = recordFieldNameAt(record, column);
    int32_t field = recordFieldNumberAt(record, column);
    int32_t n = recordValueCountAt(record, column);
    for (int32_t v = 0; v < n; v++) {
        Atom name = byName ? recordValueAtom(record, field, v) : 0;
        int32_t code = byName ? device->inputCode(name) : recordValueInt(record, field, v);
        if (byName && code < 0) settingsReportInputName(commandAtoms().commands, k, command, device, name);
        commandSetAddBinding(set, command, code, device);
    }
}

// A set nobody reads would gather events for the whole run: past the limit
// the oldest events go.
void eventsAppend(CommandSet* set, int32_t command, int32_t state) {
    *arrayGrow(set->events, 1) = CommandEvent{command, state};
    // At most one event is added per call, so a full list of 4096 grows to 4097 and loses its
    // oldest entry.
    int32_t excess = set->events.count - commandEventLimit;
    if (excess > 0) {
        // The erase shifts entries in place, so the set must first hold the array alone.
        arrayMakeUnique(set->events);
        arrayEraseRange(set->events, 0, excess);
    }
}

}  // namespace

void loadCommandSets() {
    const CommandAtoms& a = commandAtoms();
    commandSetsFree(commandSets.first);
    free(commandSets.index);
    // Cleared before the allocation below, so a failure leaves no pointers to the freed sets.
    commandSets = CommandSets{nullptr, nullptr, 0};
    commandSets.first = commandSetNew();
    if (!commandSets.first) return;
    commandSets.count = 1;
    // Both cursors start at set 0. Two COMMANDS groups and one JOYSTICK group give commands to
    // sets 0 and 1 and an axis to set 0; set 2 is the empty one at the end.
    CommandSet* commandsCursor = commandSets.first;
    CommandSet* joystickCursor = commandSets.first;
    DataRecord* store = settingsMain();
    recordResetCursor(store);
    int32_t commandsRead = 0;
    while (recordNextRow(store, a.settings, 0)) {
        Atom name = recordRowName(store);
        if (name == a.commands) {
            commandSetLoadGroup(store, commandsCursor, true, commandsRead++);
            commandsCursor = commandSetFollowing(commandsCursor);
        } else if (name == a.joystick) {
            commandSetLoadGroup(store, joystickCursor, false);
            joystickCursor = commandSetFollowing(joystickCursor);
        }
    }
    indexBuild();
}

void commandSetLoadGroup(DataRecord* record, CommandSet* set, bool isCommands, int32_t occurrence) {
    const CommandAtoms& a = commandAtoms();
    // The default device, used until a Device field names another; without it the group is
    // ignored.
    InputDevice* device = findDevice(0, 0);
    if (!device) return;
    int32_t fields = recordFieldCount(record);
    int32_t i = 0;
    for (; i < fields; i++) {
        Atom type = recordFieldTypeAt(record, i);
        Atom name = recordFieldNameAt(record, i);
        if (type == a.object && name == a.device) {
            Atom deviceName = recordAtomAt(record, i, 0);
            int32_t id = 0;
            if (i + 1 < fields && recordFieldTypeAt(record, i + 1) == a.object &&
                recordFieldNameAt(record, i + 1) == a.deviceId) {
                // DeviceID counts from 1 in the settings and from 0 in findDevice. It is read only
                // directly after its Device field; elsewhere it is skipped like other OBJECT
                // fields.
                id = intSub(recordIntAt(record, i + 1, 0), 1);
                i++;
            }
            // An unknown device leaves the previous one in force. In a COMMANDS group the switch
            // affects only the fields after it, so one group can bind inputs of several devices.
            if (InputDevice* named = findDevice(deviceName, id)) device = named;
            if (!isCommands) {
                // Steps past the last device field, so that i is where the mapping rows begin:
                // with Device, DeviceID and then the directions, i ends at 2.
                i++;
                break;
            }
        } else if (type == a.object) {
            continue;
        } else if (!isCommands) {
            break;
        } else {
            bindField(record, i, set, device, type == a.atom || type == a.atoms, occurrence);
        }
    }
    if (isCommands) return;
    // The old mapping goes back to the device that made it, so this must come before set->device
    // changes.
    if (set->mapping && set->device) set->device->deleteMapping(set->mapping);
    set->device = device;
    set->mapping = device->newMapping();
    device->mappingFromRows(set->mapping, record, i);
}

void commandSetAddBinding(CommandSet* set, Atom command, int32_t code, InputDevice* device) {
    int32_t index = arrayFind(set->names, command);
    // names, states and newStates grow together, which keeps one index valid in all three. A
    // command bound again reuses its index and only gains another binding.
    if (index < 0) {
        *arrayGrow(set->names, 1) = command;
        *arrayGrow(set->states, 1) = 0;
        *arrayGrow(set->newStates, 1) = 0;
        index = set->names.count - 1;
    }
    CommandBinding* binding = new (std::nothrow) CommandBinding{index, device->bindInput(code), device, set->bindings};
    if (binding) set->bindings = binding;
}

void updateCommandSets() {
    for (CommandSet* set = commandSets.first; set; set = set->next) updateCommandSet(set);
}

void updateCommandSet(CommandSet* set) {
    int32_t n = set->names.count;
    // The inputs are ORed in below, so last frame's values must be cleared first.
    for (int32_t i = 0; i < n; i++) set->newStates.data[i] = 0;
    for (CommandBinding* b = set->bindings; b; b = b->next)
        if (b->command >= 0 && b->command < n) set->newStates.data[b->command] |= b->device->stateAt(b->slot);
    if (set->device)
        set->axis = set->mapping ? set->device->axisFromMapping(set->mapping) : Vector4{0, 0, 0, 0};
    for (int32_t i = 0; i < n; i++) {
        // Only the change between zero and nonzero counts. A second input pressed while the first
        // is held, or one taking over from another within a frame, makes no event.
        bool was = set->states.data[i] != 0, now = set->newStates.data[i] != 0;
        if (was == now) continue;
        set->states.data[i] = now ? 1 : 0;
        eventsAppend(set, i, now ? 1 : 0);
    }
}

void commandSetsFree(CommandSet* set) {
    while (set) {
        CommandSet* next = set->next;
        // The devices must still exist here, since the mapping is deleted through its device.
        if (set->device) set->device->deleteMapping(set->mapping);
        for (CommandBinding* b = set->bindings; b;) {
            CommandBinding* after = b->next;
            delete b;
            b = after;
        }
        arrayRelease(set->names);
        arrayRelease(set->states);
        arrayRelease(set->newStates);
        arrayRelease(set->events);
        delete set;
        set = next;
    }
}

SharedArray<CommandEvent> takeCommandEvents(int32_t index) {
    SharedArray<CommandEvent> taken;
    CommandSet* set = commandSetAt(index);
    if (!set) return taken;
    taken = set->events;
    // Overwritten rather than released: the set's share of the array has passed to the caller.
    set->events = SharedArray<CommandEvent>{};
    return taken;
}

SharedArray<Atom> commandSetNames(int32_t index) {
    SharedArray<Atom> names;
    // Here the set keeps its own share and the caller gets another, unlike in takeCommandEvents.
    if (CommandSet* set = commandSetAt(index)) arrayShareInit(names, set->names);
    return names;
}

Vector4 commandSetAxis(int32_t index) {
    CommandSet* set = commandSetAt(index);
    return set ? set->axis : Vector4{0, 0, 0, 0};
}
