#pragma once
// Calls and branch invocation: built-in calls bound at compile time, calls by
// name on script objects (cached call site, eval links, the class's branch
// table along its module chain, native methods), module calls with their
// catch-all branch, the running of a branch with its argument binding, and
// the calls the engine makes into scripts.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/module.h"
#include "script/value.h"

ArgumentForm argumentFormChoose(const CodeNode* node);
// The call on self by a constant name when its arguments run no script code
// (argumentsRunNoScript): the site's branch is found first and each argument
// read straight into its parameter; anything else takes the generic way.
Value* nodeCallSelfDirect(Value* out, ExecFrame* frame, CodeNode* node);
// The same for a call by a constant name on another object.
Value* nodeCallOtherDirect(Value* out, ExecFrame* frame, CodeNode* node);
// A call by a constant name whose arguments may run script code, on self with
// two or more (argumentsListable), or on another object: the arguments are
// read into a list by a plan worked out once, the branch is found after them,
// and a branch the site found before has the list bound straight into its
// parameters.
Value* nodeCallSelfListed(Value* out, ExecFrame* frame, CodeNode* node);
Value* nodeCallOtherListed(Value* out, ExecFrame* frame, CodeNode* node);
// Whether the call has at least `least` arguments, as many as it counts.
bool argumentsListable(const CodeNode* call, int32_t least);
// Whether the call has as many arguments as it counts, each of a form read
// without running script code: a local, a constant, a step of a local, or a
// node with an integer or float path (where the path fails, the call goes the
// general way before any argument has run its handler).
bool argumentsRunNoScript(const CodeNode* call);

// One name of a branch table position: the branch and the position of the
// module that defined it.
struct BranchEntry {
    Branch* branch;
    int32_t position;
};

// Entry k of every position is the branch for name k of one name list
// shared by all positions; a position sees its module and those before it.
struct BranchPosition {
    ScriptModule* module;  // null when the module is not installed
    BranchEntry* entries;
    int32_t entryCount;
};

struct BranchTable {
    BranchPosition* positions;  // one per module of the list; position 0 sees them all
    int32_t positionCount;
    SharedArray<Atom> moduleNames;       // qualified module names, in list order
    SharedArray<Branch*> newBranches;    // every "new" branch, in list order
    SharedArray<Branch*> freeBranches;   // every "free" branch, in list order
    SharedArray<EvalProgram*> evals;     // one per eval name, the last module's winning
    BranchTable* next;                   // the class builder's list of tables
};

// A resolved branch and the chain position it runs at.
struct BranchRef {
    Branch* branch;
    int32_t position;
};

// The call-site cache bit of an eval-link index.
constexpr uint32_t kSiteCacheEvalLink = 0x80000000u;

// Branch tables.
// A table over the module list, built from the installed modules.
BranchTable* branchTableNew(const Atom* moduleNames, int32_t count);
// (Re)builds the positions, "new" and "free" lists and evals from moduleNames.
void branchTableBuild(BranchTable* table);
void branchTableFree(BranchTable* table);
// The branch of the name at the position, or null; a hit moves the position
// to the defining module's and gives the name's index.
Branch* branchTableLookup(const BranchTable* table, int32_t* position, Atom name, int32_t* nameIndex);
Branch* branchTableFind(const BranchTable* table, int32_t* position, Atom name);
int32_t branchTableEvalIndex(const BranchTable* table, Atom name);
// The branch names the first module of the list sees.
void branchTableNames(const BranchTable* table, SharedArray<Atom>* names);

// Running.
// Runs one branch for a filled record; the result is the record's. Past the
// nesting limit nothing runs and the result stays none.
void branchRun(Branch* branch, CallRecord* record);
Value scriptCallDispatch(uint32_t object, CallRecord* record);
// Calls the object by an ATOM name, or by each name of an ATOMS name while
// the stop flag is clear; any other name calls nothing. after() follows
// every name, even when object is 0 and no call is made. The names are held
// by a share: a callee that changes the array cannot pull it away.
template <typename After>
void callByNames(uint32_t object, CallRecord* record, Value name, After after) {
    if (name.type == typeAtom && name.payload) {
        if (object) {
            record->target = object;
            record->calledName = *valueAtomCell(name);
            scriptCallDispatch(object, record);
        }
        after();
    } else if (name.type == typeAtoms && name.payload) {
        SharedArray<Atom> names;
        arrayShareInit(names, *valueTypedCell<Atom>(name));
        for (int32_t i = 0; i < names.count && record->stop == 0; i++) {
            if (object) {
                record->target = object;
                record->calledName = names.data[i];
                scriptCallDispatch(object, record);
            }
            after();
        }
        arrayRelease(names);
    }
}
// callByNames without a step between calls; the value is the record's result.
Value scriptCallByValue(uint32_t object, CallRecord* record, Value name);

// Pieces shared with the element-wise calls.
// The name a call node calls: child A's value or the inline constant.
Value callNameValue(CodeNode* node, ExecFrame* frame, Value* scratch);
// The module and branch of a module call, with the requested name; null
// (and none as the call's value) when there is nothing to run.
Branch* moduleCallResolve(CodeNode* node, ExecFrame* frame, Atom* requested);
// After a call of kinds 5 and 23: the running record's zone again.
void callZoneRestore(ExecFrame* frame);
// callByNames on every element of a REFERENCES target in order while the
// stop flag is clear; a dead element makes no call, but after() follows it.
template <typename After>
void callEachReference(const SharedArray<uint32_t>* targets, CallRecord* record, Value name, After after) {
    SharedArray<uint32_t> held;
    arrayShareInit(held, *targets);
    for (int32_t i = 0; i < held.count && record->stop == 0; i++)
        callByNames(handleLive(held.data[i]), record, name, after);
    arrayRelease(held);
}

// Engine entries; the record lives on the caller's stack.
Value objectCallBranch(const SharedArray<Value>* args, BranchRef ref, uint32_t object);
Value objectCallBranchNoArgs(BranchRef ref, uint32_t object);
void objectCallByName(const SharedArray<Value>* args, uint32_t object, Atom name);
BranchRef objectFindBranch(uint32_t object, Atom name);
// The "branch" query: empty when the object has no branch table.
void objectBranchNames(uint32_t object, SharedArray<Atom>* names);
