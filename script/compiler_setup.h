#pragma once
// The compiler's vocabulary and shared state: keyword and symbol atoms, the
// prefix-operator and query word lists, the binary operator table, token
// tests, local-name scopes and the error log "Compiler.txt". One compiler
// per process; it is not re-entrant.
#include <cstdint>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "core/diag_forms.h"
#include "core/shared_array.h"
#include "core/shared_string.h"
#include "data/tokenizer.h"

struct ScriptModule;
struct CodeNode;
struct Branch;
struct EvalProgram;

struct CompilerAtoms {
    // Blocks.
    Atom kwBranch, kwEval, kwEnd;
    // Statements.
    Atom kwIf, kwElse, kwEndif, kwElseif, kwWhile, kwEndwhile, kwFor, kwNext, kwReturn, kwBreak, kwContinue,
        kwCompiler;
    // Expressions.
    Atom kwNul, kwSwitch, kwInterruptz, kwInterruptnz, kwSeqi;
    // The words of the "compiler" line ("nul" is kwNul).
    Atom kwArray, kwLoop, kwLast;
    Atom kwInterrupt;  // reserved
    // Punctuation.
    Atom symBar, symParenOpen, symParenClose, symBracketOpen, symBracketClose, symBraceOpen, symBraceClose,
        symComma, symQuote, symDot, symDollar, symAt, symEquals, symAmpersand, symSlash, symStar, symColon,
        symQuestion, symMinus, symPlus, symPercent, symSemicolon, symLess, symGreater, symCaret;
};

// One entry of the binary operator list.
struct OperatorEntry {
    Atom first;
    Atom second;  // 0 for a one-token operator
    int32_t id;   // operator table index, or 74 / 75 for the assignments
    uint8_t binary;
    // Magnitude is the binding strength (higher binds tighter); negative
    // makes the operator right-associative.
    int32_t precedence;
    OperatorEntry* next;
};

struct OperatorMatch {
    int32_t id;
    uint8_t binary;
    int32_t precedence;
};

// An expression ends at one of up to three atoms; peek leaves the terminator
// for the caller instead of consuming it.
struct TerminatorSet {
    Atom atoms[3];
    uint8_t peek;
};

struct CompilerState {
    ScriptModule* currentModule;  // receives every literal in its constant pools
    Branch* currentBranch;
    EvalProgram* currentEval;
    TokenLines sourceLines;       // shared
    SharedArray<int32_t> sourceLineOf;  // the source line each token line begins on; empty: line index + 1
    const char* sourceText;       // the text being compiled from a file; null otherwise
    SharedArray<int32_t> sourceLineStarts;  // where source line k + 1 of sourceText begins
    SharedString fileName;        // last path component of the source, for the log
    SharedArray<Atom> localNames; // local slot i is named localNames[i]; parameters first
    std::vector<int32_t> localLines;  // the source line each local slot was declared at
    SharedArray<int32_t> scopeStack;  // local-name counts where open blocks began
    int32_t errorLine;            // token line being compiled, for the log
    int32_t arrayMode;            // element-wise calls from now on: 0 loop, 1 last, 2 nul
    uint8_t declareError;
    int32_t declaredFirst;        // with declareError: the local slot of the name, or -1 for a global
    uint8_t loggingOff;           // set by the first run-time compile, never cleared
    uint8_t logStarted;           // "Compiler.txt" was started afresh this run
    int32_t errorsLogged;         // entries written to "Compiler.txt" this run
    Atom lastTerminator;          // consumed by the last successful terminator test; 0 at line end
    uint8_t initialised;

    CompilerAtoms atoms;
    SharedArray<Atom> unaryOperatorNames;  // index = unary operator id
    SharedArray<Atom> objectQueryNames;    // index = query id
    OperatorEntry* operatorList;           // registration order
    OperatorEntry* operatorTail;
};

extern CompilerState compilerState;

// Vocabulary and operator table, once per process; later calls do nothing.
void compilerInit();
// A source compile is starting: the first one of the run starts "Compiler.txt"
// afresh. Packed-only runs and run-time compiles never touch the file.
void compilerLogStart();
// Appends an entry to the operator list.
OperatorEntry* operatorRegister(int32_t id, Atom first, Atom second, int32_t precedence);
// The first entry whose tokens stand at the position; consumes them.
bool operatorMatch(const TokenLine& line, int32_t* position, OperatorMatch* match);

// At the line's end or at an atom of the set (lastTerminator tells which);
// the matched token is consumed unless the set peeks.
bool tokenAtTerminator(int32_t* position, const TerminatorSet& set, const TokenLine& line);
bool tokenPeekTerminator(int32_t position, const TerminatorSet& set, const TokenLine& line);

// Tests on the token at index i; false outside the line.
bool tokenAtIsAtom(const TokenLine& line, int32_t i, Atom atom);
bool tokenAtIsPunctuation(const TokenLine& line, int32_t i);
bool tokenAtIsAtomKind(const TokenLine& line, int32_t i);

// The source line (from 1, blank lines counted) of a token line of the file
// being compiled.
int32_t compilerSourceLine(int32_t tokenLine);
// codeNodeNew, marked with the source line being compiled.
CodeNode* compilerNodeNew(uint8_t kind);
// Logs one error entry unless logging is off, and puts it on the
// diagnostics channel; the line is a token-line index.
void compilerErrorText(int32_t line, const DiagText& message);
template <typename... A>
void compilerError(int32_t line, DiagRow<int32_t(sizeof...(A))> row, const A&... values) {
    compilerErrorText(line, diagText(row, values...));
}
// "Unrecognised syntax": the channel's line adds the hint (when not empty),
// the log keeps the message alone.
void compilerSyntaxError(int32_t line, const DiagText& hint = {});
// An error whose log entry keeps the message alone (logged) and whose
// channel line says more (shown).
void compilerErrorShown(int32_t line, const DiagText& logged, const DiagText& shown);
// A local slot named at the token line being compiled.
void compilerLocalNote(int32_t slot);
// The source text of a token line as written (empty without a source text).
std::string compilerLineText(int32_t tokenLine);
// The text compileModuleSource compiles from (null when done), with where
// each of its lines begins, so a line's text is found at once.
void compilerSourceSet(const char* text);
// A warning on the diagnostics channel alone, at a token line of the file
// being compiled; nothing while logging is off.
void compilerWarningText(int32_t line, const DiagText& text);
template <typename... A>
void compilerWarning(int32_t line, DiagRow<int32_t(sizeof...(A))> row, const A&... values) {
    if (!compilerState.loggingOff) compilerWarningText(line, diagText(row, values...));
}
// The file diagnostics name for the source being compiled.
const char* compilerDiagFile();

void compilerScopePush();
void compilerScopePop();
// The innermost local of that name, or -1.
int32_t compilerLocalFind(Atom name);
// Takes a share of the lines and drops the share of the previous ones.
void compilerSetLines(const TokenLines& lines);
// Component index of a word after "|": x r 0, y g 1, z b 2, w a 3, else 0.
int32_t swizzleIndex(Atom word);
