#pragma once
// The statement compiler: module sources of "branch" and "eval" blocks into
// script modules, the statements and blocks of branches with their local
// scopes and error recovery, and the run-time compile of a list of values
// into one eval expression.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "data/tokenizer.h"
#include "script/code_node.h"
#include "script/value.h"

struct ScriptModule;
struct EvalProgram;

// Deepest nesting of if, while and for blocks; past it the rest of the
// branch is dropped with "Unrecognised syntax".
constexpr int32_t kMaxBlockDepth = 512;

// Compiles one source into the module; fileName is the source's path, of
// which the log shows the last component. What compiled stays in the module
// whatever the errors.
void compileModuleSource(ScriptModule* module, const char* text, const char* fileName);

// Both take the header's line index in compilerState.sourceLines and return
// the index of the first line after the block, or -1 when the header is
// refused.
int32_t compileBranch(int32_t lineIndex);
int32_t compileEval(int32_t lineIndex);

// Statements from the line index up to the terminator keyword. elseSeen, when
// given, ends the list at an "else" or "elseif" line and is set then; closed
// is set when the list ended by consuming its terminator.
CodeNode* compileStatements(int32_t* lineIndex, bool* elseSeen, Atom terminator, bool* closed);

// One parameter of a header; false (nothing consumed) when the tokens there
// are none.
struct ParamDecl {
    Atom name;
    int32_t type;   // 0 for untyped and "&" parameters
    Value fallback; // the default; none without one
};
bool compileParamDecl(const TokenLine& line, int32_t* position, ParamDecl* param);

// The "compiler" line.
void compilerPragma(const TokenLine& line);

// The run-time compile: the values become one token line compiled as the
// eval's expression with the parameter names as its locals. Logging stays
// off for the rest of the run. Always true.
bool compileEvalFromValues(EvalProgram* eval, const SharedArray<Atom>& paramNames, const Value* values,
                           int32_t count);
// Frees the literals every run-time compile so far left behind (they stay for
// the run otherwise); only once none of those programs is left.
void compileRuntimeConstantsFree();

// Sets the count of an array of token cells, growing it (a shared block is
// copied first); it never shrinks the block. Always true.
bool cellArraySetCount(SharedArray<Token>& cells, int32_t n);
