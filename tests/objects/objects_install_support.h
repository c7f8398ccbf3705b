#pragma once
// The game objects installed in a test as the shell installs them: their
// built-ins and methods answer, their kinds take the operations of the
// record's kinds table and the hooks below them are filled. Tests then find
// a handler by its name (scriptProviderBuiltin, scriptProviderMethod).
#include "objects/objects_install.h"
#include "script/hooks.h"

namespace objectstest {

inline void install() { scriptExportsInstall(&objectsExports); }

}  // namespace objectstest
