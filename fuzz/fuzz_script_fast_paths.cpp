// The fast forms against their twins: the input shapes an expression, a
// member, local or element assignment, a step of a local or an element
// stepped by itself, over locals, a local declared with a value, numbers at
// the edges, elements of FLOATS and INTEGERS arrays that trade places from
// run to run, elements of REFERENCES and INSTANCES arrays and members of
// objects of other classes read through them, objects whose member has
// another type, lacks it, gains it at run time or is gone. The tree runs
// bound as usual and with every fast form put back to its twin, from the
// same values; any difference in the value's type or bits (a NaN's sign
// too), in the cells, in the locals' types or in the warnings printed aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/object_table.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/module.h"
#include "script/object_services.h"
#include "script/operators.h"
#include "script/temporaries.h"
#include "script/variable_set.h"
#include "tests/diag_capture.h"
#include "tests/script/fast_forms_support.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
    int pick(int n) { return at < size ? data[at++] % n : 0; }
};

constexpr int objectCount = 5;
struct Fuzz {
    ScriptModule* module;
    VariableSet members[objectCount];
    uint32_t handles[objectCount];
};
Fuzz fuzz;

VariableSet* fuzzMembers(uint32_t h) {
    for (int i = 0; i < objectCount; i++)
        if (h && h == fuzz.handles[i] && objectTableGet(h)) return &fuzz.members[i];
    return nullptr;
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float floats[] = {0.0f,        -0.0f,       1.5f,        -2.25f,      3e38f,  -3e38f, inf,  -inf,
                        testNaNs[0], testNaNs[1], testNaNs[2], testNaNs[3], 1e-45f, 640.0f, 7.0f};
constexpr int floatCount = int(sizeof floats / sizeof floats[0]);
const int32_t ints[] = {0, 1, -1, 7, 2147483647, -2147483647 - 1, 65536, -3};
const std::vector<uint16_t> binaryOps = operatorsOf({ruleArithmetic, ruleComparison, ruleLogic, ruleDeciding});
const char* const names[] = {"X", "Y", "N", "R"};
constexpr int memberCount = 4;
// Locals 8 and 9: a REFERENCES and an INSTANCES array of the objects' handles.
constexpr int handleCount = 3;
// Locals 10 and 11: a FLOATS and an INTEGERS array, either way round.
constexpr int numberCount = 3;

CodeNode* bound(CodeNode* n) {
    codeNodeBind(n);
    return n;
}

CodeNode* constantNode(Value v) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->value = v;
    return bound(n);
}

CodeNode* localNode(int32_t slot) {
    CodeNode* n = codeNodeNew(nodeKindLocal);
    n->slot = slot;
    return bound(n);
}

CodeNode* positionNode(Input& in) {
    const int32_t at[] = {1, 2, 3, 0, 4, -1, 2147483647, -2147483647 - 1};
    return in.pick(3) ? constantNode(moduleConstInteger(fuzz.module, at[in.pick(8)])) : localNode(2 + in.pick(2));
}

// An element of one of the handle arrays, or of the number arrays from 10.
CodeNode* elementNode(Input& in, int32_t arrays = 8) {
    CodeNode* n = codeNodeNew(nodeKindBinary);
    n->word = opIdSubscript;
    n->childA = localNode(arrays + in.pick(2));
    n->childB = positionNode(in);
    return bound(n);
}

CodeNode* numberElementNode(Input& in) { return elementNode(in, 10); }

// A member of the running object, of a REFERENCE local or of an element.
CodeNode* memberNode(Input& in) {
    int target = in.pick(4);
    CodeNode* n = codeNodeNew(target == 0 ? nodeKindSelfMember : nodeKindMember);
    if (target == 1) n->link = elementNode(in);
    else if (target > 1) n->link = localNode(4 + in.pick(4));
    n->value = moduleConstAtom(fuzz.module, atomIntern(names[in.pick(memberCount)]));
    return bound(n);
}

// A handle read whole: an element, a REFERENCE local, a member or none.
CodeNode* handleNode(Input& in) {
    switch (in.pick(4)) {
    case 0: return localNode(4 + in.pick(4));
    case 1: return memberNode(in);
    case 2: return in.pick(2) ? elementNode(in) : constantNode(Value{typeNone, nullptr});
    default: return elementNode(in);
    }
}

CodeNode* expr(Input& in, int depth) {
    int shape = depth > 0 ? in.pick(8) : 7;
    if (shape < 4) {
        CodeNode* n = codeNodeNew(nodeKindBinary);
        n->word = binaryOps[in.pick(int(binaryOps.size()))];
        n->childA = expr(in, depth - 1);
        n->childB = expr(in, depth - 1);
        return bound(n);
    }
    if (shape == 4) {
        CodeNode* n = codeNodeNew(nodeKindUnary);
        n->word = opIdNegate;
        n->childA = expr(in, depth - 1);
        return bound(n);
    }
    switch (in.pick(6)) {
    case 5: return numberElementNode(in);
    case 0: return localNode(in.pick(4));
    case 1: return constantNode(moduleConstFloat(fuzz.module, floats[in.pick(floatCount)]));
    case 2: return constantNode(moduleConstInteger(fuzz.module, ints[in.pick(8)]));
    case 3: return handleNode(in);
    default: return memberNode(in);
    }
}

const uint16_t compoundOps[] = {opIdAddAssign, opIdSubAssign, opIdMulAssign, opIdDivAssign, opIdModAssign};

// An expression, or an assignment to a member, to a local, to an element of
// a handle array or of a number array (from an element, or stepped by
// itself: "e = e op x"), a step of a local by an expression ("x = x + e",
// "x = x - e", "x op= e"), or a local declared with a value ("INTEGER x = e",
// "FLOAT x = e", e often a lone local or constant).
CodeNode* tree(Input& in) {
    int shape = in.pick(8);
    if (shape == 0) return expr(in, 4);
    if (shape == 6) {
        CodeNode* declared = codeNodeNew(nodeKindDeclareLocal);
        declared->word = in.pick(2) ? typeInteger : typeFloat;
        declared->slot = in.pick(4);
        CodeNode* n = codeNodeNew(nodeKindAssign);
        n->childA = bound(declared);
        n->childB = expr(in, in.pick(3));
        n->resultUnread = uint8_t(in.pick(2));
        return bound(n);
    }
    if (shape == 7) {
        static const std::vector<uint16_t> arithmetic = operatorsOf({ruleArithmetic});
        CodeNode* n = codeNodeNew(nodeKindAssign);
        Input twice = in;
        n->childA = numberElementNode(in);
        if (in.pick(3)) {
            CodeNode* step = codeNodeNew(nodeKindBinary);
            step->word = arithmetic[in.pick(int(arithmetic.size()))];
            step->childA = numberElementNode(in.pick(4) ? twice : in);
            step->childB = expr(in, 2);
            n->childB = bound(step);
        } else {
            n->childB = numberElementNode(in);
        }
        n->resultUnread = uint8_t(in.pick(2));
        return bound(n);
    }
    if (shape == 5) {
        CodeNode* n = codeNodeNew(nodeKindAssign);
        n->childA = in.pick(3) ? elementNode(in) : localNode(4 + in.pick(4));
        n->childB = in.pick(3) ? handleNode(in) : expr(in, 2);
        n->resultUnread = uint8_t(in.pick(2));
        return bound(n);
    }
    if (shape == 4) {
        CodeNode* n = codeNodeNew(nodeKindBinary);
        n->word = compoundOps[in.pick(int(sizeof compoundOps / sizeof compoundOps[0]))];
        n->childA = localNode(in.pick(4));
        n->childB = expr(in, 3);
        n->resultUnread = uint8_t(in.pick(2));
        return bound(n);
    }
    CodeNode* n = codeNodeNew(nodeKindAssign);
    if (shape == 1) {
        n->childA = memberNode(in);
        n->childB = expr(in, 3);
    } else {
        int32_t slot = in.pick(4);
        n->childA = localNode(slot);
        if (shape == 2) {
            n->childB = expr(in, 3);
        } else {
            CodeNode* step = codeNodeNew(nodeKindBinary);
            step->word = in.pick(2) ? opIdAdd : opIdSub;
            step->childA = localNode(slot);
            step->childB = expr(in, 3);
            n->childB = bound(step);
        }
    }
    n->resultUnread = uint8_t(in.pick(2));
    return bound(n);
}

// Every member cell's bytes, the scalar locals' and the handle arrays'
// elements, so both trees start from the same values.
struct Snapshot {
    uint8_t bytes[objectCount][8][16];
    uint8_t locals[8][4];
    uint32_t handles[2][handleCount];
    uint32_t numbers[2][numberCount];
    void take(const ExecFrame* frame) {
        for (int o = 0; o < objectCount; o++)
            for (int i = 0; i < variableSetCount(&fuzz.members[o]) && i < 8; i++) copy(o, i, true);
        for (int i = 0; i < 8; i++) memcpy(locals[i], frame->locals.data[i].payload, 4);
        for (int k = 0; k < 2; k++) memcpy(handles[k], valueArrayCell(frame->locals.data[8 + k])->data, sizeof handles[k]);
        for (int k = 0; k < 2; k++) memcpy(numbers[k], valueArrayCell(frame->locals.data[10 + k])->data, sizeof numbers[k]);
    }
    void put(const ExecFrame* frame) {
        for (int o = 0; o < objectCount; o++)
            for (int i = 0; i < variableSetCount(&fuzz.members[o]) && i < 8; i++) copy(o, i, false);
        for (int i = 0; i < 8; i++) memcpy(frame->locals.data[i].payload, locals[i], 4);
        for (int k = 0; k < 2; k++) memcpy(valueArrayCell(frame->locals.data[8 + k])->data, handles[k], sizeof handles[k]);
        for (int k = 0; k < 2; k++) memcpy(valueArrayCell(frame->locals.data[10 + k])->data, numbers[k], sizeof numbers[k]);
    }
    void copy(int o, int i, bool out) {
        Value v = variableSetValueAt(&fuzz.members[o], i);
        if (!v.payload || v.type == typeNone || v.type > typeInstance) return;
        if (out) memcpy(bytes[o][i], v.payload, size_t(valueSizeByType[v.type]));
        else memcpy(v.payload, bytes[o][i], size_t(valueSizeByType[v.type]));
    }
};

bool sameCells(const Snapshot& a, const Snapshot& b, const ExecFrame* frame) {
    for (int o = 0; o < objectCount; o++)
        for (int i = 0; i < variableSetCount(&fuzz.members[o]) && i < 8; i++) {
            uint32_t type = variableSetValueAt(&fuzz.members[o], i).type;
            if (type == typeNone || type > typeInstance) continue;
            if (cellBitsKey(type, a.bytes[o][i]) != cellBitsKey(type, b.bytes[o][i])) return false;
        }
    for (int i = 0; i < 8; i++) {
        uint32_t type = frame->locals.data[i].type;
        if (cellBitsKey(type, a.locals[i]) != cellBitsKey(type, b.locals[i])) return false;
    }
    return memcmp(a.handles, b.handles, sizeof a.handles) == 0 && memcmp(a.numbers, b.numbers, sizeof a.numbers) == 0;
}

void fill(Input& in, ExecFrame* frame) {
    for (int i = 0; i < 2; i++) frame->locals.data[i] = tempFloat(floats[in.pick(floatCount)]);
    for (int i = 2; i < 4; i++) frame->locals.data[i] = tempInteger(ints[in.pick(8)]);
    for (int i = 4; i < 8; i++) {
        Value ref = tempReference();
        *valueHandleCell(ref) = fuzz.handles[in.pick(objectCount)];
        frame->locals.data[i] = ref;
    }
    for (int k = 0; k < 2; k++) {
        Value list = k ? tempInstances() : tempReferences();
        auto* a = valueTypedCell<uint32_t>(list);
        arrayPrepare(*a, handleCount);
        for (int i = 0; i < handleCount; i++) a->data[i] = in.pick(6) ? fuzz.handles[in.pick(objectCount)] : 0;
        frame->locals.data[8 + k] = list;
    }
    bool swapped = in.pick(2);
    for (int k = 0; k < 2; k++) {
        bool integers = (k == 1) != swapped;
        Value list = integers ? tempIntegers() : tempFloats();
        auto* a = valueTypedCell<uint32_t>(list);
        arrayPrepare(*a, numberCount);
        for (int i = 0; i < numberCount; i++) {
            if (integers) memcpy(&a->data[i], &ints[in.pick(8)], 4);
            else memcpy(&a->data[i], &floats[in.pick(floatCount)], 4);
        }
        frame->locals.data[10 + k] = list;
    }
    for (int o = 0; o < objectCount; o++)
        for (int i = 0; i < variableSetCount(&fuzz.members[o]); i++) {
            Value m = variableSetValueAt(&fuzz.members[o], i);
            if (m.type == typeFloat) *valueFloatCell(m) = floats[in.pick(floatCount)];
            if (m.type == typeInteger) *valueIntegerCell(m) = ints[in.pick(8)];
            if (m.type == typeReference) *valueHandleCell(m) = fuzz.handles[in.pick(objectCount)];
        }
    if (in.pick(4) == 0) variableSetAdd(&fuzz.members[3], atomIntern(names[in.pick(memberCount)]), typeFloat);
    frame->self = fuzz.handles[in.pick(objectCount)];
}

void setUp() {
    const uint32_t layouts[objectCount][memberCount] = {{typeFloat, typeFloat, typeInteger, typeReference},
                                                        {typeInteger, typeFloat, typeReference, typeFloat},
                                                        {typeInteger, typeVector, typeFloat, typeInteger},
                                                        {0, 0, 0, 0},
                                                        {typeFloat, typeFloat, typeFloat, typeReference}};
    for (int o = 0; o < objectCount; o++) {
        variableSetInit(&fuzz.members[o]);
        // Other classes list the names in another order.
        for (int k = 0; k < memberCount; k++) {
            int name = (k + o) % memberCount;
            if (layouts[o][k]) variableSetAdd(&fuzz.members[o], atomIntern(names[name]), layouts[o][k]);
        }
        fuzz.handles[o] = objectTableAdd(&fuzz.members[o]);
    }
    objectTableRemove(fuzz.handles[4]);  // a stale handle
}

void tearDown() {
    for (int o = 0; o < objectCount; o++) {
        if (o != 4) objectTableRemove(fuzz.handles[o]);
        variableSetRelease(&fuzz.members[o]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        valueSystemInit();
        objectServices.members = fuzzMembers;
        ready = true;
    }
    setUp();
    fuzz.module = moduleNew();
    Input shape{data, size, 0};
    CodeNode* fast = tree(shape);
    Input again{data, size, 0};
    CodeNode* generic = tree(again);
    stripFastForms(generic);
    Input values{data, size, shape.at};
    CallRecord record{};
    ExecFrame frame{};
    frame.record = &record;
    frame.locals = *tempValueArray(12);
    DiagCapture capture;
    for (int run = 0; run < 4; run++) {
        fill(values, &frame);
        Snapshot before{};
        before.take(&frame);
        // A declaration gives its local a new cell: the fast tree starts
        // from the cells the generic one began with.
        Value cells[12];
        memcpy(cells, frame.locals.data, sizeof cells);
        Value s1, s2;
        // The generic tree's result is read before the fast one runs, which
        // may write the same cells.
        capture.take();
        std::string want = valueBitsKey(*nodeEval(generic, &s1, &frame));
        std::string wantWarnings = capture.take();
        Snapshot after{};
        after.take(&frame);
        uint32_t types[12];
        for (int i = 0; i < 12; i++) types[i] = frame.locals.data[i].type;
        memcpy(frame.locals.data, cells, sizeof cells);
        before.put(&frame);
        std::string got = valueBitsKey(*nodeEval(fast, &s2, &frame));
        Snapshot result{};
        result.take(&frame);
        // A statement's value is not read: its element write may give none.
        bool sameTypes = true;
        for (int i = 0; i < 12; i++) sameTypes = sameTypes && types[i] == frame.locals.data[i].type;
        if ((got != want && !fast->resultUnread) || !sameCells(after, result, &frame) || !sameTypes ||
            capture.take() != wantWarnings)
            abort();
    }
    tempReset();
    codeNodeFree(fast);
    codeNodeFree(generic);
    moduleFree(fuzz.module);
    tearDown();
    return 0;
}
