#pragma once
// Span functions whose destination is a list of pixel addresses: lines,
// points and particle stamps collect the target words they touch and blend a
// colour into each in one call (spanTablePointColours: colour i from the
// source's pixel pointer; spanTablePointColour: the source's flat value for
// all). Nothing here tests or masks; an address listed twice is blended twice.
#include <cstdint>

#include "render/span.h"
