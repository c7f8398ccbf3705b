#pragma once
// Built-in arguments that name one word of a fixed list (a blend mode, a
// factory's kind): the subsystem that owns the list adds its rows at start-up,
// and a literal word that is none of the list is named where the game is
// bound, at the call's line, with the nearest word when one is near. No word
// and 'none' are the list's default by choice; a name the code computes may
// probe and is left alone.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/atoms.h"
#include "core/diag_forms.h"
#include "core/diagnostics.h"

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

// Names of things the game holds (a module, a class, a texture, a
// factory's template). A name is given where it is written: a literal at the
// call, or a record line whose value reaches the call unchanged (a constant,
// which the compiler copies into the code; a global or a member of self that
// no code may change, read as its declaration gives it), or what the calls
// hand a parameter that its body does not change, of a branch or eval that
// alone has its name (f('x'), q:queue('f', 10, 'x')). A missing one is
// named at the line that gave it, once however many calls read it, with the
// nearest of the names there are. A call whose result the code tests (an if
// or while on it, a comparison, a !, or a variable it is stored in that the
// code tests) probes, and is left alone; so does the name 'none'.
//
// Modules and classes are held once the game is bound, and the arguments
// whose signature letter names one are looked up then. Textures and
// templates are made while the game runs: their names are looked up once
// both are known, when loadFactories first reads the templates
// (heldLateCheck), and the entry that reads one looks up what that could
// not judge when it runs (callArgMissingNamed).

struct GivenName {
    Atom word = 0;
    DiagSite site{nullptr, 0};
    bool atCall = true;               // a literal at a call, not a record line
    const CodeNode* given = nullptr;  // the literal
};

// Finds the calls whose result is tested in every body of code the game
// holds, and keeps what the stores tell of the variables; run where the
// game is bound.
struct EngineKindFlow;
void nameProbesGather(const EngineKindFlow& flow);
// Whether the call's result is tested.
bool nameProbeSite(const CodeNode* call);
// Each place that gave the name the argument reads: call is the argument's
// own site; value, when not 0, the ATOM the call read, which a place must
// have given; classes, when not null, the classes self may be of.
struct ScriptClass;
void namesGiven(const CodeNode* arg, const DiagSite& call, Atom value, const std::vector<const ScriptClass*>* classes,
                std::function<void(const GivenName&)> take);
// The arguments of a call whose letter in every signature names a module,
// a class or an eval of the module the argument before names, looked up
// where the game is bound; classes as for namesGiven.
struct CallSignature;
void heldArgsCheck(const char* file, const CodeNode* call, std::span<const CallSignature> signatures,
                   const std::vector<const ScriptClass*>* classes);
// The place that gave the name an operand read (value) while the game ran,
// for a finding of the operator that read it: the record line of namesGiven,
// else the operand's own line; false for code without lines. A record line
// is given once: after that the site's file is null.
bool nameGivenSite(const CodeNode* arg, Atom value, DiagSite* site);
// "new Creep": the class the operand of a new names, looked up where the
// game is bound as a class argument is; classes as for namesGiven.
void heldNewCheck(const char* file, const CodeNode* node, const std::vector<const ScriptClass*>* classes);
// The class name near enough to the name to be the one meant; "" for none.
const char* classNearest(Atom name);
// Whether argument i of the running built-in, found to name nothing, is to
// be named: a name given at a site that does not probe and was not named
// before, not 'none'. Cheap, so a call that fails every frame asks it
// before it gathers the names for the hint. Without a record any name the
// argument gives counts, not only the one the call read.
struct CallRecord;
bool callArgMissingNamed(int32_t i, const CallRecord* record);
// Names the name callArgMissingNamed found as naming no "what" ("texture",
// "sprite template"), with the nearest of the names there are:
// "'SYSTEM_FONTS' names no texture (rendGetTexture): SYSTEM_FONT?"; note
// follows the call's name. The place is not named again.
void callArgWarnMissing(int32_t i, const char* what, std::span<const char* const> names,
                        const DiagText& note = DiagText{});
// The same for a caller that raises its own row: the place that gave the
// name callArgMissingNamed found, now recorded as named; false when none.
bool callArgSettleMissing(DiagSite* site);

// A call that reads or makes a thing of a held kind by name: a built-in, or
// a method of any object (".setName", any call of the name); arg from 0,
// -1 for a maker of names no code gives (a library file); args the call's
// count for this form, 0 for any.
struct HeldNameRow {
    const char* callee;
    int32_t arg;
    int32_t args;
    bool makes;                   // makes a thing under the name, rather than reads one
    const char* first = nullptr;  // the form whose first argument is this word ('sprite' of factory)
};
// A kind the game makes while it runs. A maker whose name the code
// computes, or that makes names no code gives (a library file), leaves the
// kind open: no call of it is judged before it runs.
struct HeldLateKind {
    const char* what;  // "texture", "FX template"
    bool (*found)(Atom name);
    std::vector<const char*> (*names)();
    std::span<const HeldNameRow> rows;
    DiagText (*note)() = nullptr;  // what follows the call's name, as the run-time check gives it
};
// Names each name a reading call gives that is neither held now nor made
// by a call of the code, at the line that gave it, once per game bound;
// the run-time check then names it no more.
void heldLateCheck(std::span<const HeldLateKind* const> kinds);
