/*
 * Each built-in reads its arguments from the call record by position, library first, and forwards
 * them; only browsing sets a result.
 */
#include "render/texture_library_builtins.h"

#include "render/builtin_args.h"
#include "render/texture.h"
#include "render/texture_library.h"
#include "script/call_record.h"
#include "script/name_args.h"

void builtinRendLoadTextureLibrary(CallRecord* r) { textureLoadLibrary(callArgAtom(0, r)); }
void builtinRendSaveTextureLibrary(CallRecord* r) {
    // An unknown name at most warns; textureSave below still runs with it.
    if (!textureFindByName(callArgAtom(1, r)) && callArgMissingNamed(1, r))
        callArgWarnMissing(1, "texture", textureNames(0));
    textureSave(callArgAtom(0, r), callArgAtom(1, r), callArgAtom(2, r));
}
void builtinRendFreeTextureLibrary(CallRecord* r) { textureFreeLibrary(callArgAtom(0, r)); }
void builtinRendBrowseTextureLibrary(CallRecord* r) {
    // No cursor is kept here: the caller passes the texture to continue after.
    const Texture* after = callArgTexture(1, r);
    callResultInstance(r, textureHandle(textureNextInLibrary(callArgAtom(0, r), after)));
}
