#include "script/syntax_hints.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/name_distance.h"
#include "script/compiler_setup.h"
#include "script/script_messages.h"
#include "script/value.h"

namespace {

const CompilerAtoms& atoms() { return compilerState.atoms; }

const Token* tokenAt(const TokenLine& line, int32_t i) { return i >= 0 && i < line.count ? &line.data[i] : nullptr; }

bool wordAt(const TokenLine& line, int32_t i) {
    const Token* t = tokenAt(line, i);
    return t && t->kind == tokenAtom && !tokenIsPunctuation(*t);
}

bool punctAt(const TokenLine& line, int32_t i, char c) {
    const Token* t = tokenAt(line, i);
    if (!t || !tokenIsPunctuation(*t)) return false;
    const char* name = atomName(t->atom);
    return name && name[0] == c && name[1] == 0;
}

bool numberAt(const TokenLine& line, int32_t i) {
    const Token* t = tokenAt(line, i);
    return t && t->kind != tokenAtom;
}

// The token as written, near enough.
std::string tokenText(const Token& t) {
    char number[32];
    if (t.kind == tokenInteger) snprintf(number, sizeof number, "%d", t.intValue);
    else if (t.kind == tokenFloat) snprintf(number, sizeof number, "%g", double(t.floatValue));
    else return atomName(t.atom) ? atomName(t.atom) : "";
    return number;
}

// The operand a token closes, as a fix writes it: "(...)" for a ")".
std::string operandText(const Token& t) {
    static const char* const closers[][2] = {{")", "(...)"}, {"]", "[...]"}, {"}", "{...}"}, {"'", "'...'"}};
    const char* name = t.kind == tokenAtom ? atomName(t.atom) : nullptr;
    for (const auto& c : closers)
        if (name && !strcmp(name, c[0])) return c[1];
    return tokenText(t);
}

// A token an operand can end with: a name, a number, a closing bracket.
bool operandEndAt(const TokenLine& line, int32_t i) {
    const CompilerAtoms& a = atoms();
    return wordAt(line, i) || numberAt(line, i) || tokenAtIsAtom(line, i, a.symParenClose) ||
           tokenAtIsAtom(line, i, a.symBracketClose) || tokenAtIsAtom(line, i, a.symBraceClose) ||
           tokenAtIsAtom(line, i, a.symQuote);
}

bool numberNegative(const Token& t) { return t.kind == tokenInteger ? t.intValue < 0 : t.floatValue < 0.0f; }

// The written "+" that a positive number token lost: the line's text holds
// "+" right before the number's digits.
bool plusWritten(const Token& t) {
    std::string text = compilerLineText(compilerState.errorLine);
    std::string digits = tokenText(t);
    for (size_t at = text.find('+'); at != std::string::npos; at = text.find('+', at + 1))
        if (text.compare(at + 1, 1, digits, 0, 1) == 0 || (at + 1 < text.size() && text[at + 1] == '.')) return true;
    return false;
}

// Operators of other languages, by their two characters.
const struct {
    char first, second;
    DiagRow<0> hint;
} kForeignOperators[] = {
    {'!', '=', ScriptMsg::notEqualOperator},
    {'&', '&', ScriptMsg::andOperator},
    {'|', '|', ScriptMsg::orOperator},
};

// The pair as two tokens, or as one where the tokenizer keeps a run of the
// same character together.
bool pairAt(const TokenLine& line, int32_t i, char first, char second) {
    if (punctAt(line, i, first) && punctAt(line, i + 1, second)) return true;
    const Token* t = tokenAt(line, i);
    const char* name = t && t->kind == tokenAtom ? atomName(t->atom) : nullptr;
    return name && name[0] == first && name[1] == second && name[2] == 0;
}

// Which tokens of the line lie inside '...'.
std::vector<bool> quotedTokens(const TokenLine& line) {
    std::vector<bool> quoted(size_t(line.count > 0 ? line.count : 0), false);
    bool open = false;
    for (int32_t i = 0; i < line.count; i++) {
        if (tokenAtIsAtom(line, i, atoms().symQuote)) open = !open;
        quoted[size_t(i)] = open;
    }
    return quoted;
}

// The first word of the line, when it is a misspelt keyword, "elif" or
// another language's word for a routine.
DiagText leadingWord(const TokenLine& line) {
    if (!wordAt(line, 0)) return {};
    const char* word = atomName(line.data[0].atom);
    if (!strcmp(word, "elif")) return diagText(ScriptMsg::elifKeyword);
    for (const char* routine : {"def", "function", "func", "fn", "sub", "proc"})
        if (!strcmp(word, routine)) return diagText(ScriptMsg::nearKeyword, word, "branch");
    if (Atom keyword = syntaxNearKeyword(line.data[0].atom))
        return diagText(ScriptMsg::nearKeyword, word, atomName(keyword));
    return {};
}

}  // namespace

DiagText syntaxForeignMark(const TokenLine& line, int32_t from, bool bars) {
    // Marks inside '...' are the text of a name ('!' is a key name).
    std::vector<bool> quoted = quotedTokens(line);
    for (int32_t i = from < 0 ? 0 : from; i < line.count; i++)
        for (const auto& op : kForeignOperators)
            if (!quoted[size_t(i)] && (bars || op.first != '|') && pairAt(line, i, op.first, op.second))
                return diagText(op.hint);
    for (int32_t i = from < 0 ? 0 : from; i < line.count; i++) {
        if (quoted[size_t(i)]) continue;
        if (punctAt(line, i, '!')) return diagText(ScriptMsg::notOperator);
        if (!punctAt(line, i, '"')) continue;
        std::string quoted;
        for (int32_t j = i + 1; j < line.count && !punctAt(line, j, '"'); j++)
            quoted += (quoted.empty() ? "" : " ") + tokenText(line.data[j]);
        return diagText(ScriptMsg::doubleQuote, quoted);
    }
    return {};
}

// One edit apart, by the game's one measure of names: also the same word in
// other letter case ("Return", "integer").
bool syntaxForeignOperatorText(const char* text) {
    for (const auto& op : kForeignOperators)
        if (text && text[0] == op.first && text[1] == op.second && text[2] == 0) return true;
    return false;
}

bool syntaxOneEdit(const char* a, const char* b) { return strcmp(a, b) != 0 && nameDistance(a, b) <= 1; }

const char* syntaxTypeSuggestion(const char* word) {
    const ValueSystem& v = valueSystem;
    if (strlen(word) < 3) return "";
    for (int32_t i = 0; i < v.typeNames.count; i++) {
        const char* name = atomName(v.typeNames.data[i]);
        if (name && strlen(name) >= 3 && syntaxOneEdit(word, name)) return name;
    }
    return "";
}

Atom syntaxNearKeyword(Atom word) {
    const CompilerAtoms& k = atoms();
    const char* text = atomName(word);
    if (!text || strlen(text) < 3) return 0;
    for (Atom keyword : {k.kwReturn, k.kwEnd, k.kwEndif, k.kwElse, k.kwElseif, k.kwWhile, k.kwEndwhile, k.kwFor,
                         k.kwNext, k.kwBreak, k.kwContinue, k.kwBranch})
        if (word != keyword && syntaxOneEdit(text, atomName(keyword))) return keyword;
    return 0;
}

std::string syntaxSignedNumberFix(const TokenLine& line, int32_t i) {
    if (i < 1 || !numberAt(line, i) || !operandEndAt(line, i - 1)) return "";
    const Token& number = line.data[i];
    bool negative = numberNegative(number);
    if (!negative && !plusWritten(number)) return "";
    std::string digits = tokenText(number);
    if (negative) digits.erase(0, 1);
    return operandText(line.data[i - 1]) + (negative ? " - " : " + ") + digits;
}

bool syntaxSignGlued(const TokenLine& line, int32_t i) {
    if (i < 1 || i >= line.count) return false;
    std::vector<bool> starts;
    TokenLine written = tokenizeFirstLine(compilerLineText(compilerState.errorLine).c_str(), &starts);
    // The compiled line may have lost tokens (a comment in its middle): then
    // the written one does not line up and tells nothing.
    bool same = written.count > i;
    for (int32_t j = 0; same && j <= i; j++) {
        const Token& a = written.data[j];
        const Token& b = line.data[j];
        same = a.kind == b.kind && (a.kind == tokenAtom    ? a.atom == b.atom
                                    : a.kind == tokenFloat ? a.floatValue == b.floatValue
                                                           : a.intValue == b.intValue);
    }
    bool glued = same && !starts[size_t(i)];
    arrayRelease(written);
    return glued;
}

DiagText syntaxHint(const TokenLine& line, int32_t position) {
    // A '#' outside quotes was meant to begin a comment; what follows it
    // tells nothing.
    std::vector<bool> quoted = quotedTokens(line);
    for (int32_t i = 0; i < line.count; i++)
        if (!quoted[size_t(i)] && punctAt(line, i, '#')) return diagText(ScriptMsg::hashComment);
    DiagText hint = syntaxForeignMark(line, 0, true);
    if (hint.empty()) hint = leadingWord(line);
    if (!hint.empty()) return hint;
    std::string fix = syntaxSignedNumberFix(line, position);
    if (!fix.empty()) return diagText(ScriptMsg::signStartsNumber, fix);
    const Token* t = tokenAt(line, position);
    if (!t) return {};
    std::string text = tokenText(*t);
    // Two words open the line: the first was meant as a type.
    if (position == 1 && wordAt(line, 0) && wordAt(line, 1) && valueTypeByName(line.data[0].atom) == 0) {
        std::string word = tokenText(line.data[0]);
        return diagText(ScriptMsg::noType, word, syntaxTypeSuggestion(word.c_str()));
    }
    if (punctAt(line, position, '?')) return diagText(ScriptMsg::conditionalOperator);
    if (tokenIsPunctuation(*t)) return diagText(ScriptMsg::strayToken, text);
    if (operandEndAt(line, position - 1))
        return diagText(ScriptMsg::noOperatorBetween, tokenText(line.data[position - 1]), text);
    return diagText(ScriptMsg::notUnderstood, text);
}
