/*
 * Pairs every listed fast handler with its generic twin and answers questions from that one list,
 * which is built on first use from the fixed table and the operator tables. A handler picked for a
 * node passes through fastFormAccept, which keeps it only if the list confirms its twin;
 * fastFormsStrip goes the other way and puts a node back on generic handling. The on/off switch
 * and the count of strays share one state. fastFormAccept does not look at the switch, so a caller
 * has to ask fastFormsEnabled itself.
 */
#include "script/fast_forms.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "script/calls.h"
#include "script/interpreter.h"
#include "script/operators.h"

namespace {

// The fast handlers that are no operator's form, with their twins.
const FastHandlerForm handlerForms[] = {
    {nodeAssignLocal, nodeAssign, "nodeAssignLocal"},
    {nodeAssignLocalUnread, nodeAssign, "nodeAssignLocalUnread"},
    {nodeAssignLocalAdd, nodeAssign, "nodeAssignLocalAdd"},
    {nodeAssignLocalSub, nodeAssign, "nodeAssignLocalSub"},
    {nodeAssignElement, nodeAssign, "nodeAssignElement"},
    {nodeAssignElementUnread, nodeAssign, "nodeAssignElementUnread"},
    {nodeAssignElementLocals, nodeAssign, "nodeAssignElementLocals"},
    {nodeAssignElementCopy, nodeAssign, "nodeAssignElementCopy"},
    {nodeAssignMember, nodeAssign, "nodeAssignMember"},
    {nodeAssignMemberOfElement, nodeAssign, "nodeAssignMemberOfElement"},
    {nodeMemberOfLocal, nodeMember, "nodeMemberOfLocal"},
    {nodeMemberOfElement, nodeMember, "nodeMemberOfElement"},
    {nodeAssignDeclared, nodeAssign, "nodeAssignDeclared"},
    {nodeAssignDeclaredInteger, nodeAssign, "nodeAssignDeclaredInteger"},
    {nodeAssignDeclaredFloat, nodeAssign, "nodeAssignDeclaredFloat"},
    {nodeAssignDeclaredIntegerLeaf, nodeAssign, "nodeAssignDeclaredIntegerLeaf"},
    {nodeAssignDeclaredFloatLeaf, nodeAssign, "nodeAssignDeclaredFloatLeaf"},
    {nodeIfReturn, nodeIf, "nodeIfReturn"},
    {nodeCallSelfDirect, nodeCallSelf, "nodeCallSelfDirect"},
    {nodeCallOtherDirect, nodeCallOther, "nodeCallOtherDirect"},
    {nodeCallSelfListed, nodeCallSelf, "nodeCallSelfListed"},
    {nodeCallOtherListed, nodeCallOther, "nodeCallOtherListed"},
};

// The names of the operators' forms stay in the deque, which never moves one.
struct FastFormList {
    std::vector<FastHandlerForm> forms;
    // A short name may be stored inside its std::string object, so a vector that grew could move
    // it and leave the pointer in forms dangling. Copying the whole struct would also leave the
    // copy pointing at the first one's names.
    std::deque<std::string> names;
    void add(NodeHandler fast, NodeHandler twin, const char* kind, uint16_t op) {
        names.push_back(std::string(kind) + "<" + operatorTraits[op].name + ">");
        forms.push_back({fast, twin, names.back().c_str()});
    }
};

// The handlers' own forms, then each operator's by the operator table: the
// if forms of a comparison, the steps in place of a compound operator, the
// logic that leaves out a quiet right side.
const FastFormList& fastFormList() {
    static const FastFormList list = [] {
        FastFormList l;
        l.forms.assign(std::begin(handlerForms), std::end(handlerForms));
        for (uint16_t op = 0; op < operatorCount; op++) {
            // One test covers the pair: an operator with a literal form must have a locals form as
            // well, since both are listed.
            if (ifCompareForms[op].literal) {
                l.add(ifCompareForms[op].literal, nodeIf, "nodeIfCompareReturn", op);
                l.add(ifCompareForms[op].locals, nodeIf, "nodeIfCompareLocalsReturn", op);
            }
            // The name shows the operator it steps by, while the twin is the handler of op itself.
            if (compoundLocalForms[op])
                l.add(compoundLocalForms[op], operatorHandlers[op], "nodeCompoundLocal", operatorStepsBy(op));
            if (elementStepForms[op])
                l.add(elementStepForms[op], operatorHandlers[op], "opStepElementUnread", operatorStepsBy(op));
            if (elementAssignStepForms[op]) l.add(elementAssignStepForms[op], nodeAssign, "opAssignElementStep", op);
            if (quietRightForms[op]) l.add(quietRightForms[op], operatorHandlers[op], "opLogicQuietRight", op);
        }
        return l;
    }();
    return list;
}

}  // namespace

// Valid indexes run from 0 to this count less one; fastHandlerFormAt does not check them.
int32_t fastHandlerFormCount() { return int32_t(fastFormList().forms.size()); }
const FastHandlerForm& fastHandlerFormAt(int32_t i) { return fastFormList().forms[size_t(i)]; }

namespace {

// Made on first use, from the environment: every program that binds code,
// the engine's and the tests' alike, runs the twins where it asks for them.
struct FastFormState {
    bool enabled;
    int32_t strays;
};
FastFormState& fastForms() {
    // The environment is read once, on the first call; after that only fastFormsEnable changes the
    // switch.
    static FastFormState state = {!fastFormsOffByEnvironment(), 0};
    return state;
}

}  // namespace

NodeHandler fastFormTwin(NodeHandler handler) {
    for (const FastHandlerForm& form : fastFormList().forms)
        if (form.fast == handler) return form.twin;
    return nullptr;
}

NodeHandler fastFormAccept(NodeHandler chosen, NodeHandler generic) {
    // Must come first: a generic handler is not itself listed as fast, so the lookup below would
    // count it as a stray. With nodeMember as generic, nodeAssignLocal has the twin nodeAssign, so
    // nodeMember is returned and strays goes up by one.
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
    // Only the exact text "1" counts; "0", "true" or an unset variable leaves the fast forms on.
    return v && strcmp(v, "1") == 0;
}

void fastFormsStrip(CodeNode* node) {
    // A parent's float path that reads this node through its own path then finds null and answers
    // not ok, so the parent falls back too.
    node->intPath = nullptr;
    node->floatPath = nullptr;
    node->argumentForm = argumentGeneral;
    node->selfByConstant = 0;
    node->callGeneral = 0;
    codeNodePlanDrop(node);
    // A handler outside the list stays as it is, so stripping a node twice does no harm.
    if (NodeHandler twin = fastFormTwin(node->handler)) node->handler = twin;
}
