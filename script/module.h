#pragma once
// Script modules: the compiled form of one module source (branches, evals
// and the constant pools holding every literal of its code), and the one
// module list of the running game, newest first.
#include <cstdint>

#include "core/arena.h"
#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/vector.h"
#include "script/code_node.h"
#include "script/value.h"

struct Branch {
    Atom name;
    CodeNode* body;  // first statement; the others follow through next
    SharedArray<Atom> paramNames;
    SharedArray<int32_t> paramTypes;    // 0 for an untyped or "&" parameter
    SharedArray<Value> paramDefaults;   // none without a default; cells in the module's pools
    Branch* next;
    int32_t localSlots;                 // slots a run needs, parameters included
    Atom zone;
    uint32_t soleNumberType;            // INTEGER or FLOAT for one parameter of that type, else 0
    // Whether a call may read its arguments straight into the parameters (a
    // type entry per parameter, at most 32, a body that never reads "&"):
    // 0 not yet known, 1 no, 2 yes.
    uint8_t takesDirect;
    // The parameter types' list interned once takesDirect is known (0
    // before): branches with equal lists share it, so a call site's binding
    // plan, made for a list, serves every branch of that list.
    uint32_t signature;
};

// Notes what the parameter lists say for the calls: soleNumberType.
void branchParamsNote(Branch* branch);

struct EvalProgram {
    Atom name;  // 0 for an unnamed run-time program
    CodeNode* expression;
    int32_t localCount;  // the parameters
    uint8_t merge;
    EvalProgram* next;
    Atom zone;                     // 0 for a run-time program
    SharedArray<Atom> paramNames;  // the parameters' names, a run-time program's as given
};

struct ScriptModule {
    Atom qualifiedName;  // zone ":" name
    Atom name;           // the source file's base name
    Atom zone;
    Branch* firstBranch;
    EvalProgram* firstEval;
    ScriptModule* next;
    Arena* scalarPool;  // constant cells of literals, defaults and node values
    Arena* arrayPool;   // headers of array constants
    Branch* catchAll;   // the first branch named "?", or null
    Atom sourcePath;    // the source file's full path, for diagnostics; 0 for loaded code
    uint8_t bindChecked;  // the checks after binding have run on it
};

struct ModuleList {
    ScriptModule* head;       // newest first
    ScriptModule* batchMark;  // the head before the latest batch was put in front
    SharedArray<ScriptModule*> index;  // every module in list order, from moduleIndexBuild
};

extern ModuleList moduleList;

// A new module with empty names and lists and two new pools.
ScriptModule* moduleNew();
void moduleInit(ScriptModule* module);
// Puts a batch (chained through next, newest first) in front of the list;
// the batch mark becomes the previous head, also for an empty batch.
void modulesInstallBatch(ScriptModule* batch);
ScriptModule* moduleFind(Atom qualifiedName);
ScriptModule* moduleFindInZone(Atom name, Atom zone);
void moduleIndexBuild();
void moduleSetCatchAll(ScriptModule* module);
// Frees one module that is not on the list, with its branches, evals, trees
// and pools. A listed module is referenced from branch tables and call
// caches, so it stays: false.
bool moduleFree(ScriptModule* module);
// Zeroed records, freed with branchFree and evalFree.
Branch* branchNew();
EvalProgram* evalNew();
// Free the record and every record after it in its chain.
void branchFree(Branch* branch);
void evalFree(EvalProgram* eval);
// Frees the expression tree only and zeroes expression, localCount and merge.
void evalClearCode(EvalProgram* eval);

// Constant cells in the module's pools.
Value moduleConstInteger(ScriptModule* module, int32_t v);
Value moduleConstFloat(ScriptModule* module, float v);
Value moduleConstAtom(ScriptModule* module, Atom v);
Value moduleConstVector(ScriptModule* module, Vector4 v);
// A zeroed scalar cell or an emptied array header of the type; none for type 0
// or an invalid id.
Value moduleConstCell(ScriptModule* module, uint32_t type);
// A constant cell of the module that holds a named constant's value copied
// in (the CONST row's Speed for "Speed"), and back; 0 for a plain literal.
// The notes of a module go with it.
void moduleConstantUseNote(const ScriptModule* module, const void* cell, Atom constant);
Atom moduleConstantUseOf(const void* cell);
