#pragma once
// What a line the compiler could not read most likely meant: the forms other
// languages use (!=, &&, ||, elif), a sign that glued itself to a number, a
// misspelt keyword or type word, a stray character. The hints go on the
// diagnostics channel beside the compiler's own message.
#include <cstdint>
#include <string>

#include "core/atoms.h"
#include "core/diag_forms.h"
#include "data/tokenizer.h"

// True when one insertion, deletion, substitution or swap of two neighbours
// turns one text into the other, or they differ in letter case alone (equal
// texts are not).
bool syntaxOneEdit(const char* a, const char* b);

// The mark of another language on the line from the position on (!=, &&,
// || unless bars is false, a '"' quote, a '!' for not); empty when there is
// none.
DiagText syntaxForeignMark(const TokenLine& line, int32_t from, bool bars);
// Whether the text is one of those operators ("&&"), which the compiler names.
bool syntaxForeignOperatorText(const char* text);

// The statement keyword the word is one edit from; 0 when none.
Atom syntaxNearKeyword(Atom word);

// The hint for a line whose parse stopped at the token position (-1 when the
// place is not known); empty when nothing more specific can be said.
DiagText syntaxHint(const TokenLine& line, int32_t position);

// The type name one edit from the word ("INTEGER" for "INTGER"); "" when
// there is none.
const char* syntaxTypeSuggestion(const char* word);

// "n - 1" when the tokens at i - 1 and i are an operand and a number whose
// sign was written against it ("n-1", "n+1"); empty otherwise.
std::string syntaxSignedNumberFix(const TokenLine& line, int32_t i);
// Whether the number at i of the line being compiled has its sign glued to
// the token before it as written ("2-1", not "2 -1"); false when the
// written line does not tell.
bool syntaxSignGlued(const TokenLine& line, int32_t i);
