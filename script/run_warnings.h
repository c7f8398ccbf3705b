#pragma once
// Mistakes a script makes while it runs, each named on the diagnostics
// channel at the script's file and line (once per site, by the channel).
// None of them changes what the script does.
#include <cstdint>
#include <span>
#include <string>

#include "core/atoms.h"
#include "core/diag_forms.h"
#include "script/value.h"

struct CallRecord;
struct CodeNode;
struct VariableSet;

// A warning at the node's file and line; the text alone for code without
// lines (loaded compiled or made at run time).
[[gnu::cold]] void runWarnText(const CodeNode* node, const DiagText& text);
template <typename... A>
[[gnu::cold]] void runWarnAt(const CodeNode* node, DiagRow<int32_t(sizeof...(A))> row, const A&... values) {
    runWarnText(node, diagText(row, values...));
}

// A call by one name that nothing answered, on the object of a REFERENCE or
// INSTANCE handle: a destroyed object, or a name its class does not answer,
// named with the variable the call was made on. A null handle (games test
// objects that way), a computed name that is no atom and a call one module
// further down the chain (a super call) stay quiet.
[[gnu::cold]] void runWarnUnanswered(const CodeNode* call, uint32_t handle, uint32_t type, Atom name);

// A member read by a constant name through a reference ("Best.Scroe") on a
// live object whose members hold no such name; the text names its class and
// a member that differs in letter case alone. An object whose members were
// named by position at run time (p:name) is not judged: any name may be one
// its code made.
[[gnu::cold]] void runWarnNoMember(const CodeNode* member, Value target, const VariableSet* members, Atom name);

// Argument i of the running built-in or method holds something other than
// what its handler reads ("a brush", "a sound channel"). None, a missing
// argument and a null or destroyed INSTANCE stay quiet: they read as none
// by design.
[[gnu::cold]] void callArgWarnWanted(int32_t i, const CallRecord* record, const char* wanted);
// Argument i read as a number that stands for something ("an input device
// number"): anything but a number is named, a null or destroyed object too,
// since it reads as 0; only a plain none (a missing argument) stays quiet.
[[gnu::cold]] void callArgWarnNumber(int32_t i, const CallRecord* record, const char* wanted);
// The same as callArgWarnWanted for an engine-object argument of the kind ("a sprite").
[[gnu::cold]] void callArgWarnKind(int32_t i, const CallRecord* record, int32_t kind);

// Argument i of the running built-in, written as a literal name, is none of
// the names the built-in takes ("what" says what they are: "a blend mode"),
// named as the bind check names it (script/name_args.h). Only a literal is
// named: a name the code computes may probe.
[[gnu::cold]] void callArgWarnName(int32_t i, const CallRecord* record, const char* what,
                                   std::span<const char* const> names);

// A value as a warning names it: "a sprite", "an INTEGER", "none".
std::string runValueText(Value v);
// The operand of the call's argument i as the author wrote it; empty when it
// has no name or there is no call.
std::string runSiteArgumentText(const CodeNode* call, int32_t i);
