#pragma once
// What a built-in or an engine-class method reads: one signature per
// callable, written beside its row and read by every check of a call's
// count and arguments.
//
// leastArgs: the arguments a call must give, up to the last one whose
// absence the entry gives no use of its own. A missing argument reads as
// none (0, 0.0, the empty atom, the zero vector, null); one that would then
// only leave the call doing nothing or setting a value nobody asked for
// counts. One does not count when its absence resets, takes a default or
// fallback the entry names (a keyword left off stores the fallback a new
// brush holds), selects a shorter form, reads a 0 the entry names a use
// for (a time step of 0 draws without stepping, skip 0 draws every row),
// is a flag that reads as off, or is the z of an x, y, z move, where 0
// moves nothing along it (0: any number will do).
//
// argKinds: one letter per leading argument, what the entry reads it as,
// then optionally '>' and the letter of the engine object the call gives
// back (null: nothing known). A letter names a value only where the
// conversion the entry applies leaves the call pointless; every form the
// conversions give a use (a number's first element of an array, the empty
// atom as 0, 0 or none for an absent object) passes.
//   .  anything: arrays, in/out variables, truth flags, values whose type
//      selects the form, selections
//   n  a number (an ATOM reads as 1)
//   c  a colour word, read as a number
//   v  a number or a vector
//   t  text: an INTEGERS string or the name of a string entry (a lone
//      number is one character)
//   s  text by the general rule, where a lone INTEGER is one character
//      the entry gives a use (a FLOAT reads as "TRUE")
//   a  a name or keyword, read as an ATOM (a number reads as "TRUE")
//   &  a variable the entry writes into
//   a name of a thing the game holds, looked up where the game is bound
//   (script/name_args.h):
//      m  a module, named with its database ('MAIN:game'), when the
//         argument is an ATOM (another type selects another form)
//      k  a class, read as an ATOM as 'a' is
//      e  an eval of the module the argument before names
//   an engine object of one class (anything else reads as none):
//      T texture  B brush  R area  M matrix  S sprite  L layer  P physics
//      F fx  A animation  N animator  U puppet  K console  E menu  O prop
//      G factory  W sound sample  H sound channel
#include <cstdint>

struct CallSignature {
    int32_t leastArgs = 0;
    const char* argKinds = nullptr;
};

// The letter of argument i (from 0): '.' past the letters.
char callSignatureArg(const CallSignature& signature, int32_t i);
// The letter of the engine object the call gives back; 0 for none known.
char callSignatureResult(const CallSignature& signature);

// Whether the letter stands for an engine object.
bool argKindIsObject(char kind);
// What the letter reads, as a warning names it ("a number", "a sprite");
// null for '.' and unknown letters.
const char* argKindWanted(char kind);
// The engine kind (script/engine_kinds.h) of an object letter whose class
// has methods, and back; 0 for none.
int32_t argKindEngineKind(char kind);
char argKindOfEngineKind(int32_t engineKind);
// Whether every letter of the text is one of the vocabulary above, with at
// most one result after '>'.
bool argKindsValid(const char* kinds);
