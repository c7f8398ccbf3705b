#pragma once
// Built-in arguments that name one word of a fixed list (a blend mode, a
// factory's kind): the subsystem that owns the list adds its rows at start-up,
// and a literal word that is none of the list is named where the game is
// bound, at the call's line, with the nearest word when one is near. No word
// and 'none' are the list's default by choice; a name the code computes may
// probe and is left alone.
#include <cstdint>
#include <span>
#include <string>

#include "core/diag_forms.h"

struct CodeNode;

struct NameArgRow {
    const char* builtin;
    int32_t arg;       // from 0
    const char* what;  // "blend mode"
    std::span<const char* const> words;
};

// Keeps the rows (by pointer: they live for the run); adding them twice does nothing.
void nameArgsAdd(std::span<const NameArgRow> rows);

// Checks the call's literal arguments against the rows of its built-in.
void nameArgsCheck(const char* file, const CodeNode* call);

// Whether the word is one of the words or the default by choice.
bool nameArgKnown(const char* word, std::span<const char* const> words);
// "'alpah' is no blend mode (rendSetBlending): alpha?": the one text of the
// finding, for the bind check and the run-time check alike.
DiagText nameArgText(const char* word, const char* what, const char* builtin, std::span<const char* const> words);

// Names of things the game holds once it runs (a texture, a factory's
// template): looked up when the call runs, so a literal name that finds
// nothing is named at the call's line. A call whose result the code tests
// (an if or while on it, a comparison, a !, or a variable it is stored in
// that the code tests) probes, and is left alone; so does the name 'none'.

// Finds the calls whose result is tested in every body of code the game
// holds; run where the game is bound.
void nameProbesGather();
// Whether the call's result is tested.
bool nameProbeSite(const CodeNode* call);
// Whether argument i of the running built-in, found to name nothing, is to
// be named: a literal name (not 'none') at a site that does not probe and
// was not named before. Cheap, so a call that fails every frame asks it
// before it gathers the names for the hint. Without a record the literal
// alone is read.
struct CallRecord;
bool callArgMissingNamed(int32_t i, const CallRecord* record);
// Names argument i as naming no "what" ("texture", "sprite template"), with
// the nearest of the names there are: "'SYSTEM_FONTS' names no texture
// (rendGetTexture): SYSTEM_FONT?"; note follows the call's name. The site
// is not named again.
void callArgWarnMissing(int32_t i, const char* what, std::span<const char* const> names,
                        const DiagText& note = DiagText{});
