#include "core/random.h"

// Unseeded, the generator runs as if seeded with 1.
constinit RandomState randomState = {1};
