/*
 * Puts a do-nothing printer in the hook table before any dynamic initialization runs.
 */
#include "core/hooks.h"

static void consolePrintNone(void*, const char*, int32_t) {}

constinit CoreHooks coreHooks = {consolePrintNone};
