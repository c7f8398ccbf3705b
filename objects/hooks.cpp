#include "objects/hooks.h"

namespace {

SharedArray<int32_t> noCommandEvents(int32_t) { return {}; }
SharedArray<Atom> noCommandNames(int32_t) { return {}; }
Vector4 noCommandSetAxis(int32_t) { return Vector4{0.0f, 0.0f, 0.0f, 0.0f}; }
void mouseAtOrigin(int32_t* x, int32_t* y) { *x = *y = 0; }
void mouseStays(int32_t, int32_t) {}

constexpr ObjectsHooks defaultHooks = {noCommandEvents, noCommandNames, noCommandSetAxis, mouseAtOrigin, mouseStays};

}  // namespace

ObjectsHooks objectsHooks = defaultHooks;

void objectsHooksReset() { objectsHooks = defaultHooks; }
