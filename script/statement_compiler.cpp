#include "script/statement_compiler.h"

#include <cstring>
#include <strings.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory.h"
#include "data/hooks.h"
#include "script/builtin_registry.h"
#include "script/compiler_setup.h"
#include "script/conversions.h"
#include "script/expression_parser.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/script_messages.h"
#include "script/syntax_hints.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

struct StatementState {
    int32_t blockDepth;          // open if, while and for blocks
    std::vector<Atom> closers;   // the keyword each open statement list ends at, innermost last
    bool abandoned;              // the block limit ended the branch
    ScriptModule* runtimeConstants;  // literals of run-time compiles
    Branch** branchTail;         // where the module's next branch goes
    EvalProgram** evalTail;      // where its next eval goes
    // Lines of the branch that hold one misspelt keyword alone, with the keyword.
    std::vector<std::pair<Atom, int32_t>> misspelt;
    const TokenLine* strayLogged;  // the stray keyword line last logged: every open block meets it
    // The source line of each name's first header, of branches and of evals.
    std::unordered_map<Atom, int32_t> branchLines, evalLines;
    bool lastUnclosed;  // the last branch stopped before its end: the lines after it are its own
};

StatementState statements;

const CompilerAtoms& atoms() { return compilerState.atoms; }

int32_t lineCount() { return compilerState.sourceLines.count; }
const TokenLine& lineAt(int32_t i) { return compilerState.sourceLines.items[i]; }

// The first token's atom when it is an atom token, else 0.
Atom firstAtom(const TokenLine& line) {
    return line.count > 0 && line.data[0].kind == tokenAtom ? line.data[0].atom : 0;
}

CodeNode* bindNode(CodeNode* node) {
    codeNodeBind(node);
    return node;
}

// The last component of a path, "/" or ">" separated.
const char* lastComponent(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '>' || *p == '\\') name = p + 1;
    return name;
}

void resetLocals() {
    compilerState.localNames.count = 0;
    compilerState.localLines.clear();
    compilerState.scopeStack.count = 0;
}

// Cuts every line at its first "/" token directly followed by another.
void stripComments(TokenLines& lines) {
    Atom slash = atoms().symSlash;
    for (int32_t i = 0; i < lines.count; i++) {
        TokenLine& line = lines.items[i];
        for (int32_t k = 0; k + 1 < line.count; k++) {
            if (tokenIsAtom(line.data[k], slash) && tokenIsAtom(line.data[k + 1], slash)) {
                line.count = k;
                break;
            }
        }
    }
}

// Why a block that was never closed stopped where it did; empty when the
// stop is an error line or a stray keyword, which have their own message.
DiagText stopReason(int32_t stop) {
    if (stop >= lineCount()) return diagText(ScriptMsg::fileEndsFirst);
    Atom a = firstAtom(lineAt(stop));
    int32_t line = compilerSourceLine(stop);
    if (a == atoms().kwBranch) return diagText(ScriptMsg::nextBranchBegins, line);
    // This block's own list has ended; a closer of an enclosing one shows
    // where this block should have ended.
    const std::vector<Atom>& open = statements.closers;
    for (size_t i = 0; a != 0 && i < open.size(); i++)
        if (open[i] == a) return diagText(ScriptMsg::closerComesFirst, atomName(a), line);
    return {};
}

// "ednif at line 7 is no keyword" for a misspelt closer inside the block.
DiagText misspeltCloser(int32_t opening, Atom closer, int32_t stop) {
    for (const auto& [keyword, at] : statements.misspelt) {
        if (keyword != closer || at <= opening || at >= stop) continue;
        const TokenLine& line = lineAt(at);
        return diagText(ScriptMsg::closerMisspelt, atomName(line.data[0].atom), compilerSourceLine(at));
    }
    return {};
}

// A block opened at the line whose list stopped at stop without its closer.
void warnUnclosed(int32_t opening, const char* what, Atom closer, int32_t stop) {
    if (statements.abandoned) return;
    // A misspelt closer first, then why the block ended.
    DiagText reason = misspeltCloser(opening, closer, stop);
    DiagText then = stopReason(stop);
    if (reason.empty()) std::swap(reason, then);
    if (reason.empty()) return;
    compilerWarning(opening, ScriptMsg::blockWithoutCloser, what, atomName(closer), reason, then);
}

// "if a = b" assigns; a condition wants "==".
void warnAssignedCondition(int32_t line, const CodeNode* condition) {
    if (condition && condition->kind == nodeKindAssign)
        compilerWarning(line, ScriptMsg::assignInCondition);
}

struct StatementList {
    CodeNode* first = nullptr;
    CodeNode** tail = &first;
    void add(CodeNode* node) {
        if (!node) return;
        *tail = node;
        tail = &node->next;
    }
};

}  // namespace

bool cellArraySetCount(SharedArray<Token>& cells, int32_t n) {
    if (n < 0) n = 0;
    if (n > cells.count) {
        cellArrayExtend(cells, n - cells.count);
    } else {
        cells.count = n;
    }
    return true;
}

// ---- parameters ----

bool compileParamDecl(const TokenLine& line, int32_t* position, ParamDecl* param) {
    const CompilerAtoms& a = atoms();
    int32_t p = *position;
    auto word = [&line](int32_t i) {
        return i < line.count && line.data[i].kind == tokenAtom && (line.data[i].intValue & 0xff) != 1;
    };
    if (!word(p)) return false;
    *param = ParamDecl{line.data[p].atom, 0, Value{typeNone, nullptr}};
    int32_t type = valueTypeByName(line.data[p].atom);
    if (type == 0) {
        *position = p + 1;
        return true;
    }
    if (tokenAtIsAtom(line, p + 1, a.symAmpersand) && word(p + 2)) {
        param->name = line.data[p + 2].atom;
        *position = p + 3;
        return true;
    }
    if (!word(p + 1)) return false;
    param->name = line.data[p + 1].atom;
    param->type = type;
    p += 2;
    if (tokenAtIsAtom(line, p, a.symEquals)) {
        p++;
        if (tokenAtIsAtom(line, p, a.kwNul)) {
            p++;
        } else {
            int32_t before = p;
            param->fallback = compileLiteral(line, &p, uint32_t(type));
            // A literal of another type gives no default; it is passed over.
            if (p == before) compileLiteral(line, &p, typeNone);
        }
    }
    *position = p;
    return true;
}

namespace {

struct ParamList {
    SharedArray<Atom> names;
    SharedArray<int32_t> types;
    SharedArray<Value> defaults;
    bool typed = false;
};

// "f(INTGER a)": a word that is no type takes a parameter of its own, and
// the name after it another one.
void warnUntypedPair(const TokenLine& line, int32_t lineIndex, int32_t next, const ParamDecl& param) {
    if (param.type != 0 || !tokenAtIsAtomKind(line, next) || tokenAtIsPunctuation(line, next)) return;
    const char* word = atomName(param.name);
    const char* suggestion = syntaxTypeSuggestion(word);
    // Two plain names may be two parameters without a comma; a word in
    // capitals or near a type name was meant as a type.
    bool capitals = true;
    for (const char* c = word; *c; c++) capitals = capitals && *c >= 'A' && *c <= 'Z';
    if (!*suggestion && !capitals) return;
    compilerWarning(lineIndex, ScriptMsg::typeTakenAsParameter, word, suggestion, atomName(line.data[next].atom));
}

// Parameters from the token after "(" to ")" or the end of the line; each
// name is also a local.
void readParams(const TokenLine& line, int32_t lineIndex, int32_t* position, ParamList* params) {
    const CompilerAtoms& a = atoms();
    int32_t p = *position;
    bool closed = false;
    while (p < line.count) {
        if (tokenAtIsAtom(line, p, a.symParenClose)) {
            p++;
            closed = true;
            break;
        }
        if (tokenAtIsAtom(line, p, a.symComma)) {
            p++;
            continue;
        }
        ParamDecl param;
        if (!compileParamDecl(line, &p, &param)) {
            compilerSyntaxError(lineIndex);
            p++;
            continue;
        }
        warnUntypedPair(line, lineIndex, p, param);
        // A name reads the last local of its name: the earlier parameter's
        // argument is never read.
        if (arrayFind(params->names, param.name) >= 0)
            compilerWarning(lineIndex, ScriptMsg::parameterTwice, atomName(param.name));
        *arrayGrow(params->names, 1) = param.name;
        *arrayGrow(params->types, 1) = param.type;
        *arrayGrow(params->defaults, 1) = param.fallback;
        compilerLocalNote(compilerState.localNames.count);
        *arrayGrow(compilerState.localNames, 1) = param.name;
        if (param.type != 0) params->typed = true;
    }
    if (!closed) compilerError(lineIndex, ScriptMsg::unclosedBracket, "(");
    *position = p;
}

void releaseParams(ParamList* params) {
    arrayRelease(params->names);
    arrayRelease(params->types);
    arrayRelease(params->defaults);
}

}  // namespace

// ---- branches and evals ----

int32_t compileBranch(int32_t lineIndex) {
    CompilerState& c = compilerState;
    Branch* branch = c.currentBranch;
    c.currentEval = nullptr;
    c.errorLine = lineIndex;
    const TokenLine& header = lineAt(lineIndex);
    if (!tokenAtIsAtomKind(header, 1)) {
        compilerSyntaxError(lineIndex);
        return -1;
    }
    branch->name = header.data[1].atom;
    branch->localSlots = 0;
    resetLocals();
    statements.blockDepth = 0;
    statements.abandoned = false;
    statements.misspelt.clear();
    statements.strayLogged = nullptr;
    if (tokenAtIsAtom(header, 2, atoms().symParenOpen)) {
        int32_t p = 3;
        ParamList params;
        readParams(header, lineIndex, &p, &params);
        branch->paramNames = params.names;
        branch->paramTypes = params.types;
        branch->paramDefaults = params.defaults;
    }
    branchParamsNote(branch);
    int32_t index = lineIndex + 1;
    bool closed = false;
    branch->body = compileStatements(&index, nullptr, atoms().kwEnd, &closed);
    codeStatementsBind(branch->body);
    statements.lastUnclosed = !closed;
    if (!closed) {
        // A stray keyword inside the branch stops it too; that has its own error.
        Atom stop = index < lineCount() ? firstAtom(lineAt(index)) : 0;
        if (index >= lineCount() || stop == atoms().kwBranch) {
            std::string what = std::string("branch ") + atomName(branch->name);
            warnUnclosed(lineIndex, what.c_str(), atoms().kwEnd, index);
        }
    }
    if (c.localNames.count > branch->localSlots) branch->localSlots = c.localNames.count;
    if (branch->paramNames.count > branch->localSlots) branch->localSlots = branch->paramNames.count;
    return index;
}

namespace {

// Lines joined with ";" as ((e1 ; e2) ; e3) ...; a very long eval is joined
// in balanced halves instead, which runs the same and keeps the tree shallow.
constexpr int32_t kLinearJoinLimit = 64;

CodeNode* sequenceNode(CodeNode* left, CodeNode* right) {
    CodeNode* n = compilerNodeNew(nodeKindBinary);
    n->word = opIdSequence;
    n->childA = left;
    n->childB = right;
    return bindNode(n);
}

CodeNode* joinBalanced(CodeNode** parts, int32_t count) {
    if (count == 1) return parts[0];
    int32_t half = count / 2;
    CodeNode* left = joinBalanced(parts, half);
    return sequenceNode(left, joinBalanced(parts + half, count - half));
}

CodeNode* joinLines(SharedArray<CodeNode*>& parts) {
    if (parts.count == 0) return nullptr;
    if (parts.count > kLinearJoinLimit) return joinBalanced(parts.data, parts.count);
    CodeNode* result = parts.data[0];
    for (int32_t i = 1; i < parts.count; i++) result = sequenceNode(result, parts.data[i]);
    return result;
}

}  // namespace

int32_t compileEval(int32_t lineIndex) {
    CompilerState& c = compilerState;
    EvalProgram* eval = c.currentEval;
    c.currentBranch = nullptr;
    c.errorLine = lineIndex;
    statements.lastUnclosed = false;
    const TokenLine& header = lineAt(lineIndex);
    if (!tokenAtIsAtomKind(header, 1)) {
        compilerSyntaxError(lineIndex);
        return -1;
    }
    eval->name = header.data[1].atom;
    resetLocals();
    int32_t p = 2;
    int32_t paramCount = 0;
    if (tokenAtIsAtom(header, 2, atoms().symParenOpen)) {
        p = 3;
        ParamList params;
        readParams(header, lineIndex, &p, &params);
        paramCount = params.names.count;
        arrayRelease(eval->paramNames);
        arrayShareInit(eval->paramNames, params.names);
        bool typed = params.typed;
        releaseParams(&params);
        if (typed) {
            compilerSyntaxError(lineIndex, diagText(ScriptMsg::typedEvalParameter));
            return -1;
        }
    }
    eval->localCount = paramCount;
    if (p < header.count) {
        eval->expression = compileLineExpression(header, p, atoms().kwEnd);
        return lineIndex + 1;
    }
    SharedArray<CodeNode*> parts;
    int32_t index = lineIndex + 1;
    for (; index < lineCount(); index++) {
        const TokenLine& line = lineAt(index);
        if (firstAtom(line) == atoms().kwEnd) {
            index++;
            break;
        }
        c.errorLine = index;
        CodeNode* e = compileLineExpression(line, 0, atoms().kwEnd);
        if (e) *arrayGrow(parts, 1) = e;
    }
    eval->expression = joinLines(parts);
    arrayRelease(parts);
    if (!eval->expression) {
        compilerSyntaxError(lineIndex);
        return -1;
    }
    return index;
}

// ---- statements ----

namespace {

CodeNode* statementsIn(int32_t* index, bool* elseSeen, Atom terminator, bool* closed) {
    compilerScopePush();
    CodeNode* list = compileStatements(index, elseSeen, terminator, closed);
    compilerScopePop();
    return list;
}

// "if" and "elseif": false when the list ends at this line.
bool ifStatement(int32_t* index, Atom keyword, StatementList* out) {
    const TokenLine& line = lineAt(*index);
    int32_t lineIndex = *index;
    compilerScopePush();
    CodeNode* condition = compileLineExpression(line, 1, 0);
    if (!condition) {
        compilerError(lineIndex, ScriptMsg::ifWithoutOperand);
        compilerScopePop();
        return false;
    }
    warnAssignedCondition(lineIndex, condition);
    CodeNode* node = compilerNodeNew(nodeKindIf);
    node->link = condition;
    (*index)++;
    bool elseSeen = false, closed = false;
    node->childA = statementsIn(index, &elseSeen, atoms().kwEndif, &closed);
    if (elseSeen) node->childB = statementsIn(index, nullptr, atoms().kwEndif, &closed);
    // An "elseif" shares its "if"'s endif: the "if" tells.
    if (!closed && keyword == atoms().kwIf) warnUnclosed(lineIndex, "if", atoms().kwEndif, *index);
    compilerScopePop();
    out->add(bindNode(node));
    // The enclosing "if" ends at the same "endif", but only when this one
    // did consume it.
    if (keyword == atoms().kwElseif && closed) (*index)--;
    return true;
}

void whileStatement(int32_t* index, StatementList* out) {
    const TokenLine& line = lineAt(*index);
    int32_t lineIndex = *index;
    compilerScopePush();
    CodeNode* node = compilerNodeNew(nodeKindWhile);
    node->link = compileLineExpression(line, 1, 0);
    warnAssignedCondition(lineIndex, node->link);
    (*index)++;
    bool closed = false;
    node->childA = compileStatements(index, nullptr, atoms().kwEndwhile, &closed);
    if (closed) {
        compilerState.errorLine = *index - 1;
        node->childB = compileLineExpression(lineAt(*index - 1), 1, 0);
        warnAssignedCondition(*index - 1, node->childB);
    } else {
        warnUnclosed(lineIndex, "while", atoms().kwEndwhile, *index);
    }
    compilerScopePop();
    out->add(bindNode(node));
}

// The for header: the loop variable, the mode and the range operands, taken
// over from the header's nodes, whose records alone are freed.
void forHeader(CodeNode* node, CodeNode* header) {
    node->word = forModeElements;
    if (header->kind != nodeKindAssign) {
        node->link = header;
        // Without a collection there is nothing to walk.
        node->childB = compileConstantNode(Value{typeNone, nullptr});
        return;
    }
    CodeNode* variable = header->childA;
    CodeNode* source = header->childB;
    compileFreeEmptied(header);
    node->link = variable;
    if (source && source->kind == nodeKindBinary && source->word == opIdRange && source->childA &&
        source->childB) {
        node->word = forModeRange;
        CodeNode* from = source->childA;
        from->next = source->childB;
        compileFreeEmptied(source);
        node->childB = from;
    } else if (source && source->kind == nodeKindBuiltin && compileCallName(source) == atoms().kwSeqi &&
               codeNodeChainLength(source->childB) >= 2) {
        node->word = forModeSequence;
        node->childB = source->childB;
        compileFreeEmptied(source);
    } else {
        node->childB = source ? source : compileConstantNode(Value{typeNone, nullptr});
    }
}

// False when the list ends at this line.
bool forStatement(int32_t* index, StatementList* out) {
    const TokenLine& line = lineAt(*index);
    int32_t lineIndex = *index;
    compilerScopePush();
    CodeNode* header = compileLineExpression(line, 1, 0);
    if (!header) {
        compilerError(lineIndex, ScriptMsg::forWithoutOperand);
        compilerScopePop();
        return false;
    }
    CodeNode* node = compilerNodeNew(nodeKindFor);
    forHeader(node, header);
    (*index)++;
    bool closed = false;
    node->childA = compileStatements(index, nullptr, atoms().kwNext, &closed);
    if (!closed) warnUnclosed(lineIndex, "for", atoms().kwNext, *index);
    compilerScopePop();
    out->add(bindNode(node));
    return true;
}

// A built-in statement answers under "proc:" and its name when one is registered.
void rebindProcedure(CodeNode* node) {
    if (node->kind != nodeKindBuiltin) return;
    Atom name = compileCallName(node);
    if (!name) return;
    std::string procName = std::string("proc:") + atomName(name);
    BuiltinHandler handler = builtinLookup(atomIntern(procName.c_str()));
    if (!handler) return;
    node->value = moduleConstAtom(compilerState.currentModule, atomIntern(procName.c_str()));
    node->builtin = handler;
    codeNodeBind(node);
}

void expressionStatement(const TokenLine& line, StatementList* out) {
    CodeNode* node = compileLineExpression(line, 0, 0);
    if (!node) return;
    node->flags &= uint8_t(~nodeFlagBracket);
    rebindProcedure(node);
    out->add(node);
}

// A statement whose mistake was named already: the check of names read
// passes it by.
void namedStatement(const TokenLine& line, StatementList* out) {
    CodeNode** tail = out->tail;
    expressionStatement(line, out);
    if (*tail) (*tail)->namedAtBind = 1;
}

// A line of one word that is no local, global or constant, one edit from a
// keyword: a misspelt keyword, which would read a member and do nothing.
bool misspeltKeyword(int32_t index, StatementList* out) {
    const TokenLine& line = lineAt(index);
    if (line.count != 1 || tokenIsPunctuation(line.data[0]) || line.data[0].kind != tokenAtom) return false;
    Atom word = line.data[0].atom;
    Atom keyword = syntaxNearKeyword(word);
    if (!keyword || compilerLocalFind(word) >= 0 || compilerNames.globalFind(word).type != typeNone ||
        compilerNames.constantFind(word).type != typeNone)
        return false;
    compilerWarning(index, ScriptMsg::noStatement, atomName(word), atomName(keyword));
    statements.misspelt.emplace_back(keyword, index);
    namedStatement(line, out);
    return true;
}

bool blockKeyword(Atom a) {
    const CompilerAtoms& k = atoms();
    return a == k.kwIf || a == k.kwElseif || a == k.kwWhile || a == k.kwFor;
}

}  // namespace

CodeNode* compileStatements(int32_t* index, bool* elseSeen, Atom terminator, bool* closed) {
    const CompilerAtoms& k = atoms();
    StatementList list;
    *closed = false;
    statements.blockDepth++;
    statements.closers.push_back(terminator);
    while (*index < lineCount() && !statements.abandoned) {
        const TokenLine& line = lineAt(*index);
        compilerState.errorLine = *index;
        Atom a = firstAtom(line);
        if (a != 0 && a == terminator) {
            (*index)++;
            *closed = true;
            break;
        }
        if (a != 0 && (a == k.kwElse || a == k.kwElseif) && elseSeen) {
            *elseSeen = true;
            break;
        }
        if (a != 0 && blockKeyword(a) && statements.blockDepth > kMaxBlockDepth) {
            compilerSyntaxError(*index);
            statements.abandoned = true;
            break;
        }
        if (a == 0) {
            expressionStatement(line, &list);
        } else if (a == k.kwReturn) {
            CodeNode* node = compilerNodeNew(nodeKindReturn);
            node->childA = compileLineExpression(line, 1, 0);
            list.add(bindNode(node));
        } else if (a == k.kwElse) {
            // The else-part of an "if" starts past its "else" line.
            if (line.count > 1) compilerWarning(*index, ScriptMsg::elseIgnoresRest);
        } else if (a == k.kwIf || a == k.kwElseif) {
            if (!ifStatement(index, a, &list)) break;
            continue;
        } else if (a == k.kwBreak || a == k.kwContinue) {
            list.add(bindNode(compilerNodeNew(a == k.kwBreak ? nodeKindBreak : nodeKindContinue)));
        } else if (a == k.kwWhile) {
            whileStatement(index, &list);
            continue;
        } else if (a == k.kwFor) {
            if (!forStatement(index, &list)) break;
            continue;
        } else if (a == k.kwCompiler) {
            compilerPragma(line);
        } else if (a == k.kwInterrupt) {
            compilerWarning(*index, ScriptMsg::interruptDoesNothing);
            namedStatement(line, &list);
        } else if (a == k.kwBranch || a == k.kwEnd || a == k.kwEndwhile || a == k.kwEndif) {
            // One stray keyword ends every open block it meets; it is one error.
            if (statements.strayLogged != &line) {
                compilerError(*index, ScriptMsg::unexpectedKeyword, atomName(a));
                statements.strayLogged = &line;
            }
            break;
        } else if (!misspeltKeyword(*index, &list)) {
            expressionStatement(line, &list);
        }
        (*index)++;
    }
    statements.blockDepth--;
    statements.closers.pop_back();
    return list.first;
}

void compilerPragma(const TokenLine& line) {
    const CompilerAtoms& k = atoms();
    if (!tokenAtIsAtom(line, 1, k.kwArray)) return;
    if (tokenAtIsAtom(line, 2, k.kwLoop)) compilerState.arrayMode = 0;
    else if (tokenAtIsAtom(line, 2, k.kwLast)) compilerState.arrayMode = 1;
    else if (tokenAtIsAtom(line, 2, k.kwNul)) compilerState.arrayMode = 2;
}

// ---- module sources ----

namespace {

// The tails are found once per source, so a source of many blocks appends
// each in constant time.
void findTails(ScriptModule* module) {
    Branch** branch = &module->firstBranch;
    while (*branch) branch = &(*branch)->next;
    statements.branchTail = branch;
    EvalProgram** eval = &module->firstEval;
    while (*eval) eval = &(*eval)->next;
    statements.evalTail = eval;
}

void appendBranch(Branch* branch) {
    *statements.branchTail = branch;
    statements.branchTail = &branch->next;
}

void appendEval(EvalProgram* eval) {
    *statements.evalTail = eval;
    statements.evalTail = &eval->next;
}

// A second block of one name in one source. Of two branches, calls on an
// object run the later, a module call the first; of two evals, calls on an
// object run the later, e:link of the module's eval the first; of a branch
// and an eval, calls on an object run the eval, a module call the branch.
// All stay, as written.
void noteBlockName(const ScriptModule* module, Atom name, int32_t index, bool eval) {
    int32_t line = compilerSourceLine(index);
    auto& own = eval ? statements.evalLines : statements.branchLines;
    auto& other = eval ? statements.branchLines : statements.evalLines;
    auto [at, first] = own.emplace(name, line);
    if (!first) {
        if (eval)
            compilerWarning(index, ScriptMsg::evalAgain, atomName(name), at->second, atomName(module->qualifiedName));
        else
            compilerWarning(index, ScriptMsg::branchAgain, atomName(name), at->second, atomName(module->name));
        return;
    }
    auto beside = other.find(name);
    if (beside == other.end()) return;
    compilerWarning(index, ScriptMsg::branchBesideEval, eval ? "eval" : "branch", atomName(name),
                    eval ? "branch" : "eval", beside->second, atomName(module->name));
}

// A source of the Object folder holds class rows beside its branches.
bool holdsRecords(const char* path) {
    for (const char* p = path; p && *p; p++) {
        bool start = p == path || p[-1] == '/' || p[-1] == '>' || p[-1] == '\\';
        if (start && !strncasecmp(p, "Object", 6) && (p[6] == '/' || p[6] == '>' || p[6] == '\\')) return true;
    }
    return false;
}

// "function": the head of a routine as other languages write it, or branch
// misspelt; empty otherwise.
const char* branchWordMeant(Atom word) {
    const char* text = word ? atomName(word) : nullptr;
    if (!text) return "";
    static const char* const foreign[] = {"function", "func", "def", "fn", "sub", "proc", "procedure", "void", "method"};
    bool meant = syntaxOneEdit(text, "branch");
    for (const char* f : foreign) meant = meant || !strcmp(text, f);
    return meant ? text : "";
}

// Lines outside any branch or eval from the index on: named once, at the
// first of them, except in record files. A "compiler" line there is named
// on its own.
int32_t skipStrayLines(int32_t index, bool records) {
    int32_t first = -1;
    for (; index < lineCount(); index++) {
        Atom a = firstAtom(lineAt(index));
        if (a != 0 && (a == atoms().kwBranch || a == atoms().kwEval)) break;
        if (lineAt(index).count == 0) continue;
        if (a != 0 && a == atoms().kwCompiler) {
            compilerWarning(index, ScriptMsg::compilerLineOutside);
            continue;
        }
        if (first < 0) first = index;
    }
    if (first >= 0 && !records && !statements.lastUnclosed)
        compilerWarning(first, ScriptMsg::textOutside, branchWordMeant(firstAtom(lineAt(first))));
    return index;
}

// One block at the line; the index after it, or -1 when it was refused.
int32_t compileBlock(ScriptModule* module, int32_t index, Atom keyword) {
    CompilerState& c = compilerState;
    int32_t next;
    if (keyword == atoms().kwBranch) {
        Branch* branch = branchNew();
        c.currentBranch = branch;
        next = compileBranch(index);
        c.currentBranch = nullptr;
        if (next < 0) {
            branchFree(branch);
            return -1;
        }
        branch->zone = module->zone;
        appendBranch(branch);
        noteBlockName(module, branch->name, index, false);
    } else {
        EvalProgram* eval = evalNew();
        c.currentEval = eval;
        next = compileEval(index);
        c.currentEval = nullptr;
        if (next < 0) {
            evalFree(eval);
            return -1;
        }
        eval->zone = module->zone;
        appendEval(eval);
        noteBlockName(module, eval->name, index, true);
    }
    busySignalRedraw(0);
    return next;
}

}  // namespace

void compileModuleSource(ScriptModule* module, const char* text, const char* fileName) {
    CompilerState& c = compilerState;
    compilerInit();
    compilerLogStart();
    c.arrayMode = 0;
    c.currentBranch = nullptr;
    c.currentEval = nullptr;
    c.currentModule = module;
    SharedString name;  // the text may be the old name's own
    stringFromText(name, lastComponent(fileName ? fileName : ""));
    arrayRelease(c.fileName);
    c.fileName = name;
    compilerSourceSet(text);
    TokenLines lines = tokenizeLines(text ? text : "", &c.sourceLineOf);
    stripComments(lines);
    compilerSetLines(lines);
    tokenLinesRelease(lines);
    // Literal conversions use temporaries; none outlives the compile.
    tempMark();
    findTails(module);
    int32_t index = 0;
    statements.branchLines.clear();
    statements.evalLines.clear();
    statements.lastUnclosed = false;
    bool records = holdsRecords(compilerDiagFile());
    while (index < lineCount()) {
        index = skipStrayLines(index, records);
        if (index >= lineCount()) break;
        index = compileBlock(module, index, firstAtom(lineAt(index)));
        if (index < 0) break;
    }
    tempRewind();
    resetLocals();
    TokenLines none = {};
    compilerSetLines(none);
    arrayRelease(c.sourceLineOf);
    compilerSourceSet(nullptr);
}

// ---- run-time compiles ----

namespace {

void pushToken(SharedArray<Token>& line, Token t) { *cellArrayAppend(line) = t; }

void pushWord(SharedArray<Token>& line, Atom a) { pushToken(line, tokenMakeAtom(a, false)); }

void pushPunct(SharedArray<Token>& line, Atom a) { pushToken(line, tokenMakeAtom(a, true)); }

void pushVector(SharedArray<Token>& line, const Vector4& v) {
    pushPunct(line, atoms().symBar);
    pushToken(line, tokenMakeFloat(v.x));
    pushToken(line, tokenMakeFloat(v.y));
    pushToken(line, tokenMakeFloat(v.z));
    pushToken(line, tokenMakeFloat(v.w));
    pushPunct(line, atoms().symBar);
}

// The token form of one value; FLOATS, ARRAY, INSTANCE and INSTANCES add nothing.
void pushValue(SharedArray<Token>& line, Value v) {
    if (!v.payload || !valueTypeValid(v.type)) return;
    const CompilerAtoms& k = atoms();
    switch (v.type) {
    case typeInteger: pushToken(line, tokenMakeInteger(*valueIntegerCell(v))); return;
    case typeFloat: pushToken(line, tokenMakeFloat(*valueFloatCell(v))); return;
    case typeVector: pushVector(line, *valueVectorCell(v)); return;
    case typeAtom: pushWord(line, *valueAtomCell(v)); return;
    case typeReference: pushWord(line, valueToAtom(v)); return;
    case typeIntegers:
    case typeVectors:
    case typeAtoms:
    case typeReferences: break;
    default: return;
    }
    pushPunct(line, k.symBraceOpen);
    const ArrayCell* cell = valueArrayCell(v);
    for (int32_t i = 0; cell->data && i < cell->count; i++) {
        if (v.type == typeIntegers) pushToken(line, tokenMakeInteger(static_cast<int32_t*>(cell->data)[i]));
        else if (v.type == typeVectors) pushVector(line, static_cast<Vector4*>(cell->data)[i]);
        else if (v.type == typeAtoms) pushWord(line, static_cast<Atom*>(cell->data)[i]);
        else pushWord(line, referenceClassName(static_cast<uint32_t*>(cell->data)[i]));
    }
    pushPunct(line, k.symBraceClose);
}

}  // namespace

bool compileEvalFromValues(EvalProgram* eval, const SharedArray<Atom>& paramNames, const Value* values,
                           int32_t count) {
    CompilerState& c = compilerState;
    compilerInit();
    c.currentEval = eval;
    c.currentBranch = nullptr;
    c.loggingOff = 1;
    // Run-time code keeps its literals in a module of its own, which lives
    // as long as the programs do: the run.
    if (!statements.runtimeConstants) statements.runtimeConstants = moduleNew();
    ScriptModule* previous = c.currentModule;
    c.currentModule = statements.runtimeConstants;
    SharedArray<Token> line;
    for (int32_t i = 0; values && i < count; i++) pushValue(line, values[i]);
    resetLocals();
    for (int32_t i = 0; i < paramNames.count; i++) *arrayGrow(c.localNames, 1) = paramNames.data[i];
    c.errorLine = 0;
    eval->expression = compileLineExpression(line, 0, atoms().kwEnd);
    eval->localCount = paramNames.count;
    eval->zone = 0;
    arrayRelease(line);
    resetLocals();
    c.currentEval = nullptr;
    c.currentModule = previous;
    return true;
}

void compileRuntimeConstantsFree() {
    moduleFree(statements.runtimeConstants);
    statements.runtimeConstants = nullptr;
}
