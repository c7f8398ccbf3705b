#pragma once
// The settings a game's scripts read with ini:read (data/settings.h), found
// in every body of code the game holds.
#include "data/settings.h"

SettingsReads settingsReadsGather();
