// Instances whose classes run compiled module branches: the life-cycle
// events in module order with the phase of the moment, "free" once, and
// calls by name answered by branches and eval links.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/object_census.h"
#include "object_test_support.h"
#include "script/builtin_registry.h"
#include "script/builtins_array.h"
#include "script/call_record.h"
#include "script/calls.h"
#include "script/compiler_setup.h"
#include "script/conversions.h"
#include "script/expression_parser.h"
#include "script/module.h"
#include "script/statement_compiler.h"

namespace {

using namespace objtest;

std::vector<std::string> scriptLog;

// t:log(n, atom): records "n atom".
void logBuiltin(CallRecord* r) {
    scriptLog.push_back(std::to_string(callArgInteger(0, r)) + " " + atomName(callArgAtom(1, r)));
}

// t:more(): 1 for the first fifty calls of a test, then 0.
int moreCalls = 0;
void moreBuiltin(CallRecord* r) { callResultInteger(r, moreCalls++ < 50 ? 1 : 0); }

std::string scriptLogText() {
    std::string s;
    for (const std::string& line : scriptLog) s += (s.empty() ? "" : " | ") + line;
    scriptLog.clear();
    return s;
}

// A module whose "new" and "free" branches log their number.
std::string eventModule(int n) {
    std::string k = std::to_string(n);
    return "branch new(e)\n  t:log(" + k + ", e)\nend\nbranch free(e)\n  t:log(-" + k + ", e)\nend\n";
}

class InstanceBranches : public ObjectsTest {
protected:
    std::string folder;
    char previous[4096] = {};
    std::vector<ScriptModule*> modules;
    ModuleList savedModules = {};

    void SetUp() override {
        ObjectsTest::SetUp();
        savedModules.head = moduleList.head;
        savedModules.batchMark = moduleList.batchMark;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        char pattern[] = "/tmp/tolmi-instances-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(chdir(folder.c_str()), 0);  // "Compiler.txt" goes here
        compilerInit();
        static bool registered = false;
        if (!registered) {
            builtinLookup(atomIntern("seqi"));  // fills the registry first
            builtinRegister("t:log", logBuiltin);
            builtinRegister("t:more", moreBuiltin);
            registered = true;
        }
        compilerNamesReset();
        scriptLog.clear();
        moreCalls = 0;
    }
    void TearDown() override {
        ObjectsTest::TearDown();
        // Modules other tests left installed stay; this test's come off.
        moduleList.head = savedModules.head;
        moduleList.batchMark = savedModules.batchMark;
        compilerState.currentModule = nullptr;
        for (ScriptModule* m : modules) moduleFree(m);
        modules.clear();
        objectServicesReset();
        remove("Compiler.txt");
        EXPECT_EQ(chdir(previous), 0);
        rmdir(folder.c_str());
    }
    void module(const char* name, const std::string& source) {
        ScriptModule* m = moduleNew();
        m->name = A(name);
        m->zone = A("MAIN");
        m->qualifiedName = A((std::string("MAIN:") + name).c_str());
        compileModuleSource(m, source.c_str(), (std::string(name) + ".tme").c_str());
        m->next = nullptr;
        modulesInstallBatch(m);
        moduleSetCatchAll(m);
        modules.push_back(m);
    }
    std::string call(ScriptObject* o, const char* name) {
        CallRecord record = {};
        record.calledName = A(name);
        record.target = o->handle;
        return render(scriptCallDispatch(o->handle, &record));
    }
};

TEST_F(InstanceBranches, EventsRunInModuleOrderWithThePhase) {
    for (int n = 1; n <= 4; n++) module(("m" + std::to_string(n)).c_str(), eventModule(n));
    build(R"(
BEGIN object hero
  OBJECT Scripta = m1 m2 m3
END
BEGIN object child
  OBJECT Parent = hero
  OBJECT Scripta = @ m4
END
BEGIN object bullet
  OBJECT Scripta = m1 m2
  OBJECT Datatype = recycle
END
BEGIN object same
  OBJECT Scripta = m1 m2 m3
END
BEGIN object quiet
END
)");
    EXPECT_EQ(classOf("hero")->branchTable, classOf("same")->branchTable);  // equal lists share a table
    EXPECT_EQ(classOf("quiet")->branchTable, nullptr);

    instanceState.phaseEvent = A("bootup");
    ScriptObject* hero = instanceCreate(A("hero"), true);
    EXPECT_EQ(scriptLogText(), "1 bootup | 2 bootup | 3 bootup");
    ScriptObject* child = instanceCreate(A("child"), true);
    EXPECT_EQ(scriptLogText(), "1 bootup | 2 bootup | 3 bootup | 4 bootup");
    instanceState.phaseEvent = 0;
    ScriptObject* bullet = instanceCreate(A("bullet"), true);
    EXPECT_EQ(scriptLogText(), "1  | 2 ");
    instanceCreate(A("hero"), false);
    EXPECT_EQ(scriptLogText(), "");  // without initialising: no event
    ASSERT_NE(instanceCreate(A("quiet"), true), nullptr);

    struct Case {
        const char* what;
        ScriptObject* object;
        std::string log;
    } cases[] = {
        {"plain class: free branches last to first", hero, "-3  | -2  | -1 "},
        {"inherited modules", child, "-4  | -3  | -2  | -1 "},
        {"recycled: nothing until the purge", bullet, ""},
    };
    for (const Case& k : cases) {
        instanceDelete(k.object);
        EXPECT_EQ(scriptLogText(), k.log) << k.what;
    }
    // The collector's finds and recycled instances hear "purge"; the others
    // had their branches already.
    ScriptObject* lost = instanceCreate(A("child"), true);
    scriptLog.clear();
    lost->stateFlags |= objectDeleted | objectMarked;
    instancePurge();
    EXPECT_EQ(scriptLogText(), "-4 purge | -3 purge | -2 purge | -1 purge | -2 purge | -1 purge");
}

TEST_F(InstanceBranches, FreeBranchesRunOnce) {
    module("selfish", "branch free(e)\n  t:log(9, e)\n  free($)\n  free($)\nend\n");
    module("pair", "branch free(e)\n  t:log(8, e)\n  free(Other)\nend\n");
    build(R"(
BEGIN object selfish
  OBJECT Scripta = selfish
END
BEGIN object pair
  OBJECT Scripta = pair
  REFERENCE Other =
END
)");
    ScriptObject* s = instanceCreate(A("selfish"), true);
    EXPECT_TRUE(instanceDelete(s));
    EXPECT_TRUE(instanceDelete(s));
    EXPECT_EQ(scriptLogText(), "9 ");

    ScriptObject* a = instanceCreate(A("pair"), true);
    ScriptObject* b = instanceCreate(A("pair"), true);
    memberSetReference(a, A("Other"), b->handle);
    memberSetReference(b, A("Other"), a->handle);
    EXPECT_TRUE(instanceDelete(a));
    EXPECT_EQ(scriptLogText(), "8  | 8 ");
    instancePurge();
    EXPECT_EQ(scriptLogText(), "");
    EXPECT_EQ(classFind(A("pair"))->instances.count, 0);
}

// A handle given again to an object of another class after a census: calls
// on self made through it reach the new object's branches. A number that
// earlier work left in memory may look like one handle and keep its slot
// retired through this census, as the census allows: several handles are
// given up, and one that comes back is followed.
TEST_F(InstanceBranches, SelfCallsFollowAHandleGivenAgain) {
    module("one", "branch go()\n  return ping()\nend\nbranch ping()\n  return 1\nend\n");
    module("two", "branch go()\n  return ping()\nend\nbranch ping()\n  return 2\nend\n");
    build("BEGIN object one\n  OBJECT Scripta = one\nEND\nBEGIN object two\n  OBJECT Scripta = two\nEND\n");
    objectTableSetFirstGeneration(objectGenerationLimit - 1);  // one use a slot
    std::vector<uint32_t> handles;
    for (int k = 0; k < 8; k++) {
        ScriptObject* a = instanceCreate(A("one"), true);
        ASSERT_NE(a, nullptr);
        handles.push_back(a->handle);
        EXPECT_EQ(call(a, "go"), "1");
        instanceDelete(a);
    }
    instancePurge();
    objectCensusRun();
    ScriptObject* b = nullptr;
    for (uint32_t i = 0, n = objectTable.count; i <= n && !b; i++) {
        ScriptObject* o = instanceCreate(A("two"), true);
        if (o && std::find(handles.begin(), handles.end(), o->handle) != handles.end()) b = o;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(call(b, "go"), "2");
    objectTableSetFirstGeneration(1);
}

TEST_F(InstanceBranches, CallsFindEvalLinksBranchesAndTheZone) {
    module("body", R"(
branch hp()
  return 1
end
branch speed()
  return Speed
end
eval hp() Hp
eval twice(x) x
)");
    build(R"(
BEGIN object shared
  OBJECT Scripta = body
  INTEGER Hp = 5
  INTEGER Speed = 3
END
BEGIN object bound
  OBJECT Scripta = body
  OBJECT Datatype = optimize
  INTEGER Hp = 6
END
)");
    ScriptObject* s = instanceCreate(A("shared"), true);
    ScriptObject* b = instanceCreate(A("bound"), true);
    EventObject* se = eventObjectOf(s);
    EventObject* be = eventObjectOf(b);
    ASSERT_EQ(se->evalLinks.count, 2);
    EXPECT_EQ(se->evalLinks.data[0].owned, 0);
    EXPECT_EQ(be->evalLinks.data[0].owned, 1);  // optimised: a copy bound to the members

    zoneSetCurrent(0);
    struct Case {
        const char* what;
        ScriptObject* object;
        const char* name;
        std::string result;
    } cases[] = {
        {"an eval answers before a branch of its name", s, "hp", "5"},
        {"the bound copy reads its own member", b, "hp", "6"},
        {"a branch", s, "speed", "3"},
        {"an eval without its argument", s, "twice", "none"},
        {"a name nobody answers", s, "nothing", "none"},
    };
    for (const Case& k : cases) EXPECT_EQ(call(k.object, k.name), k.result) << k.what;
    EXPECT_EQ(zoneCurrent(), A("MAIN"));  // the last run's zone stays current

    memberSetInteger(b, A("Hp"), 60);
    EXPECT_EQ(call(b, "hp"), "60");

    SharedArray<Atom> names;
    eventObjectBranchNames(se, &names);
    EXPECT_EQ(atomList(names), "hp speed");
    arrayRelease(names);

    // Deletion frees the links with the "free" event.
    instanceDelete(b);
    EXPECT_EQ(be->evalLinks.count, 0);
}

}  // namespace

TEST_F(InstanceBranches, PurgeLeavesWhatItsBranchesDeleteToTheNextPurge) {
    // Each "purge" branch keeps one new instance and frees another at once:
    // a pass purges only what was deleted when it began, so it cannot run on.
    module("pool", "branch free(e)\n  t:log(7, e)\n  if t:more()\n    REFERENCE keep = new 'pool'\n"
                   "    REFERENCE x = new 'pool'\n    free(x)\n  endif\nend\n");
    build(R"(
BEGIN object pool
  OBJECT Scripta = pool
  OBJECT Datatype = recycle
END
)");
    ClassEntry* pool = classFind(A("pool"));
    instanceDelete(instanceCreate(A("pool"), true));
    for (int pass = 1; pass <= 3; pass++) {
        instancePurge();
        EXPECT_EQ(scriptLogText(), "7 purge") << "pass " << pass;
        int live = 0, deleted = 0;
        for (int32_t i = 0; i < pool->instances.count; i++)
            if (ScriptObject* o = pool->instances.data[i]) ++((o->stateFlags & objectDeleted) ? deleted : live);
        EXPECT_EQ(live, pass) << "pass " << pass;
        EXPECT_EQ(deleted, 1) << "pass " << pass;
    }
}

TEST_F(InstanceBranches, ClearedMembersLeaveNoEvalBoundToTheirOldCells) {
    module("peek", "eval peek() hp\n");
    build("BEGIN object fast\n  OBJECT Scripta = peek\n  OBJECT Datatype = optimize\n  INTEGER hp = 5\nEND\n");
    ScriptObject* o = instanceCreate(A("fast"), true);
    EXPECT_EQ(call(o, "peek"), "5");
    // "clear" rewinds the pools: a new member takes the old member's cell.
    membersResetSoft(o->handle);
    *valueFloatCell(memberDeclareAt(o, 0, typeFloat)) = 2.5f;
    EXPECT_EQ(call(o, "peek"), "none");
    memberPlaceAt(o, 1, A("hp"));
    *valueIntegerCell(memberDeclareAt(o, 1, typeInteger)) = 9;
    EXPECT_EQ(call(o, "peek"), "9");
}
