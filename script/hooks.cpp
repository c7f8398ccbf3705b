#include "script/hooks.h"

#include <algorithm>
#include <vector>

#include "script/builtin_registry.h"
#include "script/method_tables.h"

static ScriptObject* nativeObjectNone(Atom, Atom) { return nullptr; }
static uint32_t factoryHandleNone(int32_t, Atom) { return 0; }

ScriptHooks scriptHooks = {
    .nativeObjectCreate = nativeObjectNone,
    .factoryHandleFind = factoryHandleNone,
};

ScriptFrameClock scriptFrameClock;

static std::vector<const ScriptProvider*>& scriptProviders() {
    static std::vector<const ScriptProvider*> providers;
    return providers;
}

void scriptProviderAdd(const ScriptProvider* provider) {
    std::vector<const ScriptProvider*>& list = scriptProviders();
    if (!provider || std::find(list.begin(), list.end(), provider) != list.end()) return;
    list.push_back(provider);
    builtinResolveHosted();
    methodResolveHosted();
}

void scriptProviderRemove(const ScriptProvider* provider) {
    std::vector<const ScriptProvider*>& list = scriptProviders();
    list.erase(std::remove(list.begin(), list.end(), provider), list.end());
}

BuiltinHandler scriptProviderBuiltin(const char* name) {
    for (const ScriptProvider* p : scriptProviders()) {
        if (!p->builtin) continue;
        if (BuiltinHandler h = p->builtin(name)) return h;
    }
    return nullptr;
}

MethodHandler scriptProviderMethod(int32_t kind, const char* name) {
    for (const ScriptProvider* p : scriptProviders()) {
        if (!p->method) continue;
        if (MethodHandler h = p->method(kind, name)) return h;
    }
    return nullptr;
}
