#pragma once
// Pieces the script classes of the game objects share.
#include <cstdint>

#include "script/hooks.h"

struct CallRecord;

// "objClass" of the physics, animator, fx, matrix, menu, prop, puppet,
// sprite and layer classes: the empty atom, whatever the object.
void engineClassObjClass(void* object, CallRecord* record);
// The methods that do nothing by design share this handler: an animation's
// "load" and "save" (an animation has no file form), a menu's "lock" and
// "itemsInit" (no menu object can be made).
void engineClassNothing(void* object, CallRecord* record);

// Puts an engine object made by a constructor in the object table and gives
// its handle as the call's INSTANCE result; a null object gives none.
void engineObjectResult(CallRecord* record, void* object);

// Writes an out-argument: an INTEGER variable's cell, or the first element
// of an INTEGERS array (made the variable's own first). Other types, and an
// empty array, are left alone.
void engineOutInteger(const CallRecord* record, int32_t i, int32_t value);
