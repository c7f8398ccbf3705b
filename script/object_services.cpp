#include "script/object_services.h"

static Atom noClassName(uint32_t) { return 0; }
static uint32_t noStaticInstance(Atom) { return 0; }
static VariableSet* noCellOwner(const void*) { return nullptr; }
static void noRequestDelete(uint32_t) {}
static void noAssignMembers(uint32_t, uint32_t) {}
static VariableSet* noMemberSet(uint32_t) { return nullptr; }
static void noDeclareNativeMembers(uint32_t) {}
static void noSetPositional(uint32_t, bool) {}
static Value noMemberDeclareAt(uint32_t, int32_t, uint32_t) { return Value{typeNone, nullptr}; }
static void noMembersRewound(uint32_t) {}

static constexpr ObjectServices defaultServices = {
    noClassName,     noStaticInstance,       noCellOwner,     noRequestDelete,   noAssignMembers,
    noMemberSet,     noDeclareNativeMembers, noSetPositional, noMemberDeclareAt, noMembersRewound,
};

ObjectServices objectServices = defaultServices;

void objectServicesReset() { objectServices = defaultServices; }
