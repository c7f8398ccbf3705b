/*
 * A test builds on the CompilerTest fixture: compile() turns source text into an installed module,
 * object() makes a test object whose branch table names such modules, and callByName() dispatches
 * a call on that object and renders its value. The dispatcher reaches the objects through the
 * objectServices hooks set in SetUp, which look handles up in the shared testObjectsList. Calls to
 * t:rec leave their arguments in builtinCalls, the second place where a test can read what
 * happened. dumpLine() is a separate path that turns one line into a printed tree without running
 * it.
 */
#pragma once
// Compiles module sources in a fresh folder (where "Compiler.txt" goes),
// renders trees as text, runs branches on minimal test objects, and gives
// the scripts a few recording built-ins, since the arithmetic operators and
// the class builder are not part of this engine layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/int_math.h"
#include "core/log_sink.h"
#include "script/builtin_registry.h"
#include "script/calls.h"
#include "script/compiler_setup.h"
#include "script/expression_parser.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"
#include "interp_test_support.h"

// ---- recording built-ins ----

inline std::vector<std::string> builtinCalls;  // one entry per t:rec call: its arguments

// Arguments are joined by single spaces, so a call with 1 and 10 gives "1 10" and a call without
// arguments gives an empty string.
inline std::string renderArgs(const CallRecord* r) {
    std::string s;
    for (int32_t i = 0; i < r->args.count; i++) s += (i ? " " : "") + renderValue(r->args.data[i]);
    return s;
}
inline void recBuiltin(CallRecord* r) {
    builtinCalls.push_back(renderArgs(r));
    // The result is the number of entries so far, this call included: after a clear the first call
    // returns 1 and the second 2, which lets a test read the order of calls from collected
    // results.
    callResultInteger(r, int32_t(builtinCalls.size()));
}
inline void addBuiltin(CallRecord* r) { callResultInteger(r, intAdd(callArgInteger(0, r), callArgInteger(1, r))); }
// The bool converts to an integer, so scripts see 1 or 0.
inline void ltBuiltin(CallRecord* r) { callResultInteger(r, callArgInteger(0, r) < callArgInteger(1, r)); }
inline void eqBuiltin(CallRecord* r) { callResultInteger(r, callArgInteger(0, r) == callArgInteger(1, r)); }
// Sets its first argument (an INTEGER variable) to its second, in place.
inline void setBuiltin(CallRecord* r) {
    Value v = callArg(0, r);
    // The write goes through the payload pointer into the variable's own cell. Another type or a
    // null payload leaves everything as it was.
    if (v.type == typeInteger && v.payload) *valueIntegerCell(v) = callArgInteger(1, r);
}

// Sets every INTEGER element of an ARRAY argument to the second argument.
inline void fillBuiltin(CallRecord* r) {
    Value v = callArg(0, r);
    if (v.type != typeArray || !v.payload) return;
    // Each element is a Value whose payload points at a cell, so for ARRAY{x, y} the loop writes
    // into x and y themselves. Elements that are not INTEGER are skipped.
    SharedArray<Value>* a = valueValuesCell(v);
    for (int32_t i = 0; i < a->count; i++)
        if (a->data[i].type == typeInteger) *valueIntegerCell(a->data[i]) = callArgInteger(1, r);
}

inline void registerTestBuiltins() {
    // SetUp calls this before each test, but the registrations last for the whole process, so only
    // the first call makes them.
    static bool done = false;
    if (done) return;
    done = true;
    builtinLookup(atomIntern("seqi"));  // fills the registry first
    builtinRegister("t:rec", recBuiltin);
    builtinRegister("t:add", addBuiltin);
    builtinRegister("t:lt", ltBuiltin);
    builtinRegister("t:eq", eqBuiltin);
    builtinRegister("t:set", setBuiltin);
    builtinRegister("t:fill", fillBuiltin);
}

// ---- minimal script objects ----

struct TestLink {
    Atom name;
    // May be null or have no expression; testLinkRun then returns and leaves the record's result
    // alone.
    EvalProgram* eval;
};

struct TestObject {
    FakeObject* base;
    // Stays null when object() is given no modules. TearDown frees it.
    BranchTable* table = nullptr;
    std::vector<TestLink> links;
    std::vector<std::string> nativeCalls;
};

// A deque keeps its elements in place when it grows at the end, so the references handed out by
// object() stay valid when a test makes more objects. A vector could move them.
inline std::deque<TestObject> testObjectsList;

// Gives null both for an unknown handle and for one that is in the list but no longer live.
inline TestObject* testObjectOf(uint32_t h) {
    for (TestObject& o : testObjectsList)
        if (o.base->handle == h && handleLive(h)) return &o;
    return nullptr;
}
inline bool testCallTarget(uint32_t h, CallTarget* target) {
    TestObject* o = testObjectOf(h);
    if (!o) return false;
    target->table = o->table;
    // This count is the limit for the index i in testLinkName and testLinkRun. Both index links
    // directly, so i must be below it and h must be a live test object.
    target->evalLinks = int32_t(o->links.size());
    return true;
}
inline Atom testLinkName(uint32_t h, int32_t i) { return testObjectOf(h)->links[size_t(i)].name; }
// Runs the linked eval with the call's arguments as its locals.
inline void testLinkRun(uint32_t h, int32_t i, CallRecord* record) {
    EvalProgram* eval = testObjectOf(h)->links[size_t(i)].eval;
    if (!eval || !eval->expression) return;
    // The eval may use more locals than the call has arguments. With localCount 3 and one
    // argument, a temporary array of three slots takes the place of record->args and slot 0 gets
    // the argument. With enough arguments the record's own array serves as the locals.
    if (record->args.count < eval->localCount) {
        SharedArray<Value>* grown = tempValueArray(eval->localCount);
        for (int32_t k = 0; k < record->args.count; k++) grown->data[k] = record->args.data[k];
        record->args = *grown;
    }
    ExecFrame frame = {};
    frame.self = h;
    frame.record = record;
    frame.locals = record->args;
    Value scratch;
    Value v = *nodeEval(eval->expression, &scratch, &frame);
    // The record keeps type and payload in separate fields. Only the payload pointer is stored,
    // not the data behind it.
    record->resultType = v.type;
    record->result = v.payload;
}
// Accepts any name: it notes the name on the object and returns true without setting a result, so
// a test can check nativeCalls to see which names got this far.
inline bool testNativeMethod(uint32_t h, CallRecord* record) {
    testObjectOf(h)->nativeCalls.push_back(atomName(record->calledName));
    return true;
}

// ---- the fixture ----

class CompilerTest : public InterpTest {
protected:
    std::string folder;
    // The current directory belongs to the whole process, so SetUp saves it here and TearDown goes
    // back to it.
    char previous[4096] = {};
    // Each module made by compile(), kept so that TearDown can free it even after a test has
    // emptied moduleList.
    std::vector<ScriptModule*> modules;

    void SetUp() override {
        InterpTest::SetUp();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tolmi-compiler-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        compilerInit();
        // compilerState is global, so log settings left by an earlier test are cleared before this
        // one compiles anything.
        compilerState.logStarted = 0;
        compilerState.loggingOff = 0;
        registerTestBuiltins();
        builtinCalls.clear();
        objectServices.callTarget = testCallTarget;
        objectServices.evalLinkName = testLinkName;
        objectServices.evalLinkRun = testLinkRun;
        objectServices.nativeMethod = testNativeMethod;
        compilerNamesReset();
    }
    void TearDown() override {
        for (TestObject& o : testObjectsList) branchTableFree(o.table);
        testObjectsList.clear();
        // The global pointers to modules are cleared before moduleFree runs, so none of them is
        // left pointing at freed memory for the next test.
        moduleList.head = nullptr;
        moduleList.batchMark = nullptr;
        compilerState.currentModule = nullptr;
        for (ScriptModule* m : modules) moduleFree(m);
        modules.clear();
        objectServicesReset();
        stringInitEmpty(compilerState.fileName);
        // The relative name only works while the test folder is still the current directory, and
        // rmdir removes a folder only once it is empty.
        remove("Compiler.txt");
        EXPECT_EQ(chdir(previous), 0);
        rmdir(folder.c_str());
        InterpTest::TearDown();
    }

    // Compiles a source into a new installed module named name in zone MAIN.
    ScriptModule* compile(const std::string& source, const char* name = "test") {
        ScriptModule* m = moduleNew();
        m->name = atomIntern(name);
        m->zone = atomIntern("MAIN");
        // The default name gives "MAIN:test", which is the form object() takes.
        m->qualifiedName = atomIntern((std::string("MAIN:") + name).c_str());
        compileModuleSource(m, source.c_str(), (std::string(name) + ".tme").c_str());
        // The module is a batch of one, so its link is cleared before it is handed over.
        m->next = nullptr;
        modulesInstallBatch(m);
        moduleSetCatchAll(m);
        modules.push_back(m);
        return m;
    }

    // An object whose class lists the given modules (qualified names).
    TestObject& object(std::initializer_list<const char*> moduleNames,
                       std::initializer_list<std::pair<const char*, uint32_t>> members = {}) {
        TestObject& o = testObjectsList.emplace_back();
        o.base = &fakeObject(atomIntern("hero"), members);
        std::vector<Atom> names;
        for (const char* n : moduleNames) names.push_back(atomIntern(n));
        // The table is built from the names alone; without names there is none to build.
        if (!names.empty()) o.table = branchTableNew(names.data(), int32_t(names.size()));
        return o;
    }

    std::string log() {
        std::ifstream in("Compiler.txt", std::ios::binary);
        // A log that was never written and an empty one both come back as "".
        if (!in) return "";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Names are interned, so comparing atoms is enough. The first match in list order wins, and null
// means there is none.
inline Branch* branchNamed(ScriptModule* m, const char* name) {
    for (Branch* b = m->firstBranch; b; b = b->next)
        if (b->name == atomIntern(name)) return b;
    return nullptr;
}
inline EvalProgram* evalNamed(ScriptModule* m, const char* name) {
    for (EvalProgram* e = m->firstEval; e; e = e->next)
        if (e->name == atomIntern(name)) return e;
    return nullptr;
}

// Calls a branch by name on the object with the given arguments; the value
// of the call, and the same rendered.
inline Value callValue(uint32_t object, const char* name, std::initializer_list<Value> args = {}) {
    // The Values copied in keep their payload pointers, so the argument array refers to the same
    // cells as the caller's Values.
    SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
    int32_t i = 0;
    for (Value v : args) a->data[i++] = v;
    CallRecord record = {};
    record.calledName = atomIntern(name);
    record.args = *a;
    record.target = object;
    return scriptCallDispatch(object, &record);
}
inline std::string callByName(uint32_t object, const char* name, std::initializer_list<Value> args = {}) {
    return renderValue(callValue(object, name, args));
}

// ---- trees as text ----

inline std::string opSpelling(uint16_t id) {
    // The position is the operator id, so an entry added or removed in the middle shifts all later
    // names: 27 gives "+" and 69 gives "<<". Ids 42, 65 and 66 hold their own number as text, and
    // ids from 74 up are printed as numbers.
    static const char* const names[] = {
        "new", "not", "neg", "^", "len", "lensqr", "count", "flip", "abs", "sin", "cos", "tan", "asin", "acos",
        "atan", "exp", "rad", "deg", "degclp", "sgn", "sqr", "sqrt", "minin", "maxin", "last", "bool", "-", "+",
        "*", "/", "%", "min", "max", "log", "pow", "<", ">", "==", "<>", "<=", ">=", "and", "42", "or", "xor",
        "andf", "orf", ";", "cross", "**", "dot", "in", "scan", "nin", "nscan", "++", "[]", "[]v", "^*", "^-",
        "^+", "+=", "-=", "*=", "/=", "65", "66", "%=", "..", "<<", "slice", "slicev", "sliceq", "sliceqv"};
    return id < sizeof(names) / sizeof(names[0]) ? names[id] : std::to_string(id);
}

// Declared ahead because dumpChain and dumpNode call each other.
inline std::string dumpNode(const CodeNode* n);
// Follows the next links and puts a space before each node, so an empty list adds nothing and
// callers can append the result directly to what precedes it.
inline std::string dumpChain(const CodeNode* n) {
    std::string s;
    for (; n; n = n->next) s += " " + dumpNode(n);
    return s;
}
inline std::string nameOf(const CodeNode* n) {
    return n->value.type == typeAtom && n->value.payload ? atomName(*valueAtomCell(n->value)) : "?";
}
inline std::string callFlags(const CodeNode* n) {
    // Only these flags show in a dump, as one hexadecimal number after "#". Other bits are masked
    // out, so they cannot make an expected text fail.
    uint8_t f = n->flags & (nodeFlagSuper | nodeFlagEach | nodeFlagBracket | nodeFlagModeLoop | nodeFlagModeLast |
                            nodeFlagRepeat);
    if (!f) return "";
    char buf[8];
    snprintf(buf, sizeof buf, "#%x", f);
    return buf;
}
inline std::string dumpNode(const CodeNode* n) {
    // A missing child prints as "_", which keeps it apart from "nul", a constant without a type.
    if (!n) return "_";
    std::string k;
    switch (n->kind) {
    // A constant node with a childA wraps that expression, and its own value is then not printed.
    case nodeKindConstant: return n->childA ? "(wrap " + dumpNode(n->childA) + ")" : (n->value.type ? renderValue(n->value) : "nul");
    case nodeKindGlobal: return "g:" + std::string(atomName(n->slot));
    case nodeKindLocal: return "L" + std::to_string(n->slot);
    case nodeKindAssign: return "(= " + dumpNode(n->childA) + " " + dumpNode(n->childB) + ")";
    case nodeKindAssignEach: return "(:= " + dumpNode(n->childA) + " " + dumpNode(n->childB) + ")";
    case nodeKindCall:
        // The link is the target before the dot, and childA, when present, replaces the fixed
        // name. A call of f on local 0 with 1 and 2 prints as "(call L0.f 1 2)".
        return "(call" + callFlags(n) + " " + (n->link ? dumpNode(n->link) + "." : "") +
               (n->childA ? dumpNode(n->childA) : nameOf(n)) + dumpChain(n->childB) + ")";
    case nodeKindBuiltin: return "(bi" + callFlags(n) + " " + nameOf(n) + dumpChain(n->childB) + ")";
    case nodeKindSwitch: return "(switch" + dumpChain(n->childB) + ")";
    case nodeKindDeclareMember:
        return "(member " + std::string(atomName(valueTypeNameAt(n->word))) + " " +
               (n->link ? dumpNode(n->link) + "." : "") + (n->childA ? dumpNode(n->childA) : nameOf(n)) + ")";
    case nodeKindDeclareLocal:
        return "(local " + std::string(atomName(valueTypeNameAt(n->word))) + " L" + std::to_string(n->slot) + ")";
    case nodeKindIf: return "(if " + dumpNode(n->link) + " [" + dumpChain(n->childA) + " ] [" + dumpChain(n->childB) + " ])";
    case nodeKindWhile:
        return "(while " + dumpNode(n->link) + " [" + dumpChain(n->childA) + " ] " + dumpNode(n->childB) + ")";
    // The childB list comes before the childA list here, the reverse of nodeKindIf, so the order
    // of brackets in an expected text depends on the node kind.
    case nodeKindFor:
        return "(for" + std::to_string(n->word) + " " + dumpNode(n->link) + " [" + dumpChain(n->childB) + " ] [" +
               dumpChain(n->childA) + " ])";
    case nodeKindReturn: return "(return " + dumpNode(n->childA) + ")";
    case nodeKindUnary: return "(" + opSpelling(n->word) + " " + dumpNode(n->childA) + ")";
    case nodeKindBinary:
        // Some operators have a third operand in link, printed between the other two.
        return "(" + opSpelling(n->word) + " " + dumpNode(n->childA) + (n->link ? " " + dumpNode(n->link) : "") + " " +
               dumpNode(n->childB) + ")";
    case nodeKindComponent: return "(|" + std::to_string(n->word) + " " + dumpNode(n->childA) + ")";
    case nodeKindQuery: return "(?" + std::to_string(n->word) + " " + dumpNode(n->childA) + ")";
    case nodeKindMember:
        return "(. " + dumpNode(n->link) + " " + (n->childA ? dumpNode(n->childA) : nameOf(n)) + ")";
    case nodeKindSelfMember: return "m:" + nameOf(n);
    case nodeKindSelf: return (n->flags & nodeFlagCaller) ? "*" : "$";
    case nodeKindArguments: return "&";
    case nodeKindCalledName: return "?";
    case nodeKindModuleCall: return "(mod" + callFlags(n) + " " + nameOf(n) + "::" + dumpNode(n->childA) + dumpChain(n->childB) + ")";
    case nodeKindInterruptZ: return "(interruptz " + dumpNode(n->childA) + ")";
    case nodeKindInterruptNZ: return "(interruptnz " + dumpNode(n->childA) + ")";
    case nodeKindConstruct: return "(" + std::string(atomName(valueTypeNameAt(n->word))) + dumpChain(n->childB) + ")";
    case nodeKindContinue: return "continue";
    case nodeKindBreak: return "break";
    // An unlisted kind prints its number after the "?", while a bare "?" is the called-name node.
    default: return "?" + std::to_string(n->kind);
    }
}

// Compiles one expression line as the statement of a branch and dumps it.
inline std::string dumpLine(const std::string& text) {
    TokenLines lines = tokenizeLines(text.c_str());
    int32_t p = 0;
    TerminatorSet none = {{0, 0, 0}, 0};
    // Only the first token line is compiled, so the text must give at least one. The terminator
    // set is empty.
    CodeNode* n = compileExpression(lines.items[0], &p, none, 0);
    std::string s = dumpNode(n);
    // dumpNode prints a single node, so any that follow it through next are added here.
    if (n && n->next) s += dumpChain(n->next);
    codeNodeFree(n);
    tokenLinesRelease(lines);
    return s;
}
