/*
 * Builds the compiler's vocabulary and keeps the state that token tests, local names and error
 * reports share through the global compilerState. compilerInit has to run first: until then the
 * operator list is empty and operatorMatch finds nothing. Callers give token line indexes, which
 * compilerSourceLine turns into source lines before they are shown or stored. The error functions
 * meet in errorLogged, which writes the log entry and then raises the diagnostic.
 * compilerSourceSet records where source lines begin, and compilerLineText cuts text out at those
 * positions.
 */
#include "script/compiler_setup.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/int_math.h"
#include "core/log_sink.h"
#include "core/memory.h"
#include "script/code_node.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/script_messages.h"

CompilerState compilerState = {};

namespace {

// The prefix words by unary operator id.
constexpr std::array<const char*, operatorUnaryCount> unaryWords = [] {
    std::array<const char*, operatorUnaryCount> words{};
    for (uint16_t op = 0; op < operatorUnaryCount; op++) words[op] = operatorTraits[op].spelling;
    return words;
}();

// A word's position becomes its index in objectQueryNames and so its query id; inserting or
// reordering words renumbers the queries.
const char* const queryWords[] = {
    "type", "name", "replica", "class", "props", "array", "branch", "zone", "fullname", "owner",
};

struct OperatorSpelling {
    uint16_t id;
    const char* spelling;
    int32_t precedence;
};

// Spellings beside the one an operator has in the operator table.
const OperatorSpelling otherSpellings[] = {{opIdAppend, "append", 30}};

// Two punctuation characters are read as two tokens.
bool spelledInTwoTokens(const char* s) {
    // The tests run left to right, so s[2] is read only when two characters stand before it. "=="
    // passes, "+" and "append" do not. The casts are needed because ispunct does not accept
    // negative character values.
    return s[0] && s[1] && !s[2] && ispunct(static_cast<unsigned char>(s[0])) &&
           ispunct(static_cast<unsigned char>(s[1]));
}

void spellingRegister(const OperatorSpelling& o) {
    if (!spelledInTwoTokens(o.spelling)) {
        operatorRegister(o.id, atomIntern(o.spelling), 0, o.precedence);
        return;
    }
    const char first[2] = {o.spelling[0], 0}, second[2] = {o.spelling[1], 0};
    operatorRegister(o.id, atomIntern(first), atomIntern(second), o.precedence);
}

// The binary operators' spellings: matching takes the first entry in this
// order, so every two-token spelling stands before the one-token ones.
void spellingsRegister() {
    // The first pass registers spellings of the form "<=", the second those like "<". The other
    // way round, operatorMatch would take "<" and leave "=" unread.
    for (bool twoTokens : {true, false})
        for (uint16_t op = operatorUnaryCount; op < operatorCount; op++) {
            const OperatorTraits& t = operatorTraits[op];
            if (t.spelling && spelledInTwoTokens(t.spelling) == twoTokens)
                spellingRegister({t.id, t.spelling, t.precedence});
        }
    for (const OperatorSpelling& o : otherSpellings) spellingRegister(o);
}

// A field left out here would stay 0, which tokenPeekTerminator skips as an unused place, so a
// terminator built from it would never match.
void internAtoms(CompilerAtoms& a) {
    a.kwBranch = atomIntern("branch");
    a.kwEval = atomIntern("eval");
    a.kwEnd = atomIntern("end");
    a.kwIf = atomIntern("if");
    a.kwElse = atomIntern("else");
    a.kwEndif = atomIntern("endif");
    a.kwElseif = atomIntern("elseif");
    a.kwWhile = atomIntern("while");
    a.kwEndwhile = atomIntern("endwhile");
    a.kwFor = atomIntern("for");
    a.kwNext = atomIntern("next");
    a.kwReturn = atomIntern("return");
    a.kwBreak = atomIntern("break");
    a.kwContinue = atomIntern("continue");
    a.kwCompiler = atomIntern("compiler");
    a.kwNul = atomIntern("nul");
    a.kwSwitch = atomIntern("switch");
    a.kwInterruptz = atomIntern("interruptz");
    a.kwInterruptnz = atomIntern("interruptnz");
    a.kwSeqi = atomIntern("seqi");
    a.kwArray = atomIntern("array");
    a.kwLoop = atomIntern("loop");
    a.kwLast = atomIntern("last");
    a.kwInterrupt = atomIntern("interrupt");
    a.symBar = atomIntern("|");
    a.symParenOpen = atomIntern("(");
    a.symParenClose = atomIntern(")");
    a.symBracketOpen = atomIntern("[");
    a.symBracketClose = atomIntern("]");
    a.symBraceOpen = atomIntern("{");
    a.symBraceClose = atomIntern("}");
    a.symComma = atomIntern(",");
    a.symQuote = atomIntern("'");
    a.symDot = atomIntern(".");
    a.symDollar = atomIntern("$");
    a.symAt = atomIntern("@");
    a.symEquals = atomIntern("=");
    a.symAmpersand = atomIntern("&");
    a.symSlash = atomIntern("/");
    a.symStar = atomIntern("*");
    a.symColon = atomIntern(":");
    a.symQuestion = atomIntern("?");
    a.symMinus = atomIntern("-");
    a.symPlus = atomIntern("+");
    a.symPercent = atomIntern("%");
    a.symSemicolon = atomIntern(";");
    a.symLess = atomIntern("<");
    a.symGreater = atomIntern(">");
    a.symCaret = atomIntern("^");
}

void fillWordList(SharedArray<Atom>& list, const char* const* words, int32_t n) {
    arrayRelease(list);
    for (int32_t i = 0; i < n; i++) *arrayGrow(list, 1) = atomIntern(words[i]);
}

// The bounds check behind the token tests: an index before the start or past the end gives null
// instead of a stray read.
const Token* tokenAt(const TokenLine& line, int32_t i) {
    return i >= 0 && i < line.count ? &line.data[i] : nullptr;
}

}  // namespace

void compilerInit() {
    CompilerState& c = compilerState;
    if (c.initialised) return;
    // A second pass through spellingsRegister would append every operator entry again, so the flag
    // keeps the list free of repeats.
    c.initialised = 1;
    internAtoms(c.atoms);
    fillWordList(c.unaryOperatorNames, unaryWords.data(), operatorUnaryCount);
    fillWordList(c.objectQueryNames, queryWords, int32_t(sizeof(queryWords) / sizeof(queryWords[0])));
    spellingsRegister();
}

void compilerLogStart() {
    if (compilerState.logStarted) return;
    compilerState.logStarted = 1;
    logSinkSetFile(&compilerLog, "Compiler.txt");
}

// Entries are appended at the tail, so registration order is search order and a later entry cannot
// override an earlier one with the same tokens.
OperatorEntry* operatorRegister(int32_t id, Atom first, Atom second, int32_t precedence) {
    CompilerState& c = compilerState;
    OperatorEntry* e = static_cast<OperatorEntry*>(memHeapAllocZero(sizeof(OperatorEntry)));
    *e = OperatorEntry{first, second, id, 1, precedence, nullptr};
    if (c.operatorTail)
        c.operatorTail->next = e;
    else
        c.operatorList = e;
    c.operatorTail = e;
    return e;
}

// On failure position and match are left unchanged, so the caller can go on testing the same
// token.
bool operatorMatch(const TokenLine& line, int32_t* position, OperatorMatch* match) {
    const Token* t = tokenAt(line, *position);
    if (!t || t->kind != tokenAtom) return false;
    const Token* after = tokenAt(line, *position + 1);
    for (const OperatorEntry* e = compilerState.operatorList; e; e = e->next) {
        if (e->first != t->atom) continue;
        // A two-token entry whose second token differs, or is cut off by the line's end, is passed
        // over, and the search goes on to later one-token entries.
        if (e->second != 0 && !(after && tokenIsAtom(*after, e->second))) continue;
        *match = OperatorMatch{e->id, e->binary, e->precedence};
        *position += e->second != 0 ? 2 : 1;
        return true;
    }
    return false;
}

// An index outside the line counts as a terminator and sets lastTerminator to 0. A false result
// leaves lastTerminator from an earlier test in place, so it has meaning only after true.
bool tokenPeekTerminator(int32_t position, const TerminatorSet& set, const TokenLine& line) {
    const Token* t = tokenAt(line, position);
    if (!t) {
        compilerState.lastTerminator = 0;
        return true;
    }
    if (t->kind != tokenAtom) return false;
    for (Atom a : set.atoms) {
        if (a != 0 && t->atom == a) {
            compilerState.lastTerminator = a;
            return true;
        }
    }
    return false;
}

bool tokenAtTerminator(int32_t* position, const TerminatorSet& set, const TokenLine& line) {
    if (!tokenPeekTerminator(*position, set, line)) return false;
    // At the line's end the test succeeds with no token to consume, so the position stays put even
    // when the set does not peek.
    bool inside = *position >= 0 && *position < line.count;
    if (inside && !set.peek) (*position)++;
    return true;
}

bool tokenAtIsAtom(const TokenLine& line, int32_t i, Atom atom) {
    const Token* t = tokenAt(line, i);
    return t && tokenIsAtom(*t, atom);
}

bool tokenAtIsPunctuation(const TokenLine& line, int32_t i) {
    const Token* t = tokenAt(line, i);
    return t && tokenIsPunctuation(*t);
}

bool tokenAtIsAtomKind(const TokenLine& line, int32_t i) {
    const Token* t = tokenAt(line, i);
    return t && tokenIsAtomKind(*t);
}

int32_t compilerSourceLine(int32_t tokenLine) {
    const SharedArray<int32_t>& lines = compilerState.sourceLineOf;
    if (tokenLine >= 0 && tokenLine < lines.count) return lines.data[tokenLine];
    return intAdd(tokenLine, 1);
}

const char* compilerDiagFile() {
    const CompilerState& c = compilerState;
    if (c.currentModule && c.currentModule->sourcePath) return atomName(c.currentModule->sourcePath);
    return stringChars(c.fileName);
}

void compilerWarningText(int32_t line, const DiagText& text) {
    if (compilerState.loggingOff) return;
    diagRaise(DiagLevel::warning, compilerDiagFile(), compilerSourceLine(line), text);
}

CodeNode* compilerNodeNew(uint8_t kind) {
    CodeNode* node = codeNodeNew(kind);
    node->sourceLine = compilerSourceLine(compilerState.errorLine);
    return node;
}

// Keeps the pointer and not a copy, so the text must stay alive until this is called again with
// null or another text.
void compilerSourceSet(const char* text) {
    CompilerState& c = compilerState;
    c.sourceText = text;
    c.sourceLineStarts.count = 0;
    if (!text) {
        arrayRelease(c.sourceLineStarts);
        return;
    }
    // Lines end as the tokenizer ends them: at "\r\n", a lone "\r" or "\n".
    *arrayGrow(c.sourceLineStarts, 1) = 0;
    for (int32_t i = 0; text[i]; i++) {
        // Stepping onto the "\n" makes the pair count as one line end: "a\r\nb" gives the starts 0
        // and 3.
        if (text[i] == '\r' && text[i + 1] == '\n') i++;
        if (text[i] == '\r' || text[i] == '\n') *arrayGrow(c.sourceLineStarts, 1) = i + 1;
    }
}

std::string compilerLineText(int32_t tokenLine) {
    const CompilerState& c = compilerState;
    const SharedArray<int32_t>& starts = c.sourceLineStarts;
    int32_t first = compilerSourceLine(tokenLine);
    if (!c.sourceText || first < 1 || first > starts.count) return {};
    const SharedArray<int32_t>& lines = c.sourceLineOf;
    int32_t end = tokenLine + 1 < lines.count ? lines.data[tokenLine + 1] : first + 1;
    const char* from = c.sourceText + starts.data[first - 1];
    // When the end line has no recorded start, as after a last line without a line break, the text
    // runs to the closing zero.
    const char* to = end > first && end - 1 < starts.count ? c.sourceText + starts.data[end - 1] : from + strlen(from);
    return std::string(from, to);
}

namespace {

// The log's entry holds the message, the channel's line the shown text.
void errorLogged(int32_t line, const DiagText& message, const DiagText& shown) {
    CompilerState& c = compilerState;
    // Turning logging off also silences the diagnostic and stops the count, not just the file.
    if (c.loggingOff) return;
    c.errorsLogged = intAdd(c.errorsLogged, 1);
    logSinkWriteText(&compilerLog, "ERROR: ");
    logSinkWriteText(&compilerLog, message.text().c_str());
    logSinkWriteText(&compilerLog, ".");
    logSinkWriteText(&compilerLog, "\n");
    if (c.currentBranch) {
        logSinkWriteText(&compilerLog, "  Branch: ");
        logSinkWriteText(&compilerLog, atomName(c.currentBranch->name));
    } else if (c.currentEval) {
        logSinkWriteText(&compilerLog, "  Eval: ");
        logSinkWriteText(&compilerLog, atomName(c.currentEval->name));
    }
    logSinkWriteText(&compilerLog, "\n");
    logSinkWriteText(&compilerLog, "  File: ");
    logSinkWriteText(&compilerLog, stringChars(c.fileName));
    logSinkWriteText(&compilerLog, "\n");
    logSinkWriteText(&compilerLog, "  Line: ");
    char number[16];
    snprintf(number, sizeof number, "%d", compilerSourceLine(line));
    logSinkWriteText(&compilerLog, number);
    logSinkWriteText(&compilerLog, "\n");
    logSinkWriteText(&compilerLog, "\n");
    diagRaise(DiagLevel::error, compilerDiagFile(), compilerSourceLine(line), shown);
}

}  // namespace

void compilerErrorText(int32_t line, const DiagText& message) { errorLogged(line, message, message); }

void compilerErrorShown(int32_t line, const DiagText& logged, const DiagText& shown) {
    errorLogged(line, logged, shown);
}

void compilerLocalNote(int32_t slot) {
    std::vector<int32_t>& lines = compilerState.localLines;
    if (slot < 0) return;
    // Slots not noted so far are padded with 0: noting slot 2 in an empty list gives {0, 0, line}.
    if (size_t(slot) >= lines.size()) lines.resize(size_t(slot) + 1, 0);
    lines[size_t(slot)] = compilerSourceLine(compilerState.errorLine);
}

void compilerSyntaxError(int32_t line, const DiagText& hint) {
    errorLogged(line, diagText(ScriptMsg::syntaxError, ""), diagText(ScriptMsg::syntaxError, hint));
}

// Push and pop both do nothing without a current branch, so the branch must not be set or cleared
// between a push and its pop, or the stack loses step.
void compilerScopePush() {
    CompilerState& c = compilerState;
    if (!c.currentBranch) return;
    *arrayGrow(c.scopeStack, 1) = c.localNames.count;
}

void compilerScopePop() {
    CompilerState& c = compilerState;
    if (!c.currentBranch) return;
    // The peak is taken before the block's names are dropped. With 2 outer names and 3 in the
    // block, localSlots becomes at least 5, the count falls to 2, and the next block reuses slots
    // 2 and up.
    if (c.localNames.count > c.currentBranch->localSlots) c.currentBranch->localSlots = c.localNames.count;
    // A pop without a matching push still records the peak but removes no names.
    if (c.scopeStack.count == 0) return;
    int32_t keep = c.scopeStack.data[--c.scopeStack.count];
    if (keep < c.localNames.count) c.localNames.count = keep;
}

int32_t compilerLocalFind(Atom name) {
    const SharedArray<Atom>& names = compilerState.localNames;
    // Searching from the end lets an inner declaration hide an outer one of the same name.
    for (int32_t i = names.count - 1; i >= 0; i--)
        if (names.data[i] == name) return i;
    return -1;
}

void compilerSetLines(const TokenLines& lines) {
    TokenLines& current = compilerState.sourceLines;
    if (current.items == lines.items) return;
    // The new block is shared before the old lines are released, so nothing the two have in common
    // can be freed in between.
    if (lines.items) memShare(arrayNestedBlock(lines.items));
    tokenLinesRelease(current);
    current = lines;
}

namespace {

struct SwizzleAtoms {
    Atom letters[8];  // x r y g z b w a: each pair names one component
};

}  // namespace

int32_t swizzleIndex(Atom word) {
    const Atom* letters = atomsInterned<SwizzleAtoms>("x", "r", "y", "g", "z", "b", "w", "a").letters;
    // The letters stand in pairs, so halving the index gives the component: "g" is at 3, and 3 / 2
    // is 1. A word that matches nothing gives 0, the same as "x".
    for (int32_t i = 0; i < 8; i++)
        if (word != 0 && letters[i] == word) return i / 2;
    return 0;
}
