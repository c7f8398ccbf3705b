/*
 * Writes compiled script modules to a chunk stream and rebuilds them from one. The writers descend
 * from module to branch or eval to code list to node, and the readers mirror them field by field,
 * so a change of order on one side needs the same change on the other. A ModuleReader carries the
 * zone, the remaining budgets and the receiving module through the descent. Global reads are
 * collected on the way and bound after the whole section has been read. Installing comes last, so
 * a failed read leaves the module list as it was.
 */
#include "script/module_stream.h"

#include "core/limits.h"
#include "data/chunk_stream.h"
#include "data/database.h"
#include "data/hooks.h"
#include "data/record_binary.h"
#include "script/builtin_registry.h"
#include "script/code_node.h"
#include "script/globals.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/script_class.h"
#include "script/value_stream.h"

namespace {

// ---- stream primitives ----

bool writeByte(ChunkStream* s, uint8_t value) { return streamWrite(s, streamTypeChar, &value, 1); }
bool writeInt(ChunkStream* s, int32_t value) { return streamWriteInts(s, &value, 1); }
bool writeAtom(ChunkStream* s, Atom atom) { return streamWriteAtoms(s, &atom, 1); }
bool readByte(ChunkStream* s, uint8_t* value) { return streamReadSmall(s, streamTypeChar, value, 1); }
bool readInt(ChunkStream* s, int32_t* value) { return streamReadSmall(s, streamTypeInt, value, 4); }
bool readAtom(ChunkStream* s, Atom* atom) { return streamReadAtoms(s, atom, 1); }

bool readBounded(ChunkStream* s, int32_t* value, int32_t low, int32_t high) {
    return readInt(s, value) && *value >= low && *value <= high;
}

// ---- constants ----

// References name live instances, which a compiled module cannot hold: the
// compiler never makes such constants, and a stream offering one is damaged.
bool constantTypeAllowed(uint32_t type) {
    return valueTypeValid(type) && type != typeReference && type != typeReferences;
}

// The type a constant is stored under: none for a cell that is missing or
// that no module stream may carry.
uint32_t storedType(const Value& v) { return v.payload && constantTypeAllowed(v.type) ? v.type : typeNone; }

// One type byte, then the value. Type 0 has no value bytes, and readTypedConstant stops after the
// byte in the same case.
bool writeTypedConstant(ChunkStream* s, const Value& v) {
    uint32_t type = storedType(v);
    return writeByte(s, uint8_t(type)) && (type == typeNone || valueWrite(s, v));
}

// A constant of the stored type in the module's pools; none for type 0.
bool readTypedConstant(ModuleReader* r, Value* out) {
    uint8_t type;
    if (!readByte(r->stream, &type) || !constantTypeAllowed(type)) return false;
    *out = moduleConstCell(r->module, type);
    return type == typeNone || valueRead(r->stream, *out);
}

// ---- nodes ----

bool hasSlot(uint8_t kind) { return kind == nodeKindLocal || kind == nodeKindDeclareLocal; }

// The word of each kind that indexes a table or selects a case.
bool wordInRange(const CodeNode* node) {
    uint16_t w = node->word;
    switch (node->kind) {
    case nodeKindUnary: return w < operatorUnaryCount;
    case nodeKindBinary: return w < operatorHandlerCount;
    case nodeKindDeclareMember:
    case nodeKindDeclareLocal:
    case nodeKindConstruct: return valueTypeValid(w);
    case nodeKindComponent: return w <= 3;
    case nodeKindQuery: return w <= 9;
    case nodeKindFor: return w <= forModeSequence;
    default: return true;  // call nodes get their argument count from the binding
    }
}

// A built-in is bound by its name in the running program; a name it does
// not register is called by name on self instead, never through a missing
// handler.
void rebindBuiltin(CodeNode* node) {
    Atom name = node->value.type == typeAtom && node->value.payload ? *valueAtomCell(node->value) : 0;
    BuiltinHandler handler = name ? builtinLookup(name) : nullptr;
    if (handler) {
        node->builtin = handler;
        return;
    }
    // The name stays in the node's value. The kind must change before codeNodeRead reaches
    // codeNodeBind, so that the node is bound as the call it has become.
    codeNodeKindSet(node, nodeKindCall);
    node->flags &= uint8_t(~nodeFlagSuper);
}

void rememberGlobal(ModuleReader* r, CodeNode* node) {
    // The array grows from nothing to 64 entries, then 128, 256 and so on. It holds plain pointers
    // to nodes owned by the modules being read, so the entries are valid just as long as those
    // modules are.
    if (r->globalCount == r->globalCapacity) {
        int32_t capacity = r->globalCapacity ? r->globalCapacity * 2 : 64;
        auto* grown = static_cast<CodeNode**>(memHeapAlloc(size_t(capacity) * sizeof(CodeNode*)));
        for (int32_t i = 0; i < r->globalCount; i++) grown[i] = r->globalNodes[i];
        memHeapFree(r->globalNodes);
        r->globalNodes = grown;
        r->globalCapacity = capacity;
    }
    r->globalNodes[r->globalCount++] = node;
}

// ---- records ----

template <typename Record>
void appendRecord(Record** first, Record* record) {
    // Walks to the end to keep the stream's order, which matters for branches: moduleSetCatchAll
    // takes the first one named "?". Working on the address of the link lets an empty chain go the
    // same way.
    Record** tail = first;
    while (*tail) tail = &(*tail)->next;
    *tail = record;
}

bool readParameters(ModuleReader* r, Branch* b) {
    ChunkStream* s = r->stream;
    // The count is checked before the two parallel arrays are sized from it.
    if (!streamReadAtomList(s, b->paramNames) || b->paramNames.count > kMaxLocalSlots) return false;
    int32_t n = b->paramNames.count;
    arrayInit(b->paramTypes, n);
    arrayInit(b->paramDefaults, n);
    // Every default is set to none up front, so a read that stops at a later parameter leaves no
    // unset entry in the branch.
    for (int32_t j = 0; j < n; j++) b->paramDefaults.data[j] = Value{typeNone, nullptr};
    for (int32_t j = 0; j < n; j++) {
        uint8_t type;
        if (!readByte(s, &type) || !valueTypeValid(type)) return false;
        b->paramTypes.data[j] = type;
        if (!readTypedConstant(r, &b->paramDefaults.data[j])) return false;
    }
    return true;
}

}  // namespace

// ---- writing ----

bool codeListWrite(ChunkStream* stream, const CodeNode* first) {
    // Siblings are written in a loop and recursion happens just for a node's own lists, so a long
    // run of statements costs no stack depth.
    for (const CodeNode* n = first; n; n = n->next)
        if (!codeNodeWrite(stream, n)) return false;
    return writeByte(stream, 0);
}

bool codeNodeWrite(ChunkStream* stream, const CodeNode* node) {
    // The kind is stored plus one because a 0 byte ends a list. Kind 4 with word 0x0102 gives 5,
    // the flags, 2, 1. The reader copies the last two bytes straight into a uint16_t, so their
    // order has to match the machine's.
    uint8_t head[4] = {uint8_t(node->kind + 1), node->flags, uint8_t(node->word & 0xff), uint8_t(node->word >> 8)};
    if (!streamWrite(stream, streamTypeChar, head, 4)) return false;
    if (hasSlot(node->kind) && !writeInt(stream, node->slot)) return false;
    // A built-in's link is left out here and skipped by the same test in codeNodeRead; its handler
    // is looked up again by name.
    if (node->kind != nodeKindBuiltin && !codeListWrite(stream, node->link)) return false;
    if (!codeListWrite(stream, node->childA) || !codeListWrite(stream, node->childB)) return false;
    // A global read stores its name, kept in the slot; the reading program
    // binds it to its own global of that name.
    if (node->kind == nodeKindGlobal) return writeAtom(stream, Atom(node->slot));
    return writeTypedConstant(stream, node->value);
}

bool branchWrite(ChunkStream* stream, const Branch* branch) {
    if (!writeAtom(stream, branch->name) || !streamWriteAtomList(stream, branch->paramNames)) return false;
    // The names decide how many entries follow. With three names but one type, the second and
    // third types are written as 0, and missing defaults as none, so the reader finds a full pair
    // for each name.
    for (int32_t j = 0; j < branch->paramNames.count; j++) {
        int32_t type = j < branch->paramTypes.count ? branch->paramTypes.data[j] : 0;
        Value fallback = j < branch->paramDefaults.count ? branch->paramDefaults.data[j] : Value{typeNone, nullptr};
        if (!writeByte(stream, uint8_t(valueTypeValid(uint32_t(type)) ? type : 0))) return false;
        if (!writeTypedConstant(stream, fallback)) return false;
    }
    // The slot count goes ahead of the body because the reader checks the local slots in the body
    // against it.
    return writeInt(stream, branch->localSlots) && codeListWrite(stream, branch->body);
}

bool evalWrite(ChunkStream* stream, const EvalProgram* eval) {
    // Parameter names are not part of the record: an eval read back has its localCount and an
    // empty paramNames.
    return writeAtom(stream, eval->name) && writeInt(stream, eval->localCount) &&
           writeByte(stream, eval->merge ? 1 : 0) && codeListWrite(stream, eval->expression);
}

bool moduleWrite(ChunkStream* stream, const ScriptModule* module) {
    int32_t branches = 0, evals = 0;
    // Counted in a pass of their own, since the chains keep no length and the stream needs each
    // count ahead of its records.
    for (const Branch* b = module->firstBranch; b; b = b->next) branches++;
    for (const EvalProgram* e = module->firstEval; e; e = e->next) evals++;
    if (!writeAtom(stream, module->name) || !writeInt(stream, branches)) return false;
    for (const Branch* b = module->firstBranch; b; b = b->next) {
        if (!branchWrite(stream, b)) return false;
        busySignalRedraw(0);
    }
    if (!writeInt(stream, evals)) return false;
    for (const EvalProgram* e = module->firstEval; e; e = e->next) {
        if (!evalWrite(stream, e)) return false;
        busySignalRedraw(0);
    }
    return true;
}

bool modulesSave(ChunkStream* stream) {
    int32_t count = 0;
    // This loop and the writing loop must stop at the same module, or the count would not match
    // what follows. A null mark means the whole list is written.
    for (ScriptModule* m = moduleList.head; m && m != moduleList.batchMark; m = m->next) count++;
    if (!writeInt(stream, count)) return false;
    for (ScriptModule* m = moduleList.head; m && m != moduleList.batchMark; m = m->next)
        if (!moduleWrite(stream, m)) return false;
    return true;
}

// ---- reading ----

void moduleReaderInit(ModuleReader* reader, ChunkStream* stream, Atom zone) {
    *reader = ModuleReader{};
    reader->stream = stream;
    reader->zone = zone;
    // The budgets run down over the whole section, not per module. Eight modules with 65536
    // branches and 65536 evals each use up the 1048576 records, though every one of them keeps to
    // its own limit.
    reader->recordsLeft = kMaxSectionRecords;
    reader->nodesLeft = kMaxSectionNodes;
}

void moduleReaderRelease(ModuleReader* reader) {
    codeNodePoolClose(&reader->nodes);
    // Frees the array of pointers and not the nodes, which belong to the modules.
    memHeapFree(reader->globalNodes);
    reader->globalNodes = nullptr;
    reader->globalCount = reader->globalCapacity = 0;
}

bool codeListRead(ModuleReader* reader, CodeNode** first) {
    *first = nullptr;
    // Each nested list is a recursive call, so this bounds the stack a stream can make the reader
    // use. It returns before the depth is raised, which keeps the counter balanced.
    if (reader->depth >= kMaxCodeDepth) return false;
    reader->depth++;
    CodeNode** tail = first;
    bool ok = true;
    for (;;) {
        uint8_t kind;
        if (!readByte(reader->stream, &kind)) {
            ok = false;
            break;
        }
        if (kind == 0) break;
        // Stored kinds run from 1 to nodeKindCount, the highest becoming kind nodeKindCount - 1.
        // The budget drops before the test, so a section may hold exactly kMaxSectionNodes nodes
        // and the next one fails.
        if (kind > nodeKindCount || --reader->nodesLeft < 0) {
            ok = false;
            break;
        }
        // Linked before it is read, so a failure frees it with the list.
        CodeNode* node = codeNodeNewPooled(&reader->nodes, uint8_t(kind - 1));
        *tail = node;
        tail = &node->next;
        if (!codeNodeRead(reader, node)) {
            ok = false;
            break;
        }
    }
    reader->depth--;
    if (!ok) {
        // Frees the nodes read so far together with the one that failed, so the caller gets either
        // a complete list or null.
        codeNodeFree(*first);
        *first = nullptr;
    }
    return ok;
}

// codeListRead for a node's own lists, most of them empty: an empty list
// whose end byte is in the buffer is taken here.
static bool childListRead(ModuleReader* reader, CodeNode** first) {
    ChunkStream* s = reader->stream;
    ChannelBuffer* b = s->writer ? nullptr : s->channels[s->channelOfType[streamTypeChar]];
    // The depth is tested here too, so an empty list at the limit is refused just as codeListRead
    // would refuse it. When the byte is not in the buffer yet, or is not 0, nothing has been
    // consumed and the full reader starts at the same place.
    if (reader->depth < kMaxCodeDepth && b && size_t(b->readPos) < b->bytes.size() && b->bytes[size_t(b->readPos)] == 0) {
        // The byte is taken without a stream call, so the channel's position and the stream's
        // buffered count both have to be moved by hand.
        b->readPos++;
        s->bufferedBytes--;
        *first = nullptr;
        return true;
    }
    return codeListRead(reader, first);
}

bool codeNodeRead(ModuleReader* reader, CodeNode* node) {
    ChunkStream* s = reader->stream;
    // The flags and the word as values of their own sizes, each read back
    // from the store that copied it.
    uint16_t word;
    if (!readByte(s, &node->flags) || !streamReadSmall(s, streamTypeChar, &word, 2)) return false;
    node->word = word;
    if (!wordInRange(node)) return false;
    // With a localLimit of 3, slots 0 to 2 pass and 3 is refused; with a limit of 0 no local is
    // accepted. The limit is that of the branch or eval being read.
    if (hasSlot(node->kind) && (!readInt(s, &node->slot) || node->slot < 0 || node->slot >= reader->localLimit))
        return false;
    if (node->kind != nodeKindBuiltin && !childListRead(reader, &node->link)) return false;
    if (!childListRead(reader, &node->childA) || !childListRead(reader, &node->childB)) return false;
    if (node->kind == nodeKindGlobal) {
        Atom name;
        if (!readAtom(s, &name)) return false;
        // The slot keeps the global's name as an atom and the value stays none until
        // modulesBindGlobals fills it in.
        node->slot = name;
        node->value = Value{typeNone, nullptr};
        rememberGlobal(reader, node);
    } else if (!readTypedConstant(reader, &node->value)) {
        return false;
    }
    // Has to wait for the value, which carries the built-in's name, and has to come before
    // codeNodeBind because it may change the kind.
    if (node->kind == nodeKindBuiltin) rebindBuiltin(node);
    codeNodeBind(node);
    return true;
}

Branch* branchRead(ModuleReader* reader) {
    if (--reader->recordsLeft < 0) return nullptr;
    Branch* b = branchNew();
    b->zone = reader->zone;
    // Parameters occupy local slots themselves, so a branch with three parameters and a stored
    // slot count of 2 is refused. The upper limit is the one readParameters puts on the number of
    // names.
    bool ok = readAtom(reader->stream, &b->name) && readParameters(reader, b) &&
              readBounded(reader->stream, &b->localSlots, b->paramNames.count, kMaxLocalSlots);
    if (ok) {
        branchParamsNote(b);
        // Set before the body is read, since codeNodeRead checks against it; otherwise the limit
        // of the previous record would still apply.
        reader->localLimit = b->localSlots;
        ok = codeListRead(reader, &b->body);
    }
    if (ok) {
        // Waits for the complete statement list, unlike codeNodeBind, which runs on each node as
        // it is read. takesDirect and signature stay 0 from branchNew, meaning not yet known.
        codeStatementsBind(b->body);
        return b;
    }
    branchFree(b);
    return nullptr;
}

EvalProgram* evalRead(ModuleReader* reader) {
    if (--reader->recordsLeft < 0) return nullptr;
    EvalProgram* e = evalNew();
    e->zone = reader->zone;
    uint8_t merge = 0;
    bool ok = readAtom(reader->stream, &e->name) &&
              readBounded(reader->stream, &e->localCount, 0, kMaxLocalSlots) && readByte(reader->stream, &merge);
    // Any nonzero byte becomes 1, the form evalWrite stores.
    e->merge = merge ? 1 : 0;
    if (ok) {
        reader->localLimit = e->localCount;
        ok = codeListRead(reader, &e->expression);
    }
    if (ok) return e;
    evalFree(e);
    return nullptr;
}

ScriptModule* moduleRead(ModuleReader* reader) {
    ScriptModule* m = moduleNew();
    m->zone = reader->zone;
    // Must be set before the first branch: constants and parameter defaults are allocated in this
    // module's pools while its records are read.
    reader->module = m;
    ChunkStream* s = reader->stream;
    int32_t count;
    bool ok = readAtom(s, &m->name);
    m->qualifiedName = zoneQualify(m->zone, m->name);
    ok = ok && readBounded(s, &count, 0, kMaxModuleRecords);
    for (int32_t i = 0; ok && i < count; i++) {
        Branch* b = branchRead(reader);
        // Attached as soon as it is read, so if a later record fails, moduleFree finds this one on
        // the chain and frees it.
        if (b) appendRecord(&m->firstBranch, b);
        ok = b != nullptr;
        busySignalRedraw(0);
    }
    ok = ok && readBounded(s, &count, 0, kMaxModuleRecords);
    for (int32_t i = 0; ok && i < count; i++) {
        EvalProgram* e = evalRead(reader);
        if (e) appendRecord(&m->firstEval, e);
        ok = e != nullptr;
        busySignalRedraw(0);
    }
    reader->module = nullptr;
    if (ok) {
        // The catch-all is not stored, so it is found again once the branches are in place.
        moduleSetCatchAll(m);
        return m;
    }
    // The module was never put on the list, so moduleFree does not refuse it. Its pools go too,
    // with the constants read so far.
    moduleFree(m);
    return nullptr;
}

static void freeBatch(ScriptModule* batch) {
    while (batch) {
        ScriptModule* next = batch->next;
        // moduleFree handles one module at a time, so the next one is saved and the link cut
        // before each call.
        batch->next = nullptr;
        moduleFree(batch);
        batch = next;
    }
}

bool modulesReadSection(ModuleReader* reader, ScriptModule** batch) {
    *batch = nullptr;
    int32_t count;
    bool ok = readBounded(reader->stream, &count, 0, kMaxSectionModules);
    for (int32_t i = 0; ok && i < count; i++) {
        ScriptModule* m = moduleRead(reader);
        ok = m != nullptr;
        if (ok) {
            m->next = *batch;  // the batch ends up in the reverse of the stream's order
            *batch = m;
        }
    }
    if (ok) return true;
    freeBatch(*batch);
    *batch = nullptr;
    // Without this, modulesBindGlobals would write into freed nodes.
    reader->globalCount = 0;  // their nodes went with the modules
    return false;
}

void modulesBindGlobals(ModuleReader* reader) {
    for (int32_t i = 0; i < reader->globalCount; i++) {
        CodeNode* node = reader->globalNodes[i];
        // The slot still holds the name afterwards, so codeNodeWrite can store the node again. The
        // zone's globals must be defined by now for the lookup to find them.
        node->value = globalFind(Atom(node->slot));
    }
    reader->globalCount = 0;
}

bool modulesLoad(ChunkStream* stream) {
    Database* db = databaseAt(databaseBuildingIndex());
    ModuleReader reader;
    // Without a database being built the modules are read into zone 0.
    moduleReaderInit(&reader, stream, db ? db->zone : 0);
    ScriptModule* batch = nullptr;
    bool ok = modulesReadSection(&reader, &batch);
    if (ok) {
        // The order matters: the globals are defined, then looked up by the waiting nodes, and the
        // modules become visible in the list when their global reads are already bound.
        globalsDefineZone();
        modulesBindGlobals(&reader);
        modulesInstallBatch(batch);
    }
    // Runs after success and failure alike. The installed modules keep their nodes; what goes is
    // the reader's own bookkeeping.
    moduleReaderRelease(&reader);
    return ok;
}

void moduleStreamInstallHooks() {
    // The data layer reaches this code through these two pointers, so they have to be set before a
    // packed database is saved or loaded with its modules.
    dataHooks.modulesSave = modulesSave;
    dataHooks.modulesLoad = modulesLoad;
}
