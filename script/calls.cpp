#include "script/calls.h"

#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/int_math.h"
#include "core/memory.h"
#include "script/bind_call_counts.h"
#include "script/conversions.h"
#include "script/element_path.h"
#include "script/float_path.h"
#include "script/global_sets.h"
#include "script/instances.h"
#include "script/integer_path.h"
#include "script/method_tables.h"
#include "script/object_services.h"
#include "script/operators.h"
#include "script/run_site.h"
#include "script/run_warnings.h"
#include "script/script_object.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

static constexpr Value valueNone = {typeNone, nullptr};

static Value recordResult(const CallRecord* record) {
    if (record->resultType == typeNone || !valueTypeValid(record->resultType)) return valueNone;
    return Value{record->resultType, record->result};
}

// ---- branch tables ----

BranchTable* branchTableNew(const Atom* moduleNames, int32_t count) {
    BranchTable* table = static_cast<BranchTable*>(memHeapAllocZero(sizeof(BranchTable)));
    for (int32_t i = 0; i < count; i++) *arrayGrow(table->moduleNames, 1) = moduleNames[i];
    branchTableBuild(table);
    return table;
}

static void branchTableClear(BranchTable* table) {
    for (int32_t p = 0; p < table->positionCount; p++) memHeapFree(table->positions[p].entries);
    memHeapFree(table->positions);
    table->positions = nullptr;
    table->positionCount = 0;
    arrayRelease(table->newBranches);
    arrayRelease(table->freeBranches);
    arrayRelease(table->evals);
}

// Sets entry k of the position, growing its entries to k + 1.
static void positionSet(BranchPosition* position, int32_t* capacity, int32_t k, BranchEntry entry) {
    if (k >= *capacity) {
        int32_t grown = *capacity * 2 > k + 1 ? *capacity * 2 : k + 8;
        position->entries =
            static_cast<BranchEntry*>(memHeapRealloc(position->entries, sizeof(BranchEntry) * size_t(grown)));
        *capacity = grown;
    }
    for (int32_t i = position->entryCount; i < k; i++) position->entries[i] = BranchEntry{nullptr, 0};
    if (k >= position->entryCount) position->entryCount = k + 1;
    position->entries[k] = entry;
}

// Index of a name in the table's shared name list, appended when new.
static int32_t nameListIndex(std::unordered_map<Atom, int32_t>& names, Atom name) {
    auto found = names.emplace(name, int32_t(names.size()));
    return found.first->second;
}

static void tableAddEval(BranchTable* table, std::unordered_map<Atom, int32_t>& evalIndex, EvalProgram* eval) {
    auto found = evalIndex.emplace(eval->name, table->evals.count);
    if (!found.second) {
        table->evals.data[found.first->second] = eval;
        return;
    }
    *arrayGrow(table->evals, 1) = eval;
}

// Tables built again or freed so far: a site's note of the branch a table
// gave it holds while the count is the one it was noted at, so neither a
// table built anew nor one made later at the same address is taken for the
// old one.
static uint64_t branchTablesChanged = 0;

void branchTableBuild(BranchTable* table) {
    branchTablesChanged++;
    branchTableClear(table);
    int32_t count = table->moduleNames.count;
    if (count <= 0) return;
    Atom atomNew = atomIntern("new"), atomFree = atomIntern("free");
    table->positions = static_cast<BranchPosition*>(memHeapAllocZero(sizeof(BranchPosition) * size_t(count)));
    table->positionCount = count;
    std::unordered_map<Atom, int32_t> names, evalIndex;
    for (int32_t j = 0; j < count; j++) {
        int32_t p = count - 1 - j;
        BranchPosition* position = &table->positions[p];
        int32_t capacity = 0;
        ScriptModule* module = moduleFind(table->moduleNames.data[j]);
        position->module = module;
        if (j > 0) {
            const BranchPosition* below = &table->positions[p + 1];
            for (int32_t k = 0; k < below->entryCount; k++) positionSet(position, &capacity, k, below->entries[k]);
        }
        if (!module) continue;
        for (Branch* b = module->firstBranch; b; b = b->next) {
            if (b->name == atomNew) *arrayGrow(table->newBranches, 1) = b;
            else if (b->name == atomFree) *arrayGrow(table->freeBranches, 1) = b;
            else positionSet(position, &capacity, nameListIndex(names, b->name), BranchEntry{b, p});
        }
        for (EvalProgram* e = module->firstEval; e; e = e->next) tableAddEval(table, evalIndex, e);
    }
}

void branchTableFree(BranchTable* table) {
    if (!table) return;
    branchTablesChanged++;
    branchTableClear(table);
    arrayRelease(table->moduleNames);
    memHeapFree(table);
}

Branch* branchTableLookup(const BranchTable* table, int32_t* position, Atom name, int32_t* nameIndex) {
    if (!table || *position < 0 || *position >= table->positionCount) return nullptr;
    const BranchPosition* at = &table->positions[*position];
    for (int32_t k = 0; k < at->entryCount; k++) {
        const BranchEntry& e = at->entries[k];
        if (e.branch && e.branch->name == name) {
            *position = e.position;
            if (nameIndex) *nameIndex = k;
            return e.branch;
        }
    }
    return nullptr;
}

Branch* branchTableFind(const BranchTable* table, int32_t* position, Atom name) {
    return branchTableLookup(table, position, name, nullptr);
}

int32_t branchTableEvalIndex(const BranchTable* table, Atom name) {
    if (!table) return -1;
    for (int32_t i = 0; i < table->evals.count; i++)
        if (table->evals.data[i]->name == name) return i;
    return -1;
}

void branchTableNames(const BranchTable* table, SharedArray<Atom>* names) {
    names->count = 0;
    if (!table || table->positionCount == 0) return;
    const BranchPosition* first = &table->positions[table->positionCount - 1];
    for (int32_t k = 0; k < first->entryCount; k++)
        if (first->entries[k].branch) *arrayGrow(*names, 1) = first->entries[k].branch->name;
}

// ---- the run-slot stack ----

// Locals of running branches and arguments of running call nodes: slots
// taken and given back in call order from chunks that never move, so a
// nested run cannot pull its caller's slots away. Nothing outside the
// running frame or call refers to them.
namespace {
constexpr int32_t kSlotChunkValues = 16384;

struct SlotChunk {
    SlotChunk* next;
    int32_t capacity;  // Values
    int32_t used;
    Value* slots;
};

struct SlotStack {
    SlotChunk* first;
    SlotChunk* current;  // never null: an empty chunk until the first take
};

// Room for nothing, so that the first take makes the first chunk.
SlotChunk noSlots = {nullptr, 0, 0, nullptr};
SlotStack runSlots = {nullptr, &noSlots};

SlotChunk* slotChunkNew(int32_t capacity) {
    SlotChunk* c = static_cast<SlotChunk*>(memHeapAllocZero(sizeof(SlotChunk)));
    c->capacity = capacity;
    c->slots = static_cast<Value*>(memHeapAlloc(sizeof(Value) * size_t(capacity)));
    return c;
}

struct SlotMark {
    SlotChunk* chunk;
    int32_t used;
};

// The next chunk that fits n, dropping any too small for this run.
Value* slotsTakeNewChunk(int32_t n, SlotMark* mark) {
    if (runSlots.current == &noSlots) {
        if (!runSlots.first) runSlots.first = slotChunkNew(kSlotChunkValues);
        runSlots.current = runSlots.first;
    }
    SlotChunk* c = runSlots.current;
    *mark = SlotMark{c, c->used};
    if (n > c->capacity - c->used) {
        SlotChunk* next = c->next;
        while (next && next->capacity < n) next = next->next;
        if (!next) {
            next = slotChunkNew(n > kSlotChunkValues ? n : kSlotChunkValues);
            next->next = c->next;
            c->next = next;
        }
        next->used = 0;
        runSlots.current = c = next;
    }
    Value* slots = c->slots + c->used;
    c->used += n;
    return slots;
}

// n slots, not cleared; the mark gives them back.
[[gnu::always_inline]] inline Value* slotsTake(int32_t n, SlotMark* mark) {
    SlotChunk* c = runSlots.current;
    if (n > c->capacity - c->used) return slotsTakeNewChunk(n, mark);
    *mark = SlotMark{c, c->used};
    Value* slots = c->slots + c->used;
    c->used += n;
    return slots;
}

// n more slots above a stretch whose mark gives them back with it.
[[gnu::always_inline]] inline Value* slotsTakeAbove(int32_t n) {
    SlotChunk* c = runSlots.current;
    if (n > c->capacity - c->used) {
        SlotMark unused;
        return slotsTakeNewChunk(n, &unused);
    }
    Value* slots = c->slots + c->used;
    c->used += n;
    return slots;
}

inline void slotsGiveBack(const SlotMark& mark) {
    runSlots.current->used = 0;
    runSlots.current = mark.chunk;
    mark.chunk->used = mark.used;
}
}  // namespace

// ---- running a branch ----

// Sets the current zone; a call within one zone, the common case, finds it
// set already.
static inline void zoneEnsure(Atom zone) {
    if (zoneCurrent() != zone) objectServices.zoneSetCurrent(zone);
}

// A typed parameter's value from its default: copied when the default has
// the parameter's type, else left cleared.
static void bindDefault(Value local, Value fallback) {
    if (fallback.type == local.type && fallback.payload) valueCopyByType(local, fallback);
    else valueClear(local);
}

// Room after a run's local slots for one 4-byte cell per parameter, in
// whole slots: a parameter of a one-word type holds its copy there, so
// binding it takes nothing from the temporaries and the run's slots give it
// back.
static inline int32_t paramCellSlots(int32_t params) { return (params + 3) >> 2; }

// A parameter of a one-word type (valueOneWordType) is bound in its own
// cell. The run slots are no roots of the collector, which runs between
// frames only, when no branch runs.
static inline bool paramWordType(uint32_t type) { return valueOneWordType(type); }

// A copy of a one-word argument in the parameter's own cell.
static inline Value bindNumber(uint32_t type, Value arg, uint32_t* cell) {
    memcpy(cell, arg.payload, 4);
    return Value{type, cell};
}

// Parameter j from argument j in the general case: untyped, typed with
// a conversion or a default, or past the arguments or the types.
[[gnu::noinline]] static Value bindValue(const Branch* branch, Value arg, int32_t j, uint32_t* cell) {
    uint32_t type = j < branch->paramTypes.count ? uint32_t(branch->paramTypes.data[j]) : 0;
    // An untyped parameter is the argument itself.
    if (type == 0 || !valueTypeValid(type)) return arg;
    bool word = paramWordType(type);
    if (arg.type == type && arg.payload && word) return bindNumber(type, arg, cell);
    Value local = word ? Value{type, cell} : tempOfType(type);
    Value fallback = j < branch->paramDefaults.count ? branch->paramDefaults.data[j] : valueNone;
    if (arg.type == typeNone || !arg.payload) bindDefault(local, fallback);
    else valueAssign(local, arg);
    return local;
}

[[gnu::noinline]] static Value bindArg(const Branch* branch, const CallRecord* record, int32_t j, uint32_t* cell) {
    const Value* args = record->args.data;
    return bindValue(branch, args && j < record->args.count ? args[j] : valueNone, j, cell);
}

// The first n locals from the record's arguments, one per parameter, with
// the parameters' own cells after the slots. When every parameter has an
// argument and a type entry, the common cases, an untyped parameter or a
// one-word value of the parameter's type, are bound here; bindArg does the rest.
// Parameter j from its argument, both present with a type entry.
[[gnu::always_inline]] static inline void bindPresent(const Branch* branch, const CallRecord* record,
                                                      const Value* args, const int32_t* types, Value* locals,
                                                      uint32_t* cells, int32_t j) {
    Value arg = args[j];
    uint32_t type = uint32_t(types[j]);
    if (type == 0) locals[j] = arg;
    else if (arg.type == type && paramWordType(type) && arg.payload) locals[j] = bindNumber(type, arg, cells + j);
    else locals[j] = bindArg(branch, record, j, cells + j);
}

[[gnu::always_inline]] static inline void bindArgs(const Branch* branch, const CallRecord* record, Value* locals,
                                                   uint32_t* cells, int32_t n) {
    const Value* args = record->args.data;
    if (!args || record->args.count < n || branch->paramTypes.count < n) {
        for (int32_t j = 0; j < n; j++) locals[j] = bindArg(branch, record, j, cells + j);
        return;
    }
    const int32_t* types = branch->paramTypes.data;
    // Two and three parameters, the common cases after one, without the loop.
    switch (n) {
    case 3: bindPresent(branch, record, args, types, locals, cells, 2); [[fallthrough]];
    case 2:
        bindPresent(branch, record, args, types, locals, cells, 1);
        bindPresent(branch, record, args, types, locals, cells, 0);
        return;
    default:
        for (int32_t j = 0; j < n; j++) bindPresent(branch, record, args, types, locals, cells, j);
    }
}

// bindArgs with a branch of one parameter, the common case of recursion,
// bound without a loop.
[[gnu::always_inline]] static inline void bindParams(const Branch* branch, const CallRecord* record, Value* locals,
                                                     uint32_t* cells, int32_t n) {
    // One INTEGER or FLOAT parameter, the commonest recursion.
    if (uint32_t type = branch->soleNumberType; type && record->args.count >= 1) {
        Value arg = record->args.data[0];
        locals[0] = arg.type == type && arg.payload ? bindNumber(type, arg, cells) : bindArg(branch, record, 0, cells);
        return;
    }
    if (n == 1 && record->args.count >= 1 && branch->paramTypes.count >= 1) {
        Value arg = record->args.data[0];
        uint32_t type = uint32_t(branch->paramTypes.data[0]);
        if (type == 0) locals[0] = arg;
        else if (arg.type == type && paramWordType(type) && arg.payload) locals[0] = bindNumber(type, arg, cells);
        else locals[0] = bindArg(branch, record, 0, cells);
        return;
    }
    bindArgs(branch, record, locals, cells, n);
}

// The slots a run of the branch takes: its locals, then its parameters'
// cells. Read once a call: the stores of the set-up cannot be seen past.
struct RunShape {
    int32_t params;
    int32_t locals;
    int32_t slots() const { return locals + paramCellSlots(params); }
};
static inline RunShape branchShape(const Branch* branch) {
    int32_t params = branch->paramNames.count, locals = branch->localSlots;
    return RunShape{params, locals > params ? locals : params};
}

// The body of branchRun on slots the caller took (RunShape::slots) and
// gives back; the record is filled and its target live. Inlined into the
// calls by name: a call then costs one native frame for the dispatch and the
// run together.
// With direct, the parameters were read straight from the argument nodes
// and those flagged in later are bound now that the branch's zone is set;
// else they are bound from the record's arguments.
template <bool direct = false>
[[gnu::always_inline]] static inline void branchRunInSlots(Branch* branch, RunShape shape, CallRecord* record,
                                                           Value* locals, uint32_t later = 0) {
    ExecFrame frame;
    frame.flagReturn = frame.flagBreak = frame.flagContinue = frame.flagResultKept = 0;
    frame.self = record->target;
    frame.record = record;
    int32_t params = shape.params;
    int32_t slots = shape.locals;
    frame.locals = SharedArray<Value>{locals, slots};
    CodeNode* body = branch->body;
    if (!branchFrameEnter(&frame, body)) return;
    record->zone = branch->zone;
    zoneEnsure(branch->zone);
    uint32_t* cells = reinterpret_cast<uint32_t*>(locals + slots);
    if constexpr (direct) {
        for (; later; later &= later - 1) {
            int32_t j = __builtin_ctz(later);
            locals[j] = bindValue(branch, locals[j], j, cells + j);
        }
    } else {
        bindParams(branch, record, locals, cells, params);
    }
    // The other locals start as none.
    for (int32_t i = params; i < slots; i++) locals[i] = valueNone;
    branchBodyRun(&frame, body);
    branchFrameLeave(&frame);
}

[[gnu::always_inline]] static inline void branchRunInline(Branch* branch, CallRecord* record) {
    SlotMark mark;
    RunShape shape = branchShape(branch);
    Value* locals = slotsTake(shape.slots(), &mark);
    branchRunInSlots(branch, shape, record, locals);
    slotsGiveBack(mark);
}

void branchRun(Branch* branch, CallRecord* record) {
    if (branch) branchRunInline(branch, record);
}

// ---- calls by name ----

// The call target of an object: the instances' own answer inline, any
// other installed service through its entry.
static inline bool callTargetOf(uint32_t object, CallTarget* target) {
    if (objectServices.callTarget == instanceCallTargetService) return instanceCallTarget(object, target);
    return objectServices.callTarget(object, target);
}

// The index of the object's first eval link of the name, -1 when none.
static int32_t evalLinkFind(uint32_t object, int32_t n, Atom name) {
    for (int32_t i = 0; i < n; i++)
        if (objectServices.evalLinkName(object, i) == name) return i;
    return -1;
}

// Steps 2 to 6 of a dispatch; true when something answered the name.
static inline bool dispatchResolved(uint32_t object, CallRecord* record) {
    CallTarget target = {nullptr, 0};
    bool found = callTargetOf(object, &target);
    Atom name = record->calledName;
    int32_t cache = record->siteCache;
    int32_t links = target.evalLinks;
    if (cache < 0) {
        int32_t k = int32_t(uint32_t(cache) & ~kSiteCacheEvalLink);
        if (k < links && objectServices.evalLinkName(object, k) == name) {
            objectServices.evalLinkRun(object, k, record);
            return true;
        }
    }
    // An eval link of the name overrides the class's branch for this object,
    // so a branch cached by another object of the class must not win.
    int32_t link = links > 0 ? evalLinkFind(object, links, name) : -1;
    BranchTable* table = target.table;
    int32_t level = record->chainLevel;
    if (link < 0 && cache >= 0 && table && level >= 0 && level < table->positionCount) {
        const BranchPosition* at = &table->positions[level];
        if (cache < at->entryCount && at->entries[cache].branch && at->entries[cache].branch->name == name) {
            record->chainLevel = at->entries[cache].position;
            branchRunInline(at->entries[cache].branch, record);
            return true;
        }
    }
    if (link >= 0) {
        record->siteCache = int32_t(uint32_t(link) | kSiteCacheEvalLink);
        objectServices.evalLinkRun(object, link, record);
        return true;
    }
    int32_t index = 0;
    Branch* branch = branchTableLookup(table, &record->chainLevel, name, &index);
    if (branch) {
        record->siteCache = index;
        branchRun(branch, record);
        return true;
    }
    // The lookup of the target doubles as the test of its life.
    if (!found && !handleLive(object)) return false;
    record->chainLevel = 0;
    return objectServices.nativeMethod(object, record);
}

// One dispatch of the record's name, none for a dead object; the chain level
// is the caller's again after. False when nothing answered.
static inline bool dispatchOne(uint32_t object, CallRecord* record) {
    int32_t saved = record->chainLevel;
    record->resultType = typeNone;
    record->result = nullptr;
    bool answered = dispatchResolved(object, record);
    record->chainLevel = saved;
    return answered;
}

Value scriptCallDispatch(uint32_t object, CallRecord* record) {
    dispatchOne(object, record);
    return recordResult(record);
}

// callByNames without a step between calls on an object that may be dead,
// with the one name of a constant call dispatched at once. False when the
// one name found no answer.
static inline bool callOn(uint32_t object, CallRecord* record, Value name) {
    if (name.type == typeAtom && name.payload) {
        record->target = object;
        record->calledName = *valueAtomCell(name);
        return dispatchOne(object, record);
    }
    if (handleLive(object)) scriptCallByValue(object, record, name);
    return true;
}

static void noStep() {}

Value scriptCallByValue(uint32_t object, CallRecord* record, Value name) {
    callByNames(object, record, name, noStep);
    return recordResult(record);
}

static void callEachInstance(const SharedArray<uint32_t>* targets, CallRecord* record, Atom name) {
    SharedArray<uint32_t> held;
    arrayShareInit(held, *targets);
    for (int32_t i = 0; i < held.count; i++) methodCall(held.data[i], name, record);
    arrayRelease(held);
}

// ---- call nodes ----

Value callNameValue(CodeNode* node, ExecFrame* frame, Value* scratch) {
    return node->childA ? *nodeEval(node->childA, scratch, frame) : node->value;
}

// What the call plans know of an argument, worked out in one place from its
// form and its paths: whether a call site may read it before the branch is
// found, and how the direct and the listed plans read it.
enum ArgumentRole : uint8_t {
    roleLocal,        // a local, read in place
    roleConstant,     // a constant's own Value
    roleIntegerStep,  // a local plus or minus a literal INTEGER
    roleFloatStep,    // a local plus or minus a literal FLOAT
    roleGlobalStep,   // a local plus or minus a global's INTEGER
    roleArithmetic,   // arithmetic on a path: its value is a new one
    rolePath,         // another node on a path: its value may be a cell it reads
    roleScript,       // any other node: its handler, which may run script
};

static ArgumentRole argumentRoleOf(const CodeNode* a) {
    switch (a->argumentForm) {
    case argumentLocal: return roleLocal;
    case argumentConstant: return roleConstant;
    case argumentStepLiteral: return roleIntegerStep;
    case argumentFloatStep: return roleFloatStep;
    case argumentStep: return roleGlobalStep;
    default: break;
    }
    // A path reads without running script; where it fails, the call goes the
    // general way before anything has run.
    if (!a->intPath && !a->floatPath) return roleScript;
    return a->argumentForm == argumentArithmetic ? roleArithmetic : rolePath;
}

bool argumentsRunNoScript(const CodeNode* call) {
    int32_t n = 0;
    for (const CodeNode* a = call->childB; a; a = a->next, n++)
        if (argumentRoleOf(a) == roleScript) return false;
    return n == call->word;
}

bool argumentsListable(const CodeNode* call, int32_t least) {
    int32_t n = 0;
    for (const CodeNode* a = call->childB; a; a = a->next) n++;
    return n >= least && n == call->word;
}

ArgumentForm argumentFormChoose(const CodeNode* node) {
    if (node->handler == nodeLocal) return argumentLocal;
    if (node->handler == nodeConstant) return argumentConstant;
    if (node->kind != nodeKindBinary || !operatorIsArithmetic(node->word) || !node->childA ||
        !node->childB || node->handler != operatorHandlers[node->word])
        return argumentGeneral;
    const CodeNode* right = node->childB;
    bool steps = operatorHas(node->word, formLocalStep) && node->childA->handler == nodeLocal &&
                 right->handler == nodeConstant;
    if (steps && node->intPath && right->kind == nodeKindGlobal) return argumentStep;
    if (steps && node->intPath && right->value.type == typeInteger && right->value.payload)
        return argumentStepLiteral;
    if (steps && node->floatPath && right->kind == nodeKindConstant && right->value.type == typeFloat &&
        right->value.payload)
        return argumentFloatStep;
    return argumentArithmetic;
}

// A local plus or minus an INTEGER constant, while the operator keeps its
// integer path and the local holds an INTEGER. A literal's type and cell
// never change; a global's cell is its own and is checked too.
template <bool literal>
static inline bool stepArgument(const CodeNode* a, const ExecFrame* frame, int32_t* out) {
    if (!a->intPath) return false;
    uint32_t slot = uint32_t(a->childA->slot);
    if (slot >= uint32_t(frame->locals.count)) return false;
    Value x = frame->locals.data[slot];
    Value k = a->childB->value;
    if (x.type != typeInteger || !x.payload) return false;
    if (!literal && (k.type != typeInteger || !k.payload)) return false;
    int32_t a0 = *valueIntegerCell(x), k0 = *valueIntegerCell(k);
    *out = a->word == opIdSub ? integerRule<opIdSub>(a0, k0) : integerRule<opIdAdd>(a0, k0);
    return true;
}

// A FLOAT local plus or minus a FLOAT constant, while the operator keeps its
// float path: the path's own sum or difference.
static inline bool floatStepArgument(const CodeNode* a, const ExecFrame* frame, float* out) {
    if (!a->floatPath) return false;
    int32_t slot = a->childA->slot;
    if (!frameHasLocal(frame, slot)) return false;
    Value x = frame->locals.data[slot];
    if (x.type != typeFloat || !x.payload) return false;
    float x0 = *valueFloatCell(x), k0 = *valueFloatCell(a->childB->value);
    *out = a->word == opIdSub ? floatRule<opIdSub>(x0, k0) : floatRule<opIdAdd>(x0, k0);
    return true;
}

// Arithmetic on the operator's integer or float path, else its handler.
[[gnu::always_inline]] static inline Value arithmeticArgument(CodeNode* a, ExecFrame* frame) {
    int32_t n;
    if (intPathTry(a, frame, &n)) return tempInteger(n);
    float f;
    if (floatPathTry(a, frame, &f)) return tempFloat(f);
    Value scratch;
    return *nodeEval(a, &scratch, frame);
}

// A number in a cell of the call's own run slots.
static inline Value cellInteger(uint32_t* cell, int32_t n) {
    memcpy(cell, &n, 4);
    return Value{typeInteger, cell};
}
static inline Value cellFloat(uint32_t* cell, float f) {
    memcpy(cell, &f, 4);
    return Value{typeFloat, cell};
}

// An argument's value by the form its node was bound with. Calls on self by
// a constant name, recursions among them, read steps in place first and
// keep their results in the cell they are given.
template <bool steps>
[[gnu::always_inline]] static inline Value argumentValue(CodeNode* a, ExecFrame* frame, uint32_t* cell) {
    // The step of a recursion, tested before the others.
    int32_t k;
    if (steps && a->argumentForm == argumentStepLiteral && stepArgument<true>(a, frame, &k))
        return cellInteger(cell, k);
    switch (a->argumentForm) {
    case argumentLocal: {
        int32_t slot = a->slot;
        return frameHasLocal(frame, slot) ? frame->locals.data[slot] : valueNone;
    }
    case argumentStep: {
        int32_t n;
        if (steps && stepArgument<false>(a, frame, &n)) return cellInteger(cell, n);
        return arithmeticArgument(a, frame);
    }
    case argumentStepLiteral: return arithmeticArgument(a, frame);  // the step was tried above
    case argumentFloatStep: {
        float f;
        if (floatStepArgument(a, frame, &f)) return steps ? cellFloat(cell, f) : tempFloat(f);
        return arithmeticArgument(a, frame);
    }
    case argumentArithmetic: return arithmeticArgument(a, frame);
    case argumentConstant: return a->value;
    default: break;
    }
    Value scratch;
    return *nodeEval(a, &scratch, frame);
}

// The values of the node's n arguments into args; with steps, cells holds
// one 4-byte cell per argument.
template <bool steps = false>
[[gnu::always_inline]] static inline void callArgsInto(CodeNode* node, ExecFrame* frame, Value* args, int32_t n,
                                                       uint32_t* cells = nullptr) {
    CodeNode* a = node->childB;
    // One argument, the common case, without the loop.
    if (n == 1 && a) {
        args[0] = argumentValue<steps>(a, frame, cells);
        return;
    }
    // Two arguments without the loop; not for the calls on self, where the
    // code it adds slows the one-argument recursion.
    if (!steps && n == 2 && a && a->next) {
        args[0] = argumentValue<steps>(a, frame, nullptr);
        args[1] = argumentValue<steps>(a->next, frame, nullptr);
        return;
    }
    int32_t i = 0;
    for (; a && i < n; i++, a = a->next) args[i] = argumentValue<steps>(a, frame, steps ? cells + i : nullptr);
    for (; i < n; i++) args[i] = valueNone;
}

// The node's argument values on the run-slot stack, above the caller's
// locals; the mark gives them back once the call is done.
static inline void callArgsEvaluate(CodeNode* node, ExecFrame* frame, CallRecord* record, SlotMark* mark) {
    record->args = SharedArray<Value>{};
    *mark = SlotMark{nullptr, 0};
    if (!node->childB) return;
    int32_t n = node->word;
    Value* args = slotsTake(n, mark);
    callArgsInto(node, frame, args, n);
    record->args = SharedArray<Value>{args, n};
    record->argsOnStack = 1;
}

static void callArgsGiveBack(const SlotMark& mark) {
    if (mark.chunk) slotsGiveBack(mark);
}

void callZoneRestore(ExecFrame* frame) {
    zoneEnsure(frame->record ? frame->record->zone : 0);
}

static uint32_t runningCaller(const ExecFrame* frame) { return frame->record ? frame->record->caller : 0; }

// The common steps of kinds 5: record, arguments, cache, caller, super flag.
static void callRecordPrepare(CodeNode* node, ExecFrame* frame, CallRecord* record, bool onSelf, SlotMark* args) {
    *record = CallRecord{};
    callArgsEvaluate(node, frame, record, args);
    record->siteCache = node->slot;
    if (onSelf) {
        record->caller = runningCaller(frame);
        if ((node->flags & nodeFlagSuper) && frame->record) record->chainLevel = frame->record->chainLevel + 1;
    } else {
        record->caller = frame->self;
    }
}

static Value callOnTarget(CodeNode* node, ExecFrame* frame, Value target, Value name) {
    CallRecord record;
    SlotMark args;
    callRecordPrepare(node, frame, &record, false, &args);
    runSiteEnter(node);
    switch (target.type) {
    case typeReference:
        if (target.payload && !callOn(*valueHandleCell(target), &record, name))
            runWarnUnanswered(node, *valueHandleCell(target), typeReference, record.calledName);
        break;
    case typeInstance:
        if (target.payload && !methodCall(*valueHandleCell(target), valueAsAtom(name), &record))
            runWarnUnanswered(node, *valueHandleCell(target), typeInstance, valueAsAtom(name));
        break;
    case typeReferences:
        if (target.payload) callEachReference(valueTypedCell<uint32_t>(target), &record, name, noStep);
        break;
    case typeInstances:
        if (target.payload) callEachInstance(valueTypedCell<uint32_t>(target), &record, valueAsAtom(name));
        break;
    default:
        break;
    }
    node->slot = record.siteCache;
    callZoneRestore(frame);
    callArgsGiveBack(args);
    return recordResult(&record);
}

Value* nodeCallOther(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sn, st;
    Value name = callNameValue(node, frame, &sn);
    Value target = *nodeEval(node->link, &st, frame);
    *out = callOnTarget(node, frame, target, name);
    return out;
}

// The branch a call by the record's name, not a super call, runs when the
// site's cached entry at chain position 0 still names it and the object has
// no eval links. Null sends the call through the whole dispatch.
static inline Branch* cachedBranchOf(const CallTarget& target, CallRecord* record) {
    const BranchTable* table = target.table;
    int32_t cache = record->siteCache;
    if (target.evalLinks != 0 || !table || table->positionCount <= 0) return nullptr;
    const BranchPosition* at = &table->positions[0];
    // A negative cache names an eval link or nothing.
    if (uint32_t(cache) >= uint32_t(at->entryCount)) return nullptr;
    const BranchEntry& entry = at->entries[cache];
    if (!entry.branch || entry.branch->name != record->calledName) return nullptr;
    record->chainLevel = entry.position;
    return entry.branch;
}

// Arguments whose numbers lie in the call's cells get cells of the
// temporaries instead, which last as long as the caller's run.
[[gnu::noinline]] static void argCellsToTemporaries(Value* args, const uint32_t* cells, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        uintptr_t at = reinterpret_cast<uintptr_t>(args[i].payload), first = reinterpret_cast<uintptr_t>(cells);
        if (at < first || at >= first + 4 * uintptr_t(n)) continue;
        if (args[i].type == typeInteger) args[i] = tempInteger(*valueIntegerCell(args[i]));
        else args[i] = tempFloat(*valueFloatCell(args[i]));
    }
}

// The object the last call on self found. While no object has been removed
// since, the same handle still names the same live object, whose branch
// table and eval links are read afresh.
struct SelfTarget {
    uint32_t handle;
    uint64_t removals;
    EventObject* object;
};
// No count of removals reaches the first one's, so it never matches.
static constinit SelfTarget lastSelfTarget = {0, UINT64_MAX, nullptr};

static inline bool selfCallTarget(uint32_t object, CallTarget* target) {
    if (objectServices.callTarget != instanceCallTargetService) return objectServices.callTarget(object, target);
    EventObject* o = lastSelfTarget.object;
    if (lastSelfTarget.handle != object || lastSelfTarget.removals != objectTable.removals) {
        o = eventObjectOf(scriptObjectGet(object));
        if (!o) return false;
        lastSelfTarget = SelfTarget{object, objectTable.removals, o};
    }
    target->table = o->branchTable;
    target->evalLinks = o->evalLinks.count;
    return true;
}

// Parameter local of the given type (0 untyped) from a value read for it:
// an untyped one is the value itself, a one-word value of the parameter's type a copy
// in the parameter's cell. False leaves the value in local for bindValue.
[[gnu::always_inline]] static inline bool bindRead(Value x, uint32_t type, Value* local, uint32_t* cell) {
    if (type == 0) *local = x;
    else if (x.type == type && paramWordType(type) && x.payload) *local = bindNumber(type, x, cell);
    else {
        *local = x;
        return false;
    }
    return true;
}

// A worked-out step: in the parameter's cell when the type fits, else in a
// temporary left for bindValue.
[[gnu::always_inline]] static inline bool bindInteger(int32_t n, uint32_t type, Value* local, uint32_t* cell) {
    if (type == 0 || type == typeInteger) {
        *local = cellInteger(cell, n);
        return true;
    }
    *local = tempInteger(n);
    return false;
}
[[gnu::always_inline]] static inline bool bindFloat(float f, uint32_t type, Value* local, uint32_t* cell) {
    if (type == 0 || type == typeFloat) {
        *local = cellFloat(cell, f);
        return true;
    }
    *local = tempFloat(f);
    return false;
}

// An argument read straight into its parameter: what argumentValue gives,
// bound as bindArgs would bind it.
[[gnu::always_inline]] static inline bool argumentBind(CodeNode* a, ExecFrame* frame, uint32_t type, Value* local,
                                                       uint32_t* cell) {
    // A local, the commonest argument, before the others.
    if (a->argumentForm == argumentLocal) {
        int32_t slot = a->slot;
        return bindRead(frameHasLocal(frame, slot) ? frame->locals.data[slot] : valueNone, type, local, cell);
    }
    int32_t k;
    float f;
    switch (a->argumentForm) {
    case argumentConstant: return bindRead(a->value, type, local, cell);
    case argumentStep:
        if (stepArgument<false>(a, frame, &k)) return bindInteger(k, type, local, cell);
        break;
    case argumentStepLiteral:
        if (stepArgument<true>(a, frame, &k)) return bindInteger(k, type, local, cell);
        break;
    case argumentFloatStep:
        if (floatStepArgument(a, frame, &f)) return bindFloat(f, type, local, cell);
        break;
    default: return bindRead(argumentValue<false>(a, frame, nullptr), type, local, cell);
    }
    return bindRead(arithmeticArgument(a, frame), type, local, cell);
}

// A number from 1 for the list of parameter types, the same for equal
// lists. The lists are few (one per distinct parameter list of the game's
// branches) and each is interned once per branch.
static uint32_t typeListInterned(const int32_t* types, int32_t n) {
    static std::vector<std::vector<int32_t>> lists;
    std::vector<int32_t> list(types, types + n);
    for (size_t i = 0; i < lists.size(); i++)
        if (lists[i] == list) return uint32_t(i + 1);
    lists.push_back(std::move(list));
    return uint32_t(lists.size());
}

// Whether the branch takes a direct call of n arguments: one per parameter,
// each with a type entry, and a body that never reads them as "&" (whose
// list would otherwise see the parameters, not the arguments).
// What the branch allows is worked out at its first direct call and kept.
[[gnu::noinline]] static bool branchDirectNote(Branch* branch) {
    int32_t params = branch->paramNames.count;
    bool takes = branch->paramTypes.count >= params && params < 32 && !treeReadsArgumentList(branch->body);
    if (takes) branch->signature = typeListInterned(branch->paramTypes.data, params);
    branch->takesDirect = takes ? 2 : 1;
    return takes;
}
static inline bool branchTakesDirect(Branch* branch, int32_t n) {
    if (n != branch->paramNames.count) return false;
    if (branch->takesDirect == 0) return branchDirectNote(branch);
    return branch->takesDirect == 2;
}

// How a direct call binds one argument, worked out from its form and its
// parameter's type at the site's first call of a branch and kept on the
// site while it calls branches of the same parameter types
// (CodeNode::planSignature).
enum ArgumentPlan : uint8_t {
    planGeneral,          // argumentBind
    planLocalUntyped,     // a local, as it is
    planLocalWord,        // a local to a one-word parameter: copied when the type fits
    planConstantWord,     // a constant of the parameter's one-word type: copied
    planConstantUntyped,  // a constant, as it is
    planIntegerStep,      // an INTEGER local plus or minus a literal, to an INTEGER or untyped parameter
    planFloatStep,        // a FLOAT local plus or minus a literal, to a FLOAT or untyped parameter
    planNumberPath,       // read on its integer or float path, else the call goes the general way
    planElementWord,      // an ATOMS, REFERENCES or INSTANCES element of the parameter's type, else likewise
    planCallGeneral,      // an argument that takes the whole call the general way
};
// In the mask of parameters bound later (at most 31 for a direct call):
// an argument's path failed and the call goes the general way.
constexpr uint32_t planPathFailed = 1u << 31;

// How a call that evaluates its arguments first (callListed) reads one.
enum ArgumentRead : uint8_t {
    readByForm,    // argumentValue
    readLocal,     // a local, as it is
    readConstant,  // a constant, as it is
    readNode,      // a node of no argument form: its handler's value
};
// How such a call binds a parameter from its argument's value.
enum ParameterBind : uint8_t {
    bindAsIs,   // untyped: the value itself
    bindWord,   // a one-word type: copied into the cell when the value has it
    bindLater,  // bindValue, once the branch's zone is set
};

// The type of a listed plan's step that copies no value into its cell.
constexpr uint32_t listedNoType = UINT32_MAX;

// One argument's step, read in one pass with the others.
struct ArgumentStep {
    uint32_t type;          // the parameter's type; in a listed plan, bindWord's type or listedNoType
    uint8_t kind;           // ArgumentPlan
    uint8_t subtract;       // a step's operator: 1 for minus
    uint8_t read;           // ArgumentRead, in a listed plan
    uint8_t bind;           // ParameterBind, in a listed plan
    int32_t localOffset;    // a local's byte offset among the caller's locals, or a step's local's
    uint32_t literal;       // a step's literal, as its cell holds it
    CodeNode* node;         // the argument
};
// A branch a site found in a table, with its module's chain position.
struct BranchNote {
    const BranchTable* table;  // null in a note not made
    Branch* branch;
    int32_t position;
};
// Enough for a site that calls the branches of a few classes in turn.
constexpr int32_t kBranchNotes = 4;

// A direct call site's plan: one step per argument.
struct ArgumentSteps {
    CodeNode* site;      // the call
    int32_t count;
    int32_t localsRead;  // 1 + the highest local slot the steps read
    int32_t paths;       // 1 when a step reads its argument on a path
    int32_t listed;      // 1 for the plan of a call that evaluates its arguments first
    // The branches the site's name found at position 0 of the last few
    // tables, ones the plan was made for.
    uint64_t tablesChanged;  // branchTablesChanged when the notes were made
    int32_t nextNote;        // where the next note goes: the oldest once all are made
    BranchNote note[kBranchNotes];
    ArgumentStep steps[];
};

// A local slot a step can hold as a byte offset.
static inline bool planSlot(int32_t slot) { return slot >= 0 && slot < INT32_MAX / int32_t(sizeof(Value)); }

static ArgumentPlan argumentPlanOf(const CodeNode* a, uint32_t type) {
    ArgumentRole role = argumentRoleOf(a);
    switch (role) {
    case roleLocal:
        if (!planSlot(a->slot)) return planGeneral;
        if (type == 0) return planLocalUntyped;
        return paramWordType(type) ? planLocalWord : planGeneral;
    case roleConstant:
        if (type == 0) return planConstantUntyped;
        return a->value.type == type && paramWordType(type) && a->value.payload ? planConstantWord : planGeneral;
    case roleIntegerStep:
        return planSlot(a->childA->slot) && (type == 0 || type == typeInteger) ? planIntegerStep : planGeneral;
    case roleFloatStep:
        return planSlot(a->childA->slot) && (type == 0 || type == typeFloat) ? planFloatStep : planGeneral;
    case roleGlobalStep: return planGeneral;
    default:
        // A node read on a path (argumentsRunNoScript let no other through),
        // for a number parameter. An untyped parameter is the value its
        // handler gives, which may be a cell of the array or the member read:
        // only arithmetic, whose values are new, is read on its path for one.
        // An element for a parameter of its one-word type is copied from its
        // array as the handler's view would be.
        if (type == typeInteger || type == typeFloat) return planNumberPath;
        if ((type == typeAtom || type == typeReference || type == typeInstance) && elementPathReads(a))
            return planElementWord;
        return type == 0 && role == roleArithmetic ? planNumberPath : planCallGeneral;
    }
}

// The plan's branch notes forgotten: its steps change, or a table was built
// or freed.
static void planNotesDrop(ArgumentSteps* plan) {
    plan->tablesChanged = branchTablesChanged;
    plan->nextNote = 0;
    for (BranchNote& note : plan->note) note = BranchNote{nullptr, nullptr, 0};
}

// The branch the plan noted for the target's table, the record's chain level
// set; null when the plan holds no note for it or the object has eval links.
[[gnu::always_inline]] static inline Branch* planBranchOf(const ArgumentSteps* plan, const CallTarget& target,
                                                          CallRecord* record) {
    if (target.evalLinks != 0 || plan->tablesChanged != branchTablesChanged) return nullptr;
    for (const BranchNote& note : plan->note)
        if (note.table == target.table) {
            record->chainLevel = note.position;
            return note.branch;
        }
    return nullptr;
}

// Notes the branch the record's name found in the table, one the plan was
// made for, in place of the oldest note once all are made.
static void planBranchNote(ArgumentSteps* plan, const BranchTable* table, Branch* branch, const CallRecord* record) {
    if (plan->tablesChanged != branchTablesChanged) planNotesDrop(plan);
    plan->note[plan->nextNote] = BranchNote{table, branch, record->chainLevel};
    plan->nextNote = (plan->nextNote + 1) % kBranchNotes;
}

// The site's plan of one step per argument, its steps left to fill.
static ArgumentSteps* argumentStepsOf(CodeNode* node) {
    int32_t n = node->word;
    ArgumentSteps* plan = node->plan;
    if (!plan || plan->count != n) {
        memHeapFree(plan);
        size_t bytes = sizeof(ArgumentSteps) + size_t(n) * sizeof(ArgumentStep);
        plan = static_cast<ArgumentSteps*>(memHeapAlloc(bytes));
        plan->count = n;
        node->plan = plan;
    }
    plan->site = node;
    plan->localsRead = 0;
    plan->paths = 0;
    plan->listed = 0;
    planNotesDrop(plan);
    return plan;
}

// A step that reads the local in the slot: its byte offset, counted in the
// locals the plan reads.
static void planLocalRead(ArgumentSteps* plan, ArgumentStep* step, int32_t slot) {
    step->localOffset = slot * int32_t(sizeof(Value));
    if (slot >= plan->localsRead) plan->localsRead = slot + 1;
}

// The site's plan for the branch, which takes it directly (branchTakesDirect).
[[gnu::noinline]] static void argumentsPlan(CodeNode* node, const Branch* branch) {
    ArgumentSteps* plan = argumentStepsOf(node);
    int32_t j = 0;
    for (CodeNode* a = node->childB; a; a = a->next, j++) {
        ArgumentStep& step = plan->steps[j];
        step = ArgumentStep{};
        step.type = uint32_t(branch->paramTypes.data[j]);
        step.kind = argumentPlanOf(a, step.type);
        if (step.kind == planCallGeneral) node->callGeneral = 1;
        if (step.kind == planNumberPath || step.kind == planElementWord) plan->paths = 1;
        step.node = a;
        int32_t slot = -1;
        switch (step.kind) {
        case planLocalWord:
        case planLocalUntyped: slot = a->slot; break;
        case planIntegerStep:
        case planFloatStep:
            slot = a->childA->slot;
            step.subtract = a->word == opIdSub;
            // A literal's type and cell never change: its word is read once, here.
            memcpy(&step.literal, a->childB->value.payload, 4);
            break;
        default: break;
        }
        if (slot >= 0) planLocalRead(plan, &step, slot);
    }
    node->planSignature = branch->signature;
}

// Argument j the way its step does not cover inline: a value that does not
// fit its parameter, or one of the general forms. Sets j's bit in
// later for a value bound once the branch's zone is set.
[[gnu::noinline]] static void argumentStepApart(ArgumentSteps* plan, int32_t j, ExecFrame* frame, Value* locals,
                                                uint32_t* cells, uint32_t* later) {
    const ArgumentStep& step = plan->steps[j];
    bool bound = true;
    switch (step.kind) {
    case planLocalWord:
        bound = bindRead(*reinterpret_cast<const Value*>(reinterpret_cast<const char*>(frame->locals.data) +
                                                         step.localOffset),
                         step.type, locals + j, cells + j);
        break;
    // A step whose local does not hold its number type, or a step of a
    // global: the general way, which may warn. Where a later path could
    // still fail and send the call the general way, that would read this
    // argument again: the call goes the general way now, from now on.
    default:
        if (plan->paths) {
            plan->site->callGeneral = 1;
            *later |= planPathFailed;
            return;
        }
        bound = argumentBind(step.node, frame, step.type, locals + j, cells + j);
    }
    if (!bound) *later |= 1u << j;
}

// Argument j read on its integer or float path: at most one of the two
// answers, with what the handler gives. Where neither does, the call goes
// the general way, which reads the argument by its handler; a path that
// reads an element may fail now and then, any other would fail again, so the
// site stops trying.
[[gnu::noinline]] static void argumentPathBind(ArgumentSteps* plan, int32_t j, ExecFrame* frame, Value* locals,
                                               uint32_t* cells, uint32_t* later) {
    CodeNode* a = plan->steps[j].node;
    uint32_t type = plan->steps[j].type;
    bool bound;
    if (IntPathResult r = a->intPath ? a->intPath(frame, a) : IntPathResult{0, false}; r.ok) {
        bound = bindInteger(r.value, type, locals + j, cells + j);
    } else if (FloatPathResult f = a->floatPath ? a->floatPath(frame, a) : FloatPathResult{0.0f, false}; f.ok) {
        bound = bindFloat(f.value, type, locals + j, cells + j);
    } else {
        if (!a->pathKept) plan->site->callGeneral = 1;
        *later |= planPathFailed;
        return;
    }
    if (!bound) *later |= 1u << j;
}

// Argument j by its step: a local or a constant as it is, or copied into
// the parameter's cell when it has the parameter's one-word type, or a step
// of a local holding its number type worked out into the cell; anything
// else by argumentStepApart. Inlined with a constant j, each step reads and
// writes at a fixed place.
[[gnu::always_inline]] static inline void argumentStepAt(int32_t j, ArgumentSteps* plan, const char* frameLocals,
                                                         ExecFrame* frame, Value* locals, uint32_t* cells,
                                                         uint32_t* later) {
    const ArgumentStep& step = plan->steps[j];
    if (step.kind == planLocalWord) [[likely]] {
        Value x = *reinterpret_cast<const Value*>(frameLocals + step.localOffset);
        if (x.type == step.type && x.payload) [[likely]] {
            locals[j] = bindNumber(x.type, x, cells + j);
            return;
        }
        argumentStepApart(plan, j, frame, locals, cells, later);
        return;
    }
    if (step.kind == planConstantWord) {
        locals[j] = bindNumber(step.type, step.node->value, cells + j);
        return;
    }
    switch (step.kind) {
    case planLocalUntyped: locals[j] = *reinterpret_cast<const Value*>(frameLocals + step.localOffset); return;
    case planConstantUntyped: locals[j] = step.node->value; return;
    case planNumberPath: {
        // An INTEGER for an INTEGER parameter, the commonest, read here.
        CodeNode* a = step.node;
        if (IntPathHandler path = a->intPath; path && step.type == typeInteger) {
            IntPathResult r = path(frame, a);
            if (r.ok) [[likely]] {
                locals[j] = cellInteger(cells + j, r.value);
                return;
            }
        }
        argumentPathBind(plan, j, frame, locals, cells, later);
        return;
    }
    case planElementWord: {
        Value container;
        ElementTarget element = elementTargetOf(step.node, frame, &container);
        if (element.type == step.type) [[likely]] {
            locals[j] = bindNumber(step.type, Value{element.type, element.cell}, cells + j);
            return;
        }
        // The general way reads the element again and converts it; an element
        // of another type sends the site that way from now on, a position out
        // of range this call alone.
        if (element.cell) plan->site->callGeneral = 1;
        *later |= planPathFailed;
        return;
    }
    case planIntegerStep: {
        Value x = *reinterpret_cast<const Value*>(frameLocals + step.localOffset);
        if (x.type == typeInteger && x.payload) {
            int32_t a = *valueIntegerCell(x), k;
            memcpy(&k, &step.literal, 4);
            locals[j] = cellInteger(cells + j, step.subtract ? integerRule<opIdSub>(a, k) : integerRule<opIdAdd>(a, k));
            return;
        }
        break;
    }
    case planFloatStep: {
        Value x = *reinterpret_cast<const Value*>(frameLocals + step.localOffset);
        if (x.type == typeFloat && x.payload) {
            float a = *valueFloatCell(x), k;
            memcpy(&k, &step.literal, 4);
            locals[j] = cellFloat(cells + j, step.subtract ? floatRule<opIdSub>(a, k) : floatRule<opIdAdd>(a, k));
            return;
        }
        break;
    }
    default: break;
    }
    argumentStepApart(plan, j, frame, locals, cells, later);
}

// step(j) for the first n places j, each a constant, then step(j) for the
// places from n below count, j a variable.
template <int32_t n, bool more, typename Step>
[[gnu::always_inline]] static inline void stepsUnrolled(int32_t count, Step& step) {
    [&]<int32_t... j>(std::integer_sequence<int32_t, j...>) [[gnu::always_inline]] {
        (step(std::integral_constant<int32_t, j>{}), ...);
    }(std::make_integer_sequence<int32_t, n>{});
    if constexpr (more)
        for (int32_t j = n; j < count; j++) step(j);
}

// step(j) for each place j below count, in order: unrolled for counts up to
// six, so each of those steps reads and writes at a fixed place.
template <typename Step>
[[gnu::always_inline]] static inline void stepsEach(int32_t count, Step step) {
    switch (count) {
    case 0: return;
    case 1: return stepsUnrolled<1, false>(count, step);
    case 2: return stepsUnrolled<2, false>(count, step);
    case 3: return stepsUnrolled<3, false>(count, step);
    case 4: return stepsUnrolled<4, false>(count, step);
    case 5: return stepsUnrolled<5, false>(count, step);
    default: return stepsUnrolled<6, true>(count, step);
    }
}

// The first steps in order, each at a fixed place.
template <int32_t... j>
[[gnu::always_inline]] static inline void argumentStepsAt(std::integer_sequence<int32_t, j...>, ArgumentSteps* plan,
                                                          const char* frameLocals, ExecFrame* frame, Value* locals,
                                                          uint32_t* cells, uint32_t* later) {
    (argumentStepAt(j, plan, frameLocals, frame, locals, cells, later), ...);
}

// A step past the unrolled ones, bound the same way.
[[gnu::noinline]] static void argumentStepLater(int32_t j, ArgumentSteps* plan, const char* frameLocals,
                                                ExecFrame* frame, Value* locals, uint32_t* cells, uint32_t* later) {
    argumentStepAt(j, plan, frameLocals, frame, locals, cells, later);
}

// The first n arguments unrolled, the rest one by one.
template <int32_t n, bool more = false>
[[gnu::always_inline]] static inline uint32_t argumentsBindFirst(ArgumentSteps* plan, const char* frameLocals,
                                                                 ExecFrame* frame, Value* locals, uint32_t* cells) {
    uint32_t later = 0;
    argumentStepsAt(std::make_integer_sequence<int32_t, n>{}, plan, frameLocals, frame, locals, cells, &later);
    if constexpr (more)
        for (int32_t j = n; j < plan->count; j++) argumentStepLater(j, plan, frameLocals, frame, locals, cells, &later);
    return later;
}

// Inlined where the compiler optimizes. Unoptimized, every inlined copy of
// a step keeps stack slots of its own, and each level of a recursion would
// carry them all: there the binding runs in a frame of its own, given back
// before the branch runs.
#if defined(__OPTIMIZE__)
#define ARGUMENTS_BIND_INLINE [[gnu::always_inline]] inline
#else
#define ARGUMENTS_BIND_INLINE [[gnu::noinline]]
#endif

// The arguments of a direct call into the callee's first slots and their
// cells, in order, by the site's plan; the parameters flagged in the result
// are bound once the branch's zone is set.
ARGUMENTS_BIND_INLINE static uint32_t argumentsBind(ArgumentSteps* plan, ExecFrame* frame, Value* locals,
                                                            uint32_t* cells) {
    int32_t n = plan->count;
    if (plan->localsRead > frame->locals.count) [[unlikely]] {
        // A handler run here could run script: paths are read only above.
        if (plan->paths) return planPathFailed;
        uint32_t later = 0;
        for (int32_t j = 0; j < n; j++)
            if (!argumentBind(plan->steps[j].node, frame, plan->steps[j].type, locals + j, cells + j))
                later |= 1u << j;
        return later;
    }
    const char* at = reinterpret_cast<const char*>(frame->locals.data);
    switch (n) {
    case 0: return 0;
    case 1: return argumentsBindFirst<1>(plan, at, frame, locals, cells);
    case 2: return argumentsBindFirst<2>(plan, at, frame, locals, cells);
    case 3: return argumentsBindFirst<3>(plan, at, frame, locals, cells);
    case 4: return argumentsBindFirst<4>(plan, at, frame, locals, cells);
    case 5: return argumentsBindFirst<5>(plan, at, frame, locals, cells);
    default: return argumentsBindFirst<6, true>(plan, at, frame, locals, cells);
    }
}

// A site whose calls go the general way from now on evaluates its arguments
// first (callListed), or runs its generic handler for a call on self of
// one argument, so that no call looks its branch up twice.
template <bool onSelf>
[[gnu::noinline]] static bool callSiteGoesGeneral(CodeNode* node) {
    if (onSelf) node->handler = node->word >= 2 ? nodeCallSelfListed : nodeCallSelf;
    else node->handler = node->word >= 1 ? nodeCallOtherListed : nodeCallOther;
    return false;
}

// A call's record from the site, with its arguments.
[[gnu::always_inline]] static inline void callRecordFill(CallRecord* record, const CodeNode* node, uint32_t caller,
                                                         uint32_t object, SharedArray<Value> args) {
    record->calledName = *valueAtomCell(node->value);
    record->args = args;
    record->argsOnStack = args.count ? 1 : 0;
    record->resultType = typeNone;
    record->result = nullptr;
    record->chainLevel = 0;
    record->caller = caller;
    record->target = object;
    record->zone = 0;
    record->stop = 0;
    record->siteCache = node->slot;
}

// A call whose arguments run no script code, when the site's branch for the
// object is still the one cached: found first, then each argument read
// straight into its parameter, with no argument list between. False, having
// done nothing the script sees, when the call must take the general way.
template <bool onSelf>
[[gnu::always_inline]] static inline bool callDirect(Value* out, ExecFrame* frame, CodeNode* node, uint32_t object) {
    int32_t n = node->word;
    CallRecord record;
    // The arguments are bound into the callee's slots once its branch is known.
    callRecordFill(&record, node, onSelf ? runningCaller(frame) : frame->self, object, SharedArray<Value>{});
    CallTarget target = {nullptr, 0};
    if (!(onSelf ? selfCallTarget(object, &target) : callTargetOf(object, &target))) return false;
    // The branch the site found before for the table, else the one cached by
    // name, checked and planned for.
    Branch* branch = node->plan ? planBranchOf(node->plan, target, &record) : nullptr;
    if (!branch) [[unlikely]] {
        branch = cachedBranchOf(target, &record);
        if (!branch) return false;
        if (!branchTakesDirect(branch, n)) {
            // A short or long call, or a branch that reads "&": a call on self
            // binds from its argument list at once from now on, so that the
            // branch is not looked up twice a call.
            if (onSelf) node->handler = nodeCallSelf;
            return false;
        }
        if (node->planSignature != branch->signature) {
            argumentsPlan(node, branch);
            if (node->callGeneral) return callSiteGoesGeneral<onSelf>(node);
        }
        planBranchNote(node->plan, target.table, branch, &record);
    }
    SlotMark mark;
    RunShape shape = branchShape(branch);
    Value* locals = slotsTake(shape.slots(), &mark);
    uint32_t* cells = reinterpret_cast<uint32_t*>(locals + shape.locals);
    uint32_t later = argumentsBind(node->plan, frame, locals, cells);
    // The arguments read so far changed nothing: the general way reads them again.
    if (later & planPathFailed) [[unlikely]] {
        slotsGiveBack(mark);
        return node->callGeneral ? callSiteGoesGeneral<onSelf>(node) : false;
    }
    record.args = SharedArray<Value>{locals, n};
    record.argsOnStack = 1;
    runSiteEnter(node);
    branchRunInSlots<true>(branch, shape, &record, locals, later);
    *out = Value{record.resultType, record.result};
    callZoneRestore(frame);
    slotsGiveBack(mark);
    return true;
}

// The plan of a call that evaluates its arguments first: how each is read.
// The parameters' types are filled in at the first branch found
// (argumentsPlanTypes).
[[gnu::noinline]] static ArgumentSteps* argumentsPlanListed(CodeNode* node) {
    ArgumentSteps* plan = argumentStepsOf(node);
    plan->listed = 1;
    int32_t j = 0;
    for (CodeNode* a = node->childB; a && j < plan->count; a = a->next, j++) {
        ArgumentStep& step = plan->steps[j];
        step = ArgumentStep{};
        step.node = a;
        step.bind = bindLater;
        ArgumentRole role = argumentRoleOf(a);
        if (role == roleLocal && planSlot(a->slot)) {
            step.read = readLocal;
            planLocalRead(plan, &step, a->slot);
        } else if (role == roleConstant) {
            step.read = readConstant;
        } else {
            step.read = role == rolePath || role == roleScript ? readNode : readByForm;
        }
    }
    node->planSignature = 0;
    return plan;
}

// A listed plan's binds for the branch's parameter types.
[[gnu::noinline]] static void argumentsPlanTypes(CodeNode* node, const Branch* branch) {
    ArgumentSteps* plan = node->plan;
    for (int32_t j = 0; j < plan->count; j++) {
        ArgumentStep& step = plan->steps[j];
        uint32_t type = uint32_t(branch->paramTypes.data[j]);
        step.bind = type == 0 ? bindAsIs : paramWordType(type) ? bindWord : bindLater;
        step.type = step.bind == bindWord ? type : listedNoType;
    }
    node->planSignature = branch->signature;
    planNotesDrop(plan);
}

[[gnu::noinline]] static Value argumentReadByForm(CodeNode* a, ExecFrame* frame, uint32_t* cell) {
    return argumentValue<true>(a, frame, cell);
}
[[gnu::noinline]] static void argumentsReadByForm(CodeNode* node, ExecFrame* frame, Value* args, int32_t n,
                                                  uint32_t* cells) {
    callArgsInto<true>(node, frame, args, n, cells);
}

// Argument j of a listed plan as the general way reads it, a step's number
// in the argument's cell; the plan's locals lie in the frame.
[[gnu::always_inline]] static inline void argumentReadAt(int32_t j, const ArgumentSteps* plan, ExecFrame* frame,
                                                         Value* args, uint32_t* cells) {
    const ArgumentStep& step = plan->steps[j];
    if (step.read == readNode) {
        Value scratch;
        args[j] = *nodeEval(step.node, &scratch, frame);
    } else if (step.read == readLocal) {
        args[j] = *reinterpret_cast<const Value*>(reinterpret_cast<const char*>(frame->locals.data) + step.localOffset);
    } else if (step.read == readConstant) {
        args[j] = step.node->value;
    } else {
        args[j] = argumentReadByForm(step.node, frame, cells + j);
    }
}

// Parameter j from argument j by a listed plan: the value itself or its copy
// in the parameter's cell; anything else is flagged in later for bindValue.
[[gnu::always_inline]] static inline void parameterBindAt(int32_t j, const ArgumentSteps* plan, const Value* args,
                                                          Value* locals, uint32_t* cells, uint32_t* later) {
    const ArgumentStep& step = plan->steps[j];
    Value x = args[j];
    // In a listed plan, a type that is not bindWord's is one no value has.
    if (x.type == step.type && x.payload) [[likely]] {
        locals[j] = bindNumber(x.type, x, cells + j);
        return;
    }
    locals[j] = x;
    if (step.bind != bindAsIs) *later |= 1u << j;
}

// A call the site's cached branch does not answer at once: the whole
// dispatch, its answer in out.
[[gnu::noinline]] static void callDispatched(Value* out, CodeNode* node, uint32_t object, CallRecord* record,
                                             Value* args, const uint32_t* cells, int32_t n) {
    // A native answer may keep an argument's cell past the call.
    argCellsToTemporaries(args, cells, n);
    if (!dispatchOne(object, record)) runWarnUnanswered(node, object, typeReference, record->calledName);
    *out = recordResult(record);
    node->slot = record->siteCache;
}

// A call on self by a constant name: the record is filled once and a branch
// the site found before runs at once; anything else takes the dispatch.
static Value* callSelfByConstant(Value* out, ExecFrame* frame, CodeNode* node) {
    // The arguments and then the callee's locals on the run-slot stack, given
    // back together.
    SlotMark mark;
    CodeNode* first = node->childB;
    int32_t n = first ? node->word : 0;
    Value* args = slotsTake(n + paramCellSlots(n), &mark);
    uint32_t* cells = reinterpret_cast<uint32_t*>(args + n);
    if (n == 1) args[0] = argumentValue<true>(first, frame, cells);
    else callArgsInto<true>(node, frame, args, n, cells);
    // The record is filled once the arguments are known.
    CallRecord record;
    uint32_t object = frame->self;
    callRecordFill(&record, node, runningCaller(frame), object, SharedArray<Value>{n ? args : nullptr, n});
    CallTarget target = {nullptr, 0};
    Branch* branch = selfCallTarget(object, &target) ? cachedBranchOf(target, &record) : nullptr;
    // The one store of the site: a warning inside, the depth guard's
    // included, names this call.
    runSiteEnter(node);
    if (branch) {
        RunShape shape = branchShape(branch);
        branchRunInSlots(branch, shape, &record, slotsTakeAbove(shape.slots()));
        // Only the branch's return sets the result, with a valid type or none.
        *out = Value{record.resultType, record.result};
    } else {
        callDispatched(out, node, object, &record, args, cells, n);
    }
    callZoneRestore(frame);
    slotsGiveBack(mark);
    return out;
}

// A call by a constant name whose arguments may run script code, on self
// or, given the target's handle cell, on another object: the arguments are
// read in order by the site's plan into a list, as the general way reads
// them, and the target and its branch are found after them.
[[gnu::noinline]] static Value* callListed(Value* out, ExecFrame* frame, CodeNode* node, const uint32_t* handle) {
    ArgumentSteps* plan = node->plan;
    if (!plan || !plan->listed) [[unlikely]]
        plan = argumentsPlanListed(node);
    int32_t n = plan->count;
    SlotMark mark;
    Value* args = slotsTake(n + paramCellSlots(n), &mark);
    uint32_t* cells = reinterpret_cast<uint32_t*>(args + n);
    if (plan->localsRead <= frame->locals.count) [[likely]]
        stepsEach(n, [&](auto j) { argumentReadAt(j, plan, frame, args, cells); });
    else
        argumentsReadByForm(node, frame, args, n, cells);
    CallRecord record;
    uint32_t object = handle ? *handle : frame->self;
    callRecordFill(&record, node, handle ? frame->self : runningCaller(frame), object, SharedArray<Value>{args, n});
    CallTarget target = {nullptr, 0};
    bool found = handle ? callTargetOf(object, &target) : selfCallTarget(object, &target);
    // The branch the site found before for the table, else the one cached by
    // name, checked and its parameter types noted.
    Branch* branch = found ? planBranchOf(plan, target, &record) : nullptr;
    if (found && !branch) [[unlikely]] {
        branch = cachedBranchOf(target, &record);
        if (branch && !branchTakesDirect(branch, n)) branch = nullptr;
        if (branch && node->planSignature != branch->signature) argumentsPlanTypes(node, branch);
        if (branch) planBranchNote(plan, target.table, branch, &record);
    }
    runSiteEnter(node);
    if (branch) {
        RunShape shape = branchShape(branch);
        Value* locals = slotsTakeAbove(shape.slots());
        uint32_t* into = reinterpret_cast<uint32_t*>(locals + shape.locals);
        uint32_t later = 0;
        stepsEach(n, [&](auto j) { parameterBindAt(j, plan, args, locals, into, &later); });
        branchRunInSlots<true>(branch, shape, &record, locals, later);
        *out = Value{record.resultType, record.result};
    } else {
        // As a call whose lookup starts afresh.
        record.chainLevel = 0;
        callDispatched(out, node, object, &record, args, cells, n);
    }
    callZoneRestore(frame);
    slotsGiveBack(mark);
    return out;
}

Value* nodeCallSelfListed(Value* out, ExecFrame* frame, CodeNode* node) { return callListed(out, frame, node, nullptr); }

Value* nodeCallOtherListed(Value* out, ExecFrame* frame, CodeNode* node) {
    Value st;
    Value target = *nodeEval(node->link, &st, frame);
    if (target.type == typeReference && target.payload) return callListed(out, frame, node, valueHandleCell(target));
    *out = callOnTarget(node, frame, target, node->value);
    return out;
}

// A call on self by a computed name, or a super call.
[[gnu::noinline]] static Value* callSelfGeneral(Value* out, ExecFrame* frame, CodeNode* node) {
    Value sn;
    Value name = callNameValue(node, frame, &sn);
    CallRecord record;
    SlotMark args;
    callRecordPrepare(node, frame, &record, true, &args);
    runSiteEnter(node);
    if (!callOn(frame->self, &record, name)) runWarnUnanswered(node, frame->self, typeReference, record.calledName);
    node->slot = record.siteCache;
    callZoneRestore(frame);
    callArgsGiveBack(args);
    *out = recordResult(&record);
    return out;
}

Value* nodeCallSelf(Value* out, ExecFrame* frame, CodeNode* node) {
    if (node->selfByConstant) return callSelfByConstant(out, frame, node);
    return callSelfGeneral(out, frame, node);
}

Value* nodeCallSelfDirect(Value* out, ExecFrame* frame, CodeNode* node) {
    if (callDirect<true>(out, frame, node, frame->self)) return out;
    return callSelfByConstant(out, frame, node);
}

Value* nodeCallOtherDirect(Value* out, ExecFrame* frame, CodeNode* node) {
    Value st;
    Value target = *nodeEval(node->link, &st, frame);
    if (target.type == typeReference && target.payload && callDirect<false>(out, frame, node, *valueHandleCell(target)))
        return out;
    *out = callOnTarget(node, frame, target, node->value);
    return out;
}

Value* nodeCallBuiltin(Value* out, ExecFrame* frame, CodeNode* node) {
    if (!node->builtin) {
        *out = valueNone;
        return out;
    }
    CallRecord record = {};
    record.caller = frame->self;
    SlotMark args;
    callArgsEvaluate(node, frame, &record, &args);
    runSiteEnter(node);
    node->builtin(&record);
    callArgsGiveBack(args);
    *out = recordResult(&record);
    return out;
}

static ScriptModule* moduleOfCall(CodeNode* node, ExecFrame* frame) {
    if (node->cachedModule) return node->cachedModule;
    Atom name = *valueAtomCell(node->value);
    ScriptModule* module = atomHasZone(name) ? moduleFind(name)
                                             : moduleFindInZone(name, frame->record ? frame->record->zone : 0);
    // A module that is not there stays missing: later runs give none at once.
    if (!module) node->value.type = typeNone;
    node->cachedModule = module;
    return module;
}

Branch* moduleCallResolve(CodeNode* node, ExecFrame* frame, Atom* requested) {
    if (node->value.type != typeAtom || !node->value.payload) return nullptr;
    ScriptModule* module = moduleOfCall(node, frame);
    if (!module) return nullptr;
    Value scratch;
    Atom name = node->childA ? valueAsAtom(*nodeEval(node->childA, &scratch, frame)) : 0;
    *requested = name;
    Branch* cached = node->cachedBranch;
    if (cached && cached->name == name) return cached;
    for (Branch* b = module->firstBranch; b; b = b->next) {
        if (b->name == name) {
            node->cachedBranch = b;
            return b;
        }
    }
    return module->catchAll;
}

Value* nodeCallModule(Value* out, ExecFrame* frame, CodeNode* node) {
    Atom requested = 0;
    Branch* branch = moduleCallResolve(node, frame, &requested);
    if (!branch) {
        *out = valueNone;
        return out;
    }
    CallRecord record = {};
    record.calledName = requested;
    record.caller = runningCaller(frame);
    record.target = frame->self;
    SlotMark args;
    callArgsEvaluate(node, frame, &record, &args);
    branchRun(branch, &record);
    callZoneRestore(frame);
    callArgsGiveBack(args);
    *out = recordResult(&record);
    return out;
}

// ---- engine entries ----

Value objectCallBranch(const SharedArray<Value>* args, BranchRef ref, uint32_t object) {
    if (!ref.branch) return valueNone;
    RunSiteKeep site;
    CallRecord record = {};
    record.calledName = ref.branch->name;
    if (args) record.args = *args;
    record.chainLevel = ref.position;
    record.target = object;
    branchRun(ref.branch, &record);
    return recordResult(&record);
}

Value objectCallBranchNoArgs(BranchRef ref, uint32_t object) { return objectCallBranch(nullptr, ref, object); }

void objectCallByName(const SharedArray<Value>* args, uint32_t object, Atom name) {
    RunSiteKeep site;
    CallRecord record = {};
    record.calledName = name;
    if (args) record.args = *args;
    record.target = object;
    scriptCallDispatch(object, &record);
}

// The branch table of a live object, or null.
static BranchTable* branchTableOf(uint32_t object) {
    CallTarget target = {nullptr, 0};
    return handleLive(object) && objectServices.callTarget(object, &target) ? target.table : nullptr;
}

BranchRef objectFindBranch(uint32_t object, Atom name) {
    BranchTable* table = branchTableOf(object);
    if (!table) return BranchRef{nullptr, 0};
    int32_t position = 0;
    Branch* branch = branchTableFind(table, &position, name);
    return branch ? BranchRef{branch, position} : BranchRef{nullptr, 0};
}

void objectBranchNames(uint32_t object, SharedArray<Atom>* names) {
    BranchTable* table = branchTableOf(object);
    if (table) branchTableNames(table, names);
    else names->count = 0;
}
