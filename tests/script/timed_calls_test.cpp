// The timed-call queue over real instances whose classes run a compiled
// module: every queued call logs its frame, target and arguments.
#include <malloc.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "object_test_support.h"
#include "script/builtin_registry.h"
#include "script/builtins_system.h"
#include "script/calls.h"
#include "script/compiler_setup.h"
#include "script/expression_parser.h"
#include "script/global_sets.h"
#include "script/module.h"
#include "script/runtime.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"
#include "script/timed_calls.h"

namespace {

using namespace objtest;

std::vector<std::string> queueLog;
int32_t frameNumber = 0;

// t:log(args...): "frame target args".
void logBuiltin(CallRecord* r) {
    std::string line = std::to_string(frameNumber) + " " + renderHandle(r->caller);
    for (int32_t i = 0; i < r->args.count; i++) line += " " + render(r->args.data[i]);
    queueLog.push_back(line);
}

const char* kModule = R"(
branch tick(n)
  t:log('tick', n)
end

branch every()
  t:log('every')
  return 250
end

branch thrice()
  Count = Count + 1
  t:log('thrice', Count)
  if Count == 3
    return 0
  endif
  return 100
end

branch spawn()
  t:log('spawn')
  q:queue('tick', 0, 'late')
end

branch stop()
  t:log('stop')
  q:unqueue()
end
)";

class TimedCalls : public ObjectsTest {
protected:
    std::string folder;
    char previous[4096] = {};
    ScriptModule* module = nullptr;

    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        char pattern[] = "/tmp/tolmi-queue-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(chdir(folder.c_str()), 0);  // "Compiler.txt" goes here
        compilerInit();
        builtinLookup(A("seqi"));
        if (!builtinLookup(A("t:log"))) builtinRegister("t:log", logBuiltin);
        compilerNamesReset();
        module = moduleNew();
        module->name = A("timer");
        module->zone = A("MAIN");
        module->qualifiedName = A("MAIN:timer");
        compileModuleSource(module, kModule, "timer.tme");
        modulesInstallBatch(module);
        moduleIndexBuild();
        build(R"(
BEGIN probe clock
  OBJECT Scripta = timer
  INTEGER Count = 0
END
BEGIN probe mute
END
)");
        queueLog.clear();
        frameNumber = 0;
        scriptFrameClock.frameDuration = 100;
    }
    void TearDown() override {
        queueClear();
        ObjectsTest::TearDown();
        moduleList.head = nullptr;
        moduleList.batchMark = nullptr;
        moduleIndexBuild();
        moduleFree(module);
        remove("Compiler.txt");
        EXPECT_EQ(chdir(previous), 0);
        rmdir(folder.c_str());
    }

    ScriptObject* clock() { return instanceCreate(A("clock"), true); }
    static void queue(const char* message, int32_t delay, std::initializer_list<ScriptObject*> targets,
                      std::initializer_list<Value> args = {}) {
        SharedArray<uint32_t> list;
        for (ScriptObject* t : targets) *arrayGrow(list, 1) = t ? t->handle : 0;
        std::vector<Value> a(args);
        queueAdd(A(message), delay, 0, list, a.data(), int32_t(a.size()));
        arrayRelease(list);
    }
    // Runs frames 1..n as the game step does and gives the log.
    std::vector<std::string> frames(int32_t n) {
        for (int32_t i = 0; i < n; i++) {
            frameNumber++;
            tempReset();
            queueService();
        }
        std::vector<std::string> out = queueLog;
        queueLog.clear();
        return out;
    }
};

using Log = std::vector<std::string>;

TEST_F(TimedCalls, DelaysRepeatsAndResults) {
    ScriptObject* c = clock();
    queue("every", 250, {c});  // returns 250: due every 2.5 frames of 100 ms
    EXPECT_EQ(frames(10), (Log{"3 MAIN:clock#1 'every'", "5 MAIN:clock#1 'every'", "8 MAIN:clock#1 'every'",
                              "10 MAIN:clock#1 'every'"}));
    queueClear();

    queue("tick", 0, {c}, {tempInteger(7)});  // no result: again every frame
    EXPECT_EQ(frames(3), (Log{"11 MAIN:clock#1 'tick' 7", "12 MAIN:clock#1 'tick' 7", "13 MAIN:clock#1 'tick' 7"}));
    queueClear();

    queue("thrice", 150, {c});  // returns 100, then 0 on its third call
    EXPECT_EQ(frames(8), (Log{"15 MAIN:clock#1 'thrice' 1", "16 MAIN:clock#1 'thrice' 2", "17 MAIN:clock#1 'thrice' 3"}));
    EXPECT_EQ(queueLength(), 0);
}

TEST_F(TimedCalls, PauseKeepsTheTimeLeft) {
    ScriptObject* c = clock();
    queue("tick", 300, {c}, {tempAtom(A("a"))});
    frames(1);  // 200 left
    queuePauseAll(true);
    EXPECT_EQ(frames(5), Log{});
    queuePauseByMessage(A("tick"), false);
    EXPECT_EQ(frames(2), Log{"8 MAIN:clock#1 'tick' 'a'"});

    SharedArray<Atom> classes;
    *arrayGrow(classes, 1) = A("clock");
    queuePauseByClass(classes, true);
    EXPECT_EQ(frames(2), Log{});
    SharedArray<uint32_t> targets;
    *arrayGrow(targets, 1) = c->handle;
    queuePauseByTargetMessage(targets, A("tick"), false);
    EXPECT_EQ(frames(3), Log{"13 MAIN:clock#1 'tick' 'a'"});

    // Ending: by class and another message (nothing), by target, by class.
    queueDoneByClassMessage(classes, A("other"));
    EXPECT_EQ(frames(3), Log{"16 MAIN:clock#1 'tick' 'a'"});
    queueDoneByTarget(targets);
    EXPECT_EQ(frames(3), Log{});
    EXPECT_EQ(queueLength(), 0);
    queue("tick", 0, {c});
    queueDoneByClass(classes);
    EXPECT_EQ(frames(1), Log{});
    arrayRelease(classes);
    arrayRelease(targets);
}

TEST_F(TimedCalls, GoneTargetsAreNeverCalled) {
    ScriptObject* a = clock();
    ScriptObject* b = clock();
    ScriptObject* d = clock();
    queue("tick", 100, {a, b, d});
    instanceDelete(b);  // deleted: its entry ends at the next service
    EXPECT_EQ(frames(1), (Log{"1 MAIN:clock#1 'tick' none", "1 MAIN:clock#3 'tick' none"}));
    EXPECT_EQ(queueLength(), 2);
    instanceDelete(d);
    instancePurge();  // destroyed: its handle reads null
    EXPECT_EQ(frames(1), Log{"2 MAIN:clock#1 'tick' none"});
    EXPECT_EQ(queueLength(), 1);
}

// A purge frame as the game step runs it: the collector marks, the queue is
// serviced, the marked instances go.
TEST_F(TimedCalls, QueuedCallsKeepNoObjectAlive) {
    struct Case {
        const char* what;
        bool targetHeld;  // a global holds the target
        int argument;     // an unheld mute passed as 0: nothing, 1: REFERENCE, 2: REFERENCES, 3: ARRAY
        Log calls;
        bool targetLives;
    } cases[] = {
        {"held only by its own call", false, 0, {}, false},
        {"held by a global", true, 0, {"1 MAIN:clock#1 'tick' none"}, true},
        {"an unheld argument arrives as nul", true, 1, {"1 MAIN:clock#1 'tick' null"}, true},
        {"unheld inside REFERENCES", true, 2, {"1 MAIN:clock#1 'tick' [null]"}, true},
        {"unheld inside an ARRAY", true, 3, {"1 MAIN:clock#1 'tick' [null 5]"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptObject* target = clock();
        uint32_t targetHandle = target->handle;
        Value held = variableSetAdd(&scriptGlobals, A("Held"), typeReference);
        *valueHandleCell(held) = c.targetHeld ? targetHandle : 0;
        uint32_t argumentHandle = instanceCreate(A("mute"), true)->handle;
        Value argument = c.argument == 1 ? tempReference() : c.argument == 2 ? tempReferences() : tempArray(2);
        if (c.argument == 1) *valueHandleCell(argument) = argumentHandle;
        if (c.argument == 2) *arrayGrow(*valueTypedCell<uint32_t>(argument), 1) = argumentHandle;
        if (c.argument == 3) {
            valueValuesCell(argument)->data[0] = tempReference();
            *valueHandleCell(valueValuesCell(argument)->data[0]) = argumentHandle;
            valueValuesCell(argument)->data[1] = tempInteger(5);
        }
        if (c.argument)
            queue("tick", 100, {target}, {argument});
        else
            queue("tick", 100, {target});
        frameNumber = 0;
        tempReset();  // the call's own copy of its arguments is all that holds them
        instanceCollect();
        Log calls = frames(1);
        instancePurge();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(scriptObjectGet(targetHandle) != nullptr, c.targetLives);
        EXPECT_EQ(scriptObjectGet(argumentHandle), nullptr);
        EXPECT_EQ(queueLength(), c.targetLives ? 1 : 0);  // "tick" returns nothing: due again
        queueClear();
        *valueHandleCell(held) = 0;
        instanceCollect();
        instancePurge();
    }
}

TEST_F(TimedCalls, OrderArgumentsAndCallsThatQueue) {
    ScriptObject* a = clock();
    ScriptObject* b = clock();
    ScriptObject* mute = instanceCreate(A("mute"), true);  // no branch: no entry
    Value list = tempIntegers();
    for (int32_t i : {1, 2}) *arrayGrow(*valueTypedCell<int32_t>(list), 1) = i;
    queue("tick", 0, {a, mute, nullptr, b}, {list});
    ASSERT_EQ(queueLength(), 2);
    QueueEntry* first = timedCalls.queueHead;
    EXPECT_EQ(first->target, a->handle);
    EXPECT_EQ(first->arguments, first->next->arguments);
    EXPECT_EQ(first->arguments->owners, 2);
    queue("spawn", 0, {b});  // the newest call runs first
    tempReset();  // the arguments outlive the temporaries they came from
    EXPECT_EQ(frames(1), (Log{"1 MAIN:clock#2 'spawn'", "1 MAIN:clock#1 'tick' [1 2]", "1 MAIN:clock#2 'tick' [1 2]"}));
    // The entry the spawn queued waits for the next pass, and runs first.
    EXPECT_EQ(frames(1)[0], "2 MAIN:clock#2 'tick' 'late'");
    queueClear();

    queue("tick", 0, {a});
    queue("stop", 0, {b});  // ends everything, itself included
    EXPECT_EQ(frames(2), Log{"3 MAIN:clock#2 'stop'"});
    EXPECT_EQ(queueLength(), 0);
}

TEST_F(TimedCalls, ArgumentsGoWithTheirLastEntry) {
    ScriptObject* c = clock();
    queue("every", 0, {c});  // a timer that never ends
    int32_t baseline = 0;
    for (int32_t round = 0; round < 50; round++) {
        // The array's block is shared by the queued copy alone once this
        // share is let go.
        SharedArray<int32_t> numbers;
        *arrayGrow(numbers, 1) = round;
        queue("tick", 0, {c, c, c}, {Value{typeInteger, &round}, Value{typeIntegers, &numbers}});
        arrayRelease(numbers);
        frames(2);
        queueDoneByMessage(A("tick"));
        frames(1);
        if (round == 0) baseline = memLiveBlockCount();
    }
    EXPECT_EQ(queueLength(), 1);
    EXPECT_LE(memLiveBlockCount(), baseline);
}

// The built-ins read their arguments by type, as scripts pass them.
TEST_F(TimedCalls, QueueBuiltinsReadTheirArgumentsByType) {
    ScriptObject* a = clock();
    ScriptObject* b = clock();
    auto call = [&](BuiltinHandler handler, std::initializer_list<Value> args) {
        CallRecord record{};
        SharedArray<Value>* list = tempValueArray(int32_t(args.size()));
        int32_t i = 0;
        for (Value v : args) list->data[i++] = v;
        record.args = *list;
        record.caller = a->handle;
        handler(&record);
    };
    auto atom = [](const char* name) { return tempAtom(A(name)); };
    auto both = [&] {
        Value v = tempReferences();
        for (ScriptObject* o : {a, b}) *arrayGrow(*valueTypedCell<uint32_t>(v), 1) = o->handle;
        return v;
    };
    call(builtinQueue, {tempInteger(9), atom("tick"), tempInteger(0), atom("x")});  // tag, on the caller
    ASSERT_EQ(queueLength(), 1);
    EXPECT_EQ(timedCalls.queueHead->tag, 9);
    call(builtinQueue, {both(), atom("tick"), tempInteger(100), tempInteger(1), tempInteger(2)});
    call(builtinQueue, {atom("tick")});                // no delay: nothing
    call(builtinQueue, {both(), atom("tick")});        // no delay after the targets: nothing
    call(builtinQueue, {atom("nothing"), tempInteger(0)});  // no such branch: nothing
    EXPECT_EQ(queueLength(), 3);
    EXPECT_EQ(frames(1), (Log{"1 MAIN:clock#1 'tick' 1", "1 MAIN:clock#2 'tick' 1", "1 MAIN:clock#1 'tick' 'x'"}));

    Value self = {typeReference, &b->handle};  // outlives the frames' temporaries
    call(builtinPause, {self});
    EXPECT_EQ(frames(1), (Log{"2 MAIN:clock#1 'tick' 1", "2 MAIN:clock#1 'tick' 'x'"}));
    call(builtinUnpause, {});
    call(builtinPause, {atom("clock"), atom("tick")});
    EXPECT_EQ(frames(1), Log{});
    call(builtinUnpause, {tempInteger(0), atom("tick")});  // by message alone
    call(builtinUnqueue, {tempFloat(1)});                 // another type: nothing
    EXPECT_EQ(frames(1).size(), 3u);
    call(builtinUnqueue, {self, atom("tick")});
    EXPECT_EQ(queueLength(), 3);
    EXPECT_EQ(frames(1).size(), 2u);
    Value classes = tempAtoms();
    *arrayGrow(*valueTypedCell<Atom>(classes), 1) = A("clock");
    call(builtinUnqueue, {classes});
    EXPECT_EQ(frames(1), Log{});
    EXPECT_EQ(queueLength(), 0);
}

// What the globals hold survives a collection between the q:queue call and
// its call; the arguments the call gets are the queue's own copy.
TEST_F(TimedCalls, HeldTargetsAndArgumentsSurviveACollection) {
    ScriptObject* target = clock();
    ScriptObject* held = clock();
    ScriptObject* lost = clock();
    ScriptObject* root = instanceAtOrCreate(0, A("mute"));  // a static instance: the collection runs
    (void)root;
    Value keep = variableSetAdd(&scriptGlobals, A("Keep"), typeReferences);
    for (ScriptObject* o : {target, held}) *arrayGrow(*valueTypedCell<uint32_t>(keep), 1) = o->handle;
    // An ARRAY argument whose element is a temporary: the queue keeps a copy.
    Value bag = tempArray(2);
    valueValuesCell(bag)->data[0] = tempReference();
    *valueHandleCell(valueValuesCell(bag)->data[0]) = held->handle;
    valueValuesCell(bag)->data[1] = tempInteger(5);
    queue("tick", 100, {target}, {bag});
    tempReset();
    instanceCollect();
    for (ScriptObject* o : {target, held}) EXPECT_EQ(o->stateFlags & objectDeleted, 0u) << o->index;
    EXPECT_NE(lost->stateFlags & objectDeleted, 0u);
    instancePurge();
    EXPECT_EQ(frames(1), Log{"1 MAIN:clock#1 'tick' [MAIN:clock#2 5]"});
}

}  // namespace

namespace {

// A queued call with one branch, one delay and a few arguments stays small:
// a game may keep a million of them.
TEST_F(TimedCalls, AQueuedCallWithAFewArgumentsTakesUnder150Bytes) {
    ScriptObject* c = clock();
    constexpr int32_t n = 10000;
    float f = 2.5f;
    Atom x = A("x");
    int32_t i = 0;
    std::initializer_list<Value> args = {Value{typeInteger, &i}, Value{typeFloat, &f}, Value{typeAtom, &x}};
    queue("tick", 100, {c}, args);  // first-use growth
    size_t before = mallinfo2().uordblks;
    for (i = 0; i < n; i++) queue("tick", 100, {c}, args);
    size_t bytes = (mallinfo2().uordblks - before) / n;
    RecordProperty("bytesPerQueuedCall", int(bytes));
    EXPECT_LT(bytes, 150u);
    std::vector<std::string> log = frames(1);
    ASSERT_EQ(log.size(), size_t(n) + 1);
    EXPECT_EQ(log.back(), "1 " + renderHandle(c->handle) + " 'tick' 0");  // the first one made
}

}  // namespace
