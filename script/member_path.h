#pragma once
// Member paths: a member read `local.Name` or `Name` on the running object,
// by a constant name, handed to the float paths like a local. (An INTEGER
// member has none: a comparison with an integer constant would then take
// the integer path and lose the float one for FLOAT members.)
// The member is found by the node's cached position, checked against the
// name in one compare, so an object of another class, or one that gained
// members at run time, still reads its own member. A path that meets
// anything but a live object holding the member with the path's type
// answers not ok, having changed nothing.
#include "script/code_node.h"

// Null unless the node is such a member read.
FloatPathHandler memberFloatPathChoose(const CodeNode* node);
// The member cell a node with a member path reads (a FLOAT or INTEGER
// cell, or another type); {0, null} when it reads none.
Value memberPathCell(ExecFrame* frame, CodeNode* node);
// True when the node reads a member through a member path.
bool memberPathHas(const CodeNode* node);
// True for a member read a path can take, whatever the member's type.
bool memberReadable(const CodeNode* node);
// The member cell such a node reads, of any type; {0, null} when it reads none.
Value memberReadCell(ExecFrame* frame, CodeNode* node);
