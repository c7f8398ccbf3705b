/*
 * Delivers a player's command events to its script callback and answers the player's native calls.
 * playerUpdate takes the events and command names through objectsHooks, turns them into two
 * parallel arrays and passes those to updateCallback, even when there are no events. nativeMethod
 * picks a call by its atom and reads the axis or reads and moves the cursor through the same
 * hooks.
 */
#include "objects/player_object.h"

#include "core/int_math.h"
#include "objects/hooks.h"
#include "objects/native_classes.h"
#include "script/call_record.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

struct PlayerAtoms {
    Atom joystick, cursor, setCursor;
};

const PlayerAtoms& playerAtoms() { return atomsInterned<PlayerAtoms>("joystick", "cursor", "setCursor"); }

// The command names of the events, and their states, into two temporaries
// that live until the frame's temporaries are reset.
void eventsToArguments(const SharedArray<CommandEvent>& events, const SharedArray<Atom>& names,
                       SharedArray<Value>* args) {
    Value commands = tempAtoms();
    Value states = tempIntegers();
    SharedArray<Atom>* commandCell = valueTypedCell<Atom>(commands);
    SharedArray<int32_t>* stateCell = valueTypedCell<int32_t>(states);
    int32_t n = events.count;
    if (n > 0) {
        arrayPrepare(*commandCell, n);
        arrayPrepare(*stateCell, n);
        for (int32_t k = 0; k < n; k++) {
            int32_t command = events.data[k].command;
            // An event's command is an index into names. One outside it gives atom 0 but keeps its
            // place, so commands and states stay aligned: with 3 names, command 3 yields 0.
            commandCell->data[k] = command >= 0 && command < names.count ? names.data[command] : 0;
            stateCell->data[k] = events.data[k].state;
        }
    }
    args->data[0] = commands;
    args->data[1] = states;
}

}  // namespace

void playerUpdate(PlayerObject* player) {
    SharedArray<CommandEvent> events;
    SharedArray<Atom> names;
    objectsHooks.takeCommandEvents(player->id, &events, &names);
    SharedArray<Value> args;
    arrayInit(args, 2);
    eventsToArguments(events, names, &args);
    // The arguments hold their own copies of the atoms and states, so both sources can go before
    // the script runs.
    arrayRelease(events);
    arrayRelease(names);
    objectCallBranch(&args, player->updateCallback, player->handle);
    arrayRelease(args);
}

bool PlayerObject::nativeMethod(CallRecord* record) {
    const PlayerAtoms& a = playerAtoms();
    Atom name = record->calledName;
    if (name == a.joystick) {
        Vector4 axis = {0.0f, 0.0f, 0.0f, 0.0f};
        // Zeroed again on failure, so that nothing the hook may have written is returned.
        if (!objectsHooks.commandSetAxis(id, &axis)) axis = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        callResultVector(record, axis.x, axis.y, axis.z, axis.w);
    } else if (name == a.cursor) {
        int32_t x = 0, y = 0;
        objectsHooks.mousePosition(&x, &y);
        callResultVector(record, float(x), float(y), 0.0f, 0.0f);
    } else if (name == a.setCursor) {
        Vector4 to = callArgVector(0, record);
        objectsHooks.setMousePosition(floatToInt(to.x), floatToInt(to.y));
    } else {
        // False tells the caller that the name is none of the three.
        return false;
    }
    return true;
}
