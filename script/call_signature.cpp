/*
 * Answers questions about signature strings by scanning one table of letters. Letters before '>'
 * stand for arguments, the one after it for the result. Since '.' has no row, lookups give null or
 * 0 for it and the validity check must admit it separately.
 */
#include "script/call_signature.h"

#include <cstring>

#include "script/engine_kinds.h"

namespace {

struct ArgKindText {
    char kind;
    const char* wanted;  // as the warnings made while a game runs name it
    // 0 keeps a row out of the reverse lookup.
    int32_t engineKind;  // for the classes with methods
};

const ArgKindText argKindTexts[] = {
    {'n', "a number", 0},
    {'c', "a colour", 0},
    {'v', "a number or a vector", 0},
    {'t', "text", 0},
    {'s', "text", 0},
    {'a', "a name", 0},
    {'&', "a variable", 0},
    {'m', "a module name", 0},
    {'k', "a class name", 0},
    {'e', "an eval name", 0},
    {'T', "a texture", kindTexture},
    {'B', "a brush", 0},
    {'R', "an area", 0},
    {'M', "a matrix", kindMatrix},
    {'S', "a sprite", kindSprite},
    {'L', "a layer", kindLayer},
    {'P', "a physics", kindPhysics},
    {'F', "an fx", kindFx},
    {'A', "an animation", kindAnimation},
    {'N', "an animator", kindAnimator},
    {'U', "a puppet", kindPuppet},
    {'K', "a console", kindConsole},
    {'E', "a menu", kindMenu},
    {'O', "a prop", kindProp},
    {'G', "a factory", kindFactoryHandle},
    {'W', "a sound sample", 0},
    {'H', "a sound channel", 0},
};

}  // namespace

char callSignatureArg(const CallSignature& signature, int32_t i) {
    const char* kinds = signature.argKinds;
    // Walking up to i, not indexing, keeps a large i inside the string: "nt>S" gives 't' for 1 and
    // '.' for 2.
    for (int32_t k = 0; kinds && kinds[k] && kinds[k] != '>'; k++)
        if (k == i) return kinds[k];
    return '.';
}

char callSignatureResult(const CallSignature& signature) {
    const char* mark = signature.argKinds ? strchr(signature.argKinds, '>') : nullptr;
    return mark && argKindIsObject(mark[1]) ? mark[1] : 0;
}

// The range alone would admit capitals without a row, such as 'C'.
bool argKindIsObject(char kind) { return kind >= 'A' && kind <= 'Z' && argKindWanted(kind); }

const char* argKindWanted(char kind) {
    for (const ArgKindText& k : argKindTexts)
        if (k.kind == kind) return k.wanted;
    return nullptr;
}

int32_t argKindEngineKind(char kind) {
    for (const ArgKindText& k : argKindTexts)
        if (k.kind == kind) return k.engineKind;
    return 0;
}

char argKindOfEngineKind(int32_t engineKind) {
    // Without the zero test, kind 0 would match the first row and return 'n'.
    for (const ArgKindText& k : argKindTexts)
        if (engineKind != 0 && k.engineKind == engineKind) return k.kind;
    return 0;
}

bool argKindsValid(const char* kinds) {
    if (!kinds) return true;
    const char* mark = strchr(kinds, '>');
    for (const char* k = kinds; *k && k != mark; k++)
        if (*k != '.' && !argKindWanted(*k)) return false;
    // "n>S" passes; "n>", "n>t" and "n>ST" fail. mark[2] is read only once mark[1] is known not to
    // be the terminator.
    return !mark || (argKindIsObject(mark[1]) && mark[2] == 0);
}
