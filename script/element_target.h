#pragma once
// The element of an INTEGERS or FLOATS container that a subscript with an
// element path of that type addresses, for a write in place, or of an
// ATOMS, REFERENCES or INSTANCES container that a subscript the element
// paths read addresses (script/element_path.h): its cell and the element's
// type, with the container. A null cell when the paths cannot take the
// container or the position. Finding it runs no script and changes nothing,
// so it may come before the source of a write is read.
#include <cstdint>

#include "script/value.h"

struct CodeNode;
struct ExecFrame;

struct ElementTarget {
    void* cell;
    uint32_t type;
};
ElementTarget elementTargetOf(CodeNode* subscript, ExecFrame* frame, Value* container);
