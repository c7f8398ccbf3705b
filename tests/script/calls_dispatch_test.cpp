// Calls by name along a class's module chain, super calls, eval links,
// module calls with their catch-all branch, several targets and the engine's
// entries.
#include "script/temporaries.h"
#include "compiler_test_support.h"

namespace {

using CallsTest = CompilerTest;

Value refs(std::initializer_list<uint32_t> handles) { return tempHandles(typeReferences, handles); }

TEST_F(CallsTest, LaterModulesOverrideAndSuperCallsGoDown) {
    compile("branch update()\n t:rec('base')\n @.update()\nend\nbranch only()\n t:rec('only')\nend\n", "base");
    compile("branch update()\n t:rec('top')\n @.update()\nend\n", "top");
    TestObject& o = object({"MAIN:base", "MAIN:top"});
    EXPECT_EQ(callByName(o.base->handle, "update"), "none");
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"'top'", "'base'"}));
    // The earliest module's super call finds no branch: the native methods answer.
    EXPECT_EQ(o.nativeCalls, (std::vector<std::string>{"update"}));
    builtinCalls.clear();
    callByName(o.base->handle, "only");
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"'only'"}));
}

TEST_F(CallsTest, BranchTablesSeeTheirModulesByPosition) {
    compile("branch a()\nend\nbranch new()\nend\nbranch free()\nend\neval e 1\n", "one");
    compile("branch b()\nend\nbranch a()\nend\nbranch new()\nend\neval e 2\neval f 3\n", "two");
    Atom names[] = {atomIntern("MAIN:one"), atomIntern("MAIN:two"), atomIntern("MAIN:absent")};
    BranchTable* t = branchTableNew(names, 3);
    ASSERT_EQ(t->positionCount, 3);
    EXPECT_EQ(t->newBranches.count, 2);
    EXPECT_EQ(t->freeBranches.count, 1);
    EXPECT_EQ(t->evals.count, 2);
    EXPECT_EQ(dumpNode(t->evals.data[branchTableEvalIndex(t, atomIntern("e"))]->expression), "2");
    const struct {
        int32_t start;
        const char* name;
        int32_t found;  // position it moved to, -1 for none
    } cases[] = {{0, "a", 1}, {1, "a", 1}, {2, "a", 2}, {0, "b", 1}, {2, "b", -1}, {3, "a", -1}, {0, "zz", -1}};
    for (const auto& c : cases) {
        int32_t position = c.start;
        Branch* b = branchTableFind(t, &position, atomIntern(c.name));
        EXPECT_EQ(b ? position : -1, c.found) << c.start << " " << c.name;
    }
    SharedArray<Atom> names0;
    branchTableNames(t, &names0);
    EXPECT_EQ(names0.count, 1);
    arrayRelease(names0);
    branchTableFree(t);
}

// A call site that cached a class branch must still let an object's eval
// link of that name answer for that object.
TEST_F(CallsTest, EvalLinksOverrideCachedBranches) {
    ScriptModule* m = compile(
        "branch update()\n t:rec('branch')\nend\n"
        "branch all(REFERENCES them)\n them.update()\nend\n"
        "eval update t:rec('eval')\n");
    TestObject& a = object({"MAIN:test"});
    TestObject& b = object({"MAIN:test"});
    b.links.push_back(TestLink{atomIntern("update"), evalNamed(m, "update")});
    uint32_t ha = a.base->handle, hb = b.base->handle;
    callByName(ha, "all", {refs({ha, hb, ha, hb})});
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"'branch'", "'eval'", "'branch'", "'eval'"}));
}

TEST_F(CallsTest, SeveralTargetsStopAtAnInterrupt) {
    compile(
        "branch hit(INTEGER n)\n t:rec(n)\n interruptnz(t:eq(n, 2))\nend\n"
        "branch all(REFERENCES them)\n them.hit(2)\n them.hit(1)\n [them].hit(3)\nend\n"
        "branch names(ATOMS which)\n $.(which)(4)\nend\n"
        "branch other(INTEGER n)\n t:rec(t:add(n, 100))\nend\n");
    TestObject& a = object({"MAIN:test"});
    TestObject& b = object({"MAIN:test"});
    uint32_t ha = a.base->handle, hb = b.base->handle;
    callByName(ha, "all", {refs({ha, 0, hb})});
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"2", "1", "1", "3", "3"}));
    builtinCalls.clear();
    callByName(ha, "names", {tempAtoms({atomIntern("other"), atomIntern("hit")})});
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"104", "4"}));
}

// A callee that moves the array being walked to a new block does not pull it away from
// the loop: every target of the list as it stood is called.
TEST_F(CallsTest, TargetListsSurviveCalleesThatReplaceThem) {
    compile("branch all()\n crowd.poke()\nend\nbranch poke()\n t:rec(1)\n feedin(crowd, 1, 1)\nend\n");
    TestObject& a = object({"MAIN:test"}, {{"crowd", typeReferences}});
    TestObject& b = object({"MAIN:test"}, {{"crowd", typeReferences}});
    SharedArray<uint32_t>* crowd = valueTypedCell<uint32_t>(member(*a.base, "crowd"));
    arrayPrepare(*crowd, 2);
    crowd->data[0] = a.base->handle;
    crowd->data[1] = b.base->handle;
    callByName(a.base->handle, "all");
    EXPECT_EQ(builtinCalls.size(), 2u);
    EXPECT_EQ(crowd->count, 3);
}

TEST_F(CallsTest, ModuleCallsFindTheirBranchOrTheCatchAll) {
    compile(
        "branch go(INTEGER n)\n t:rec('go', n, ?)\n return n\nend\n"
        "branch min(a)\n t:rec('umin', a)\nend\n"
        "branch ?()\n t:rec('any', ?)\nend\n",
        "util");
    compile(
        "branch run()\n"
        " t:rec(util::go(3))\n"
        " util::nothing(1)\n"
        " util::min(5)\n"
        " MAIN:util::go(4)\n"
        " return missing::go(1)\n"
        "end\n",
        "main");
    TestObject& o = object({"MAIN:main"});
    EXPECT_EQ(callByName(o.base->handle, "run"), "none");
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"'go' 3 'go'", "3", "'any' 'nothing'", "'umin' 5",
                                                      "'go' 4 'go'"}));
}

// The argument array a script call gives its callee aliases the caller's
// cells, whether a branch or an eval link answers, for every target in turn;
// a typed parameter is a copy beside it.
TEST_F(CallsTest, ArgumentArraysAliasTheCallersCells) {
    ScriptModule* m = compile(
        "branch show(a, INTEGER b)\n t:rec(&)\n &[1] = t:add(a, 10)\n &[2] = 6\n t:rec(a, b)\nend\n"
        "branch run(REFERENCES them)\n INTEGER x = 1\n INTEGER y = 2\n them.show(x, y)\n t:rec(x, y)\nend\n"
        "eval show t:rec(&)\n");
    TestObject& a = object({"MAIN:test"});
    TestObject& b = object({"MAIN:test"});
    b.links.push_back(TestLink{atomIntern("show"), evalNamed(m, "show")});
    uint32_t ha = a.base->handle, hb = b.base->handle;
    callByName(ha, "run", {refs({ha, hb, ha})});
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"[1,2]", "11 2", "[11,6]", "[11,6]", "21 6", "21 6"}));
}

TEST_F(CallsTest, NamesNobodyAnswersYieldNone) {
    compile("branch f()\n return ghost(1)\nend\nbranch g(x)\n return x.anything()\nend\n");
    TestObject& o = object({"MAIN:test"});
    EXPECT_EQ(callByName(o.base->handle, "f"), "none");
    EXPECT_EQ(callByName(o.base->handle, "g", {tempInteger(3)}), "none");
    EXPECT_EQ(callByName(o.base->handle, "nobranch"), "none");
    EXPECT_EQ(o.nativeCalls, (std::vector<std::string>{"ghost", "nobranch"}));
}

// A call on an object destroyed meanwhile, by a constant name or a list of
// names, yields none and reaches neither its branches nor its native methods.
TEST_F(CallsTest, CallsOnADestroyedObjectYieldNone) {
    compile("branch poke()\n t:rec('poke')\n return 1\nend\n"
            "branch g(x, names)\n t:rec(x.poke(), x.ghost(), x.(names)())\nend\n");
    TestObject& o = object({"MAIN:test"});
    TestObject& gone = object({"MAIN:test"});
    uint32_t handle = gone.base->handle;
    Value names = tempAtoms({atomIntern("poke"), atomIntern("ghost")});
    Value x = tempReference();
    *valueHandleCell(x) = handle;
    callByName(o.base->handle, "g", {x, names});
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"'poke'", "'poke'", "1 none none"}));
    EXPECT_EQ(gone.nativeCalls, (std::vector<std::string>{"ghost", "ghost"}));
    builtinCalls.clear();
    gone.nativeCalls.clear();
    objectTableRemove(handle);
    callByName(o.base->handle, "g", {x, names});
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"none none none"}));
    EXPECT_TRUE(gone.nativeCalls.empty());
}

TEST_F(CallsTest, RunawayRecursionStops) {
    compile("branch r(INTEGER n)\n t:set(n, 1)\n return r(n)\nend\n");
    TestObject& o = object({"MAIN:test"});
    EXPECT_EQ(callByName(o.base->handle, "r", {tempInteger(0)}), "none");
    EXPECT_EQ(interpreter.callDepth, 0);
}

TEST_F(CallsTest, EngineEntries) {
    compile("branch init()\n t:rec('init')\nend\nbranch update(a)\n t:rec(a)\n return 5\nend\n");
    TestObject& o = object({"MAIN:test"});
    TestObject& bare = object({});
    uint32_t h = o.base->handle;
    BranchRef ref = objectFindBranch(h, atomIntern("update"));
    ASSERT_NE(ref.branch, nullptr);
    SharedArray<Value> args;
    *arrayGrow(args, 1) = tempInteger(8);
    EXPECT_EQ(renderValue(objectCallBranch(&args, ref, h)), "5");
    EXPECT_EQ(renderValue(objectCallBranchNoArgs(ref, h)), "5");
    EXPECT_EQ(renderValue(objectCallBranchNoArgs(BranchRef{nullptr, 0}, h)), "none");
    objectCallByName(nullptr, h, atomIntern("init"));
    objectCallByName(nullptr, h, atomIntern("quit"));
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"8", "none", "'init'"}));
    EXPECT_EQ(o.nativeCalls, (std::vector<std::string>{"quit"}));
    EXPECT_EQ(objectFindBranch(bare.base->handle, atomIntern("update")).branch, nullptr);
    SharedArray<Atom> names;
    objectBranchNames(h, &names);
    EXPECT_EQ(names.count, 2);
    objectBranchNames(bare.base->handle, &names);
    EXPECT_EQ(names.count, 0);
    arrayRelease(names);
    arrayRelease(args);
}

}  // namespace

// Parameters of the one-word types (ATOM, REFERENCE, INTEGER) are copies of
// their own on every way a call binds them (arguments read straight in, or
// worked out first), at every depth of a recursion; other types convert into
// them and a missing argument leaves them cleared. Returned, they outlive
// the call, through nested returns too.
TEST_F(CallsTest, OneWordParametersAreCopiesOfTheirOwn) {
    compile("branch set(ATOM a, REFERENCE r, INTEGER n)\n a = 'changed'\n r = nul\n n = 0\n return 1\nend\n"
            "branch deep(REFERENCE r, ATOM a, INTEGER n)\n if n == 0\n  r = nul\n  a = 'gone'\n  return 0\n endif\n"
            " deep(r, a, n - 1)\n t:rec(n, a, r)\n return 1\nend\n"
            "branch one(REFERENCE r)\n t:rec(r)\n r = nul\n t:rec(r)\nend\n"
            "branch run(REFERENCE r)\n ATOM a = 'kept'\n INTEGER n = 5\n set(a, r, n)\n t:rec(a, r, n)\n"
            " set(a, r, t:add(n, 0))\n t:rec(a, r, n)\n self.set(a, r, n)\n t:rec(a, r, n)\n deep(r, a, 2)\n"
            " one(r)\n one(t:add(0, 0))\n t:rec(a, r)\n set(3)\n set()\n"
            " t:rec(pass(r, a), pass(pass(r, a), 'other'), same(a), same(same('x')))\nend\n"
            "branch pass(REFERENCE r, ATOM a)\n ATOM b = a\n r = same(r)\n return r\nend\n"
            "branch same(v)\n if v == 0\n  return v\n endif\n return v\nend\n");
    TestObject& o = object({"MAIN:test"});
    Value r = tempReference();
    *valueHandleCell(r) = o.base->handle;
    callByName(o.base->handle, "run", {r});
    EXPECT_EQ(builtinCalls, (std::vector<std::string>{"'kept' @? 5", "'kept' @? 5", "'kept' @? 5", "1 'kept' @?",
                                                      "2 'kept' @?", "@?", "null", "null", "null", "'kept' @?",
                                                      "@? @? 'kept' 'x'"}));
    EXPECT_EQ(log(), "");
}
