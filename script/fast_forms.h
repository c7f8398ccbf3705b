#pragma once
// Fast forms: what the binder installs on a node in place of its generic
// handling, each with the generic form it stands for, its twin. A fast form
// gives what its twin gives, bit for bit, and falls back to it where it
// cannot: the twin is the reference the differential tests compare with.
//   - a fast handler (the table below), twin the generic handler of the node;
//   - an integer or a float path (script/integer_path.h), twin no path: the
//     operator's handler then works the operands out itself;
//   - an argument form (ArgumentForm), twin argumentGeneral;
//   - a call on self by a constant name (selfByConstant), twin the general
//     call on self.
#include <cstdint>

#include "script/code_node.h"

struct FastHandlerForm {
    NodeHandler fast;
    NodeHandler twin;
    const char* name;
};
// Every listed fast handler: the handlers' own and each operator's forms
// (script/operator_table.h).
int32_t fastHandlerFormCount();
const FastHandlerForm& fastHandlerFormAt(int32_t i);

// The twin of a listed fast handler; null for any other handler.
NodeHandler fastFormTwin(NodeHandler handler);

// What the binder installs for a node whose generic handler is generic and
// whose chosen one is chosen: chosen when it is generic itself or a listed
// fast handler with that twin, else generic, counted as a stray.
NodeHandler fastFormAccept(NodeHandler chosen, NodeHandler generic);
// Chosen handlers not in the list with their node's generic handler as twin.
int32_t fastFormStrays();

// Off, the binder installs every fast form's twin. They start off where
// the environment says TOLMI_NO_FAST_FORMS=1, in every program that binds
// code, so a game and the whole test suite can be run both ways.
void fastFormsEnable(bool on);
bool fastFormsEnabled();
// True when the environment asks for the twins.
bool fastFormsOffByEnvironment();

// The node's fast forms (not its children's) put back to their twins.
void fastFormsStrip(CodeNode* node);
