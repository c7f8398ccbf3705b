#include "script/fast_forms.h"

#include <cstdlib>
#include <cstring>

#include "script/calls.h"
#include "script/interpreter.h"
#include "script/operators.h"

#define FAST_IF_FORMS(op)                                                          \
    {nodeIfCompareReturn<op>, nodeIf, "nodeIfCompareReturn<" #op ">"},             \
    {nodeIfCompareLocalsReturn<op>, nodeIf, "nodeIfCompareLocalsReturn<" #op ">"}
#define FAST_STEP_FORMS(op, generic)                                                         \
    {nodeCompoundLocal<op>, generic, "nodeCompoundLocal<" #op ">"},                          \
    {opStepElementUnread<op>, generic, "opStepElementUnread<" #op ">"}

const FastHandlerForm fastHandlerForms[] = {
    {nodeAssignLocal, nodeAssign, "nodeAssignLocal"},
    {nodeAssignLocalUnread, nodeAssign, "nodeAssignLocalUnread"},
    {nodeAssignLocalAdd, nodeAssign, "nodeAssignLocalAdd"},
    {nodeAssignLocalSub, nodeAssign, "nodeAssignLocalSub"},
    {nodeAssignElement, nodeAssign, "nodeAssignElement"},
    {nodeAssignElementUnread, nodeAssign, "nodeAssignElementUnread"},
    {nodeAssignElementLocals, nodeAssign, "nodeAssignElementLocals"},
    {nodeAssignMember, nodeAssign, "nodeAssignMember"},
    {nodeAssignMemberOfElement, nodeAssign, "nodeAssignMemberOfElement"},
    {nodeMemberOfLocal, nodeMember, "nodeMemberOfLocal"},
    {nodeMemberOfElement, nodeMember, "nodeMemberOfElement"},
    {nodeAssignDeclared, nodeAssign, "nodeAssignDeclared"},
    {nodeIfReturn, nodeIf, "nodeIfReturn"},
    {nodeCallSelfDirect, nodeCallSelf, "nodeCallSelfDirect"},
    {nodeCallOtherDirect, nodeCallOther, "nodeCallOtherDirect"},
    {nodeCallSelfListed, nodeCallSelf, "nodeCallSelfListed"},
    {nodeCallOtherListed, nodeCallOther, "nodeCallOtherListed"},
    FAST_IF_FORMS(opIdLess),
    FAST_IF_FORMS(opIdGreater),
    FAST_IF_FORMS(opIdEqual),
    FAST_IF_FORMS(opIdNotEqual),
    FAST_IF_FORMS(opIdLessEqual),
    FAST_IF_FORMS(opIdGreaterEqual),
    FAST_STEP_FORMS(opIdAdd, opAddAssign),
    FAST_STEP_FORMS(opIdSub, opSubAssign),
    FAST_STEP_FORMS(opIdMul, opMulAssign),
    FAST_STEP_FORMS(opIdDiv, opDivAssign),
    FAST_STEP_FORMS(opIdMod, opModAssign),
    {opLogicQuietRight<opIdAnd>, opAnd, "opLogicQuietRight<opIdAnd>"},
    {opLogicQuietRight<opIdOr>, opOr, "opLogicQuietRight<opIdOr>"},
};
#undef FAST_IF_FORMS
#undef FAST_STEP_FORMS
const int32_t fastHandlerFormCount = int32_t(sizeof fastHandlerForms / sizeof fastHandlerForms[0]);

namespace {

// Made on first use, from the environment: every program that binds code,
// the engine's and the tests' alike, runs the twins where it asks for them.
struct FastFormState {
    bool enabled;
    int32_t strays;
};
FastFormState& fastForms() {
    static FastFormState state = {!fastFormsOffByEnvironment(), 0};
    return state;
}

}  // namespace

NodeHandler fastFormTwin(NodeHandler handler) {
    for (const FastHandlerForm& form : fastHandlerForms)
        if (form.fast == handler) return form.twin;
    return nullptr;
}

NodeHandler fastFormAccept(NodeHandler chosen, NodeHandler generic) {
    if (chosen == generic) return chosen;
    if (fastFormTwin(chosen) == generic) return chosen;
    fastForms().strays++;
    return generic;
}

int32_t fastFormStrays() { return fastForms().strays; }

void fastFormsEnable(bool on) { fastForms().enabled = on; }
bool fastFormsEnabled() { return fastForms().enabled; }

bool fastFormsOffByEnvironment() {
    const char* v = getenv("TOLMI_NO_FAST_FORMS");
    return v && strcmp(v, "1") == 0;
}

void fastFormsStrip(CodeNode* node) {
    node->intPath = nullptr;
    node->floatPath = nullptr;
    node->argumentForm = argumentGeneral;
    node->selfByConstant = 0;
    node->callGeneral = 0;
    codeNodePlanDrop(node);
    if (NodeHandler twin = fastFormTwin(node->handler)) node->handler = twin;
}
