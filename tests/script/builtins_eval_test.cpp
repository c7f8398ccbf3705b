// The eval built-ins as scripts use them: programs made, found, compiled,
// merged, linked to objects and cleared again.
#include "script/temporaries.h"
#include "eval_test_support.h"

namespace {

using namespace evaltest;

class EvalBuiltins : public EvalTest {
protected:
    EventObject* hero = nullptr;
    // A module of branches that drive the built-ins, an object of a class
    // with its own eval and branch, and a plain object.
    void SetUp() override {
        EvalTest::SetUp();
        compile("branch make()\n  return eval()\nend\n"
                "branch makeWith(p)\n  return eval(p)\nend\n"
                "branch makeNamed(n, p)\n  return eval(n, p)\nend\n"
                "branch find(n, k)\n  return e:find(n, k)\nend\n"
                "branch compileIt(h, v)\n  return e:compile(h, v)\nend\n"
                "branch compileNone(h)\n  return e:compile(h)\nend\n"
                "branch mergeIt(h, f)\n  e:merge(h, f)\nend\n"
                "branch link(o, n, h)\n  e:link(o, n, h)\nend\n"
                "branch linkModule(o, n, m, e)\n  e:link(o, n, m, e)\nend\n"
                "branch clear(o, n)\n  e:clear(o, n)\nend\n"
                "branch clearAll(o)\n  e:clear(o)\nend\n"
                "branch greet()\n  return 'branch'\nend\n"
                "eval own 'class'\n",
                "tools");
        classes("BEGIN object hero\n  OBJECT Scripta = tools\n  INTEGER hp = 4\nEND\n");
        hero = instance("hero");
        ASSERT_NE(hero, nullptr);
    }
    std::string run(const char* name, std::initializer_list<Value> args = {}) { return call(hero, name, args); }
    Value self() {
        Value v = tempReference();
        *valueHandleCell(v) = hero->handle;
        return v;
    }
    Value atoms(std::initializer_list<const char*> names) {
        Value v = tempAtoms();
        for (const char* n : names) *arrayGrow(*valueTypedCell<Atom>(v), 1) = A(n);
        return v;
    }
    static Value i(int32_t v) { return tempInteger(v); }
    static Value a(const char* n) { return tempAtom(A(n)); }
};

TEST_F(EvalBuiltins, ProgramsAreMadeAndFoundByHandle) {
    EXPECT_EQ(run("make"), "1");
    EXPECT_EQ(run("makeWith", {atoms({"x", "y"})}), "2");
    EXPECT_EQ(run("makeNamed", {a("twin"), atoms({"p"})}), "3");
    EXPECT_EQ(run("makeNamed", {a("twin"), a("q")}), "4");
    EvalProgram* unnamed = evalProgramAt(2);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->name, 0);
    EXPECT_EQ(atomList(unnamed->paramNames), "x y");
    EXPECT_EQ(atomList(evalProgramAt(4)->paramNames), "q");
    EXPECT_EQ(evalProgramAt(5), nullptr);
    struct Case {
        int32_t n;
        const char* handle;
    } cases[] = {{0, "3"}, {1, "3"}, {2, "4"}, {3, "0"}, {-1, "0"}};
    for (const Case& c : cases) EXPECT_EQ(run("find", {a("twin"), i(c.n)}), c.handle) << c.n;
    EXPECT_EQ(run("find", {a("nobody"), i(1)}), "0");
}

TEST_F(EvalBuiltins, CompileWithParametersAndLink) {
    std::string h = run("makeWith", {atoms({"a"})});
    int32_t handle = std::stoi(h);
    // No values, a handle outside the list: nothing done.
    EXPECT_EQ(run("compileNone", {i(handle)}), "1");
    EXPECT_EQ(run("compileIt", {i(0), atoms({"a"})}), "1");
    EXPECT_EQ(run("compileIt", {i(99), atoms({"a"})}), "1");
    EXPECT_EQ(run("compileIt", {i(handle), atoms({"a", "*", "a"})}), "0");
    EXPECT_EQ(evalProgramAt(handle)->localCount, 1);
    run("link", {self(), a("square"), i(handle)});
    EXPECT_EQ(run("square", {i(7)}), "49");
    // Linked twice under one name: one link.
    int32_t links = hero->evalLinks.count;
    run("link", {self(), a("square"), i(handle)});
    EXPECT_EQ(hero->evalLinks.count, links);
    // A null reference, an empty link name, a bad handle: nothing happens.
    run("link", {tempReference(), a("other"), i(handle)});
    run("link", {self(), a(""), i(handle)});
    run("link", {self(), a("other"), i(99)});
    EXPECT_EQ(hero->evalLinks.count, links);
}

// Recompiling a linked program: shared links run the new code at once.
TEST_F(EvalBuiltins, AnEvalRecompiledWhileLinked) {
    int32_t handle = std::stoi(run("makeWith", {atoms({"n"})}));
    run("compileIt", {i(handle), atoms({"n", "+", "n"})});
    run("link", {self(), a("f"), i(handle)});
    EXPECT_EQ(run("f", {i(5)}), "10");
    run("compileIt", {i(handle), atoms({"n", "*", "n"})});
    EXPECT_EQ(run("f", {i(5)}), "25");
}

TEST_F(EvalBuiltins, MergeTakesEffectForLinksMadeAfterIt) {
    int32_t handle = std::stoi(run("make"));
    run("compileIt", {i(handle), atoms({"hp"})});
    run("link", {self(), a("before"), i(handle)});
    run("mergeIt", {i(handle), i(1)});
    EXPECT_EQ(evalProgramAt(handle)->merge, 1);
    run("link", {self(), a("after"), i(handle)});
    EXPECT_EQ(linkNamed(hero, "before")->owned, 0);
    EXPECT_EQ(linkNamed(hero, "after")->owned, 1);
    EXPECT_EQ(run("after"), "4");
    // A compile starts the program over unmerged.
    run("compileIt", {i(handle), atoms({"hp"})});
    EXPECT_EQ(evalProgramAt(handle)->merge, 0);
    run("mergeIt", {i(handle)});
    EXPECT_EQ(evalProgramAt(handle)->merge, 0);
}

TEST_F(EvalBuiltins, LinkModuleEvalsAndClearThem) {
    EXPECT_EQ(run("greet"), "'branch'");
    run("linkModule", {self(), a("greet"), a("MAIN:tools"), a("own")});
    EXPECT_EQ(run("greet"), "'class'");
    run("linkModule", {self(), a("x"), a("MAIN:missing"), a("own")});
    run("linkModule", {self(), a("x"), a("MAIN:tools"), a("missing")});
    EXPECT_EQ(linkNamed(hero, "x"), nullptr);
    // Clearing by name: the branch answers again.
    run("clear", {self(), a("greet")});
    EXPECT_EQ(run("greet"), "'branch'");
    // A program without code is linked, yet the call passes it by.
    int32_t handle = std::stoi(run("make"));
    run("link", {self(), a("greet"), i(handle)});
    EXPECT_EQ(run("greet"), "'branch'");
    // Clearing all: only the class's evals are left.
    run("clearAll", {self()});
    ASSERT_EQ(hero->evalLinks.count, 1);
    EXPECT_EQ(hero->evalLinks.data[0].name, A("own"));
    EXPECT_EQ(run("own"), "'class'");
}

}  // namespace
