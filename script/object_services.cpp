#include "script/object_services.h"

static bool noClassInfo(uint32_t, ObjectClassInfo*) { return false; }
static uint32_t noStaticInstance(Atom) { return 0; }
static VariableSet* noMembers(uint32_t) { return nullptr; }
static VariableSet* noCellOwner(const void*) { return nullptr; }
static void noRequestDelete(uint32_t) {}
static void noAssignMembers(uint32_t, uint32_t) {}
static void noDeclareNativeMembers(uint32_t) {}
static void noSetPositional(uint32_t, bool) {}
static bool noPositional(uint32_t) { return false; }
static Value noMemberDeclareAt(uint32_t, int32_t, uint32_t) { return Value{typeNone, nullptr}; }
static void noMembersRewound(uint32_t) {}
// The target is left unwritten, so a caller may read it only after true.
static bool noCallTarget(uint32_t, CallTarget*) { return false; }
static Atom noEvalLinkName(uint32_t, int32_t) { return 0; }
static void noEvalLinkRun(uint32_t, int32_t, CallRecord*) {}
static bool noNativeMethod(uint32_t, CallRecord*) { return false; }
static void noZone(Atom) {}

// A service added to the struct needs an entry here: a field left out would be a null pointer.
static constexpr ObjectServices defaultServices = {
    .classInfo = noClassInfo,
    .staticInstance = noStaticInstance,
    .members = noMembers,
    .cellOwner = noCellOwner,
    .requestDelete = noRequestDelete,
    .assignMembers = noAssignMembers,
    .declareNativeMembers = noDeclareNativeMembers,
    .setPositional = noSetPositional,
    .positional = noPositional,
    .memberDeclareAt = noMemberDeclareAt,
    .membersRewound = noMembersRewound,
    .callTarget = noCallTarget,
    .evalLinkName = noEvalLinkName,
    .evalLinkRun = noEvalLinkRun,
    .nativeMethod = noNativeMethod,
    .zoneSetCurrent = noZone,
};

ObjectServices objectServices = defaultServices;

// Copies the whole table, so services filled in earlier must be filled in again.
void objectServicesReset() { objectServices = defaultServices; }
