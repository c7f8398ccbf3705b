// Linked into a test, fuzz or benchmark program, picks the window program's
// platform back-ends before main runs.
#include "shell/drivers/platform_drivers.h"

namespace {

const bool chosen = (platformDriversUse(), true);

}  // namespace
