#include "script/object_services.h"

static Atom noClassName(uint32_t) { return 0; }
static uint32_t noStaticInstance(Atom) { return 0; }
static VariableSet* noCellOwner(const void*) { return nullptr; }

ObjectServices objectServices = {noClassName, noStaticInstance, noCellOwner};

void objectServicesReset() { objectServices = ObjectServices{noClassName, noStaticInstance, noCellOwner}; }
