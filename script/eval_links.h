#pragma once
// Eval links: the named entries of a script object that answer calls with an
// eval's expression, ahead of the class's branches. A link either shares the
// eval's tree or holds the object's own copy, in which the object's members
// are bound in place (evals flagged for merging, classes flagged
// "optimize").
//
// Trees outlive every run that uses them: a shared link runs its eval's
// current expression (an eval compiled again is picked up by its links), and
// a tree given up while an eval runs (recompiled, unlinked, reset) is kept
// until the outermost eval run has ended. A link whose eval has no code is
// never run: a call passes on to the class's branches and native methods.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "script/script_object.h"

struct BranchTable;
struct CallRecord;
struct CodeNode;
struct EvalProgram;

struct EvalRunState {
    int32_t runDepth;       // eval runs in progress
    CodeNode** retired;     // trees given up during those runs
    int32_t retiredCount;
    int32_t retiredCapacity;
};

extern EvalRunState evalRuns;

// Fills one entry under the name. The copy is made when the object is given
// and the eval merges or the object's class is flagged "optimize".
void evalLinkSet(EvalLink* entry, Atom name, EvalProgram* eval, EventObject* object);
// The links made anew: one per eval of the branch table, in its order.
void evalLinksInit(SharedArray<EvalLink>* links, const BranchTable* table, EventObject* object);
// An existing link of the name is reused (its copy given up), else one is
// appended; then evalLinkSet.
void evalLinkAdd(SharedArray<EvalLink>* links, Atom name, EvalProgram* eval, EventObject* object);
// The link of the name loses its code, then is linked again to the class's
// eval of that name when there is one. No such link: nothing happens.
void evalLinkReset(SharedArray<EvalLink>* links, Atom name, const BranchTable* table, EventObject* object);
// Runs a linked eval for a filled call: the arguments are its locals (grown
// to its parameter count in a copy, never in the caller's array), self is
// the call's target, the result is the record's.
void evalLinkRun(CallRecord* record, const EvalLink* entry);
// The tree a run of the entry evaluates; null when there is none.
CodeNode* evalLinkExpression(const EvalLink* entry);

// Gives up a tree: freed now, or once the outermost eval run ends.
void evalTreeDrop(CodeNode* root);

// Eval links by object handle, for the call path. A link without code reads
// as the name 0, so no call finds it.
Atom evalLinkNameOf(uint32_t object, int32_t index);
void evalLinkRunOf(uint32_t object, int32_t index, CallRecord* record);
