// Code trees as a packed file may carry them: any kind, flags, operator or
// type id, slot and inline value, with operands present or missing. Every
// tree binds, runs, copies and frees without a fault. Loops are kept finite:
// while conditions draw on a step budget and for operands are small.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/object_table.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/module.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() { return uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24; }
};

struct Fuzz {
    ScriptModule* module;
    VariableSet members;
    uint32_t self;
    int32_t steps;
    int32_t nodes;
};
Fuzz fuzz;

VariableSet* fuzzMembers(uint32_t h) { return h && h == fuzz.self ? &fuzz.members : nullptr; }

Value* budgetHandler(Value* out, ExecFrame*, CodeNode*) {
    *out = tempInteger(--fuzz.steps > 0);
    return out;
}

// A slice or a range may ask for up to the engine's element limit: allowed,
// but seconds of work, and a loop repeats it. Numbers read from the input are
// kept within 16 bits (NaN and infinities stay), so every run is short and
// arithmetic still reaches the overflow paths.
void tameNumbers(uint8_t* bytes, uint32_t type, int32_t size) {
    for (int32_t at = 0; at + 4 <= size; at += 4) {
        if (type == typeInteger || type == typeIntegers) {
            int32_t i;
            memcpy(&i, bytes + at, 4);
            i = int16_t(i);
            memcpy(bytes + at, &i, 4);
        } else if (type == typeFloat || type == typeVector || type == typeFloats || type == typeVectors) {
            float f;
            memcpy(&f, bytes + at, 4);
            if (f > 32767.0f || f < -32768.0f) f = fmodf(f, 32768.0f);
            memcpy(bytes + at, &f, 4);
        }
    }
}

Value scalarConstant(Input& in, uint32_t type) {
    Value v = moduleConstCell(fuzz.module, type);
    uint8_t* cell = static_cast<uint8_t*>(v.payload);
    for (int32_t i = 0; i < valueSizeByType[type]; i++) cell[i] = in.byte();
    tameNumbers(cell, type, valueSizeByType[type]);
    if (type == typeReference && (in.byte() & 1)) *valueHandleCell(v) = fuzz.self;
    return v;
}

Value constantValue(Input& in) {
    uint32_t type = in.byte() % 15;
    if (type == 0 || type >= uint32_t(valueTypeCount)) return Value{typeNone, nullptr};
    if (!valueIsArrayType(type)) return scalarConstant(in, type);
    Value v = moduleConstCell(fuzz.module, type);
    int32_t count = in.byte() % 5;
    ArrayCell* cell = valueArrayCell(v);
    if (type == typeArray) {
        SharedArray<Value>* a = valueValuesCell(v);
        arrayPrepare(*a, count);
        for (int32_t i = 0; i < count; i++) a->data[i] = scalarConstant(in, 1 + in.byte() % 6);
        return v;
    }
    int32_t width = elementSizeByType[type];
    SharedArray<uint8_t>* bytes = reinterpret_cast<SharedArray<uint8_t>*>(cell);
    arrayPrepare(*bytes, count * width);
    for (int32_t i = 0; i < count * width; i++) bytes->data[i] = in.byte();
    tameNumbers(bytes->data, type, count * width);
    cell->count = count;
    return v;
}

CodeNode* readChain(Input& in, int32_t depth, int32_t loops);

CodeNode* readNode(Input& in, int32_t depth, int32_t loops) {
    fuzz.nodes++;
    uint8_t kind = in.byte();
    if (kind % 8 == 7) kind = in.byte();  // now and then a kind far out of range
    else kind %= 31;
    CodeNode* n = codeNodeNew(kind);
    n->flags = in.byte();
    n->word = in.byte();
    if (n->word == 0xff) n->word = uint16_t(in.word());
    n->slot = int8_t(in.byte());
    n->value = constantValue(in);
    bool loop = kind == nodeKindWhile || kind == nodeKindFor;
    if (loop && loops >= 2) n->kind = nodeKindConstant;
    int32_t inner = loops + (loop ? 1 : 0);
    uint8_t shape = in.byte();
    if (depth < 6 && fuzz.nodes < 400) {
        if (shape & 1) n->link = readChain(in, depth + 1, inner);
        if (shape & 2) n->childA = readChain(in, depth + 1, inner);
        if (shape & 4) n->childB = readChain(in, depth + 1, inner);
    }
    if (n->kind == nodeKindWhile) {
        // The pre-condition steps the budget; the post-condition stays as read.
        codeNodeFree(n->link);
        n->link = codeNodeNew(nodeKindConstant);
        n->link->handler = budgetHandler;
    }
    if (n->kind == nodeKindFor && n->word != forModeElements) {
        codeNodeFree(n->childB);
        n->childB = nullptr;
        CodeNode** tail = &n->childB;
        for (int32_t i = 0; i < 3; i++) {
            CodeNode* c = codeNodeNew(nodeKindConstant);
            c->value = moduleConstInteger(fuzz.module, int8_t(in.byte()) / 16);
            codeNodeBind(c);
            *tail = c;
            tail = &c->next;
        }
    }
    codeNodeBind(n);
    return n;
}

CodeNode* readChain(Input& in, int32_t depth, int32_t loops) {
    int32_t count = 1 + in.byte() % 3;
    CodeNode* first = nullptr;
    CodeNode** tail = &first;
    for (int32_t i = 0; i < count && in.at < in.size; i++) {
        *tail = readNode(in, depth, loops);
        tail = &(*tail)->next;
    }
    return first;
}

void run(CodeNode* body, uint32_t self) {
    CallRecord record{};
    record.target = self;
    record.caller = self;
    record.calledName = atomIntern("update");
    record.args = *tempValueArray(2);
    record.args.data[0] = tempInteger(3);
    ExecFrame frame{};
    frame.self = self;
    frame.record = &record;
    if (!branchFrameEnter(&frame, body)) return;
    frame.locals = *tempValueArray(4);
    frame.locals.data[0] = tempFloat(1.5f);
    branchBodyRun(&frame, body);
    branchFrameLeave(&frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        valueSystemInit();
        fuzz.self = objectTableAdd(&fuzz);
        objectServices.members = fuzzMembers;
        ready = true;
    }
    variableSetInit(&fuzz.members);
    for (const char* name : {"hp", "pos", "list"}) variableSetAdd(&fuzz.members, atomIntern(name), typeFloat);
    fuzz.module = moduleNew();
    fuzz.steps = 200;
    fuzz.nodes = 0;
    Input in{data, size, 0};
    CodeNode* body = readChain(in, 0, 0);
    run(body, fuzz.self);
    CodeNode* copy = codeTreeCopy(&fuzz.members, body);
    fuzz.steps = 200;
    run(copy, 0);
    tempReset();
    codeNodeFree(copy);
    codeNodeFree(body);
    moduleFree(fuzz.module);
    variableSetRelease(&fuzz.members);
    return 0;
}
