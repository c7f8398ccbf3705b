// Compiled modules written to chunk streams and read back: the same records
// and trees, built-ins and globals bound in the reading program, and damaged
// sections refused with nothing installed.
#include "script/module_stream.h"

#include <functional>

#include "../data/vfs_test_support.h"
#include "data/chunk_stream.h"
#include "compiler_test_support.h"
#include "tests/script/fast_forms_support.h"
#include "script/builtin_registry.h"
#include "script/globals.h"
#include "script/temporaries.h"

namespace {

// Copies the array's first count elements, so a test can compare the whole of it with a vector
// literal in one EXPECT_EQ.
template <typename T>
std::vector<T> items(const SharedArray<T>& a) {
    return std::vector<T>(a.data, a.data + a.count);
}

// The fields are set first and the node goes through bound last. For the kinds built here the
// value carries a name atom, and word is the kind's extra number, such as the declared type of a
// member.
CodeNode* nodeWithValue(uint8_t kind, Value v, CodeNode* a = nullptr, CodeNode* b = nullptr, uint16_t word = 0) {
    CodeNode* n = codeNodeNew(kind);
    n->value = v;
    n->childA = a;
    n->childB = b;
    n->word = word;
    return bound(n);
}
// The constant is made in harness.module, not in the module the node will hang in; the other
// constant helpers do the same.
Value atomConst(const char* name) { return moduleConstAtom(harness.module, atomIntern(name)); }
// The name is kept in value as well as looked up. For a name the registry lacks, the lookup finds
// nothing and value is all the reader has to work from.
CodeNode* builtinCall(const char* name, CodeNode* args = nullptr, uint8_t flags = 0) {
    CodeNode* n = codeNodeNew(nodeKindBuiltin);
    n->value = atomConst(name);
    n->childB = args;
    n->flags = flags;
    n->builtin = builtinLookup(atomIntern(name));
    return bound(n);
}
// Only the name is stored, as an atom in slot. The value stays unset here, because
// modulesBindGlobals has to find the global in the program that reads the module.
CodeNode* globalRead(const char* name) {
    CodeNode* n = codeNodeNew(nodeKindGlobal);
    n->slot = atomIntern(name);
    n->flags = nodeFlagStored;
    return bound(n);
}
CodeNode* ret(CodeNode* value) { return node(nodeKindReturn, nullptr, value); }

// T must be the element type that the cell type stores, as int32_t for typeIntegers, since the
// cell is viewed as a typed array. arrayPrepare makes the room before the loop writes straight
// into data.
template <typename T>
Value arrayConst(uint32_t type, std::initializer_list<T> xs) {
    Value v = moduleConstCell(harness.module, type);
    auto* a = valueTypedCell<T>(v);
    arrayPrepare(*a, int32_t(xs.size()));
    int32_t i = 0;
    for (const T& x : xs) a->data[i++] = x;
    return v;
}

// Appends at the end through a pointer to the last link, which treats an empty list like a full
// one. Branches therefore keep the order of the calls, and tests can reach the first through
// firstBranch.
Branch* addBranch(ScriptModule* m, const char* name, int32_t localSlots, CodeNode* body) {
    Branch* b = branchNew();
    b->name = atomIntern(name);
    b->localSlots = localSlots;
    b->body = body;
    b->zone = m->zone;
    Branch** tail = &m->firstBranch;
    while (*tail) tail = &(*tail)->next;
    *tail = b;
    return b;
}

// Names, types and defaults are parallel arrays: each grows by one here, so the same index
// describes one parameter in all three. Positions follow the order of the calls.
void addParam(Branch* b, const char* name, int32_t type, Value fallback) {
    *arrayGrow(b->paramNames, 1) = atomIntern(name);
    *arrayGrow(b->paramTypes, 1) = type;
    *arrayGrow(b->paramDefaults, 1) = fallback;
}

// Appends in call order like addBranch. A null expression is allowed and stands for an eval with
// an empty body.
EvalProgram* addEval(ScriptModule* m, const char* name, int32_t locals, uint8_t merge, CodeNode* expression) {
    EvalProgram* e = evalNew();
    e->name = atomIntern(name);
    e->localCount = locals;
    e->merge = merge;
    e->expression = expression;
    EvalProgram** tail = &m->firstEval;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
    return e;
}

// The zone and the prefix of the qualified name are both MAIN, the zone the readers in these tests
// are set up with, so names compare equal after a round trip.
ScriptModule* newModule(const char* name) {
    ScriptModule* m = moduleNew();
    m->zone = atomIntern("MAIN");
    m->name = atomIntern(name);
    m->qualifiedName = atomIntern((std::string("MAIN:") + name).c_str());
    return m;
}

// Every node kind, every constant type a module holds, parameters with
// defaults and evals: what a compiled module can carry.
ScriptModule* sampleModule() {
    // calc has three parameters in slots 0 to 2, so the loop's locals are 3 and 4 and the branch
    // needs 5 slots.
    ScriptModule* m = newModule("tools");
    // A loop over a range into typed locals, then a unary operator on the last.
    CodeNode* loop = node(nodeKindFor, local(3), assign(local(4), unary(opIdSqrt, local(3))),
                          chain({cInt(1), cInt(9)}), forModeRange);
    Branch* calc = addBranch(m, "calc", 5,
                             chain({declareLocal(3, typeInteger), declareLocal(4, typeFloat), loop,
                                    ret(unary(opIdNegate, local(4)))}));
    // The three defaults cover a plain number, no type and no default at all, and an array whose
    // elements must be written too.
    addParam(calc, "n", typeInteger, moduleConstInteger(harness.module, 7));
    addParam(calc, "x", typeNone, Value{typeNone, nullptr});
    addParam(calc, "v", typeVectors, arrayConst<Vector4>(typeVectors, {{1, 2, 3, 4}, {-5, 6, 7, 8}}));

    // One constant for each value type, the cell types included. Each goes into a branch of its
    // own, k0 to k10, so that running the branch returns just that constant.
    const Value constants[] = {
        moduleConstInteger(harness.module, -42),
        moduleConstFloat(harness.module, 2.75f),
        moduleConstVector(harness.module, {1.5f, -2, 3, 4}),
        atomConst("brick"),
        moduleConstCell(harness.module, typeInstance),
        moduleConstCell(harness.module, typeArray),
        arrayConst<int32_t>(typeIntegers, {3, 1, 4}),
        arrayConst<float>(typeFloats, {0.5f, -0.25f}),
        arrayConst<Vector4>(typeVectors, {{9, 8, 7, 6}}),
        arrayConst<Atom>(typeAtoms, {atomIntern("a"), atomIntern("b")}),
        moduleConstCell(harness.module, typeInstances),
    };
    int k = 0;
    for (const Value& v : constants) addBranch(m, ("k" + std::to_string(k++)).c_str(), 0, ret(constant(v)));
    // Switch and while over the same tick-free nodes.
    addBranch(m, "pick", 2,
              chain({ret(node(nodeKindSwitch, nullptr, nullptr, chain({cInt(1), cAtom("zero"), cAtom("one")})))}));

    // This chain is only written, read and compared as bytes; it is not run, so loose breaks and
    // members without an object do no harm. A new node kind should get an entry here to be covered
    // by the round trip.
    CodeNode* everyKind = chain({
        cInt(1),
        globalRead("score"),
        local(1),
        assign(local(0), cInt(2)),
        node(nodeKindAssignEach, nullptr, chain({local(0), local(1)}), cInts({1, 2})),
        nodeWithValue(nodeKindCall, atomConst("update"), nullptr, chain({cInt(1)})),
        builtinCall("max", chain({cInt(1), cInt(2)}), nodeFlagEach | nodeFlagModeLoop),
        node(nodeKindSwitch, nullptr, nullptr, chain({cInt(0), cInt(5)})),
        nodeWithValue(nodeKindDeclareMember, atomConst("hp"), nullptr, nullptr, typeFloat),
        declareLocal(2, typeAtoms),
        node(nodeKindIf, cInt(1), chain({cInt(2)}), chain({cInt(3)})),
        node(nodeKindWhile, cInt(0), chain({node(nodeKindBreak)}), cInt(0)),
        node(nodeKindFor, local(1), chain({node(nodeKindContinue)}), cInts({4, 5}), forModeElements),
        node(nodeKindReturn),
        unary(opIdAbs, cFloat(-1)),
        node(nodeKindBinary, nullptr, cInt(1), cInt(2), opIdAdd),
        node(nodeKindComponent, nullptr, cVector({1, 2, 3, 4}), nullptr, 3, nodeFlagBracket),
        node(nodeKindQuery, nullptr, cInt(1), nullptr, 9),
        nodeWithValue(nodeKindMember, atomConst("hp"), nullptr),
        selfMember("hp"),
        node(nodeKindSelf, nullptr, nullptr, nullptr, 0, nodeFlagCaller),
        node(nodeKindArguments),
        node(nodeKindCalledName),
        nodeWithValue(nodeKindModuleCall, atomConst("other"), cAtom("go")),
        node(nodeKindInterrupt, nullptr, cInt(1)),
        node(nodeKindInterruptZ, nullptr, cInt(0)),
        node(nodeKindInterruptNZ, nullptr, cInt(1)),
        node(nodeKindConstruct, nullptr, nullptr, chain({cInt(1)}), typeIntegers),
        node(nodeKindContinue),
        node(nodeKindBreak),
    });
    // The highest slot used in the chain is 2, hence 3 slots. A slot equal to the count would make
    // the reader refuse the section.
    addBranch(m, "kinds", 3, everyKind);
    // The expression reads local 1, the last of its 2 locals. The second eval has neither locals
    // nor an expression, to carry the null case through the stream.
    addEval(m, "twice", 2, 1, unary(opIdNegate, local(1)));
    addEval(m, "empty", 0, 0, nullptr);
    return m;
}

// Gives each test an empty module list and frees what it made. Modules reach the teardown in two
// ways: those still on moduleList are found by walking it, the others must have been put in made
// by own or readBatch. A module in both would be freed twice.
class ModuleStreamTest : public InterpTest {
protected:
    TempFolder folder;
    ModuleList saved = {};
    std::vector<ScriptModule*> made;

    // The list is put aside after the base class has set up, so whatever that left on it comes
    // back in TearDown.
    void SetUp() override {
        InterpTest::SetUp();
        saved = moduleList;
        moduleList = {};
    }
    // The list is walked before it is put back, since afterwards the test's modules could not be
    // reached. The base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        for (ScriptModule* m = moduleList.head; m; m = m->next) made.push_back(m);
        moduleList = saved;
        for (ScriptModule* m : made) {
            // Modules are freed one by one from the vector, so the link to the next is cut first,
            // as modulesDropAll does.
            m->next = nullptr;
            moduleFree(m);
        }
        InterpTest::TearDown();
    }
    // For modules that are not on moduleList when the test ends. It returns its argument so that
    // it can wrap the call that makes the module.
    ScriptModule* own(ScriptModule* m) {
        made.push_back(m);
        return m;
    }

    // Chunk size and options are set before the body writes its first value, so they hold for the
    // whole file. A failed write is recorded as a test failure, yet the path is still returned.
    std::string write(const std::string& name, const std::function<bool(ChunkStream*)>& body,
                      const std::vector<const char*>& options = {}, int32_t chunkSize = 4096) {
        std::string path = folder / name;
        ChunkStream* s = streamCreate(path.c_str());
        streamSetChunkSize(s, chunkSize);
        for (const char* option : options) streamSetOption(s, atomIntern(option));
        EXPECT_TRUE(body(s));
        EXPECT_TRUE(streamFlushClose(s));
        return path;
    }
    // Lays out a section by hand: the module count, then each module. Unlike modulesSave it does
    // not look at moduleList, so a test can write modules that were not installed, or one module
    // twice. After a failed write the remaining modules are skipped.
    std::string writeModules(const std::string& name, std::initializer_list<ScriptModule*> modules,
                             const std::vector<const char*>& options = {}, int32_t chunkSize = 4096) {
        return write(name, [&](ChunkStream* s) {
            int32_t n = int32_t(modules.size());
            bool ok = streamWriteInts(s, &n, 1);
            for (ScriptModule* m : modules) ok = ok && moduleWrite(s, m);
            return ok;
        }, options, chunkSize);
    }
    // The section as one batch, globals bound; null when it was refused.
    ScriptModule* readBatch(const std::string& path, bool* ok = nullptr) {
        // The batch is read but not installed, so moduleList stays as it was. Globals are bound
        // only after a successful read and while the reader still exists; the reader is released
        // before its stream is closed.
        ChunkStream* s = streamOpenPath(path.c_str());
        ModuleReader reader;
        moduleReaderInit(&reader, s, atomIntern("MAIN"));
        ScriptModule* batch = nullptr;
        bool read = modulesReadSection(&reader, &batch);
        if (read) modulesBindGlobals(&reader);
        moduleReaderRelease(&reader);
        streamClose(s);
        if (ok) *ok = read;
        // The teardown frees the batch, so callers must not pass these modules to own or free
        // them.
        for (ScriptModule* m = batch; m; m = m->next) made.push_back(m);
        return batch;
    }
};

// Compares atoms, not text, and returns null when no branch has the name.
Branch* findBranch(ScriptModule* m, const char* name) {
    for (Branch* b = m->firstBranch; b; b = b->next)
        if (b->name == atomIntern(name)) return b;
    return nullptr;
}

// Each pass writes the module, reads it back and writes the copy again under the same options.
// Equal bytes catch a lost field that none of the single checks below look at; running the
// branches shows that the copy also works.
TEST_F(ModuleStreamTest, ModulesComeBackWithTheSameRecordsAndBehaviour) {
    // No options, then two further sets; the module read back must be the same whatever the stream
    // does to its bytes.
    const std::vector<std::vector<const char*>> optionSets = {{}, {"dictionary", "huffman"}, {"int", "char", "atom"}};
    ScriptModule* original = own(sampleModule());
    for (size_t i = 0; i < optionSets.size(); i++) {
        SCOPED_TRACE(i);
        std::string first = writeModules("a" + std::to_string(i), {original}, optionSets[i]);
        ScriptModule* back = readBatch(first);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->next, nullptr);
        EXPECT_EQ(back->qualifiedName, atomIntern("MAIN:tools"));
        // Written again, the module gives the same bytes: nothing was lost.
        std::string second = writeModules("b" + std::to_string(i), {back}, optionSets[i]);
        EXPECT_EQ(hostRead(first), hostRead(second));

        Branch* calc = findBranch(back, "calc");
        ASSERT_NE(calc, nullptr);
        EXPECT_EQ(calc->zone, atomIntern("MAIN"));
        EXPECT_EQ(calc->localSlots, 5);
        ASSERT_EQ(calc->paramNames.count, 3);
        EXPECT_EQ(items(calc->paramTypes), (std::vector<int32_t>{typeInteger, typeNone, typeVectors}));
        EXPECT_EQ(renderValue(calc->paramDefaults.data[0]), "7");
        EXPECT_EQ(renderValue(calc->paramDefaults.data[1]), "none");
        EXPECT_EQ(renderValue(calc->paramDefaults.data[2]), renderValue(findBranch(original, "calc")->paramDefaults.data[2]));
        // Each branch runs to the same result as the one written.
        for (Branch* b = original->firstBranch; b; b = b->next) {
            SCOPED_TRACE(atomName(b->name));
            Branch* twin = findBranch(back, atomName(b->name));
            ASSERT_NE(twin, nullptr);
            if (b->name == atomIntern("kinds")) continue;  // calls and members need objects
            EXPECT_EQ(renderValue(runBranch(twin->body, twin->localSlots)), renderValue(runBranch(b->body, b->localSlots)));
        }
        // The last pass of the loop has 9 in slot 3, so slot 4 holds its square root 3, and the
        // return negates it.
        EXPECT_EQ(renderValue(runBranch(calc->body, 5)), "f-3");
        EvalProgram* twice = back->firstEval;
        ASSERT_NE(twice, nullptr);
        EXPECT_EQ(twice->localCount, 2);
        EXPECT_EQ(twice->merge, 1);
        EXPECT_EQ(twice->zone, atomIntern("MAIN"));
        ASSERT_NE(twice->next, nullptr);
        EXPECT_EQ(twice->next->expression, nullptr);
    }
}

// The three nodes are one chain, so they are reached through next in the order written: a
// registered name, an unknown one, and an unknown one with the each flag.
TEST_F(ModuleStreamTest, BuiltinsAreBoundByNameAndUnknownNamesBecomeCallsByName) {
    ScriptModule* m = own(newModule("calls"));
    addBranch(m, "b", 0, chain({builtinCall("max"), builtinCall("noSuchBuiltin"),
                                builtinCall("noSuchEach", nullptr, nodeFlagEach)}));
    ScriptModule* back = readBatch(writeModules("calls", {m}));
    ASSERT_NE(back, nullptr);
    CodeNode* known = back->firstBranch->body;
    EXPECT_EQ(known->kind, nodeKindBuiltin);
    EXPECT_EQ(known->builtin, builtinLookup(atomIntern("max")));
    EXPECT_EQ(known->handler, nodeCallBuiltin);
    CodeNode* unknown = known->next;
    EXPECT_EQ(unknown->kind, nodeKindCall);
    EXPECT_EQ(unknown->builtin, nullptr);
    // A call on self of no arguments by its name: the direct form.
    EXPECT_EQ(unknown->handler, installedForm(nodeCallSelfDirect));
    // The name survives in value, which is what the call by name uses.
    EXPECT_EQ(renderValue(unknown->value), "'noSuchBuiltin'");
    EXPECT_EQ(unknown->next->handler, nodeCallSelfEach);
}

// The globals are defined after the section is written, so the payloads compared below can only
// come from binding at read time. One is asked for by its short name, one by its qualified name,
// and one does not exist.
TEST_F(ModuleStreamTest, GlobalReadsBindToTheReadingProgramsGlobals) {
    ScriptModule* m = own(newModule("g"));
    addBranch(m, "b", 0, chain({globalRead("score"), globalRead("MAIN:lives"), globalRead("missing")}));
    std::string path = writeModules("g", {m});
    Value score = globalDefineInteger(false, atomIntern("score"), atomIntern("MAIN:score"), 3);
    Value lives = globalDefineInteger(false, atomIntern("lives"), atomIntern("MAIN:lives"), 9);
    ScriptModule* back = readBatch(path);
    ASSERT_NE(back, nullptr);
    CodeNode* n = back->firstBranch->body;
    EXPECT_EQ(n->value.payload, score.payload);
    EXPECT_EQ(n->slot, atomIntern("score"));
    EXPECT_EQ(n->next->value.payload, lives.payload);
    // A global that is not found leaves the read without a value; it does not make the section
    // fail.
    EXPECT_EQ(n->next->next->value.type, typeNone);
    // Takes the two globals away again so that later tests do not find them.
    globalsPlainReset();
}

// Lists the names from the head, with a bar in front of the module the batch mark points at. What
// stands left of the bar is the newest batch; with a null mark there is no bar.
std::string listNames() {
    std::string out;
    for (ScriptModule* m = moduleList.head; m; m = m->next) {
        if (m == moduleList.batchMark) out += "| ";
        out += std::string(atomName(m->name)) + " ";
    }
    return out;
}

// Installing a batch sets the mark to the former head, here old. modulesSave writes the modules in
// front of the mark in list order, A B C, and loading puts each one at the front, which gives C B
// A.
TEST_F(ModuleStreamTest, ASectionIsInstalledInReverseInFrontOfTheList) {
    ScriptModule* old = newModule("old");
    modulesInstallBatch(old);
    ScriptModule* a = newModule("A");
    ScriptModule* b = newModule("B");
    ScriptModule* c = newModule("C");
    a->next = b;
    b->next = c;
    modulesInstallBatch(a);
    ASSERT_EQ(listNames(), "A B C | old ");
    std::string path = write("abc", modulesSave);

    // Takes the batch off by hand, leaving old alone on the list. A, B and C can no longer be
    // found by the teardown's walk, so own takes them over; old stays on the list and must not be
    // owned.
    moduleList.head = old;
    moduleList.batchMark = nullptr;
    c->next = nullptr;
    own(a);
    own(b);
    own(c);
    ChunkStream* s = streamOpenPath(path.c_str());
    EXPECT_TRUE(modulesLoad(s));
    streamClose(s);
    EXPECT_EQ(listNames(), "C B A | old ");
    // Nothing new since that batch: an empty section, installed as an empty batch.
    moduleList.batchMark = moduleList.head;
    std::string empty = write("empty", modulesSave);
    s = streamOpenPath(empty.c_str());
    EXPECT_TRUE(modulesLoad(s));
    streamClose(s);
    EXPECT_EQ(listNames(), "| C B A old ");
}

// Small chunks put the cuts inside every record.
TEST_F(ModuleStreamTest, SectionCutAtEveryLengthIsRefused) {
    ScriptModule* original = own(sampleModule());
    // The module is written twice, so cuts in the second copy come after a complete first one.
    // Even then the first must not be installed.
    std::string whole = writeModules("whole", {original, original}, {"int"}, 255);
    std::string bytes = hostRead(whole);
    ScriptModule* before = moduleList.head;
    // Starts with an empty file and ends one byte short of the whole.
    for (size_t n = 0; n < bytes.size(); n++) {
        std::string cut = folder / "cut";
        hostWrite(cut, bytes.substr(0, n));
        ChunkStream* s = streamOpenPath(cut.c_str());
        ASSERT_FALSE(modulesLoad(s)) << n;
        streamClose(s);
        ASSERT_EQ(moduleList.head, before);
    }
    // The uncut file is read as a control: the refusals above come from the cut and not from the
    // section itself.
    bool ok = false;
    EXPECT_NE(readBatch(whole, &ok), nullptr);
    EXPECT_TRUE(ok);
}

// Raw sections, so each case can write what no writer makes.
struct Raw {
    ChunkStream* s;
    // Counts, slots and integer payloads go through the stream's integer writer, while b writes
    // bare bytes. A case must use the right one for each field, or the reader goes wrong earlier
    // than the case intends.
    void i(int32_t v) { streamWriteInts(s, &v, 1); }
    void b(std::initializer_list<int> bytes) {
        for (int x : bytes) {
            uint8_t v = uint8_t(x);
            streamWrite(s, streamTypeChar, &v, 1);
        }
    }
    void atom(const char* name) {
        Atom a = atomIntern(name);
        streamWriteAtoms(s, &a, 1);
    }
    // N = 1, one module with one branch of no parameters and the slots given;
    // the body is whatever the case writes.
    void branchModule(int32_t slots, const std::function<void()>& body) {
        // The order is module count, module name, branch count, branch name, parameter count, slot
        // count. The commas run from left to right, so this is also the order in the file.
        i(1), atom("m"), i(1), atom("b"), i(0), i(slots);
        body();
        b({0}), i(0);  // end of the body, no evals
    }
    // One node with empty lists: head, slot when given, link, A, B, then a
    // typed constant of the type (payload written by the case).
    void node(int kind, int word, int type, const std::function<void()>& payload = [] {}, int slot = -100) {
        // The kind is stored plus one because a 0 byte in its place ends a node list. The word
        // goes low byte first: 74 becomes 74, 0.
        b({kind + 1, 0, word & 0xff, word >> 8});
        // -100 means that no slot is written. It is not -1, because a case needs to write -1 as a
        // bad slot.
        if (slot != -100) i(slot);
        b({0, 0, 0});
        b({type});
        payload();
    }
};

// A section's nodes come from slabs, and each slab goes back to the heap
// with the last module holding nodes in it, whatever order the modules are
// freed in; a refused section gives back its slabs at once.
TEST_F(ModuleStreamTest, ASectionsNodesGoBackWithItsModules) {
    // Ten copies of the sample hold more nodes than one slab, so modules share slabs and the order
    // of freeing matters.
    ScriptModule* original = own(sampleModule());
    std::string path = write("ten", [&](ChunkStream* s) {
        int32_t n = 10;
        bool ok = streamWriteInts(s, &n, 1);
        for (int32_t i = 0; i < n; i++) ok = ok && moduleWrite(s, original);
        return ok;
    });
    // Unlike readBatch this leaves the modules out of made, since the test frees them itself and
    // the teardown would free them again.
    auto read = [&](const std::string& file, ScriptModule** batch) {
        ChunkStream* s = streamOpenPath(file.c_str());
        ModuleReader reader;
        moduleReaderInit(&reader, s, atomIntern("MAIN"));
        bool ok = modulesReadSection(&reader, batch);
        moduleReaderRelease(&reader);
        streamClose(s);
        return ok;
    };
    // The counts below are absolute, so the nodes built by hand for the sample must not come from
    // slabs.
    ASSERT_EQ(codeNodeSlabCount(), 0);
    const std::vector<std::vector<int>> freeOrders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 2, 4, 6, 8, 1, 3, 5, 7, 9}};
    for (const std::vector<int>& order : freeOrders) {
        // The second entry is 1, 8 or 2, which is enough to tell the three orders apart in a
        // failure message.
        SCOPED_TRACE(order[1]);
        ScriptModule* batch = nullptr;
        ASSERT_TRUE(read(path, &batch));
        std::vector<ScriptModule*> modules;
        for (ScriptModule* m = batch; m; m = m->next) modules.push_back(m);
        ASSERT_EQ(modules.size(), 10u);
        EXPECT_GT(codeNodeSlabCount(), 1);  // more nodes than the first slab holds
        for (int i : order) {
            modules[size_t(i)]->next = nullptr;
            moduleFree(modules[size_t(i)]);
        }
        EXPECT_EQ(codeNodeSlabCount(), 0);
    }
    std::string bytes = hostRead(path);
    std::string cut = folder / "cut";
    // Three quarters of the file is enough to have many nodes read before the end is missed, so
    // there are slabs to give back.
    hostWrite(cut, bytes.substr(0, bytes.size() * 3 / 4));
    ScriptModule* batch = nullptr;
    EXPECT_FALSE(read(cut, &batch));
    EXPECT_EQ(codeNodeSlabCount(), 0);
}

// Each case writes one section and states whether modulesLoad takes it. The sound cases use the
// same helpers as the damaged ones, which shows that a refusal is due to the one bad value.
TEST_F(ModuleStreamTest, DamagedSectionsAreRefusedAndInstallNothing) {
    struct Case {
        const char* name;
        bool accepted;
        std::function<void(Raw&)> write;
    };
    // slots and f are captured by value because the returned function runs long after this call.
    // The inner lambda may use references, as branchModule calls it at once.
    auto body = [](int32_t slots, std::function<void(Raw&)> f) {
        return [slots, f](Raw& r) { r.branchModule(slots, [&] { f(r); }); };
    };
    // Each level opens with 5 bytes and closes with 3, around an innermost node of 8. Depth 1 thus
    // gives 16 bytes: an outer node whose child A is a single node.
    auto nested = [](int depth) {
        return [depth](Raw& r) {
            for (int d = 0; d < depth; d++) r.b({1, 0, 0, 0, 0});  // head, empty link, then child A's list
            r.b({1, 0, 0, 0, 0, 0, 0, 0});
            for (int d = 0; d < depth; d++) r.b({0, 0, 0});  // child A's end, child B, type
        };
    };
    const std::vector<Case> cases = {
        {"sound constant", true, body(0, [](Raw& r) { r.node(0, 0, typeInteger, [&] { r.i(5); }); })},
        {"sound local", true, body(2, [](Raw& r) { r.node(nodeKindLocal, 0, 0, [] {}, 1); })},
        {"sound nesting", true, body(0, nested(500))},
        {"kind byte past the kinds", false, body(0, [](Raw& r) { r.node(30, 0, 0); })},
        {"value type past the types", false, body(0, [](Raw& r) { r.node(0, 0, 14); })},
        {"REFERENCE constant", false, body(0, [](Raw& r) { r.node(0, 0, typeReference, [&] { r.i(1); }); })},
        {"REFERENCES constant", false, body(0, [](Raw& r) { r.node(0, 0, typeReferences, [&] { r.i(0); }); })},
        {"negative array count", false, body(0, [](Raw& r) { r.node(0, 0, typeIntegers, [&] { r.i(-1); }); })},
        {"array count past the data", false, body(0, [](Raw& r) { r.node(0, 0, typeAtoms, [&] { r.i(1 << 24); }); })},
        {"vectors count past the data", false, body(0, [](Raw& r) { r.node(0, 0, typeVectors, [&] { r.i(1000); }); })},
        {"unary operator 26", false, body(0, [](Raw& r) { r.node(nodeKindUnary, 26, 0); })},
        {"binary operator 74", false, body(0, [](Raw& r) { r.node(nodeKindBinary, 74, 0); })},
        {"constructor type 14", false, body(0, [](Raw& r) { r.node(nodeKindConstruct, 14, 0); })},
        {"member declaration type 14", false, body(0, [](Raw& r) { r.node(nodeKindDeclareMember, 14, 0); })},
        {"local declaration type 14", false, body(1, [](Raw& r) { r.node(nodeKindDeclareLocal, 14, 0, [] {}, 0); })},
        {"component 4", false, body(0, [](Raw& r) { r.node(nodeKindComponent, 4, 0); })},
        {"query 10", false, body(0, [](Raw& r) { r.node(nodeKindQuery, 10, 0); })},
        {"loop mode 3", false, body(0, [](Raw& r) { r.node(nodeKindFor, 3, 0); })},
        {"local slot at the slot count", false, body(2, [](Raw& r) { r.node(nodeKindLocal, 0, 0, [] {}, 2); })},
        {"negative local slot", false, body(2, [](Raw& r) { r.node(nodeKindLocal, 0, 0, [] {}, -1); })},
        {"nesting past the limit", false, body(0, nested(kMaxCodeDepth + 10))},
        {"fewer slots than parameters", false, [](Raw& r) {
             // One parameter but a slot count of 0. The two bytes after the parameter's name are
             // its type and the type of its default.
             r.i(1), r.atom("m"), r.i(1), r.atom("b"), r.i(1), r.atom("p"), r.b({0, 0}), r.i(0), r.b({0}), r.i(0);
         }},
        {"parameter type 14", false, [](Raw& r) {
             // The slot count is 1 here, enough for the parameter, so the type is the only thing
             // wrong.
             r.i(1), r.atom("m"), r.i(1), r.atom("b"), r.i(1), r.atom("p"), r.b({14, 0}), r.i(1), r.b({0}), r.i(0);
         }},
        {"slot count past the limit", false, body(kMaxLocalSlots + 1, [](Raw&) {})},
        {"negative eval locals", false, [](Raw& r) { r.i(1), r.atom("m"), r.i(0), r.i(1), r.atom("e"), r.i(-1), r.b({0, 0}); }},
        {"module count past the limit", false, [](Raw& r) { r.i(kMaxSectionModules + 1); }},
        {"branch count past the limit", false, [](Raw& r) { r.i(1), r.atom("m"), r.i(kMaxModuleRecords + 1); }},
        {"more modules than the section holds", false, [](Raw& r) { r.i(1000), r.atom("m"), r.i(0), r.i(0); }},
    };
    ScriptModule* before = moduleList.head;
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        // Raw ignores the results of its writes, so the body reports success whatever the case
        // wrote; the file itself is meant to be complete.
        std::string path = write("case" + std::to_string(i), [&](ChunkStream* s) {
            Raw raw{s};
            cases[i].write(raw);
            return true;
        });
        ChunkStream* s = streamOpenPath(path.c_str());
        EXPECT_EQ(modulesLoad(s), cases[i].accepted);
        streamClose(s);
        if (!cases[i].accepted) {
            EXPECT_EQ(moduleList.head, before);
        }
        // An accepted case moves the head, so the next refusal is measured against the list as it
        // is now.
        before = moduleList.head;
    }
}

// Compiled from source, written, read back into a program that no longer
// registers one of its built-ins: the branches answer as before, and the
// missing built-in is called by name (the object's native method hears it).
using CompiledStreamTest = CompilerTest;

// Runs the same four calls on an object of the original module and on one of the copy, then
// compares the results and the log of built-in calls.
TEST_F(CompiledStreamTest, ACompiledModuleBehavesTheSameAfterTheRoundTrip) {
    // The registry outlasts a single test, so the name is registered only if it is not there yet.
    if (!builtinLookup(atomIntern("t:gone"))) builtinRegister("t:gone", recBuiltin);
    ScriptModule* original = compile(
        "branch calc(INTEGER n = 4, FLOAT f = 0.5)\n"
        "  INTEGER total = 0\n"
        "  for INTEGER i = 1 .. n\n"
        "    total = total + i * i\n"
        "  next\n"
        "  t:rec(total, f, {1, 2}, 'tag', | 1 2 3 4 |, {| 5 6 |})\n"
        "  t:gone(total)\n"
        "  return total\n"
        "end\n"
        "branch pick(x)\n"
        "  if x > 2\n"
        "    return switch(1, 'low', 'high')\n"
        "  endif\n"
        "  while x < 10\n"
        "    x = x + 3\n"
        "  endwhile\n"
        "  return x\n"
        "end\n"
        "eval square(a) a * a\n",
        "tools");
    ASSERT_EQ(log(), "");
    // The log is cleared first, so each run reports its own calls only. Results come first, then
    // every logged built-in call after a slash.
    auto run = [](uint32_t h) {
        builtinCalls.clear();
        std::string out = callByName(h, "calc");
        out += " " + callByName(h, "calc", {tempInteger(2)});
        out += " " + callByName(h, "pick", {tempInteger(3)});
        out += " " + callByName(h, "pick", {tempInteger(1)});
        for (const std::string& c : builtinCalls) out += " / " + c;
        return out;
    };
    TestObject& first = object({"MAIN:tools"});
    std::string before = run(first.base->handle);
    // calc sums squares: 1+4+9+16 is 30 for the default n of 4, and 1+4 is 5 for 2. pick(3) takes
    // entry 1 of the switch, counted from 0; pick(1) steps 4, 7, 10.
    EXPECT_EQ(before, "30 5 'high' 10 / 30 f0.5 [1,2] 'tag' (1,2,3,4) [(5,6,0,0)] / 30 / 5 f0.5 [1,2] 'tag' (1,2,3,4) [(5,6,0,0)] / 5");

    std::string path = folder + "/tools.section";
    ChunkStream* w = streamCreate(path.c_str());
    ASSERT_TRUE(modulesSave(w));
    ASSERT_TRUE(streamFlushClose(w));

    // The reading program: t:gone renamed away, the module list empty.
    Atom gone = atomIntern("t:gone");
    // The search has no end check; it relies on t:gone being registered at the top of the test.
    size_t at = 0;
    while (builtinRegistry.builtinNames[at] != gone) at++;
    builtinRegistry.builtinNames[at] = atomIntern("t:renamed");
    // The list is emptied without freeing anything, because the original's eval is still compared
    // at the end.
    moduleList.head = nullptr;
    moduleList.batchMark = nullptr;
    ChunkStream* r = streamOpenPath(path.c_str());
    ModuleReader reader;
    moduleReaderInit(&reader, r, atomIntern("MAIN"));
    ScriptModule* batch = nullptr;
    bool read = modulesReadSection(&reader, &batch);
    moduleReaderRelease(&reader);
    streamClose(r);
    // The name is put back before the first assertion after the read, so a failed read cannot
    // leave the registry changed for other tests. The copy's nodes were bound during the read and
    // keep their call by name.
    builtinRegistry.builtinNames[at] = gone;
    ASSERT_TRUE(read);
    modulesInstallBatch(batch);
    // Hands the batch to the fixture's own list of modules.
    modules.push_back(batch);

    TestObject& second = object({"MAIN:tools"});
    std::string after = run(second.base->handle);
    // The same results as before, but the entries 30 and 5 that t:gone had logged are missing.
    // They turn up below as two native calls on the object, one for each run of calc.
    EXPECT_EQ(after, "30 5 'high' 10 / 30 f0.5 [1,2] 'tag' (1,2,3,4) [(5,6,0,0)] / 5 f0.5 [1,2] 'tag' (1,2,3,4) [(5,6,0,0)]");
    EXPECT_EQ(second.nativeCalls, (std::vector<std::string>{"t:gone", "t:gone"}));
    EvalProgram* square = evalNamed(batch, "square");
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(dumpNode(square->expression), dumpNode(evalNamed(original, "square")->expression));
}

}  // namespace
