/*
 * Gives a member read by constant name its float handler. The node's shape selects one of three
 * reads (through a local, on the running object, through an array element), and each has its own
 * instantiation, so the choice is not repeated at run time. A read tries memberCellQuick first;
 * only when that misses does the out-of-line search run, which may rewrite the node's cached slot.
 */
#include "script/member_path.h"

#include "script/element_path.h"
#include "script/interpreter.h"

namespace {

using namespace memberPaths;

inline FloatPathResult floatOfCell(Value v) {
    // An INTEGER is not converted: any type but FLOAT, or a null cell, answers not ok.
    if (v.type != typeFloat || !v.payload) return {0.0f, false};
    return {*valueFloatCell(v), true};
}

// The member looked for by name, out of line.
template <MemberTarget target>
[[gnu::noinline]] FloatPathResult memberFloatFound(ExecFrame* frame, CodeNode* node) {
    return floatOfCell(memberCell<target>(frame, node));
}

template <MemberTarget target>
FloatPathResult memberFloatPath(ExecFrame* frame, CodeNode* node) {
    Value v;
    if (!memberCellQuick<target>(frame, node, &v)) return memberFloatFound<target>(frame, node);
    return floatOfCell(v);
}

// Which member read the node is, when it is one a path can take.
bool memberTargetOf(const CodeNode* node, MemberTarget* target) {
    // memberName reads the atom cell unchecked, so a node without one must be turned away here.
    if (node->childA || node->value.type != typeAtom || !node->value.payload) return false;
    bool member = node->handler == nodeMember || node->handler == nodeMemberOfLocal ||
                  node->handler == nodeMemberOfElement;
    if (member && node->link && node->link->handler == nodeLocal) {
        *target = targetLocal;
        return true;
    }
    if (member && node->link && elementPathReads(node->link)) {
        *target = targetElement;
        return true;
    }
    if (node->handler == nodeSelfMember) {
        *target = targetSelf;
        return true;
    }
    return false;
}

}  // namespace

FloatPathHandler memberFloatPathChoose(const CodeNode* node) {
    MemberTarget target;
    if (!memberTargetOf(node, &target)) return nullptr;
    switch (target) {
    case targetLocal: return memberFloatPath<targetLocal>;
    case targetSelf: return memberFloatPath<targetSelf>;
    default: return memberFloatPath<targetElement>;
    }
}

bool memberPathHas(const CodeNode* node) {
    // Compares handler addresses, so a further target needs its instantiation listed here too.
    return node->floatPath == memberFloatPath<targetLocal> || node->floatPath == memberFloatPath<targetSelf> ||
           node->floatPath == memberFloatPath<targetElement>;
}

bool memberReadable(const CodeNode* node) {
    MemberTarget target;
    return memberTargetOf(node, &target);
}

Value memberReadCellOfElement(ExecFrame* frame, CodeNode* node) { return memberCellOf<targetElement>(frame, node); }
