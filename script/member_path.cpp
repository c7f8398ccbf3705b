#include "script/member_path.h"

#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/path_operands.h"
#include "script/script_object.h"
#include "script/variable_set.h"

namespace {

using namespace pathOperands;

enum MemberTarget { targetLocal, targetSelf };

// The node's constant name: an ATOM with a cell.
inline Atom memberName(const CodeNode* node) { return *valueAtomCell(node->value); }

// The member set the last read found. While no object has been removed
// since, the same handle still names the same live object, whose set stays
// where it is.
struct MembersFound {
    uint32_t handle;
    uint64_t removals;
    VariableSet* set;
};
// No count of removals reaches the first one's, so it never matches.
constinit MembersFound lastMembers = {0, UINT64_MAX, nullptr};

// The instances' own service checks the handle's generation itself, so a
// stale handle finds no set there either.
inline VariableSet* membersOfHandle(uint32_t handle) {
    if (objectServices.members == instanceMembersService) {
        if (lastMembers.handle == handle && lastMembers.removals == objectTable.removals) return lastMembers.set;
        VariableSet* set = instanceMembers(handle);
        if (set) lastMembers = MembersFound{handle, objectTable.removals, set};
        return set;
    }
    uint32_t object = handleLive(handle);
    return object ? objectServices.members(object) : nullptr;
}

template <MemberTarget target>
inline VariableSet* membersOf(ExecFrame* frame, const CodeNode* node) {
    if constexpr (target == targetLocal) {
        Value t;
        if (!localOf(node->link, frame, &t) || t.type != typeReference || !t.payload) return nullptr;
        return membersOfHandle(*valueHandleCell(t));
    } else {
        return membersOfHandle(frame->self);
    }
}

// The member's value, or {0, null}; a position found by name is cached.
template <MemberTarget target>
inline Value memberCell(ExecFrame* frame, CodeNode* node) {
    VariableSet* set = membersOf<target>(frame, node);
    if (!set) return Value{typeNone, nullptr};
    Atom name = memberName(node);
    int32_t s = node->slot;
    if (s < 0 || s >= set->names.count || set->names.data[s] != name) {
        s = variableSetFind(set, name);
        if (s < 0) return Value{typeNone, nullptr};
        node->slot = s;
    }
    return set->values.data[s];
}

template <MemberTarget target>
FloatPathResult memberFloatPath(ExecFrame* frame, CodeNode* node) {
    Value v = memberCell<target>(frame, node);
    if (v.type != typeFloat || !v.payload) return {0.0f, false};
    return {*valueFloatCell(v), true};
}

// Which member read the node is, when it is one a path can take.
bool memberTargetOf(const CodeNode* node, MemberTarget* target) {
    if (node->childA || node->value.type != typeAtom || !node->value.payload) return false;
    if (node->handler == nodeMember && node->link && node->link->handler == nodeLocal) {
        *target = targetLocal;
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
    return target == targetLocal ? memberFloatPath<targetLocal> : memberFloatPath<targetSelf>;
}

bool memberPathHas(const CodeNode* node) {
    return node->floatPath == memberFloatPath<targetLocal> || node->floatPath == memberFloatPath<targetSelf>;
}

bool memberReadable(const CodeNode* node) {
    MemberTarget target;
    return memberTargetOf(node, &target);
}

Value memberReadCell(ExecFrame* frame, CodeNode* node) {
    if (node->handler == nodeSelfMember) return memberCell<targetSelf>(frame, node);
    return memberCell<targetLocal>(frame, node);
}

Value memberPathCell(ExecFrame* frame, CodeNode* node) {
    if (node->floatPath == memberFloatPath<targetLocal>) return memberCell<targetLocal>(frame, node);
    if (node->floatPath == memberFloatPath<targetSelf>) return memberCell<targetSelf>(frame, node);
    return Value{typeNone, nullptr};
}
