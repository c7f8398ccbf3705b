// Results of script calls as scripts use them: stored, returned again,
// passed on to further calls, and held while other calls and loop
// iterations rewind the temporaries; typed parameters as copies, untyped
// ones as aliases of the caller's value.
#include "script/global_sets.h"
#include "compiler_test_support.h"

namespace {

using CallResultsTest = CompilerTest;

// A recursion whose runs take many slots each: a few hundred levels span
// several chunks of the run-slot stack, well inside the nesting limit of
// any build.
std::string deepBranch() {
    std::string s = "branch deep(INTEGER n)\n INTEGER l0 = n\n";
    for (int i = 1; i < 40; i++) s += " INTEGER l" + std::to_string(i) + " = l" + std::to_string(i - 1) + "\n";
    return s + " if n < 1\n  return 0\n endif\n return deep(l39 - 1) + 1\nend\n";
}

const char* const helpers =
    "branch one()\n return 1\nend\n"
    "branch id(x)\n return x\nend\n"
    "branch twice(INTEGER n)\n return n + n\nend\n"
    "branch inc(INTEGER n)\n n = n + 1\n return n\nend\n"
    "branch halve(FLOAT f)\n f = f / 2\n return f\nend\n"
    "branch bump(a)\n a = a + 10\n return a\nend\n"
    "branch pair(a, b)\n return a * 10 + b\nend\n"
    "branch ints()\n return {1, 2, 3}\nend\n"
    "branch dflt(INTEGER n = 4)\n return n + 1\nend\n"
    "branch down(INTEGER n)\n while n > 2\n  n = n - 1\n endwhile\n return n\nend\n"
    "branch passon(INTEGER n)\n bump(n)\n return n\nend\n"
    "branch late(a)\n INTEGER i = 0\n while i < 3\n  i = i + 1\n  twice(i)\n endwhile\n return a\nend\n"
    "branch view(INTEGER n)\n ARRAY a = ARRAY{n, n}\n n = n + 1\n return a\nend\n"
    "branch deeparr(INTEGER n)\n if n < 1\n  INTEGERS t = {1, 2, 3}\n  return count t\n endif\n"
    " return deeparr(n - 1) + 1\nend\n"
    "branch arrs(INTEGER n)\n if n < 1\n  INTEGERS r = {0, 0}\n  return r\n endif\n INTEGERS a = arrs(n - 1)\n return a + 1\nend\n"
    "branch fib(INTEGER n)\n if n < 2\n  return n\n endif\n return fib(n - 1) + fib(n - 2)\nend\n";

TEST_F(CallResultsTest, ResultsStoredReturnedAndPassedOn) {
    const struct {
        const char* body;
        const char* expected;
    } cases[] = {
        // stored
        {"INTEGER x = twice(3)\n x = x + 1\n return x", "7"},
        {"INTEGER a = twice(1)\n INTEGER b = twice(2)\n return a * 10 + b", "24"},
        {"INTEGERS v = ints()\n v[1] = 9\n return ints()", "[1,2,3]"},
        {"FLOAT f = halve(3)\n return f + halve(0.5)", "f1.75"},
        // returned twice
        {"return id(id(twice(4)))", "8"},
        {"return inc(inc(5))", "7"},
        {"return id(ints())", "[1,2,3]"},
        {"return view(3)", "[4,4]"},
        {"ARRAY a = view(4)\n twice(1)\n view(7)\n return a", "[5,5]"},
        {"return fib(10)", "55"},
        // one-word results other than numbers, returned through nested runs
        {"return id(id('word'))", "'word'"},
        {"ATOM w = id('a')\n id('b')\n return ARRAY{w, id(id('c'))}", "['a','c']"},
        {"REFERENCE r = id(id(self))\n id(nul)\n return r == self", "1"},
        {"return deep(500)", "500"},
        // array temporaries and results in nested runs
        {"return deeparr(3)", "6"},
        {"return arrs(2)", "[2,2]"},
        {"INTEGERS x = {5}\n INTEGERS y = arrs(1)\n return x ++ y ++ arrs(0)", "[5,1,1,0,0]"},
        {"INTEGER s = deeparr(1)\n INTEGERS y = arrs(1)\n return y ++ deeparr(2) ++ s", "[1,1,5,4]"},
        // passed on: each earlier result outlives the later calls
        {"return t:add(twice(2), twice(3))", "10"},
        {"return pair(twice(1), twice(3))", "26"},
        {"return pair(one(), pair(one(), twice(1)))", "22"},
        {"return ARRAY{twice(1), twice(2), one()}", "[2,4,1]"},
        {"return bump(twice(1))", "12"},
        {"return late(twice(7))", "14"},
        {"return late(3 + 4)", "7"},
        // typed parameters copy, untyped ones alias
        {"INTEGER x = 5\n INTEGER y = inc(x)\n return x * 100 + y", "506"},
        {"INTEGER x = 5\n bump(x)\n return x", "15"},
        {"INTEGER x = 1\n INTEGER y = passon(x)\n return x * 100 + y", "111"},
        {"INTEGER x = 9\n INTEGER y = down(x)\n return x * 100 + y", "902"},
        {"FLOAT f = 3\n halve(f)\n return f", "f3"},
        {"return dflt() * 10 + dflt(1)", "52"},
        {"return inc(2.7)", "3"},
        // arguments worked out as integers, or not
        {"INTEGER k = 5\n return pair(k - 1, k % 3)", "42"},
        {"FLOAT f = 3\n return halve(f - 1)", "f1"},
        {"return twice(2147483647 + 1)", "0"},
        // held across the rewinds of a loop's temporaries
        {"INTEGER s = 0\n INTEGER i = 0\n while i < 3\n  i = i + 1\n  s = s + twice(i)\n endwhile\n return s", "12"},
        {"INTEGER i = 0\n while i < 5\n  i = i + 1\n  if i == 3\n   return twice(i)\n  endif\n endwhile\n return 0",
         "6"},
        {"INTEGER s = 0\n for INTEGER i = 1 .. 4\n  s = pair(s, inc(i))\n next\n return s", "2345"},
    };
    std::string source = helpers + deepBranch();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        source += "branch c" + std::to_string(i) + "()\n " + cases[i].body + "\nend\n";
    compile(source);
    EXPECT_EQ(log(), "");
    TestObject& o = object({"MAIN:test"});
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(callByName(o.base->handle, ("c" + std::to_string(i)).c_str()), cases[i].expected) << cases[i].body;
    EXPECT_TRUE(builtinCalls.empty());
    EXPECT_EQ(scriptReturnValues.scalarPool->marks.count, 0);
    EXPECT_EQ(scriptTemporaries.scalarPool->marks.count, 0);
}

// A call gives back every temporary its runs made, arrays included, however
// deep the run that made them.
TEST_F(CallResultsTest, CallsGiveBackTheirTemporaries) {
    compile(helpers);
    TestObject& o = object({"MAIN:test"});
    for (const char* call : {"deeparr", "arrs", "fib", "twice"}) {
        SCOPED_TRACE(call);
        Value n = tempInteger(3);
        PoolPosition scalar = poolPositionOf(scriptTemporaries.scalarPool);
        PoolPosition array = poolPositionOf(scriptTemporaries.arrayPool);
        callByName(o.base->handle, call, {n});
        PoolPosition scalarAfter = poolPositionOf(scriptTemporaries.scalarPool);
        PoolPosition arrayAfter = poolPositionOf(scriptTemporaries.arrayPool);
        EXPECT_EQ(scalarAfter.chunk, scalar.chunk);
        EXPECT_EQ(scalarAfter.used, scalar.used);
        // callByName's own argument array is the one array cell left.
        EXPECT_EQ(arrayAfter.chunk, array.chunk);
        EXPECT_EQ(arrayAfter.used, array.used + int32_t(sizeof(ArrayCell)));
        tempReset();
    }
}

// The value of a call from the engine lives until the per-frame reset:
// later calls, also ones given it as their argument, leave it as it was.
TEST_F(CallResultsTest, EngineCallResultsLiveUntilTheFrameReset) {
    compile(helpers);
    TestObject& o = object({"MAIN:test"});
    uint32_t h = o.base->handle;
    auto call = [h](const char* name, std::initializer_list<Value> args) { return callValue(h, name, args); };
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        Value first = call("twice", {tempInteger(5)});
        Value second = call("twice", {tempInteger(6)});
        Value third = call("inc", {first});
        Value passed = call("id", {second});
        Value list = call("ints", {});
        EXPECT_EQ(renderValue(first), "10");
        EXPECT_EQ(renderValue(second), "12");
        EXPECT_EQ(renderValue(third), "11");
        EXPECT_EQ(renderValue(passed), "12");
        EXPECT_EQ(renderValue(list), "[1,2,3]");
        EXPECT_EQ(renderValue(call("bump", {first})), "20");
        EXPECT_EQ(renderValue(first), "20");  // an untyped parameter writes through
        tempReset();
    }
}

// A base case "if x <op> constant" with a lone return: integers compare in
// place, other values by the general test, and the value returned is a copy.
TEST_F(CallResultsTest, BaseCasesCompareAndReturnAsAnyIf) {
    compile(
        "branch lt(x)\n if x < 2\n  return x\n endif\n return -1\nend\n"
        "branch gt(x)\n if x > 2\n  return x\n endif\n return -1\nend\n"
        "branch eq(x)\n if x == 2\n  return x\n endif\n return -1\nend\n"
        "branch ne(x)\n if x <> 2\n  return x\n endif\n return -1\nend\n"
        "branch le(x)\n if x <= 2\n  return x\n endif\n return -1\nend\n"
        "branch ge(x)\n if x >= 2\n  return x\n endif\n return -1\nend\n"
        "branch konst(INTEGER n)\n if n < 2\n  return 7\n endif\n return n\nend\n"
        "branch sum(INTEGER n)\n if n < 2\n  return n + 10\n endif\n return n\nend\n"
        "branch bare(INTEGER n)\n if n < 2\n  return\n endif\n return n\nend\n"
        "branch copy()\n INTEGER v = 1\n INTEGER r = lt(v)\n r = r + 5\n return v * 100 + r\nend\n"
        "branch alias()\n INTEGER v = 1\n lt(v) = 9\n return v\nend\n"
        "branch id(x)\n return x\nend\n"
        "branch steps(x)\n return ARRAY{id(x - 1), id(x + 1), id(x - 0.5), id(1 - x)}\nend\n"
        "branch arrays(INTEGER n)\n INTEGERS a = {n, n}\n INTEGER k = count(a ++ a)\n if k > n\n  return k\n endif\n"
        " return 0\nend\n");
    EXPECT_EQ(log(), "");
    uint32_t h = object({"MAIN:test"}).base->handle;
    const struct {
        const char* name;
        Value arg;
        const char* expected;
    } cases[] = {
        {"lt", tempInteger(1), "1"},     {"lt", tempInteger(2), "-1"},   {"gt", tempInteger(3), "3"},
        {"gt", tempInteger(2), "-1"},    {"eq", tempInteger(2), "2"},    {"eq", tempInteger(3), "-1"},
        {"ne", tempInteger(3), "3"},     {"ne", tempInteger(2), "-1"},   {"le", tempInteger(2), "2"},
        {"le", tempInteger(3), "-1"},    {"ge", tempInteger(2), "2"},    {"ge", tempInteger(1), "-1"},
        {"lt", tempInteger(-2147483647 - 1), "-2147483648"},
        {"lt", tempFloat(1.5f), "f1.5"}, {"lt", tempFloat(2.5f), "-1"},  {"ge", tempFloat(2.5f), "f2.5"},
        {"lt", tempAtom(atomIntern("a")), "-1"},
        {"lt", Value{typeNone, nullptr}, "-1"},
        {"konst", tempInteger(0), "7"},  {"konst", tempInteger(5), "5"}, {"sum", tempInteger(1), "11"},
        {"bare", tempInteger(1), "none"}, {"bare", tempInteger(3), "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(callByName(h, c.name, {c.arg}), c.expected) << c.name << " " << renderValue(c.arg);
    EXPECT_EQ(callByName(h, "copy"), "106");
    EXPECT_EQ(callByName(h, "alias"), "1");
    EXPECT_EQ(callByName(h, "lt"), "-1");
    // A call's steps on a local, as the operators give them.
    EXPECT_EQ(callByName(h, "steps", {tempInteger(5)}), "[4,6,5,-4]");
    EXPECT_EQ(callByName(h, "steps", {tempInteger(2147483647)}), "[2147483646,-2147483648,2147483647,-2147483646]");
    EXPECT_EQ(callByName(h, "steps", {tempFloat(2.5f)}), "[f1.5,f3.5,f2,-1]");
    EXPECT_EQ(callByName(h, "steps", {Value{typeNone, nullptr}}), "[1]");
    // A base case after array temporaries: they are given back all the same.
    PoolPosition arrays = poolPositionOf(scriptTemporaries.arrayPool);
    PoolPosition returns = poolPositionOf(scriptReturnValues.arrayPool);
    EXPECT_EQ(callByName(h, "arrays", {tempInteger(3)}), "4");
    EXPECT_EQ(callByName(h, "arrays", {tempInteger(4)}), "0");
    // callByName's own argument arrays are the cells left.
    EXPECT_EQ(poolPositionOf(scriptTemporaries.arrayPool).used, arrays.used + 2 * int32_t(sizeof(ArrayCell)));
    EXPECT_EQ(poolPositionOf(scriptReturnValues.arrayPool).used, returns.used);
}

}  // namespace
