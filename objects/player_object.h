#pragma once
// Players at run time: the delivery of their command set's events and their
// native methods for the joystick axis and the mouse cursor.
struct PlayerObject;

// Takes the events of the player's command set and calls its "update" with
// an ATOMS array of command names and an INTEGERS array of new states, the
// two empty when nothing changed or the player reads no command set.
void playerUpdate(PlayerObject* player);
