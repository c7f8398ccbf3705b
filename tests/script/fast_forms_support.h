#pragma once
// The generic twin of a compiled tree: every integer and float path removed
// and every fast handler and argument form chosen at binding put back to the
// generic one, so the differential tests and the fuzz target run the same
// code both ways.
#include "script/calls.h"
#include "script/code_node.h"
#include "script/interpreter.h"

inline void stripFastForms(CodeNode* n) {
    for (; n; n = n->next) {
        n->intPath = nullptr;
        n->floatPath = nullptr;
        n->argumentForm = argumentGeneral;
        if (n->handler == nodeAssignFloatMember || n->handler == nodeAssignElement ||
            n->handler == nodeAssignElementUnread || n->handler == nodeAssignDeclared)
            n->handler = nodeAssign;
        if (n->kind == nodeKindIf) n->handler = nodeIf;
        stripFastForms(n->link);
        stripFastForms(n->childA);
        stripFastForms(n->childB);
    }
}
