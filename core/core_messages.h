/*
 * Lists core's message rows once, as a macro that DIAG_TABLE expands into both the CoreMsg ids and
 * the coreMessages array, so the two cannot fall out of order.
 */
#pragma once
// The rows of core's messages (see core/diag_forms.h).
#include "core/diag_forms.h"

// A row's position is its index in the table, and values fill slots by first appearance:
// objectTableFull takes the live count, then the retired one.
#define CORE_MESSAGES(row)                                                                                             \
    row(notWritten, "files", "not written: {why}")                                                                     \
    row(objectTableFull, "limits",                                                                                     \
        "object table full ({live} objects, {retired} slots retired): the new object is none")                         \
    row(moreNotShown, "channel", "tolmi: {count} more diagnostic{s} were not shown")                             \
    row(nearName, "names", "{near}?")                                                                                  \
    row(wordsTaken, "names", "it takes {words}")                                                                       \
    row(namesHeld, "names", "there are {names}")

DIAG_TABLE(CoreMsg, coreMessages, CORE_MESSAGES)
