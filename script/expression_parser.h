#pragma once
// The expression parser: one expression of one token line to a tree of code
// nodes, by precedence climbing. Every literal lands in the constant pools of
// compilerState.currentModule, so compiled code never owns a value cell.
#include <cstdint>

#include "data/tokenizer.h"
#include "script/code_node.h"
#include "script/compiler_setup.h"
#include "script/value.h"

// What an argument list reports about its items.
enum ArgListReport : int32_t {
    argListPlain = 0,
    argListIterates = 1,  // some item is written in brackets
    argListRepeat = 2,    // a repeat count leads the list
};

// How the parser binds names to globals and constants. Globals and
// constants are declared per database above the compiler, which fills these
// in; until then a name is looked up as given in scriptGlobals and
// scriptConstants. Each answers the stored Value, or none.
struct CompilerNameLookup {
    Value (*globalFind)(Atom name);
    Value (*constantFind)(Atom name);
};
extern CompilerNameLookup compilerNames;
void compilerNamesReset();

// Deepest nesting of expressions in one line; past it the rest of the line
// is dropped with "Unrecognised syntax".
constexpr int32_t kMaxExpressionDepth = 512;

// The expression up to a terminator (consumed unless the set peeks) or the
// line's end; null when there is none.
CodeNode* compileExpression(const TokenLine& line, int32_t* position, const TerminatorSet& terminators,
                            int32_t minPrecedence);
// One operand with its postfix member access, subscripts and calls. With
// declare set, a plain name that is neither global nor local becomes a new
// local of the branch being compiled (never of an eval).
CodeNode* compileOperand(const TokenLine& line, int32_t* position, const TerminatorSet& terminators, bool declare);
// Items up to the closing atom (consumed), chained through next; a repeat
// count goes first. report receives an ArgListReport.
CodeNode* compileArgList(const TokenLine& line, int32_t* position, Atom closing, int32_t* report);
// A literal of the expected type (0: any) in the module's pools; none with
// the position unchanged when there is none.
Value compileLiteral(const TokenLine& line, int32_t* position, uint32_t expectedType);
Value compileAtomLiteral(const TokenLine& line, int32_t* position);
Value compileVectorLiteral(const TokenLine& line, int32_t* position);
// The elements up to "}" (consumed); the position stands after the "{".
Value compileArrayLiteral(const TokenLine& line, int32_t* position, uint32_t arrayType);

// Node fix-ups.
void compileSliceRewrite(CodeNode* node);
void callNodeSetIterationFlags(CodeNode* call, int32_t report);
void declNodeSetType(CodeNode* node, Atom typeWord);

// A statement's expression from the position to the end of the line (or the
// terminator, 0 for none). Tokens left after it are logged as
// "Unrecognised syntax"; the tree compiled so far is kept.
CodeNode* compileLineExpression(const TokenLine& line, int32_t position, Atom terminator);

// A constant node holding the value, bound.
CodeNode* compileConstantNode(Value value);
// Frees one node record whose operands were taken over by another node.
void compileFreeEmptied(CodeNode* node);
// The inline name of a call node as an atom; 0 when it has none.
Atom compileCallName(const CodeNode* call);
