#pragma once
// Every message the engine prints, the rows of each subsystem in one table:
// the tests check it against itself, against the code that raises its rows
// and against the guide's list of messages.
#include <span>

#include "core/core_messages.h"
#include "data/data_messages.h"
#include "objects/objects_messages.h"
#include "render/render_messages.h"
#include "script/script_messages.h"
#include "shell/shell_messages.h"

inline constexpr std::span<const DiagForm> messageTables[] = {coreMessages,   dataMessages,    scriptMessages,
                                                              renderMessages, objectsMessages, shellMessages};
