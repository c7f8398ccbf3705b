#include "objects/collision_builtins.h"

#include "objects/collision.h"
#include "objects/sprite.h"
#include "script/call_record.h"
#include "script/hooks.h"
#include "script/value.h"

namespace {

// The pair the next "collisionPop" hands out, as an index into the buffer;
// -1 when there is none. An index rather than a pointer, so a later pass
// that grows the buffer cannot leave it dangling.
int32_t collisionCursor = -1;

int32_t cursorFrom(const CollisionPair* p) { return p ? int32_t(p - collisionState.pairs) : -1; }

void builtinCollisionStart(CallRecord*) { collisionCursor = cursorFrom(collisionPairsFirst()); }

// Only an INSTANCE argument receives its sprite.
void writeSprite(const CallRecord* r, int32_t i, uint32_t handle) {
    Value v = callArg(i, r);
    if (v.type == typeInstance && v.payload) *valueHandleCell(v) = handle;
}

void builtinCollisionPop(CallRecord* r) {
    // A sprite freed since the cursor moved there makes the pair unusable:
    // go on to the next one that is.
    while (collisionCursor >= 0 && collisionCursor < collisionState.count) {
        const CollisionPair& p = collisionState.pairs[collisionCursor];
        Sprite* first = spriteFromHandle(p.first);
        Sprite* second = spriteFromHandle(p.second);
        if (first && second) break;
        collisionCursor = cursorFrom(collisionPairsNext());
    }
    if (collisionCursor < 0 || collisionCursor >= collisionState.count) {
        collisionCursor = -1;
        callResultInteger(r, 0);
        return;
    }
    const CollisionPair p = collisionState.pairs[collisionCursor];
    collisionCursor = cursorFrom(collisionPairsNext());
    writeSprite(r, 0, p.first);
    writeSprite(r, 1, p.second);
    callResultInteger(r, 1);
}

const ExportBuiltin builtinRows[] = {
    {"collisionStart", builtinCollisionStart},
    {"collisionPop", builtinCollisionPop, 0, "&&"},
};

}  // namespace

const BuiltinTable collisionBuiltinTable = builtinRows;
