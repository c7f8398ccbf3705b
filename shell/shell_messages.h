/*
 * Lists the shell's warnings in one macro, from which the message table and the ShellMsg names are
 * made, so a name and its text cannot drift apart.
 */
#pragma once
// The rows of the shell's messages (see core/diag_forms.h).
#include "core/diag_forms.h"

// Each row is a name, a category and a text. Callers pass the values by position, in the order the
// braces appear, so moving a field means changing its callers too. Text in square brackets
// surrounds a value that may be missing, such as the nearest name.
#define SHELL_MESSAGES(row)                                                                                            \
    row(screenSizeOutside, "settings", "{key} = {value} is outside 1..{most}: {used} is used (VISUAL)")                \
    row(noMainDatabase, "settings", "no MAIN database to install among {names}")                                       \
    row(noKeyNear, "settings", "{group} has no key {key}: {near}?")                                                    \
    row(noKeyOf, "settings", "{group} has no key {key} (its keys: {keys})")                                            \
    row(noObjectKeyNear, "settings", "{group} has no OBJECT key {key}: {near}?")                                       \
    row(noObjectKeyOf, "settings", "{group} has no OBJECT key {key} (its keys: {keys})")                               \
    row(configRowOfNoReader, "settings", "a configuration row of type {type} is read by nothing ({row})[: {hint}]")    \
    row(groupOfNoReader, "settings", "settings group {group} is read by nothing: {near}?")                                            \
    row(noInputOfDevice, "settings", "{name} is no input of the {device} ({group} {key})[: {near}?]")                  \
    row(noSoundFileName, "files", "{name} is no file name in this folder ({builtin})")                                 \
    row(soundFileRefused, "files", "refused: {reason} ({builtin})")                                                    \
    row(doesNotDecode, "files", "does not decode ({builtin})")

// A caller's ShellMsg::noKeyNear is the row of that name, so a renamed row stops its callers from
// compiling.
DIAG_TABLE(ShellMsg, shellMessages, SHELL_MESSAGES)
