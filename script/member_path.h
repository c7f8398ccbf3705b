#pragma once
// Member paths: a member read `local.Name`, `Name` on the running object or
// `list[i].Name` on a REFERENCES element the element paths read
// (script/element_path.h), by a constant name, handed to the float paths
// like a local. (An INTEGER member has none: a comparison with an integer
// constant would then take the integer path and lose the float one for
// FLOAT members.)
// The member is found by the node's cached position, checked against the
// name in one compare, so an object of another class, or one that gained
// members at run time, still reads its own member. A path that meets
// anything but a live object holding the member with the path's type
// answers not ok, having changed nothing.
#include "script/code_node.h"
#include "script/element_target.h"
#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/path_operands.h"
#include "script/script_object.h"
#include "script/variable_set.h"

// Null unless the node is such a member read.
FloatPathHandler memberFloatPathChoose(const CodeNode* node);
// True when the node reads a member through a member path.
bool memberPathHas(const CodeNode* node);
// True for a member read a path can take, whatever the member's type.
bool memberReadable(const CodeNode* node);

namespace memberPaths {

enum MemberTarget { targetLocal, targetSelf, targetElement };


// The node's constant name: an ATOM with a cell.
inline Atom memberName(const CodeNode* node) { return *valueAtomCell(node->value); }

// The member sets the last two reads of different objects found, as code
// reading two objects in turn (a pair of bodies) does. While no object has
// been removed since, the same handle still names the same live object,
// whose set stays where it is.
struct MembersFound {
    uint32_t handle;
    uint64_t removals;
    VariableSet* set;
};
// No count of removals reaches the first one's, so they never match.
inline constinit MembersFound lastMembers[2] = {{0, UINT64_MAX, nullptr}, {0, UINT64_MAX, nullptr}};
// The entry the next set found replaces.
inline constinit uint32_t lastMembersNext = 0;

// The set of a handle among the last found; null when neither is its.
[[gnu::always_inline]] inline VariableSet* membersRecent(uint32_t handle) {
    uint64_t removals = objectTable.removals;
    if (lastMembers[0].handle == handle && lastMembers[0].removals == removals) return lastMembers[0].set;
    if (lastMembers[1].handle == handle && lastMembers[1].removals == removals) return lastMembers[1].set;
    return nullptr;
}

// The handle a REFERENCES element holds, found as the element paths find
// it: the object need not live. False for any other element or container.
inline bool elementReferenceOf(CodeNode* subscript, ExecFrame* frame, uint32_t* handle) {
    Value container;
    ElementTarget element = elementTargetOf(subscript, frame, &container);
    if (element.type != typeReference) return false;
    *handle = *static_cast<const uint32_t*>(element.cell);
    return true;
}

// The instances' own service checks the handle's generation itself, so a
// stale handle finds no set there either.
inline VariableSet* membersOfHandle(uint32_t handle) {
    if (objectServices.members == instanceMembersService) {
        if (VariableSet* recent = membersRecent(handle)) return recent;
        VariableSet* set = instanceMembers(handle);
        if (set) {
            lastMembers[lastMembersNext] = MembersFound{handle, objectTable.removals, set};
            lastMembersNext ^= 1;
        }
        return set;
    }
    uint32_t object = handleLive(handle);
    return object ? objectServices.members(object) : nullptr;
}

template <MemberTarget target>
inline VariableSet* membersOf(ExecFrame* frame, const CodeNode* node) {
    if constexpr (target == targetLocal) {
        Value t;
        if (!pathOperands::localOf(node->link, frame, &t) || t.type != typeReference || !t.payload) return nullptr;
        return membersOfHandle(*valueHandleCell(t));
    } else if constexpr (target == targetElement) {
        uint32_t handle;
        return elementReferenceOf(node->link, frame, &handle) ? membersOfHandle(handle) : nullptr;
    } else {
        return membersOfHandle(frame->self);
    }
}

// The member at the node's cached position while its name is still there.
[[gnu::always_inline]] inline bool memberAtCachedSlot(const VariableSet* set, const CodeNode* node, Value* out) {
    int32_t s = node->slot;
    if (s < 0 || s >= set->names.count || set->names.data[s] != memberName(node)) return false;
    *out = set->values.data[s];
    return true;
}

// The member's value while a set one of the last reads found and the node's
// cached position both still hold, calling nothing; false otherwise, and
// memberCell then finds it as usual. An element's object, one of many that
// code walking an array meets in turn, is looked up in the table at once.
template <MemberTarget target>
[[gnu::always_inline]] inline bool memberCellQuick(ExecFrame* frame, CodeNode* node, Value* out) {
    uint32_t handle;
    if constexpr (target == targetElement) {
        if (objectServices.members != instanceMembersService || !elementReferenceOf(node->link, frame, &handle))
            return false;
        const VariableSet* set = instanceMembers(handle);
        return set && memberAtCachedSlot(set, node, out);
    } else if constexpr (target == targetLocal) {
        Value t;
        if (!pathOperands::localOf(node->link, frame, &t) || t.type != typeReference || !t.payload) return false;
        handle = *valueHandleCell(t);
    } else {
        handle = frame->self;
    }
    if (objectServices.members != instanceMembersService) return false;
    const VariableSet* set = membersRecent(handle);
    return set && memberAtCachedSlot(set, node, out);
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

}  // namespace memberPaths

namespace memberPaths {

template <MemberTarget target>
[[gnu::always_inline]] inline Value memberCellOf(ExecFrame* frame, CodeNode* node) {
    Value v;
    if (memberCellQuick<target>(frame, node, &v)) return v;
    return memberCell<target>(frame, node);
}

}  // namespace memberPaths

// The member cell a member read a path can take reads, of any type, found
// as the paths find it; {0, null} when it reads none. A member read through
// a local or on the running object:
[[gnu::always_inline]] inline Value memberReadCell(ExecFrame* frame, CodeNode* node) {
    if (node->handler == nodeSelfMember) return memberPaths::memberCellOf<memberPaths::targetSelf>(frame, node);
    return memberPaths::memberCellOf<memberPaths::targetLocal>(frame, node);
}
// ... and one through an element (nodeMemberOfElement).
Value memberReadCellOfElement(ExecFrame* frame, CodeNode* node);
