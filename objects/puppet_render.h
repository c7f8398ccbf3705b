#pragma once
// Puppets drawn as one wide line per joint, from its parent's point to its
// own, through a matrix; and the puppet method "render".
#include <cstdint>

#include "script/hooks.h"

struct Matrix4;
struct Puppet;

// Joints whose mask shares a bit with skipMask and joints of negative width
// are left out; widths are shifted right by widthShift.
void puppetRender(const Puppet* puppet, const Matrix4& matrix, uint32_t skipMask, int32_t widthShift);

// The rows this file adds to the game objects' export record.
extern const MethodTableRows puppetRenderMethodTable;
