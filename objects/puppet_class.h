#pragma once
// The script class "puppet" over the jointed skeletons of objects/puppet.h.

#include "script/hooks.h"

// The rows this file adds to the game objects' export record.
extern const BuiltinTable puppetBuiltinTable;
extern const MethodTableRows puppetMethodTable;
