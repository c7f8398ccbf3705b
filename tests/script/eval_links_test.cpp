// Eval links on script objects: made with the instance from the class's
// evals, overriding branches, owned copies bound to members, resets, and
// trees that stay alive while a link or a running call uses them.
#include "script/temporaries.h"
#include "eval_test_support.h"

namespace {

using namespace evaltest;

class EvalLinks : public EvalTest {};

TEST_F(EvalLinks, ClassEvalsAreLinkedAndOverrideBranches) {
    compile("branch hit()\n  return 1\nend\nbranch miss()\n  return 3\nend\neval hit 2\neval pair(a, b) b\n", "m");
    classes("BEGIN object hero\n  OBJECT Scripta = m\n  INTEGER hp = 5\nEND\n");
    EventObject* o = instance("hero");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->evalLinks.count, 2);
    EXPECT_EQ(o->evalLinks.data[0].owned, 0);
    EXPECT_EQ(call(o, "hit"), "2");
    EXPECT_EQ(call(o, "hit"), "2");  // through the call-site cache as well
    EXPECT_EQ(call(o, "miss"), "3");
    // Two parameters, one argument: the second is none.
    EXPECT_EQ(call(o, "pair", {tempInteger(1)}), "none");
    EXPECT_EQ(call(o, "pair", {tempInteger(1), tempInteger(4)}), "4");
}

// A caller's argument array stays as it was when the eval needs more locals.
TEST_F(EvalLinks, GrowingTheArgumentsLeavesTheCallersArray) {
    compile("eval three(a, b, c) c = 9\n", "m");
    classes("BEGIN object hero\n  OBJECT Scripta = m\nEND\n");
    EventObject* o = instance("hero");
    SharedArray<Value> args;
    valueArraySetCount(&args, 1);
    args.data[0] = tempInteger(1);
    memShare(args.data);  // another owner, as a caller sharing its arguments has
    objectCallByName(&args, o->handle, A("three"));
    EXPECT_EQ(args.count, 1);
    EXPECT_EQ(memShareCount(args.data), 1);
    EXPECT_EQ(render(args.data[0]), "1");
    memRelease(args.data);
    arrayRelease(args);
}

TEST_F(EvalLinks, MergedAndOptimizedLinksAreBoundToTheMembers) {
    compile("eval bump() hp = hp + 1\neval peek() hp\n", "m");
    classes("BEGIN object hero\n  OBJECT Scripta = m\n  INTEGER hp = 5\nEND\n"
            "BEGIN object fast\n  OBJECT Scripta = m\n  OBJECT Datatype = optimize\n  INTEGER hp = 5\nEND\n");
    moduleEval(modules[0], "bump")->merge = 1;
    EventObject* hero = instance("hero");
    EventObject* fast = instance("fast");
    EXPECT_EQ(linkNamed(hero, "bump")->owned, 1);
    EXPECT_EQ(linkNamed(hero, "peek")->owned, 0);
    EXPECT_EQ(linkNamed(fast, "peek")->owned, 1);
    EXPECT_EQ(call(hero, "bump"), "6");
    EXPECT_EQ(call(hero, "bump"), "7");
    EXPECT_EQ(memberText(hero, "hp"), "7");
    // The bound copy reads the member's cell, so a change made elsewhere shows.
    memberSetInteger(fast, A("hp"), 40);
    EXPECT_EQ(call(fast, "peek"), "40");
    EXPECT_EQ(memberText(fast, "hp"), "40");
}

TEST_F(EvalLinks, AddAndResetKeepOneEntryPerName) {
    ScriptModule* m = compile("branch greet()\n  return 5\nend\neval first 10\neval second 20\n", "m");
    classes("BEGIN object hero\n  OBJECT Scripta = m\nEND\n");
    EventObject* o = instance("hero");
    EvalProgram* first = moduleEval(m, "first");
    EvalProgram* second = moduleEval(m, "second");

    evalLinkAdd(&o->evalLinks, A("greet"), first, o);
    evalLinkAdd(&o->evalLinks, A("greet"), second, o);
    EXPECT_EQ(o->evalLinks.count, 3);
    EXPECT_EQ(call(o, "greet"), "20");
    // Reset of a name the class has no eval for: the entry stays without
    // code and the call passes on to the branch.
    evalLinkReset(&o->evalLinks, A("greet"), o->branchTable, o);
    EXPECT_EQ(o->evalLinks.count, 3);
    EXPECT_EQ(call(o, "greet"), "5");
    // Reset of the class's first eval links it to that eval again.
    evalLinkAdd(&o->evalLinks, A("first"), second, o);
    EXPECT_EQ(call(o, "first"), "20");
    evalLinkReset(&o->evalLinks, A("first"), o->branchTable, o);
    EXPECT_EQ(call(o, "first"), "10");
    evalLinkReset(&o->evalLinks, A("absent"), o->branchTable, o);
    EXPECT_EQ(o->evalLinks.count, 3);
}

// A program that was never compiled has no code: its links are passed over,
// shared or merged, and nothing runs a null tree.
TEST_F(EvalLinks, ALinkWithoutCodeIsPassedOver) {
    compile("branch greet()\n  return 5\nend\n", "m");
    classes("BEGIN object hero\n  OBJECT Scripta = m\nEND\n");
    EventObject* o = instance("hero");
    EvalProgram* empty = evalNew();
    evalLinkAdd(&o->evalLinks, A("greet"), empty, o);
    EXPECT_EQ(call(o, "greet"), "5");
    evalLinkAdd(&o->evalLinks, A("other"), empty, o);
    EXPECT_EQ(call(o, "other"), "none");
    empty->merge = 1;
    evalLinkAdd(&o->evalLinks, A("greet"), empty, o);
    EXPECT_EQ(linkNamed(o, "greet")->owned, 1);
    EXPECT_EQ(call(o, "greet"), "5");
    evalLinksClear(&o->evalLinks);
    evalFree(empty);
}

// Trees given up while an eval runs are kept until the run ends; the sanitizer
// build sees any use after they are freed.
TEST_F(EvalLinks, TreesOutliveTheRunsThatUseThem) {
    compile("eval other 7\n"
            "eval swap() (e:link($, 'swap', 'MAIN:m', 'other') ; 1 + 2)\n"
            "eval forever() forever()\n",
            "m");
    classes("BEGIN object hero\n  OBJECT Scripta = m\n  OBJECT Datatype = optimize\nEND\n");
    EventObject* o = instance("hero");
    // An owned copy replaced by its own run.
    EXPECT_EQ(linkNamed(o, "swap")->owned, 1);
    EXPECT_EQ(call(o, "swap"), "3");
    EXPECT_EQ(call(o, "swap"), "7");
    // A shared run-time program recompiled by the run of its own tree:
    // e:compile(h, 9) ; 5
    EvalProgram* runtime = evalNew();
    *arrayGrow(evalProgramList.programs, 1) = runtime;
    int32_t handle = evalProgramList.programs.count;
    const Value words[] = {tempAtom(A("e:compile")), tempAtom(A("(")), tempInteger(handle),
                           tempAtom(A(",")), tempInteger(9), tempAtom(A(")")),
                           tempAtom(A(";")), tempInteger(5)};
    compileEvalFromValues(runtime, runtime->paramNames, words, 8);
    ASSERT_NE(runtime->expression, nullptr);
    evalLinkAdd(&o->evalLinks, A("self"), runtime, nullptr);
    EXPECT_EQ(call(o, "self"), "5");
    EXPECT_EQ(call(o, "self"), "9");
    EXPECT_EQ(evalRuns.retiredCount, 0);
    // Endless recursion through a link ends at the nesting limit.
    EXPECT_EQ(call(o, "forever"), "none");
}

TEST_F(EvalLinks, ResetMembersClearsTheBoundCopiesFirst) {
    compile("eval peek() hp\n", "m");
    classes("BEGIN object hero\n  OBJECT Scripta = m\n  OBJECT Datatype = optimize\n  INTEGER hp = 5\nEND\n");
    EventObject* o = instance("hero");
    ASSERT_EQ(linkNamed(o, "peek")->owned, 1);
    o->resetMembers();
    EXPECT_EQ(o->evalLinks.count, 0);
    EXPECT_EQ(call(o, "peek"), "none");
}

}  // namespace
