#include "render/texture_library_builtins.h"

#include <cstring>

#include "render/builtin_args.h"
#include "render/texture.h"
#include "render/texture_library.h"
#include "script/call_record.h"

namespace {

void builtinLoadLibrary(CallRecord* r) { textureLoadLibrary(callArgAtom(0, r)); }
void builtinSaveLibrary(CallRecord* r) { textureSave(callArgAtom(0, r), callArgAtom(1, r), callArgAtom(2, r)); }
void builtinFreeLibrary(CallRecord* r) { textureFreeLibrary(callArgAtom(0, r)); }
void builtinBrowseLibrary(CallRecord* r) {
    const Texture* after = callArgTexture(1, r);
    callResultInstance(r, textureHandle(textureNextInLibrary(callArgAtom(0, r), after)));
}

BuiltinHandler libraryBuiltin(const char* name) {
    static const struct {
        const char* name;
        BuiltinHandler handler;
    } builtins[] = {
        {"rendLoadTextureLibrary", builtinLoadLibrary},
        {"rendSaveTextureLibrary", builtinSaveLibrary},
        {"rendFreeTextureLibrary", builtinFreeLibrary},
        {"rendBrowseTextureLibrary", builtinBrowseLibrary},
    };
    for (const auto& b : builtins) {
        if (strcmp(b.name, name) == 0) return b.handler;
    }
    return nullptr;
}

const ScriptProvider libraryProvider = {"texture libraries", libraryBuiltin, nullptr};

}  // namespace

void textureLibraryInstall() { scriptProviderAdd(&libraryProvider); }
