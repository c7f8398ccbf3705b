#pragma once
// The limits a script run meets, each said once per script site when it
// changes a result: an array count past the element limit (the result is
// empty), a text cut at the element limit, a call nested past the depth
// guard (it yields none).
#include <cstdint>

#include "core/limits.h"

void scriptCountRefused();
void scriptTextCut();
bool scriptCallRefused();

// countWithinLimit for a count a script asked for; the line when it is not.
inline bool scriptCountFits(int64_t count) {
    if (countWithinLimit(count)) return true;
    if (count > kMaxScriptElements) scriptCountRefused();
    return false;
}
