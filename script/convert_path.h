#pragma once
// Conversion paths: INTEGER{e} and FLOAT{e} of an operand with an integer
// or float path hand the converted number to the paths, as the constructor
// would convert it, without the temporary. Other operands of a scalar
// constructor are never read, by the path or the handler.
#include "script/code_node.h"

// The path of such a constructor, or null.
IntPathHandler convertIntPathChoose(const CodeNode* node);
FloatPathHandler convertFloatPathChoose(const CodeNode* node);
