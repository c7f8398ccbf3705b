// Operators as the compiler builds them from script source: the node shapes
// of subscripts and slices, literals as operands, and writes through
// subscripts, slices and "last" reaching the caller's array.
#include "compiler_test_support.h"

namespace {

using OpsScriptTest = CompilerTest;

TEST_F(OpsScriptTest, CompiledExpressions) {
    // Positions count from 1. In seqi(1, 2, 2) the arguments are start, count and step, giving
    // positions 1 and 3, hence [10,30]; a missing step counts as 1.
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"x[2]", "20"},
        {"x[{3, 1, 4}]", "[30,10,0]"},
        {"x[2 .. 3]", "[20,30]"},
        {"x[3 .. 1]", "[30,20,10]"},
        {"x[seqi(1, 2, 2)]", "[10,30]"},
        {"x[seqi(2, 2)]", "[20,30]"},
        {"x[seqi(3, 3, -1)]", "[30,20,10]"},
        {"[x[2 .. 3]]", "[20,30]"},
        {"x + 1", "[11,21,31]"},
        {"x * {2, 0}", "[20,0,60]"},
        {"x > 15", "[2,3]"},
        {"20 in x", "2"},
        {"{30, 5} in x", "[3,0]"},
        {"x ++ 5", "[10,20,30,5]"},
        {"count x", "3"},
        {"flip x", "[30,20,10]"},
        {"3 .. 1", "[3,2,1]"},
        {"{1, 2, 2, 3} ^* {2, 3, 4}", "[2,2,3]"},
        {"7 % 0", "7"},
        {"-7 / 2", "-3"},
        {"| 1 0 0 0 | cross | 0 1 0 0 |", "(0,0,1,0)"},
        {"len {3, 4}", "f5"},
        {"0 andf t:rec(1)", "0"},
        {"8 log 2", "f3"},
    };
    // Every expression gets its own branch, e0, e1 and so on, in a single source, so one compile
    // covers the table and the index links a branch to its case.
    std::string source;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        source += "branch e" + std::to_string(i) + "(x)\nreturn " + cases[i].expression + "\nend\n";
    compile(source);
    EXPECT_EQ(log(), "");
    TestObject& o = object({"MAIN:test"});
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        Value x = tempInts({10, 20, 30});
        EXPECT_EQ(callByName(o.base->handle, ("e" + std::to_string(i)).c_str(), {x}), cases[i].expected)
            << cases[i].expression;
        // Each call gets a fresh array, and reading through any of these expressions must leave it
        // as it was.
        EXPECT_EQ(renderValue(x), "[10,20,30]") << cases[i].expression;
    }
    // The subscripts written with seqi must be compiled into slices, not left as calls to a
    // builtin.
    EXPECT_TRUE(builtinCalls.empty());
}

// The branches return nothing that is checked; the effect is read from the array passed in. A
// write past the end, x[5], is ignored and does not grow the array. In x += {1, 2} the shorter
// side repeats, so the third element becomes 30 + 1 = 31.
TEST_F(OpsScriptTest, WritesReachTheCallersArray) {
    const struct {
        const char* body;
        const char* after;
    } cases[] = {
        {"x[2] = 99", "[10,99,30]"},
        {"x[5] = 99", "[10,20,30]"},
        {"[x[2 .. 3]] = {7, 8}", "[10,7,8]"},
        {"[x[seqi(1, 2, 2)]] = {1, 3}", "[1,20,3]"},
        {"last x = 9", "[10,20,9]"},
        {"x += {1, 2}", "[11,22,31]"},
        {"x[1] += 5", "[15,20,30]"},
    };
    std::string source;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        source += "branch w" + std::to_string(i) + "(x)\n" + cases[i].body + "\nend\n";
    compile(source);
    EXPECT_EQ(log(), "");
    TestObject& o = object({"MAIN:test"});
    // The array is built anew for each case, so one branch's writes do not show in the next.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        Value x = tempInts({10, 20, 30});
        callByName(o.base->handle, ("w" + std::to_string(i)).c_str(), {x});
        EXPECT_EQ(renderValue(x), cases[i].after) << cases[i].body;
    }
}

}  // namespace
