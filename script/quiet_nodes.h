#pragma once
// Quiet code: a node whose run by its handler, whatever its operands hold,
// changes no script state, runs no script and names nothing on the
// diagnostics channel, so that leaving it out shows only in the value it
// would have given. "and" and "or" leave out such a right operand where the
// left one decides alone (script/ops_range.cpp, script/integer_path.cpp).
#include "script/code_node.h"

// Told from the kinds, operators and constants of the node's tree; a tree
// of more than a few dozen nodes counts as not quiet.
bool quietNodeIs(const CodeNode* node);
