/*
 * Lists the game objects' diagnostic messages once, as a macro that DIAG_TABLE expands into the
 * ObjectsMsg and objectsMessages names.
 */
#pragma once
// The rows of the engine objects' messages (see core/diag_forms.h).
#include "core/diag_forms.h"

// The row macro is a parameter, so one list can be expanded in different ways. Each row gives an
// identifier, a group and a text with named places in braces. A line comment inside the list would
// swallow the rows after it, since the backslashes join them into one line.
#define OBJECTS_MESSAGES(row)                                                                                          \
    row(tooManyJoints, "limits",                                                                                       \
        "{count} joints are more than a puppet holds ({most}); the puppet keeps {kept} (jointsInit)")                  \
    row(tooManyParts, "limits", "{count} parts are more than a sprite holds ({most}) (partsInit)")                     \
    row(templateNoKey, "records", "{kind} reads no key {key} ({row})[: {hint}]")                                       \
    row(fxKeySetsNothing, "records", "{type} {key} sets nothing: an FX template reads {key} as {wanted} ({row})")       \
    row(spriteRowOfNoKind, "records", "a Sprite row of type {type} is read by no factory ({row})[: {hint}]")           \
    row(templateAgain, "declarations",                                                                                 \
        "{kind} {name} defined again[ (the first is at {where})]: it hides the first of the name")                     \
    row(noTemplateLoaded, "names", "no template is loaded: loadFactories makes them")

DIAG_TABLE(ObjectsMsg, objectsMessages, OBJECTS_MESSAGES)
