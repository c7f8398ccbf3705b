#include "script/constructors.h"

#include <cstring>

#include "core/limits.h"
#include "core/memory.h"
#include "script/calls.h"
#include "script/conversions.h"
#include "script/method_tables.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

static constexpr Value valueNone = {typeNone, nullptr};

// ---- type constructors ----

namespace {

Value firstOperand(CodeNode* node, ExecFrame* frame, Value* scratch) {
    return node->childB ? *nodeEval(node->childB, scratch, frame) : valueNone;
}

Value* constructInteger(Value* out, ExecFrame* frame, CodeNode* node) {
    Value s;
    *out = tempInteger(valueAsInteger(firstOperand(node, frame, &s)));
    return out;
}

Value* constructFloat(Value* out, ExecFrame* frame, CodeNode* node) {
    Value s;
    *out = tempFloat(valueAsFloat(firstOperand(node, frame, &s)));
    return out;
}

Value* constructVector(Value* out, ExecFrame* frame, CodeNode* node) {
    Value s;
    Vector4 v = valueAsVector(firstOperand(node, frame, &s));
    *out = tempVector(v.x, v.y, v.z, v.w);
    return out;
}

Value* constructAtom(Value* out, ExecFrame* frame, CodeNode* node) {
    Value s;
    *out = tempAtom(valueAsAtom(firstOperand(node, frame, &s)));
    return out;
}

Value* constructReference(Value* out, ExecFrame* frame, CodeNode* node) {
    Value s;
    uint32_t handle = valueAsReference(firstOperand(node, frame, &s));
    *out = tempReference();
    *valueHandleCell(*out) = handle;
    return out;
}

Value* constructInstance(Value* out, ExecFrame* frame, CodeNode* node) {
    Value s;
    uint32_t handle = valueToInstance(firstOperand(node, frame, &s));
    *out = tempInstance();
    *valueHandleCell(*out) = handle;
    return out;
}

// Whether count more elements still fit in one script array.
bool fits(int32_t have, int32_t more) { return countWithinLimit(int64_t(have) + int64_t(more)); }

// ARRAY: every operand as views, scalars as themselves.
Value* constructArray(Value* out, ExecFrame* frame, CodeNode* node) {
    Value result = tempArray(0);
    SharedArray<Value>* to = valueValuesCell(result);
    for (CodeNode* operand = node->childB; operand; operand = operand->next) {
        Value s;
        Value v = *nodeEval(operand, &s, frame);
        SharedArray<Value>* views = valueGetArray(v);
        if (!fits(to->count, views->count)) continue;
        int32_t n = views->count;
        if (n == 0) continue;
        Value* slots = valueArrayAppend(to, n);
        memcpy(static_cast<void*>(slots), views->data, sizeof(Value) * size_t(n));
    }
    *out = result;
    return out;
}

template <typename T>
void appendCells(SharedArray<T>* to, const SharedArray<T>* from) {
    int32_t n = from->count;
    if (n <= 0 || !from->data) return;
    T* slots = arrayGrow(*to, n);
    memcpy(static_cast<void*>(slots), from->data, sizeof(T) * size_t(n));
}

// A typed array: every operand converted to the type, concatenated.
template <typename T>
Value* constructTyped(Value* out, ExecFrame* frame, CodeNode* node, uint32_t type) {
    Value result = tempOfType(type);
    Value scratch = tempOfType(type);
    SharedArray<T>* to = valueTypedCell<T>(result);
    for (CodeNode* operand = node->childB; operand; operand = operand->next) {
        Value s;
        Value v = *nodeEval(operand, &s, frame);
        valueToArrayType(type, valueArrayCell(scratch), v);
        SharedArray<T>* from = valueTypedCell<T>(scratch);
        if (fits(to->count, from->count)) appendCells(to, from);
    }
    arrayCellRelease(valueArrayCell(scratch));
    *out = result;
    return out;
}

Value* constructIntegers(Value* out, ExecFrame* frame, CodeNode* node) {
    return constructTyped<int32_t>(out, frame, node, typeIntegers);
}
Value* constructFloats(Value* out, ExecFrame* frame, CodeNode* node) {
    return constructTyped<float>(out, frame, node, typeFloats);
}
Value* constructVectors(Value* out, ExecFrame* frame, CodeNode* node) {
    return constructTyped<Vector4>(out, frame, node, typeVectors);
}
Value* constructAtoms(Value* out, ExecFrame* frame, CodeNode* node) {
    return constructTyped<Atom>(out, frame, node, typeAtoms);
}
Value* constructReferences(Value* out, ExecFrame* frame, CodeNode* node) {
    return constructTyped<uint32_t>(out, frame, node, typeReferences);
}
Value* constructInstances(Value* out, ExecFrame* frame, CodeNode* node) {
    return constructTyped<uint32_t>(out, frame, node, typeInstances);
}

}  // namespace

const NodeHandler constructorHandlers[valueTypeCount] = {
    constructInteger,    // 0 none
    constructInteger,    // 1 INTEGER
    constructFloat,      // 2 FLOAT
    constructVector,     // 3 VECTOR
    constructAtom,       // 4 ATOM
    constructReference,  // 5 REFERENCE
    constructInstance,   // 6 INSTANCE
    constructArray,      // 7 ARRAY
    constructIntegers,   // 8 INTEGERS
    constructFloats,     // 9 FLOATS
    constructVectors,    // 10 VECTORS
    constructAtoms,      // 11 ATOMS
    constructReferences, // 12 REFERENCES
    constructInstances,  // 13 INSTANCES
};

// ---- iteration state ----

namespace {

void iterAllocate(CallIteration* s, int32_t n) {
    s->storage = nullptr;
    if (n <= 4) {
        s->views = s->smallViews;
        s->nextPosition = s->smallInts;
        s->length = s->smallInts + 4;
        s->active = s->smallActive;
        return;
    }
    size_t bytes = (sizeof(IterView) + 2 * sizeof(int32_t) + 1) * size_t(n);
    char* block = static_cast<char*>(memHeapAllocZero(bytes));
    s->storage = block;
    s->views = reinterpret_cast<IterView*>(block);
    s->nextPosition = reinterpret_cast<int32_t*>(block + sizeof(IterView) * size_t(n));
    s->length = s->nextPosition + n;
    s->active = reinterpret_cast<uint8_t*>(s->length + n);
}

// An iterated argument keeps a share of its elements' block, so a callee
// that resizes or frees the source cannot pull the views away.
void viewOfArray(IterView* view, Value v) {
    SharedArray<Value>* elements = valueGetArray(v);
    view->data = elements->data;
    view->count = elements->data ? elements->count : 0;
    view->held = elements->data;
    if (view->held) memShare(view->held);
}

void viewOfValue(IterView* view, Value v) {
    view->single = v;
    view->data = &view->single;
    view->count = 1;
    view->held = nullptr;
}

}  // namespace

bool callIterSetup(CodeNode* node, CallIteration* s, ExecFrame* frame) {
    *s = CallIteration{};
    CodeNode* arg = node->childB;
    int32_t count = node->word;
    if (node->flags & nodeFlagRepeat) {
        Value scratch;
        int32_t repeat = arg ? valueAsInteger(*nodeEval(arg, &scratch, frame)) : 0;
        // A repeat past the element limit is refused like an empty one.
        if (repeat <= 0 || !countWithinLimit(repeat)) return true;
        s->repeatCount = repeat;
        count = count > 0 ? count - 1 : 0;
        arg = arg ? arg->next : nullptr;
    }
    s->argCount = count;
    s->mode = (node->flags & nodeFlagModeLoop) ? iterModeLoop : (node->flags & nodeFlagModeLast) ? iterModeLast
                                                                                                 : iterModeNul;
    s->record.caller = frame->self;
    iterAllocate(s, count);
    SharedArray<Value>* args = tempValueArray(count);
    for (int32_t i = 0; i < count; i++, arg = arg ? arg->next : nullptr) {
        Value scratch;
        Value v = arg ? *nodeEval(arg, &scratch, frame) : valueNone;
        IterView* view = &s->views[i];
        if (arg && (arg->flags & nodeFlagBracket)) {
            viewOfArray(view, v);
            if (view->count > s->longest) s->longest = view->count;
        } else {
            viewOfValue(view, v);
        }
        s->nextPosition[i] = 1;
        s->length[i] = view->count;
        if (view->count > 0) {
            args->data[i] = view->data[0];
            s->active[i] = s->mode == iterModeNul || view->count > 1;
        } else {
            args->data[i] = valueNone;
            s->active[i] = 0;
        }
    }
    s->record.args = *args;
    if (s->repeatCount > s->longest) s->longest = s->repeatCount;
    return false;
}

void callIterCollect(CallIteration* s, int32_t planned) {
    if (!countWithinLimit(planned)) planned = 0;
    s->results = tempValueArray(planned);
}

void callIterStep(CallIteration* s) {
    s->callsMade++;
    if (s->callsMade == s->repeatCount) s->record.stop = 1;
    if (s->results) {
        SharedArray<Value>* r = s->results;
        if (s->callsMade > r->count) {
            int64_t grown = int64_t(r->count) * 2 > 8 ? int64_t(r->count) * 2 : 8;
            if (countWithinLimit(grown)) valueArraySetCount(r, int32_t(grown));
        }
        if (s->callsMade <= r->count) {
            bool has = s->record.resultType != typeNone && valueTypeValid(s->record.resultType);
            r->data[s->callsMade - 1] = has ? Value{s->record.resultType, s->record.result} : valueNone;
        }
        s->record.resultType = typeNone;
    }
    if (s->record.stop) return;
    for (int32_t i = 0; i < s->argCount; i++) {
        if (!s->active[i]) continue;
        const IterView& view = s->views[i];
        if (s->nextPosition[i] < s->length[i]) {
            s->record.args.data[i] = view.data[s->nextPosition[i]];
        } else if (s->mode == iterModeNul) {
            s->record.args.data[i] = valueNone;
            s->active[i] = 0;
        } else if (s->mode == iterModeLoop) {
            s->record.args.data[i] = view.data[0];
            s->nextPosition[i] = 0;
        } else {
            s->active[i] = 0;
        }
        s->nextPosition[i]++;
    }
}

Value callIterOutput(CallIteration* s) {
    if (s->results) {
        // Exactly the calls made: planned slots never called are cut.
        if (s->results->count > s->callsMade) s->results->count = s->callsMade;
        return Value{typeArray, s->results};
    }
    if (s->record.resultType == typeNone || !valueTypeValid(s->record.resultType)) return valueNone;
    return Value{s->record.resultType, s->record.result};
}

void callIterRelease(CallIteration* s) {
    for (int32_t i = 0; i < s->argCount; i++) {
        void* held = s->views[i].held;
        if (held && memRelease(held)) memFree(held);
    }
    memHeapFree(s->storage);
    s->storage = nullptr;
    s->argCount = 0;
    s->record.args = SharedArray<Value>{};
}

// ---- element-wise call nodes ----

namespace {

bool going(const CallIteration* s) { return s->callsMade < s->longest && s->record.stop == 0; }

uint32_t runningCaller(const ExecFrame* frame) { return frame->record ? frame->record->caller : 0; }

// Planned calls of a call on objects: one per target and name when either
// is a list, else one per element; at most the repeat count.
int32_t plannedObjectCalls(const CallIteration* s, Value target, Value name) {
    int64_t targets = target.type == typeReferences && target.payload ? valueArrayCell(target)->count : 1;
    int64_t names = name.type == typeAtoms && name.payload ? valueArrayCell(name)->count : 1;
    bool lists = target.type == typeReferences || name.type == typeAtoms;
    int64_t planned = lists ? targets * names : s->longest;
    if (s->repeatCount > 0 && planned > s->repeatCount) planned = s->repeatCount;
    return countWithinLimit(planned) ? int32_t(planned) : 0;
}

// Calls on one script object by an ATOM or ATOMS name.
void callsOnObject(CallIteration* s, uint32_t object, Value name) {
    CallRecord* record = &s->record;
    if (name.type == typeAtom && name.payload) {
        Atom atom = *valueAtomCell(name);
        while (going(s)) {
            record->target = object;
            record->calledName = atom;
            scriptCallDispatch(object, record);
            callIterStep(s);
        }
    } else if (name.type == typeAtoms && name.payload) {
        SharedArray<Atom> names;
        arrayShareInit(names, *valueTypedCell<Atom>(name));
        for (int32_t i = 0; i < names.count && record->stop == 0; i++) {
            record->target = object;
            record->calledName = names.data[i];
            scriptCallDispatch(object, record);
            callIterStep(s);
        }
        arrayRelease(names);
    }
}

void callsOnReferences(CallIteration* s, const SharedArray<uint32_t>* targets, Value name) {
    SharedArray<uint32_t> held;
    arrayShareInit(held, *targets);
    CallRecord* record = &s->record;
    for (int32_t i = 0; i < held.count && record->stop == 0; i++) {
        uint32_t object = handleLive(held.data[i]);
        if (name.type == typeAtom && name.payload) {
            if (object) {
                record->target = object;
                record->calledName = *valueAtomCell(name);
                scriptCallDispatch(object, record);
            }
            callIterStep(s);
        } else if (name.type == typeAtoms && name.payload) {
            SharedArray<Atom> names;
            arrayShareInit(names, *valueTypedCell<Atom>(name));
            for (int32_t k = 0; k < names.count && record->stop == 0; k++) {
                if (object) {
                    record->target = object;
                    record->calledName = names.data[k];
                    scriptCallDispatch(object, record);
                }
                callIterStep(s);
            }
            arrayRelease(names);
        }
    }
    arrayRelease(held);
}

void callsOnInstances(CallIteration* s, const SharedArray<uint32_t>* targets, Atom name) {
    SharedArray<uint32_t> held;
    arrayShareInit(held, *targets);
    for (int32_t i = 0; i < held.count && s->record.stop == 0; i++) {
        methodCall(held.data[i], name, &s->record);
        callIterStep(s);
    }
    arrayRelease(held);
}

Value* finish(Value* out, CallIteration* s) {
    *out = callIterOutput(s);
    callIterRelease(s);
    return out;
}

Value* skipped(Value* out) {
    *out = valueNone;
    return out;
}

bool collects(const CodeNode* node) { return (node->flags & nodeFlagBracket) != 0; }

}  // namespace

Value* nodeCallBuiltinEach(Value* out, ExecFrame* frame, CodeNode* node) {
    if (!node->builtin) return skipped(out);
    CallIteration s;
    if (callIterSetup(node, &s, frame)) return skipped(out);
    if (collects(node)) callIterCollect(&s, s.repeatCount > 0 ? s.repeatCount : s.longest);
    while (going(&s)) {
        node->builtin(&s.record);
        callIterStep(&s);
    }
    return finish(out, &s);
}

Value* nodeCallModuleEach(Value* out, ExecFrame* frame, CodeNode* node) {
    Atom requested = 0;
    Branch* branch = moduleCallResolve(node, frame, &requested);
    if (!branch) return skipped(out);
    CallIteration s;
    if (callIterSetup(node, &s, frame)) return skipped(out);
    if (collects(node)) callIterCollect(&s, s.repeatCount > 0 ? s.repeatCount : s.longest);
    s.record.calledName = requested;
    s.record.caller = runningCaller(frame);
    s.record.target = frame->self;
    while (going(&s)) {
        s.record.resultType = typeNone;
        branchRun(branch, &s.record);
        callIterStep(&s);
    }
    callZoneRestore(frame);
    return finish(out, &s);
}

Value* nodeCallSelfEach(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sn;
    Value name = callNameValue(node, frame, &sn);
    CallIteration s;
    if (callIterSetup(node, &s, frame)) return skipped(out);
    s.record.siteCache = node->slot;
    s.record.caller = runningCaller(frame);
    if ((node->flags & nodeFlagSuper) && frame->record) s.record.chainLevel = frame->record->chainLevel + 1;
    if (collects(node)) callIterCollect(&s, plannedObjectCalls(&s, Value{typeReference, nullptr}, name));
    uint32_t self = frameSelf(frame);
    if (self) callsOnObject(&s, self, name);
    node->slot = s.record.siteCache;
    callZoneRestore(frame);
    return finish(out, &s);
}

Value* nodeCallOtherEach(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sn, st;
    Value name = callNameValue(node, frame, &sn);
    Value target = *nodeEval(node->link, &st, frame);
    CallIteration s;
    if (callIterSetup(node, &s, frame)) return skipped(out);
    s.record.siteCache = node->slot;
    s.record.caller = frame->self;
    if (collects(node)) callIterCollect(&s, plannedObjectCalls(&s, target, name));
    switch (target.type) {
    case typeReference: {
        uint32_t object = target.payload ? handleLive(*valueHandleCell(target)) : 0;
        if (object) callsOnObject(&s, object, name);
        break;
    }
    case typeInstance:
        if (target.payload) {
            uint32_t handle = *valueHandleCell(target);
            Atom atom = valueAsAtom(name);
            while (going(&s)) {
                methodCall(handle, atom, &s.record);
                callIterStep(&s);
            }
        }
        break;
    case typeReferences:
        if (target.payload) callsOnReferences(&s, valueTypedCell<uint32_t>(target), name);
        break;
    case typeInstances:
        if (target.payload) callsOnInstances(&s, valueTypedCell<uint32_t>(target), valueAsAtom(name));
        break;
    default:
        break;
    }
    node->slot = s.record.siteCache;
    callZoneRestore(frame);
    return finish(out, &s);
}
