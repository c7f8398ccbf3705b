#include "script/expression_parser.h"

#include <cstdio>
#include <string>

#include "core/int_math.h"
#include "core/memory.h"
#include "script/builtin_registry.h"
#include "script/conversions.h"
#include "script/global_sets.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/script_messages.h"
#include "script/syntax_hints.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

// ---- name lookup ----

static Value lookupIn(VariableSet* set, Atom name) {
    int32_t i = variableSetFind(set, name);
    return i >= 0 ? set->values.data[i] : Value{typeNone, nullptr};
}
static Value defaultGlobalFind(Atom name) { return lookupIn(&scriptGlobals, name); }
static Value defaultConstantFind(Atom name) { return lookupIn(&scriptConstants, name); }

CompilerNameLookup compilerNames = {defaultGlobalFind, defaultConstantFind};

void compilerNamesReset() { compilerNames = {defaultGlobalFind, defaultConstantFind}; }

// ---- parser state ----

namespace {

// How an expression ended: at a terminator (consumed or peeked), at the end
// of the line (atom 0), or elsewhere.
struct ExprEnd {
    bool atTerminator = false;
    Atom atom = 0;
};

struct ParserState {
    int32_t depth;              // nested expressions of the line being compiled
    bool overflowed;            // the depth limit dropped the rest of the line
    bool evalLocalRefused;      // a declaration in an eval named no variable
    const Token* reportedQuotes; // the line whose quoted text was reported: one report a line
};

ParserState parser = {};

const CompilerAtoms& atoms() { return compilerState.atoms; }

const Token* tokenAt(const TokenLine& line, int32_t i) {
    return i >= 0 && i < line.count ? &line.data[i] : nullptr;
}

bool atomAt(const TokenLine& line, int32_t i, Atom atom) { return tokenAtIsAtom(line, i, atom); }

// A word token: an atom token that is not one punctuation character.
bool wordAt(const TokenLine& line, int32_t i) {
    const Token* t = tokenAt(line, i);
    return t && t->kind == tokenAtom && (t->intValue & 0xff) != 1;
}

ScriptModule* module() { return compilerState.currentModule; }

Value constAtom(Atom a) { return moduleConstAtom(module(), a); }

CodeNode* newNode(uint8_t kind) { return compilerNodeNew(kind); }

CodeNode* bindNode(CodeNode* node) {
    codeNodeBind(node);
    return node;
}

TerminatorSet terminatorOf(Atom a, Atom b = 0, Atom c = 0, bool peek = false) {
    return TerminatorSet{{a, b, c}, uint8_t(peek ? 1 : 0)};
}

// Index of the atom in a word list, -1 when absent.
int32_t wordIndex(const SharedArray<Atom>& list, Atom atom) {
    for (int32_t i = 0; i < list.count; i++)
        if (list.data[i] == atom) return i;
    return -1;
}

void logSyntax() { compilerSyntaxError(compilerState.errorLine); }

// The same with what the line most likely meant, from where the parse stopped.
void logSyntaxAt(const TokenLine& line, int32_t position) {
    compilerSyntaxError(compilerState.errorLine, syntaxHint(line, position));
}

// The opening bracket of a closing one, for the message.
const char* openerOf(Atom closing) {
    const CompilerAtoms& a = atoms();
    if (closing == a.symParenClose) return "(";
    if (closing == a.symBracketClose) return "[";
    return "{";
}

// A bracket whose closing partner the line does not hold. Left alone the
// line compiles to something else, silently.
void logUnclosed(Atom closing) {
    if (parser.overflowed) return;
    compilerError(compilerState.errorLine, ScriptMsg::unclosedBracket, openerOf(closing));
}

// Drops the rest of the line, once, with one message: past the nesting
// limit neither the parse nor the tree it builds may grow deeper.
void overflow(const TokenLine& line, int32_t* position) {
    if (!parser.overflowed) logSyntax();
    parser.overflowed = true;
    *position = line.count;
}

// Counts the levels one function adds to the nesting (recursion and every
// node that wraps the result so far) and gives them back on exit, so the
// depth of the finished tree stays within the limit.
struct Nesting {
    int32_t added = 0;
    bool deeper(const TokenLine& line, int32_t* position) {
        if (parser.overflowed || parser.depth >= kMaxExpressionDepth) {
            overflow(line, position);
            return false;
        }
        parser.depth++;
        added++;
        return true;
    }
    ~Nesting() { parser.depth -= added; }
};

CodeNode* expressionBody(const TokenLine& line, int32_t* position, const TerminatorSet& terms, int32_t minPrecedence,
                         ExprEnd* end);

CodeNode* compileExpressionEnded(const TokenLine& line, int32_t* position, const TerminatorSet& terms,
                                 int32_t minPrecedence, ExprEnd* end) {
    Nesting nesting;
    if (!nesting.deeper(line, position)) {
        *end = ExprEnd{true, 0};
        return nullptr;
    }
    return expressionBody(line, position, terms, minPrecedence, end);
}

CodeNode* nestedExpression(const TokenLine& line, int32_t* position, Atom closing) {
    ExprEnd end;
    CodeNode* node = compileExpressionEnded(line, position, terminatorOf(closing), 0, &end);
    if (end.atTerminator && end.atom == 0) logUnclosed(closing);
    return node;
}

bool atTerminator(const TokenLine& line, int32_t* position, const TerminatorSet& terms, ExprEnd* end) {
    if (!tokenAtTerminator(position, terms, line)) return false;
    *end = ExprEnd{true, compilerState.lastTerminator};
    return true;
}

}  // namespace

CodeNode* compileConstantNode(Value value) {
    CodeNode* n = newNode(nodeKindConstant);
    n->flags = nodeFlagStored;
    n->value = value;
    return bindNode(n);
}

void compileFreeEmptied(CodeNode* node) {
    if (!node) return;
    node->link = node->childA = node->childB = node->next = nullptr;
    codeNodeFree(node);
}

Atom compileCallName(const CodeNode* call) {
    if (call->value.type == typeAtom && call->value.payload) return *valueAtomCell(call->value);
    return 0;
}

// ---- literals ----

namespace {

// The tokens between two quotes as written, near enough: a blank between
// two words or numbers, none next to punctuation.
std::string quotedText(const TokenLine& line, int32_t from, int32_t to) {
    std::string text;
    for (int32_t i = from; i < to; i++) {
        const Token& t = line.data[i];
        bool punctuation = tokenIsPunctuation(t);
        if (i > from && !punctuation && !tokenIsPunctuation(line.data[i - 1])) text += ' ';
        char number[32];
        if (t.kind == tokenInteger) snprintf(number, sizeof number, "%d", t.intValue);
        else if (t.kind == tokenFloat) snprintf(number, sizeof number, "%g", double(t.floatValue));
        text += t.kind == tokenAtom ? atomName(t.atom) : number;
    }
    return text;
}

// A quote that starts no atom: words, numbers or punctuation up to the next
// quote, or no closing quote on the line.
void logBadQuote(const TokenLine& line, int32_t from) {
    // The quotes after a bad one pair up wrongly: only the first is reported.
    if (parser.reportedQuotes == line.data) return;
    parser.reportedQuotes = line.data;
    int32_t close = from;
    while (close < line.count && !tokenIsAtom(line.data[close], atoms().symQuote)) close++;
    std::string text = quotedText(line, from, close);
    if (close < line.count) compilerError(compilerState.errorLine, ScriptMsg::quotedNotOneAtom, text);
    else compilerError(compilerState.errorLine, ScriptMsg::unclosedQuote, text);
}

}  // namespace

Value compileAtomLiteral(const TokenLine& line, int32_t* position) {
    const CompilerAtoms& a = atoms();
    int32_t p = *position + 1;  // past the opening quote
    Atom result = 0;
    if (atomAt(line, p, a.symQuote)) {
        p++;
    } else if (tokenAtIsAtomKind(line, p) && atomAt(line, p + 1, a.symQuote)) {
        result = line.data[p].atom;
        p += 2;
    } else {
        logBadQuote(line, p);
    }
    *position = p;
    return constAtom(result);
}

namespace {

// Where a list item stands: the arguments of a call, the operands of a
// constructor, or the numbers of a literal list or vector.
enum class ListItem { argument, element, literalElement, component };

// Items stand side by side without a comma, so a sign glued to a number
// makes an item of its own: "f(n-1)" passes n and -1. A sign glued to the
// operand before it too ("2-1", "n-1") was meant as arithmetic in every list;
// after a blank ("n -1") only in an argument list after a name or a bracket,
// since numbers in a row ("1 -2", "{1 -2 3}") are a list.
void warnGluedSign(const TokenLine& line, int32_t position, ListItem item) {
    std::string fix = syntaxSignedNumberFix(line, position);
    if (fix.empty()) return;
    bool afterName = line.data[position - 1].kind == tokenAtom;
    if (!(item == ListItem::argument && afterName) && !syntaxSignGlued(line, position)) return;
    const Token& t = line.data[position];
    bool negative = t.kind == tokenInteger ? t.intValue < 0 : t.floatValue < 0.0f;
    std::string number = std::string(negative ? "-" : "+") + fix.substr(fix.rfind(' ') + 1);
    // A literal list or vector holds numbers as written: it does not compute.
    std::string literal = fix.substr(0, fix.find(' ')) + " " + number;
    int32_t at = compilerState.errorLine;
    switch (item) {
    case ListItem::argument: compilerWarning(at, ScriptMsg::signedArgument, number, fix); break;
    case ListItem::element: compilerWarning(at, ScriptMsg::signedElement, number, fix); break;
    case ListItem::literalElement: compilerWarning(at, ScriptMsg::signedLiteralElement, number, literal); break;
    case ListItem::component: compilerWarning(at, ScriptMsg::signedComponent, number, literal); break;
    }
}

}  // namespace

Value compileVectorLiteral(const TokenLine& line, int32_t* position) {
    float parts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t filled = 0;
    int32_t p = *position + 1;  // past the opening bar
    for (; p < line.count; p++) {
        const Token& t = line.data[p];
        if (tokenIsAtom(t, atoms().symBar)) {
            p++;
            break;
        }
        if (t.kind != tokenAtom) warnGluedSign(line, p, ListItem::component);
        if (filled < 4 && t.kind == tokenInteger) parts[filled++] = float(t.intValue);
        else if (filled < 4 && t.kind == tokenFloat) parts[filled++] = t.floatValue;
    }
    *position = p;
    return moduleConstVector(module(), Vector4{parts[0], parts[1], parts[2], parts[3]});
}

namespace {

template <typename T>
void appendElement(Value array, T element) {
    *arrayGrow(*valueTypedCell<T>(array), 1) = element;
}

// Appends every element of source converted to the array's type.
template <typename T>
void appendConverted(Value array, Value source) {
    Value scratch = tempOfType(array.type);
    valueToArrayType(array.type, valueArrayCell(scratch), source);
    SharedArray<T>* from = valueTypedCell<T>(scratch);
    SharedArray<T>* to = valueTypedCell<T>(array);
    int32_t n = from->count;
    if (n > 0) {
        T* slots = arrayGrow(*to, n);
        for (int32_t i = 0; i < n; i++) slots[i] = from->data[i];
    }
    arrayCellRelease(valueArrayCell(scratch));
}

void appendValue(Value array, Value source) {
    switch (array.type) {
    case typeIntegers: appendConverted<int32_t>(array, source); break;
    case typeFloats: appendConverted<float>(array, source); break;
    case typeVectors: appendConverted<Vector4>(array, source); break;
    case typeAtoms: appendConverted<Atom>(array, source); break;
    default: break;
    }
}

void appendNumber(Value array, const Token& t) {
    if (array.type == typeIntegers)
        appendElement<int32_t>(array, t.kind == tokenInteger ? t.intValue : floatToInt(double(t.floatValue)));
    else if (array.type == typeFloats)
        appendElement<float>(array, t.kind == tokenInteger ? float(t.intValue) : t.floatValue);
}

void appendNul(Value array) {
    switch (array.type) {
    case typeIntegers: appendElement<int32_t>(array, 0); break;
    case typeFloats: appendElement<float>(array, 0.0f); break;
    case typeAtoms: appendElement<Atom>(array, 0); break;
    case typeVectors: appendElement<Vector4>(array, Vector4{0, 0, 0, 0}); break;
    default: break;
    }
}

// A named constant's value, or the word's own atom.
Value wordValue(Atom word) {
    Value c = compilerNames.constantFind(word);
    if (c.type != typeNone && c.payload && valueTypeValid(c.type)) return c;
    return tempAtom(word);
}

}  // namespace

Value compileArrayLiteral(const TokenLine& line, int32_t* position, uint32_t arrayType) {
    const CompilerAtoms& a = atoms();
    Value array = moduleConstCell(module(), arrayType);
    bool fills = arrayType == typeIntegers || arrayType == typeFloats || arrayType == typeVectors ||
                 arrayType == typeAtoms;
    int32_t p = *position;
    bool closed = false;
    while (p < line.count) {
        const Token& t = line.data[p];
        if (tokenIsAtom(t, a.symBraceClose)) {
            p++;
            closed = true;
            break;
        }
        if (t.kind != tokenAtom) {
            warnGluedSign(line, p, ListItem::literalElement);
            if (fills) appendNumber(array, t);
            p++;
        } else if (t.atom == a.symComma) {
            p++;
        } else if (t.atom == a.kwNul) {
            if (fills) appendNul(array);
            p++;
        } else if (t.atom == a.symBar) {
            Value v = compileVectorLiteral(line, &p);
            if (fills) appendValue(array, v);
        } else if (t.atom == a.symQuote) {
            Value v = compileAtomLiteral(line, &p);
            if (fills) appendValue(array, v);
        } else {
            if (fills) appendValue(array, wordValue(t.atom));
            p++;
        }
    }
    if (!closed) logUnclosed(a.symBraceClose);
    *position = p;
    return array;
}

namespace {

// The array type a "{" literal takes from the token after it; none when the
// token starts no literal.
uint32_t arrayLiteralType(const TokenLine& line, int32_t p) {
    const CompilerAtoms& a = atoms();
    const Token* t = tokenAt(line, p);
    if (!t) return typeNone;
    if (t->kind == tokenInteger) return typeIntegers;
    if (t->kind == tokenFloat) return typeFloats;
    if (t->atom == a.symBar) return typeVectors;
    if (t->atom == a.symQuote || t->atom == a.symBraceClose) return typeAtoms;
    if (tokenIsPunctuation(*t)) return typeNone;
    Value c = compilerNames.constantFind(t->atom);
    if (c.type == typeNone || !valueTypeValid(c.type)) return typeAtoms;
    return valueIsArrayType(c.type) ? c.type : arrayTypeOf(c.type);
}

bool numericArray(uint32_t type) { return type == typeIntegers || type == typeFloats; }

Value noLiteral() { return Value{typeNone, nullptr}; }

}  // namespace

Value compileLiteral(const TokenLine& line, int32_t* position, uint32_t expected) {
    const CompilerAtoms& a = atoms();
    const Token* t = tokenAt(line, *position);
    if (!t) return noLiteral();
    auto accepts = [expected](uint32_t type) { return expected == typeNone || expected == type; };
    if (t->kind == tokenInteger) {
        if (!accepts(typeInteger)) return noLiteral();
        (*position)++;
        return moduleConstInteger(module(), t->intValue);
    }
    if (t->kind == tokenFloat) {
        if (!accepts(typeFloat)) return noLiteral();
        (*position)++;
        return moduleConstFloat(module(), t->floatValue);
    }
    if (t->atom == a.symQuote) return accepts(typeAtom) ? compileAtomLiteral(line, position) : noLiteral();
    if (t->atom == a.symBar) return accepts(typeVector) ? compileVectorLiteral(line, position) : noLiteral();
    if (t->atom == a.symBraceOpen) {
        uint32_t type = arrayLiteralType(line, *position + 1);
        if (type == typeNone) return noLiteral();
        if (expected != typeNone && expected != type) {
            if (!(numericArray(type) && numericArray(expected))) return noLiteral();
            type = expected;
        }
        int32_t p = *position + 1;
        Value v = compileArrayLiteral(line, &p, type);
        *position = p;
        return v;
    }
    if (tokenIsPunctuation(*t)) return noLiteral();
    if (compilerNames.globalFind(t->atom).type != typeNone) return noLiteral();
    Value c = compilerNames.constantFind(t->atom);
    if (c.type == typeNone || !c.payload || !valueTypeValid(c.type) || !accepts(c.type)) return noLiteral();
    Value cell = moduleConstCell(module(), c.type);
    valueAssign(cell, c);
    moduleConstantUseNote(module(), cell.payload, t->atom);
    (*position)++;
    return cell;
}

// ---- node fix-ups ----

void callNodeSetIterationFlags(CodeNode* call, int32_t report) {
    if (report == argListPlain) return;
    call->flags |= nodeFlagEach;
    if (compilerState.arrayMode == 0) call->flags |= nodeFlagModeLoop;
    else if (compilerState.arrayMode == 1) call->flags |= nodeFlagModeLast;
    if (report == argListRepeat) call->flags |= nodeFlagRepeat;
}

void declNodeSetType(CodeNode* node, Atom typeWord) { node->word = uint16_t(valueTypeByName(typeWord)); }

void compileSliceRewrite(CodeNode* node) {
    if (!node || node->kind != nodeKindBinary || !node->childB) return;
    if (node->word != opIdSubscript && node->word != opIdSubscriptRefs) return;
    bool views = node->word == opIdSubscriptRefs;
    CodeNode* index = node->childB;
    if (index->kind == nodeKindBuiltin && compileCallName(index) == atoms().kwSeqi &&
        codeNodeChainLength(index->childB) >= 2) {
        CodeNode* first = index->childB;
        node->link = first;
        node->childB = first->next;
        first->next = nullptr;
        index->childB = nullptr;
        compileFreeEmptied(index);
        node->word = views ? opIdSliceSeqRefs : opIdSliceSeq;
    } else if (index->kind == nodeKindBinary && index->word == opIdRange) {
        node->link = index->childA;
        node->childB = index->childB;
        index->childA = index->childB = nullptr;
        compileFreeEmptied(index);
        node->word = views ? opIdSliceRefs : opIdSlice;
    } else {
        return;
    }
    codeNodeBind(node);
}

// ---- operands ----

namespace {

CodeNode* callNode(const TokenLine& line, int32_t* position, Atom name) {
    int32_t report = argListPlain;
    CodeNode* call = newNode(nodeKindCall);
    call->value = constAtom(name);
    call->childB = compileArgList(line, position, atoms().symParenClose, &report);
    callNodeSetIterationFlags(call, report);
    BuiltinHandler handler = builtinLookup(name);
    if (handler) {
        codeNodeKindSet(call, nodeKindBuiltin);
        call->builtin = handler;
    }
    return bindNode(call);
}

// The bracket forms that yield element views.
void markBracketed(CodeNode* node) {
    if (!node) return;
    node->flags |= nodeFlagBracket;
    if (node->kind != nodeKindBinary) return;
    if (node->word == opIdSubscript) node->word = opIdSubscriptRefs;
    else if (node->word == opIdSlice) node->word = opIdSliceRefs;
    else if (node->word == opIdSliceSeq) node->word = opIdSliceSeqRefs;
    else return;
    codeNodeBind(node);
    compileSliceRewrite(node);
}

CodeNode* subscriptNode(const TokenLine& line, int32_t* position, CodeNode* target) {
    CodeNode* n = newNode(nodeKindBinary);
    n->word = opIdSubscript;
    n->childA = target;
    n->childB = nestedExpression(line, position, atoms().symBracketClose);
    bindNode(n);
    compileSliceRewrite(n);
    return n;
}

// The first token of an operand; null for a punctuation token that starts none.
// superCall is set by "@".
CodeNode* operandHead(const TokenLine& line, int32_t* position, bool declare, bool* superCall,
                      CodeNode** pendingLocal, bool* failed, bool* namedCall) {
    const CompilerAtoms& a = atoms();
    const Token& t = line.data[*position];
    (*position)++;
    Atom word = t.atom;
    if (word == a.symParenOpen) return nestedExpression(line, position, a.symParenClose);
    if (word == a.symBracketOpen) {
        CodeNode* inner = nestedExpression(line, position, a.symBracketClose);
        markBracketed(inner);
        return inner;
    }
    if (word == a.symAmpersand) return bindNode(newNode(nodeKindArguments));
    if (word == a.symQuestion) return bindNode(newNode(nodeKindCalledName));
    if (word == a.symDollar) return bindNode(newNode(nodeKindSelf));
    if (word == a.symStar) {
        CodeNode* n = newNode(nodeKindSelf);
        n->flags = nodeFlagCaller;
        return bindNode(n);
    }
    if (word == a.symAt) {
        *superCall = true;
        return nullptr;
    }
    if (tokenIsPunctuation(t)) {
        *failed = true;
        return nullptr;
    }
    if (atomAt(line, *position, a.symParenOpen)) {
        (*position)++;
        *namedCall = true;
        return callNode(line, position, word);
    }
    Value global = compilerNames.globalFind(word);
    if (global.type != typeNone) {
        CodeNode* n = newNode(nodeKindGlobal);
        n->flags = nodeFlagStored;
        n->value = global;
        n->slot = word;
        compilerState.declareError = declare ? 1 : 0;
        compilerState.declaredFirst = -1;
        return bindNode(n);
    }
    int32_t slot = compilerLocalFind(word);
    if (slot >= 0) {
        CodeNode* n = newNode(nodeKindLocal);
        n->flags = nodeFlagStored | nodeFlagCaller;
        n->slot = slot;
        compilerState.declareError = declare ? 1 : 0;
        compilerState.declaredFirst = slot;
        return bindNode(n);
    }
    CodeNode* n = newNode(nodeKindSelfMember);
    n->flags = nodeFlagStored;
    n->value = constAtom(word);
    if (declare) *pendingLocal = n;
    return bindNode(n);
}

// "." after an operand: a member of the result (of self without one).
CodeNode* memberNode(const TokenLine& line, int32_t* position, CodeNode* target) {
    CodeNode* member = newNode(nodeKindMember);
    member->flags = nodeFlagStored;
    member->link = target;
    const Token* t = tokenAt(line, *position);
    if (!t) {
        logSyntaxAt(line, *position);
    } else if (tokenIsAtom(*t, atoms().symParenOpen)) {
        (*position)++;
        member->childA = nestedExpression(line, position, atoms().symParenClose);
    } else {
        (*position)++;
        if (t->kind == tokenAtom) member->value = constAtom(t->atom);
    }
    return bindNode(member);
}

// "(" after an operand: a call on it, or the member just made becomes the call.
CodeNode* callOnResult(const TokenLine& line, int32_t* position, CodeNode* result, CodeNode* member,
                       bool superCall) {
    CodeNode* call;
    if (result && result == member) {
        call = member;
        codeNodeKindSet(call, nodeKindCall);
    } else {
        call = newNode(nodeKindCall);
        call->childA = result;
    }
    call->flags &= uint8_t(~nodeFlagStored);
    int32_t report = argListPlain;
    call->childB = compileArgList(line, position, atoms().symParenClose, &report);
    callNodeSetIterationFlags(call, report);
    if (superCall) call->flags |= nodeFlagSuper;
    else call->flags &= uint8_t(~nodeFlagSuper);
    return bindNode(call);
}

}  // namespace

CodeNode* compileOperand(const TokenLine& line, int32_t* position, const TerminatorSet& terms, bool declare) {
    const CompilerAtoms& a = atoms();
    TerminatorSet peek = terms;
    peek.peek = 1;
    if (tokenPeekTerminator(*position, peek, line) || !tokenAtIsAtomKind(line, *position)) return nullptr;
    bool superCall = false, failed = false, namedCall = false;
    CodeNode* pendingLocal = nullptr;
    CodeNode* result = operandHead(line, position, declare, &superCall, &pendingLocal, &failed, &namedCall);
    if (failed) return nullptr;
    if (declare && namedCall) return result;
    CodeNode* member = nullptr;
    Nesting nesting;
    while (!tokenPeekTerminator(*position, peek, line) && tokenAtIsAtomKind(line, *position)) {
        const Token& t = line.data[*position];
        bool postfix = t.atom == a.symBracketOpen || t.atom == a.symParenOpen ||
                       (t.atom == a.symDot && !atomAt(line, *position + 1, a.symDot));
        if (!postfix || !nesting.deeper(line, position)) break;
        if (t.atom == a.symDot) {
            (*position)++;
            result = member = memberNode(line, position, result);
            pendingLocal = nullptr;
        } else if (t.atom == a.symBracketOpen) {
            (*position)++;
            result = subscriptNode(line, position, result);
            member = nullptr;
        } else {
            (*position)++;
            result = callOnResult(line, position, result, member, superCall);
            member = nullptr;
        }
    }
    if (pendingLocal) {
        // An eval has no local slots beyond its parameters: the name stays a
        // member of self.
        if (compilerState.currentBranch) {
            pendingLocal->flags |= nodeFlagCaller;
            pendingLocal->slot = compilerState.localNames.count;
            compilerLocalNote(pendingLocal->slot);
            *arrayGrow(compilerState.localNames, 1) = compileCallName(pendingLocal);
        } else {
            parser.evalLocalRefused = true;
        }
    }
    return result;
}

// ---- argument lists ----

CodeNode* compileArgList(const TokenLine& line, int32_t* position, Atom closing, int32_t* report) {
    const CompilerAtoms& a = atoms();
    *report = argListPlain;
    CodeNode* first = nullptr;
    CodeNode** tail = &first;
    // A leading ":" makes the first item the count and keeps the items after
    // it; a count after an item ended by ":" ends the kept items.
    bool countNext = false, afterCount = false, leading = false;
    if (atomAt(line, *position, a.symColon)) {
        (*position)++;
        countNext = leading = true;
    }
    TerminatorSet terms = terminatorOf(closing, a.symComma, a.symColon);
    bool closed = false;
    while (*position < line.count) {
        if (atomAt(line, *position, closing)) {
            (*position)++;
            closed = true;
            break;
        }
        ExprEnd end;
        CodeNode* item = compileExpressionEnded(line, position, terms, 0, &end);
        if (!item) item = compileConstantNode(Value{typeNone, nullptr});
        if (afterCount) {
            // Items after a trailing repeat count are not kept.
            codeNodeFree(item);
            if (!parser.overflowed) logSyntaxAt(line, *position);
        } else if (countNext) {
            item->next = first;
            first = item;
            if (tail == &first) tail = &item->next;
            *report = argListRepeat;
            countNext = false;
            afterCount = !leading;
            leading = false;
        } else {
            if ((item->flags & nodeFlagBracket) && *report == argListPlain) *report = argListIterates;
            *tail = item;
            tail = &item->next;
        }
        if (!end.atTerminator && *position < line.count)
            warnGluedSign(line, *position, closing == a.symParenClose ? ListItem::argument : ListItem::element);
        if (end.atTerminator && end.atom == a.symColon && !afterCount) countNext = true;
        if (end.atTerminator && end.atom == closing) closed = true;
        if (end.atTerminator && (end.atom == closing || end.atom == 0)) break;
    }
    if (!closed) logUnclosed(closing);
    return first;
}

// ---- expressions ----

namespace {

// "INTEGER x" where x names a local or a global already: the log keeps the
// message, the channel's line says which. A parameter is a local declared
// at the branch's head.
void declaredTwice(const CodeNode* operand) {
    const CompilerState& c = compilerState;
    int32_t slot = c.declaredFirst;
    Atom name = slot >= 0 && slot < c.localNames.count ? c.localNames.data[slot] : 0;
    if (!name && operand->kind == nodeKindGlobal) name = Atom(operand->slot);
    std::string what = "a global";
    if (slot >= 0) {
        // An eval's locals are its parameters.
        int32_t params = c.currentBranch ? c.currentBranch->paramNames.count : c.localNames.count;
        int32_t at = size_t(slot) < c.localLines.size() ? c.localLines[size_t(slot)] : 0;
        what = slot < params ? "the parameter" : "the local";
        if (at > 0) what += " of line " + std::to_string(at);
    }
    compilerErrorShown(c.errorLine, diagText(ScriptMsg::localDeclaredTwice, "", ""),
                       diagText(ScriptMsg::localDeclaredTwice, name ? atomName(name) : "", what));
}

CodeNode* declaration(const TokenLine& line, int32_t* position, const TerminatorSet& terms, Atom typeWord) {
    compilerState.declareError = 0;
    parser.evalLocalRefused = false;
    CodeNode* operand = compileOperand(line, position, terms, true);
    if (!operand) {
        logSyntaxAt(line, *position);
        return nullptr;
    }
    CodeNode* decl = operand;
    if (operand->kind != nodeKindMember && operand->kind != nodeKindSelfMember) {
        decl = newNode(nodeKindConstant);
        decl->childA = operand;
    }
    if (compilerState.declareError) {
        declaredTwice(operand);
    } else if (parser.evalLocalRefused) {
        compilerError(compilerState.errorLine, ScriptMsg::localInEval);
    } else if (decl->kind == nodeKindSelfMember && (decl->flags & nodeFlagCaller)) {
        decl->kind = nodeKindDeclareLocal;
    } else {
        decl->kind = nodeKindDeclareMember;
    }
    parser.evalLocalRefused = false;
    declNodeSetType(decl, typeWord);
    return bindNode(decl);
}

// NAME "::" operand: a call becomes a call of the module's branch. A built-in
// call loses its handler: the module call keeps its module in its own cache.
CodeNode* moduleCall(const TokenLine& line, int32_t* position, const TerminatorSet& terms, Atom moduleName) {
    CodeNode* callee = compileOperand(line, position, terms, true);
    if (!callee || (callee->kind != nodeKindCall && callee->kind != nodeKindBuiltin)) return callee;
    if (!callee->childA) callee->childA = compileConstantNode(constAtom(compileCallName(callee)));
    codeNodeFree(callee->link);
    callee->link = nullptr;
    codeNodeKindSet(callee, nodeKindModuleCall);
    callee->flags &= uint8_t(~nodeFlagSuper);
    callee->value = constAtom(moduleName);
    return bindNode(callee);
}

CodeNode* interruptNode(const TokenLine& line, int32_t* position, uint8_t kind) {
    CodeNode* n = newNode(kind);
    n->childA = nestedExpression(line, position, atoms().symParenClose);
    return bindNode(n);
}

CodeNode* constructorNode(const TokenLine& line, int32_t* position, int32_t type) {
    CodeNode* n = newNode(nodeKindConstruct);
    n->word = uint16_t(type);
    int32_t report = argListPlain;
    n->childB = compileArgList(line, position, atoms().symBraceClose, &report);
    return bindNode(n);
}

CodeNode* operand(const TokenLine& line, int32_t* position, const TerminatorSet& terms) {
    const CompilerAtoms& a = atoms();
    if (atomAt(line, *position, a.kwNul)) {
        (*position)++;
        return compileConstantNode(Value{typeNone, nullptr});
    }
    int32_t before = *position;
    Value literal = compileLiteral(line, position, typeNone);
    if (*position != before) return compileConstantNode(literal);
    if (!wordAt(line, *position)) return compileOperand(line, position, terms, false);
    Atom word = line.data[*position].atom;
    int32_t type = valueTypeByName(word);
    if (type != 0) {
        (*position)++;
        if (atomAt(line, *position, a.symBraceOpen)) {
            (*position)++;
            return constructorNode(line, position, type);
        }
        return declaration(line, position, terms, word);
    }
    bool paren = atomAt(line, *position + 1, a.symParenOpen);
    if (atomAt(line, *position + 1, a.symColon) && atomAt(line, *position + 2, a.symColon)) {
        *position += 3;
        return moduleCall(line, position, terms, word);
    }
    if (paren && word == a.kwSwitch) {
        *position += 2;
        CodeNode* n = newNode(nodeKindSwitch);
        int32_t report = argListPlain;
        n->childB = compileArgList(line, position, a.symParenClose, &report);
        return bindNode(n);
    }
    if (paren && word == a.kwInterruptz) {
        *position += 2;
        return interruptNode(line, position, nodeKindInterruptZ);
    }
    if (paren && word == a.kwInterruptnz) {
        *position += 2;
        return interruptNode(line, position, nodeKindInterruptNZ);
    }
    return compileOperand(line, position, terms, false);
}

// "|" after an operand: a query or a component. Only a word that ends
// nothing is taken; without one the result is none.
CodeNode* barPostfix(const TokenLine& line, int32_t* position, const TerminatorSet& terms, CodeNode* result) {
    TerminatorSet peek = terms;
    peek.peek = 1;
    if (!wordAt(line, *position) || tokenPeekTerminator(*position, peek, line)) {
        // "a || b" reads as a query without its word, then more: none.
        if (atomAt(line, *position, atoms().symBar))
            compilerWarning(compilerState.errorLine, ScriptMsg::orReadsNone);
        codeNodeFree(result);
        return compileConstantNode(Value{typeNone, nullptr});
    }
    Atom word = line.data[*position].atom;
    (*position)++;
    int32_t query = wordIndex(compilerState.objectQueryNames, word);
    CodeNode* n = newNode(query >= 0 ? nodeKindQuery : nodeKindComponent);
    n->word = uint16_t(query >= 0 ? query : swizzleIndex(word));
    n->childA = result;
    return bindNode(n);
}

bool storedOperator(int32_t id) {
    return operatorFamily(uint16_t(id)) == ruleCompound || id == opIdTransfer;
}

CodeNode* binaryNode(int32_t id, CodeNode* left, CodeNode* right) {
    CodeNode* n;
    if (id == opIdAssign) {
        n = newNode(left && (left->flags & nodeFlagBracket) ? nodeKindAssignEach : nodeKindAssign);
    } else if (id == opIdAssignEach) {
        n = newNode(nodeKindAssignEach);
    } else {
        n = newNode(nodeKindBinary);
        n->word = uint16_t(id);
        if (storedOperator(id)) n->flags |= nodeFlagStored;
    }
    n->childA = left;
    n->childB = right;
    return bindNode(n);
}

CodeNode* expressionBody(const TokenLine& line, int32_t* position, const TerminatorSet& terms, int32_t minPrecedence,
                         ExprEnd* end) {
    const CompilerAtoms& a = atoms();
    *end = ExprEnd{};
    if (atTerminator(line, position, terms, end)) return nullptr;
    Nesting nesting;
    // Prefix operators wait innermost first, linked through next.
    CodeNode* prefixes = nullptr;
    while (tokenAtIsAtomKind(line, *position)) {
        int32_t id = wordIndex(compilerState.unaryOperatorNames, line.data[*position].atom);
        if (id < 0 || !nesting.deeper(line, position)) break;
        (*position)++;
        CodeNode* n = newNode(nodeKindUnary);
        n->word = uint16_t(id);
        n->next = prefixes;
        prefixes = n;
    }
    TerminatorSet nested = terms;
    nested.peek = 1;
    CodeNode* result = operand(line, position, nested);
    // Each prefix takes what follows it, so they are bound from the innermost out.
    while (prefixes) {
        CodeNode* n = prefixes;
        prefixes = n->next;
        n->next = nullptr;
        n->childA = result;
        result = bindNode(n);
    }
    while (!atTerminator(line, position, terms, end) && tokenAtIsAtomKind(line, *position)) {
        Atom t = line.data[*position].atom;
        if (t == a.symBar) {
            if (!nesting.deeper(line, position)) break;
            (*position)++;
            result = barPostfix(line, position, terms, result);
            continue;
        }
        if (t == a.symBracketOpen) {
            if (!nesting.deeper(line, position)) break;
            (*position)++;
            result = subscriptNode(line, position, result);
            continue;
        }
        int32_t before = *position;
        OperatorMatch match;
        if (!operatorMatch(line, position, &match)) break;
        int32_t magnitude = match.precedence < 0 ? -match.precedence : match.precedence;
        if (magnitude < minPrecedence || (magnitude == minPrecedence && match.precedence >= 0)) {
            *position = before;
            break;
        }
        if (!nesting.deeper(line, position)) break;
        int32_t afterOperator = *position;
        ExprEnd rightEnd;
        CodeNode* right = compileExpressionEnded(line, position, nested, magnitude, &rightEnd);
        // "n +" or "x++" at the end, "f += 1;": the operator reads none on its
        // right. "x--" is a minus whose right is a sign on nothing.
        int32_t empty = afterOperator;
        while (empty < *position && tokenAtIsAtomKind(line, empty) &&
               wordIndex(compilerState.unaryOperatorNames, line.data[empty].atom) >= 0)
            empty++;
        if ((!right || empty > afterOperator) && empty == *position && !parser.overflowed) {
            std::string written;
            for (int32_t i = before; i < empty; i++)
                if (const char* piece = atomName(line.data[i].atom)) written += piece;
            // Another language's step of a variable: the form meant is +=.
            if ((written == "++" || written == "--") && before > 0 && tokenAtIsAtomKind(line, before - 1) &&
                !tokenIsPunctuation(line.data[before - 1]))
                compilerWarning(compilerState.errorLine, ScriptMsg::stepOperator, written,
                                atomName(line.data[before - 1].atom), written.substr(0, 1));
            else compilerWarning(compilerState.errorLine, ScriptMsg::nothingOnRight, written);
        }
        result = binaryNode(match.id, result, right);
    }
    return result;
}

}  // namespace

CodeNode* compileExpression(const TokenLine& line, int32_t* position, const TerminatorSet& terms,
                            int32_t minPrecedence) {
    ExprEnd end;
    return compileExpressionEnded(line, position, terms, minPrecedence, &end);
}

CodeNode* compileLineExpression(const TokenLine& line, int32_t position, Atom terminator) {
    parser.depth = 0;
    parser.reportedQuotes = nullptr;
    parser.overflowed = false;
    int32_t p = position;
    int32_t errorsBefore = compilerState.errorsLogged;
    CodeNode* node = compileExpression(line, &p, terminatorOf(terminator), 0);
    // Text that is no atom leaves tokens behind; its report says it all.
    if (p < line.count && !parser.overflowed && parser.reportedQuotes != line.data) logSyntaxAt(line, p);
    // A line that compiled may still hold a mark of another language, which
    // reads as something else without a word ("||" is named where it is read).
    if (compilerState.errorsLogged == errorsBefore) {
        DiagText mark = syntaxForeignMark(line, position, false);
        if (!mark.empty()) compilerWarningText(compilerState.errorLine, mark);
    }
    return node;
}
