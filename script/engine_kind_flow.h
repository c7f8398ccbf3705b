#pragma once
// Which variables hold an engine object of one class, worked out once the
// game is bound over every body of code it holds: an INSTANCE local, member
// or global whose every store is an object a call of that class gives back
// (a "new:" built-in, a getter whose signature names its result) or none.
// A store of anything else, a loop over it, an element-wise assignment, an
// argument an entry writes into, a parameter a branch may assign or a name
// the code writes by value makes the variable unknown. Members are taken by
// name over every class, globals by name over every zone.
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/atoms.h"
#include "script/call_signature.h"

struct CodeNode;

struct EngineKindFlow {
    // By the code that owns a local (a branch or an eval) and its slot.
    std::map<std::pair<const void*, int32_t>, char> locals;
    std::unordered_map<Atom, char> members;
    std::unordered_map<Atom, char> globals;
    // The locals and member names whose every declaration is INSTANCE;
    // anything else converts what it is given.
    std::map<std::pair<const void*, int32_t>, bool> instanceLocals;
    std::unordered_set<Atom> instanceMembers;
    bool membersOpen = false;  // some member may be written under a computed name
    std::unordered_set<Atom> openMembers;  // members of self's classes written so
    // What the branches of a name want of each parameter, one letter a
    // parameter (script/call_signature.h), agreed over every branch of the
    // name: an engine object of one class where the branch hands a
    // parameter it never assigns to an argument read as that class (a
    // method of an object whose class the stores tell, a built-in, another
    // branch that wants it); '.' where one of them wants nothing.
    std::unordered_map<Atom, std::string> branchWants;
    // Members (by name) and globals some store or writing call may change;
    // the rest keep the value their declaration gives.
    std::unordered_set<Atom> storedMembers;
    std::unordered_set<Atom> storedGlobals;
    std::unordered_set<Atom> quotedMembers;  // names the code may reach by value
};

// quoted: the atoms the code writes as literals, names it may reach by value.
EngineKindFlow engineKindFlowGather(const std::unordered_set<Atom>& quoted);
// The signature of what the branches of the name want of their
// parameters: no letters when nothing is known, or when an eval answers
// the name too. Valid while the flow lives.
CallSignature engineKindFlowBranchWants(const EngineKindFlow& flow, Atom name);
// The class letter (script/call_signature.h) of the engine object the node
// gives in the code of owner, '-' for none; 0 when the code does not tell.
char engineKindFlowOf(const EngineKindFlow& flow, const void* owner, const CodeNode* node);
// Whether the node reads a member of self ("Lane", "$.Lane") or a global
// that nothing in the code may change: what it reads is what its
// declaration gives.
bool engineKindFlowUnchanged(const EngineKindFlow& flow, const CodeNode* node);
