#pragma once
// Classes built from record text for the object, class, instance and global
// tests, a probe native class that logs what instance creation and deletion
// ask of it, and a text form of member values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/record_text.h"
#include "script/calls.h"
#include "script/class_atoms.h"
#include "script/globals.h"
#include "script/hooks.h"
#include "script/instances.h"
#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/script_class.h"
#include "script/script_object.h"

namespace objtest {

inline Atom A(const char* name) { return atomIntern(name); }

// What probes saw, in order: "new probe#1 bootup", "free probe#1 ", ...
inline std::vector<std::string> probeLog;

struct ProbeObject;
// Run from every probe's "new" event when set, as a script's new branch would.
inline std::function<void(ProbeObject*, Atom)> probeOnNew;

// A native class for base type "probe": logs its operations and runs an
// optional action from its "free" event, as a script branch would.
struct ProbeObject : EventObject {
    std::function<void(ProbeObject*)> onFree;
    std::string tag() const {
        return std::string(atomName(scriptClass ? scriptClass->name : 0)) + "#" + std::to_string(index);
    }
    void declareNativeMembers() override {
        probeLog.push_back("native " + tag());
        Value v = memberDeclare(this, A("Native"), typeInteger);
        if (v.payload) *valueIntegerCell(v) = 7;
    }
    void raiseEvent(Atom event) override {
        probeLog.push_back("new " + tag() + " " + atomName(event));
        if (probeOnNew) probeOnNew(this, event);
    }
    void raiseEventReverse(Atom event) override {
        probeLog.push_back("free " + tag() + " " + atomName(event));
        if (onFree) onFree(this);
        EventObject::raiseEventReverse(event);
    }
    void bindCallbacks(Atom) override { probeLog.push_back("bind " + tag()); }
};

inline ScriptObject* probeCreate(Atom baseType, Atom) {
    if (baseType != atomIntern("probe")) return nullptr;
    void* block = memAlloc(int32_t(sizeof(ProbeObject)), memFlagZeroFill, blockList.defaultShift);
    return new (block) ProbeObject();
}

inline std::string renderFloat(float f) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", double(f));
    return buf;
}

inline std::string renderHandle(uint32_t h) {
    if (!h) return "null";
    ScriptObject* o = scriptObjectGet(h);
    if (!o) return "stale";
    return std::string(atomName(o->scriptClass ? o->scriptClass->qualifiedName : 0)) + "#" + std::to_string(o->index);
}

// Integers as digits, floats with an f, atoms in quotes, objects as
// class#index, arrays in brackets.
inline std::string render(Value v) {
    if (v.type == typeNone || !v.payload) return "none";
    auto list = [](const ArrayCell* a, auto one) {
        std::string s = "[";
        for (int32_t i = 0; i < a->count; i++) s += (i ? " " : "") + one(i);
        return s + "]";
    };
    const ArrayCell* a = valueIsArrayType(v.type) ? valueArrayCell(v) : nullptr;
    switch (v.type) {
    case typeInteger: return std::to_string(*valueIntegerCell(v));
    case typeFloat: return renderFloat(*valueFloatCell(v)) + "f";
    case typeVector: {
        Vector4 x = *valueVectorCell(v);
        return "(" + renderFloat(x.x) + " " + renderFloat(x.y) + " " + renderFloat(x.z) + " " + renderFloat(x.w) + ")";
    }
    case typeAtom: return "'" + std::string(atomName(*valueAtomCell(v))) + "'";
    case typeReference:
    case typeInstance: return renderHandle(*valueHandleCell(v));
    case typeArray:
        return list(a, [a](int32_t i) { return render(static_cast<Value*>(a->data)[i]); });
    case typeIntegers: return list(a, [a](int32_t i) { return std::to_string(static_cast<int32_t*>(a->data)[i]); });
    case typeFloats: return list(a, [a](int32_t i) { return renderFloat(static_cast<float*>(a->data)[i]) + "f"; });
    case typeVectors:
        return list(a, [a](int32_t i) {
            Vector4 x = static_cast<Vector4*>(a->data)[i];
            return "(" + renderFloat(x.x) + " " + renderFloat(x.y) + " " + renderFloat(x.z) + " " +
                   renderFloat(x.w) + ")";
        });
    case typeAtoms:
        return list(a, [a](int32_t i) { return "'" + std::string(atomName(static_cast<Atom*>(a->data)[i])) + "'"; });
    case typeReferences:
    case typeInstances:
        return list(a, [a](int32_t i) { return renderHandle(static_cast<uint32_t*>(a->data)[i]); });
    default: return "?";
    }
}

inline std::string memberText(ScriptObject* o, const char* name) { return render(memberFind(o, A(name))); }

// Member names in order, blank-separated.
inline std::string memberNames(ScriptObject* o) {
    std::string s;
    for (int32_t i = 0; i < o->members.names.count; i++) s += (i ? " " : "") + std::string(atomName(o->members.names.data[i]));
    return s;
}

inline std::string atomList(const SharedArray<Atom>& atoms) {
    std::string s;
    for (int32_t i = 0; i < atoms.count; i++) s += (i ? " " : "") + std::string(atomName(atoms.data[i]));
    return s;
}

// Takes the array: each handle rendered, blank-separated.
inline std::string handleList(SharedArray<uint32_t> handles) {
    std::string s;
    for (int32_t i = 0; i < handles.count; i++) s += (i ? " " : "") + renderHandle(handles.data[i]);
    arrayRelease(handles);
    return s;
}

inline ScriptClass* classOf(const char* name) {
    ClassEntry* e = classFind(A(name));
    return e ? e->scriptClass : nullptr;
}

inline DataRecord* recordFromText(const char* text) {
    DataRecord* r = recordNew();
    StringList lines = recordTextLines(text, int64_t(strlen(text)));
    recordMerge(r, mergeDuplicate, lines);
    stringListRelease(lines);
    return r;
}

class ObjectsTest : public ::testing::Test {
protected:
    std::vector<DataRecord*> records;
    ScriptHooks savedHooks = scriptHooks;

    void SetUp() override {
        valueSystemInit();
        classAtomsIntern();
        instancesInstallServices();
        scriptHooks.nativeObjectCreate = probeCreate;
        zoneSetCurrent(A("MAIN"));
        instanceState.phaseEvent = 0;
        probeLog.clear();
    }
    void TearDown() override {
        classTableDestroy();
        for (DataRecord* r : records) recordFree(r);
        records.clear();
        globalsPlainReset();
        scriptHooks = savedHooks;
        objectServicesReset();
        zoneSetCurrent(0);
    }
    // Builds the classes of one Object record of a zone.
    void classes(const char* zone, int32_t zoneIndex, const char* text) {
        DataRecord* r = recordFromText(text);
        records.push_back(r);
        classBuildZone(zoneIndex, A(zone), r);
    }
    // One MAIN zone: build, link and finalise.
    void build(const char* text) {
        classes("MAIN", 0, text);
        classFinalizeAll();
    }
};

}  // namespace objtest
