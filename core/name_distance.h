#pragma once
// How far one name is from another, for the hint a warning gives: "VISUAL
// has no key ScreenWdith: ScreenX?".
#include <cstdint>
#include <span>
#include <string>

#include "core/diag_forms.h"

// Edits (insert, delete, change, swap of two neighbours) between the names;
// letters that differ only in case cost nothing.
int32_t nameDistance(const char* a, const char* b);

// The candidate nearest the word, when it is near enough to be the one meant
// (at most one edit in four letters, at least one, or a shared start of half
// the candidate and three letters or more); null otherwise. Of two
// as near, the first.
const char* nameNearest(const char* word, std::span<const char* const> candidates);

// What a warning adds after a word that is none of the candidates: "the
// nearest?" when one is near, else the candidates of a short list (sixteen
// words at most) as the list's words ("it takes a, b") or as the names
// there are ("there are a, b"); empty otherwise.
enum class NameHintList : uint8_t { words, names };
DiagText nameHint(const char* word, std::span<const char* const> candidates, NameHintList list = NameHintList::words);
