/*
 * Repeats one call over the elements of its arguments, over a list of targets or over a list of
 * names, for built-ins, module branches, self and other objects. Each node function has
 * callIterSetup evaluate the arguments and load the first set into a call record that all the
 * calls share. After each call callIterStep files the result, raises the record's stop flag once
 * the repeat count is reached, and otherwise loads the next arguments. The loops end on that flag
 * or when their elements run out. A setup that succeeded must be paired with callIterRelease,
 * which finish does after taking the output.
 */
#include "script/calls_each.h"

#include "core/limits.h"
#include "core/memory.h"
#include "script/calls.h"
#include "script/conversions.h"
#include "script/method_tables.h"
#include "script/run_site.h"
#include "script/script_limits.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

static constexpr Value valueNone = {typeNone, nullptr};

// ---- iteration state ----

namespace {

// Up to four arguments use the arrays inside the iteration itself, so its pointers aim into the
// struct and it must not be copied or moved afterwards. A null storage marks this case.
void iterAllocate(CallIteration* s, int32_t n) {
    s->storage = nullptr;
    if (n <= 4) {
        s->views = s->smallViews;
        s->nextPosition = s->smallInts;
        s->length = s->smallInts + 4;
        s->active = s->smallActive;
        return;
    }
    // One zeroed block holds three parts in order of falling alignment: the views, two int32_t per
    // argument, then one flag byte each. For n = 5 that is 5 views, 10 integers and 5 bytes.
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

// A plain value becomes a one-element view that points at its own field, so the view must stay
// where it is while in use. It holds no share.
void viewOfValue(IterView* view, Value v) {
    view->single = v;
    view->data = &view->single;
    view->count = 1;
    view->held = nullptr;
}

}  // namespace

// Returns true when the call is to be skipped. That happens before anything is allocated or
// shared, so the caller then returns without a release.
bool callIterSetup(CodeNode* node, CallIteration* s, ExecFrame* frame) {
    *s = CallIteration{};
    CodeNode* arg = node->childB;
    int32_t count = node->word;
    if (node->flags & nodeFlagRepeat) {
        Value scratch;
        int32_t repeat = arg ? valueAsInteger(*nodeEval(arg, &scratch, frame)) : 0;
        // A repeat past the element limit is refused like an empty one.
        if (repeat <= 0 || !scriptCountFits(repeat)) return true;
        s->repeatCount = repeat;
        // The node's count includes the repeat argument: with a count of 3, one is the repeat and
        // two are passed on.
        count = count > 0 ? count - 1 : 0;
        arg = arg ? arg->next : nullptr;
    }
    s->argCount = count;
    s->mode = (node->flags & nodeFlagModeLoop) ? iterModeLoop : (node->flags & nodeFlagModeLast) ? iterModeLast
                                                                                                 : iterModeNul;
    s->record.caller = frame->self;
    iterAllocate(s, count);
    SharedArray<Value>* args = tempValueArray(count);
    // Where the node counts more arguments than it has children, the rest are passed as none.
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
        // Element 0 goes into the record just below, so the first step must load element 1.
        s->nextPosition[i] = 1;
        s->length[i] = view->count;
        if (view->count > 0) {
            args->data[i] = view->data[0];
            // A single element needs no stepping when it is to be kept or looped, as it stays the
            // same. In iterModeNul it stays active, because the second call must see none, and
            // this holds for plain values too.
            s->active[i] = s->mode == iterModeNul || view->count > 1;
        } else {
            args->data[i] = valueNone;
            s->active[i] = 0;
        }
    }
    s->record.args = *args;
    // With a repeat of 5 and a longest array of 2, five calls are made; with a repeat of 3 and an
    // array of 10, the stop flag ends the run after the third.
    if (s->repeatCount > s->longest) s->longest = s->repeatCount;
    return false;
}

// The plan is just a starting size: callIterStep grows a list that is too short and callIterOutput
// cuts one that is too long.
void callIterCollect(CallIteration* s, int32_t planned) {
    if (!scriptCountFits(planned)) planned = 0;
    s->results = tempValueArray(planned);
}

// Must follow each call, including a target that was passed over, since callsMade is both the
// result index and the loop counter.
void callIterStep(CallIteration* s) {
    s->callsMade++;
    if (s->callsMade == s->repeatCount) s->record.stop = 1;
    if (s->results) {
        SharedArray<Value>* r = s->results;
        if (s->callsMade > r->count) {
            // The size doubles with a floor of 8, so 0 and 3 both become 8, and 8 becomes 16. Past
            // the element limit the list stays as it is and later results are dropped while the
            // calls go on.
            int64_t grown = int64_t(r->count) * 2 > 8 ? int64_t(r->count) * 2 : 8;
            if (scriptCountFits(grown)) valueArraySetCount(r, int32_t(grown));
        }
        if (s->callsMade <= r->count) {
            bool has = s->record.resultType != typeNone && valueTypeValid(s->record.resultType);
            r->data[s->callsMade - 1] = has ? Value{s->record.resultType, s->record.result} : valueNone;
        }
        // Cleared so that a call which sets no result is stored as none, not as a repeat of the
        // one before. Without a list the result is left for callIterOutput.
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
            // The increment below turns this into 1. With three elements the calls see 0, 1, 2,
            // then 0 again, and the next step loads element 1.
            s->nextPosition[i] = 0;
        } else {
            // The slot keeps its last element for the remaining calls.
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

// Drops the share of each viewed block, freeing it if this was the last one. Zeroing argCount
// keeps a second release from dropping the shares twice.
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
    // Counted in 64 bits so that the product cannot overflow before the limit check. Three targets
    // and four names plan 12 calls, or 5 under a repeat of 5.
    int64_t targets = target.type == typeReferences && target.payload ? valueArrayCell(target)->count : 1;
    int64_t names = name.type == typeAtoms && name.payload ? valueArrayCell(name)->count : 1;
    bool lists = target.type == typeReferences || name.type == typeAtoms;
    int64_t planned = lists ? targets * names : s->longest;
    if (s->repeatCount > 0 && planned > s->repeatCount) planned = s->repeatCount;
    return scriptCountFits(planned) ? int32_t(planned) : 0;
}

// Calls on one script object by an ATOM name, as many as the iteration
// makes, or by each name of an ATOMS name once.
void callsOnObject(CallIteration* s, uint32_t object, Value name) {
    auto step = [s] { callIterStep(s); };
    // The loop is for a single name only: callByNames runs no step for a name of another type, so
    // callsMade would not rise and the loop would not end. For a list, callByNames walks the names
    // itself and the arguments advance from name to name.
    if (name.type == typeAtom && name.payload) {
        while (going(s)) callByNames(object, &s->record, name, step);
    } else {
        callByNames(object, &s->record, name, step);
    }
}

void callsOnInstances(CallIteration* s, const SharedArray<uint32_t>* targets, Atom name) {
    // The share keeps the list of handles in place if a callee changes the source array.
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
        runSiteEnter(node);
        node->builtin(&s.record);
        callIterStep(&s);
    }
    return finish(out, &s);
}

Value* nodeCallModuleEach(Value* out, ExecFrame* frame, CodeNode* node) {
    Atom requested = 0;
    // Resolved before the arguments, so a call with nothing to run does not evaluate them.
    Branch* branch = moduleCallResolve(node, frame, &requested);
    if (!branch) return skipped(out);
    CallIteration s;
    if (callIterSetup(node, &s, frame)) return skipped(out);
    if (collects(node)) callIterCollect(&s, s.repeatCount > 0 ? s.repeatCount : s.longest);
    // These fields are set after callIterSetup, which resets the whole record and enters self as
    // the caller.
    s.record.calledName = requested;
    s.record.caller = runningCaller(frame);
    s.record.target = frame->self;
    while (going(&s)) {
        // branchRun may run nothing past the nesting limit; without this, the previous call's
        // result would then pass for this one's.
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
    // The site's cache travels in the record, so what one call finds can serve the next, and it is
    // written back to the node after the loop.
    s.record.siteCache = node->slot;
    s.record.caller = runningCaller(frame);
    if ((node->flags & nodeFlagSuper) && frame->record) s.record.chainLevel = frame->record->chainLevel + 1;
    // The empty reference stands for one target, so the name alone decides the plan: four names
    // plan 4 calls, a single name as many as the longest argument.
    if (collects(node)) callIterCollect(&s, plannedObjectCalls(&s, Value{typeReference, nullptr}, name));
    uint32_t self = frameSelf(frame);
    if (self) callsOnObject(&s, self, name);
    node->slot = s.record.siteCache;
    callZoneRestore(frame);
    return finish(out, &s);
}

Value* nodeCallOtherEach(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sn, st;
    // Name and target are evaluated before the arguments, and the target even when an invalid
    // repeat then skips the call.
    Value name = callNameValue(node, frame, &sn);
    Value target = *nodeEval(node->link, &st, frame);
    CallIteration s;
    if (callIterSetup(node, &s, frame)) return skipped(out);
    s.record.siteCache = node->slot;
    s.record.caller = frame->self;
    if (collects(node)) callIterCollect(&s, plannedObjectCalls(&s, target, name));
    runSiteEnter(node);
    switch (target.type) {
    case typeReference: {
        uint32_t object = target.payload ? handleLive(*valueHandleCell(target)) : 0;
        if (object) callsOnObject(&s, object, name);
        break;
    }
    case typeInstance:
        if (target.payload) {
            // The handle is read once, so a callee that assigns to the target variable does not
            // redirect the remaining calls.
            uint32_t handle = *valueHandleCell(target);
            Atom atom = valueAsAtom(name);
            while (going(&s)) {
                methodCall(handle, atom, &s.record);
                callIterStep(&s);
            }
        }
        break;
    // A dead element still gets its step, so with one name the results line up with the targets:
    // if the second of three is dead, the second slot is none and the third target still receives
    // the third arguments.
    case typeReferences:
        if (target.payload)
            callEachReference(valueTypedCell<uint32_t>(target), &s.record, name, [&s] { callIterStep(&s); });
        break;
    case typeInstances:
        // One call per instance under a single name, with the arguments advancing from instance to
        // instance.
        if (target.payload) callsOnInstances(&s, valueTypedCell<uint32_t>(target), valueAsAtom(name));
        break;
    default:
        break;
    }
    node->slot = s.record.siteCache;
    callZoneRestore(frame);
    return finish(out, &s);
}
