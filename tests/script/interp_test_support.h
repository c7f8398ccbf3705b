#pragma once
// Hand-built node trees for the interpreter tests: a module holding the
// constants, node builders, a probe node that records what it sees, a branch
// runner and stand-in script objects with member sets.
#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/object_table.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/temporaries.h"
#include "value_test_support.h"

// Kept in a namespace of their own: other test helpers share the program.
namespace interptest {

struct FakeObject {
    VariableSet members = {};
    ObjectClassInfo info = {};
    uint32_t handle = 0;
};

struct InterpHarness {
    ScriptModule* module = nullptr;
    std::vector<CodeNode*> roots;       // freed at the end of the test
    std::vector<std::string> probes;    // what probe nodes saw, in order
    // Each in a memory block of its own, as the engine's objects are: the
    // checks that name an object read its block's kind.
    std::vector<FakeObject*> objects;
};
inline InterpHarness harness;

inline VariableSet* fakeMembers(uint32_t h) {
    for (FakeObject* o : harness.objects)
        if (o->handle == h && handleLive(h)) return &o->members;
    return nullptr;
}
inline bool fakeClassInfo(uint32_t h, ObjectClassInfo* info) {
    for (FakeObject* o : harness.objects)
        if (o->handle == h && handleLive(h)) {
            *info = o->info;
            return true;
        }
    return testClassInfo(h, info);
}

class InterpTest : public ValueTest {
protected:
    void SetUp() override {
        ValueTest::SetUp();
        harness.module = moduleNew();
        harness.probes.clear();
        objectServices.members = fakeMembers;
        objectServices.classInfo = fakeClassInfo;
    }
    void TearDown() override {
        for (CodeNode* n : harness.roots) codeNodeFree(n);
        harness.roots.clear();
        for (FakeObject* o : harness.objects) {
            objectTableRemove(o->handle);
            variableSetRelease(&o->members);
            o->~FakeObject();
            memFree(o);
        }
        harness.objects.clear();
        moduleFree(harness.module);
        objectServicesReset();
        ValueTest::TearDown();
    }
};

// An object with members of the given names and types, all zero.
inline FakeObject& fakeObject(Atom className, std::initializer_list<std::pair<const char*, uint32_t>> members) {
    FakeObject& o = *new (memAllocDefault(int32_t(sizeof(FakeObject)))) FakeObject();
    harness.objects.push_back(&o);
    variableSetInit(&o.members);
    for (auto& m : members) variableSetAdd(&o.members, atomIntern(m.first), m.second);
    o.handle = objectTableAdd(&o);
    o.info.name = className;
    return o;
}
inline Value member(FakeObject& o, const char* name) {
    int32_t i = variableSetFind(&o.members, atomIntern(name));
    return i >= 0 ? o.members.values.data[i] : Value{typeNone, nullptr};
}

// ---- node builders ----

inline CodeNode* bound(CodeNode* n) {
    codeNodeBind(n);
    return n;
}
inline CodeNode* node(uint8_t kind, CodeNode* link = nullptr, CodeNode* a = nullptr, CodeNode* b = nullptr,
                      uint16_t word = 0, uint8_t flags = 0) {
    CodeNode* n = codeNodeNew(kind);
    n->link = link;
    n->childA = a;
    n->childB = b;
    n->word = word;
    n->flags = flags;
    return bound(n);
}
inline CodeNode* constant(Value v) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->value = v;
    return bound(n);
}
inline CodeNode* cInt(int32_t v) { return constant(moduleConstInteger(harness.module, v)); }
inline CodeNode* cFloat(float v) { return constant(moduleConstFloat(harness.module, v)); }
inline CodeNode* cAtom(const char* name) { return constant(moduleConstAtom(harness.module, atomIntern(name))); }
inline CodeNode* cVector(Vector4 v) { return constant(moduleConstVector(harness.module, v)); }
inline CodeNode* cNone() { return constant(Value{typeNone, nullptr}); }
inline CodeNode* local(int32_t slot) {
    CodeNode* n = codeNodeNew(nodeKindLocal);
    n->slot = slot;
    return bound(n);
}
inline CodeNode* declareLocal(int32_t slot, uint32_t type) {
    CodeNode* n = codeNodeNew(nodeKindDeclareLocal);
    n->slot = slot;
    n->word = uint16_t(type);
    return bound(n);
}
inline CodeNode* assign(CodeNode* target, CodeNode* source) { return node(nodeKindAssign, nullptr, target, source); }
inline CodeNode* selfMember(const char* name) {
    CodeNode* n = codeNodeNew(nodeKindSelfMember);
    n->value = moduleConstAtom(harness.module, atomIntern(name));
    return bound(n);
}
inline CodeNode* unary(uint16_t id, CodeNode* a) { return node(nodeKindUnary, nullptr, a, nullptr, id); }
// Siblings in order; returns the first.
inline CodeNode* chain(std::initializer_list<CodeNode*> nodes) {
    CodeNode* first = nullptr;
    CodeNode** tail = &first;
    for (CodeNode* n : nodes) {
        *tail = n;
        tail = &n->next;
    }
    return first;
}
inline CodeNode* keep(CodeNode* root) {
    harness.roots.push_back(root);
    return root;
}

// A node that records the text of its child's value and yields none.
inline Value* probeHandler(Value* out, ExecFrame* frame, CodeNode* n) {
    Value scratch;
    harness.probes.push_back(n->childA ? renderValue(*nodeEval(n->childA, &scratch, frame)) : "none");
    *out = Value{typeNone, nullptr};
    return out;
}
inline CodeNode* probe(CodeNode* a) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->childA = a;
    n->handler = probeHandler;
    return n;
}

// Runs a body as a branch: entry marks, locals, statements, exit rewinds.
// The result lives in the return values until the next per-frame reset.
inline Value runBranch(CodeNode* body, int32_t localSlots = 4, uint32_t self = 0, CallRecord* record = nullptr) {
    CallRecord own{};
    if (!record) record = &own;
    record->target = self;
    ExecFrame frame{};
    frame.self = self;
    frame.record = record;
    if (!branchFrameEnter(&frame, body)) return Value{typeNone, nullptr};
    frame.locals = *tempValueArray(localSlots);
    branchBodyRun(&frame, body);
    branchFrameLeave(&frame);
    return Value{record->resultType, record->result};
}

// Evaluates one expression in a frame with locals, outside any branch.
struct ExprRunner {
    CallRecord record{};
    ExecFrame frame{};
    explicit ExprRunner(int32_t localSlots = 4, uint32_t self = 0) {
        frame.self = self;
        frame.record = &record;
        frame.locals = *tempValueArray(localSlots);
    }
    Value eval(CodeNode* n) {
        Value scratch;
        return *nodeEval(n, &scratch, &frame);
    }
    std::string text(CodeNode* n) { return renderValue(eval(n)); }
};

// An array constant in the module's pools.
inline CodeNode* cInts(std::initializer_list<int32_t> xs) {
    Value v = moduleConstCell(harness.module, typeIntegers);
    auto* a = valueTypedCell<int32_t>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (int32_t x : xs) a->data[i++] = x;
    return constant(v);
}

// A test counter the loops can step and test without the arithmetic operators.
enum TickOp : uint16_t { tickNow, tickNext, tickBelow, tickEqual, tickAtLeast };
inline int32_t ticks;
inline Value* tickHandler(Value* out, ExecFrame*, CodeNode* n) {
    int32_t v = 0;
    switch (n->word) {
    case tickNow: v = ticks; break;
    case tickNext: v = ++ticks; break;
    case tickBelow: v = ticks < n->slot; break;
    case tickEqual: v = ticks == n->slot; break;
    default: v = ticks >= n->slot; break;
    }
    *out = tempInteger(v);
    return out;
}
inline CodeNode* tick(uint16_t op, int32_t n = 0) {
    CodeNode* t = codeNodeNew(nodeKindConstant);
    t->word = op;
    t->slot = n;
    t->handler = tickHandler;
    return t;
}

// An ARRAY of its operands' values (views, like a constructor of ARRAY).
inline Value* listHandler(Value* out, ExecFrame* frame, CodeNode* n) {
    Value v = tempArray(codeNodeChainLength(n->childB));
    int32_t i = 0;
    for (CodeNode* c = n->childB; c; c = c->next) {
        Value scratch;
        valueValuesCell(v)->data[i++] = *nodeEval(c, &scratch, frame);
    }
    *out = v;
    return out;
}
inline CodeNode* list(CodeNode* items) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->childB = items;
    n->handler = listHandler;
    return n;
}

// A call of a branch body kept aside (callees[slot]) on the frame's self: the
// branch runner's part of a call, without name lookup.
inline std::vector<CodeNode*> callees;
inline int32_t deepestCall;
inline Value* calleeHandler(Value* out, ExecFrame* frame, CodeNode* n) {
    if (interpreter.callDepth > deepestCall) deepestCall = interpreter.callDepth;
    *out = runBranch(callees[size_t(n->slot)], 4, frame->self);
    return out;
}
inline CodeNode* callee(int32_t index) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->slot = index;
    n->handler = calleeHandler;
    return n;
}

}  // namespace interptest

using namespace interptest;
