// Type constructors and element-wise calls: the three array modes, repeat
// counts, collected results and the stop flag.
#include "compiler_test_support.h"

namespace {

using ConstructTest = CompilerTest;

// The value is in renderValue's notation: "f3" is a float, "'a'" an atom, "[1,2]" an array and
// "none" no value at all.
struct Case {
    const char* expression;
    const char* value;
};

// Case i becomes branch ci, so one compile serves the whole table. Nested arrays are spliced in
// and each element converted: INTEGERS{{1, 2}, 2.5} gives 1, 2 and 2.5 cut to 2. An empty nested
// array adds nothing, but INTEGERS{} without any argument gives none and not an empty array.
TEST_F(ConstructTest, ConstructorsConvertAndConcatenate) {
    const Case cases[] = {
        {"INTEGER{2.9}", "2"},
        {"FLOAT{3}", "f3"},
        {"VECTOR{2}", "(2,2,2,2)"},
        {"ATOM{1}", "'TRUE'"},
        {"INTEGERS{1, 2, 3}", "[1,2,3]"},
        {"INTEGERS{{1, 2}, 2.5}", "[1,2,2]"},
        {"INTEGERS{{}, 4}", "[4]"},
        {"FLOATS{1, {2, 3}}", "[f1,f2,f3]"},
        {"ATOMS{'a', {'b', 'c'}}", "['a','b','c']"},
        {"VECTORS{1, | 1 2 3 4 |}", "[(1,1,1,1),(1,2,3,4)]"},
        {"ARRAY{1, {2, 3}}", "[1,2,3]"},
        {"INTEGERS{}", "none"},
    };
    std::string source;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        source += "branch c" + std::to_string(i) + "()\n return " + cases[i].expression + "\nend\n";
    compile(source);
    TestObject& o = object({"MAIN:test"});
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(callByName(o.base->handle, ("c" + std::to_string(i)).c_str()), cases[i].value)
            << cases[i].expression;
}

// The fill reaches x and y through the array's elements, so both become 10 and the sum is 20. If
// the constructor copied them, the sum would still be 1 + 2 = 3.
TEST_F(ConstructTest, ArrayConstructorAliasesItsVariables) {
    compile("branch alias()\n INTEGER x = 1\n INTEGER y = 2\n t:fill(ARRAY{x, y}, 10)\n return t:add(x, y)\nend\n");
    TestObject& o = object({"MAIN:test"});
    EXPECT_EQ(callByName(o.base->handle, "alias"), "20");
}

// The mode decides what a list that runs out supplies. With a of three and b of two elements, the
// third call gets none under nul, 10 from the start again under loop, and 20 under last. A count
// after the colon sets the number of calls; 0 and 2000000000 both make none. An empty list stops
// all calls under loop but supplies none under nul.
TEST_F(ConstructTest, ElementWiseModesAndRepeats) {
    const struct {
        const char* mode;
        const char* call;
        std::vector<std::string> calls;
    } cases[] = {
        {"nul", "t:rec([a], [b])", {"1 10", "2 20", "3 none"}},
        {"loop", "t:rec([a], [b])", {"1 10", "2 20", "3 10"}},
        {"last", "t:rec([a], [b])", {"1 10", "2 20", "3 20"}},
        {"loop", "t:rec([a], 7)", {"1 7", "2 7", "3 7"}},
        {"loop", "t:rec(7 : 5)", {"7", "7", "7", "7", "7"}},
        {"nul", "t:rec([b] : 5)", {"10", "20", "none", "none", "none"}},
        {"loop", "t:rec([a], [b] : 2)", {"1 10", "2 20"}},
        {"loop", "t:rec(1 : 0)", {}},
        {"loop", "t:rec(1 : 2000000000)", {}},
        {"loop", "t:rec([e], 1)", {}},
        {"nul", "t:rec([e], [b])", {"none 10", "none 20"}},
        {"loop", "each([a])", {"1", "2", "3"}},
        {"loop", "$.(names)([b])", {"p 10", "q 20"}},
        {"loop", "MAIN:test::each([b])", {"10", "20"}},
    };
    for (const auto& c : cases) {
        builtinCalls.clear();
        compile(std::string("branch go()\n compiler array ") + c.mode +
                    "\n INTEGERS a = {1, 2, 3}\n INTEGERS b = {10, 20}\n INTEGERS e = {}\n"
                    " ATOMS names = {'p', 'q'}\n " + c.call + "\nend\n"
                    "branch each(x)\n t:rec(x)\nend\n"
                    "branch p(x)\n t:rec('p', x)\nend\nbranch q(x)\n t:rec('q', x)\nend\n");
        TestObject& o = object({"MAIN:test"});
        callByName(o.base->handle, "go");
        std::vector<std::string> seen;
        for (std::string s : builtinCalls) {
            // Atoms render in quotes, so "'p' 10" becomes "p 10": one character is taken after the
            // opening quote and the rest from position 3. This fits one-letter atoms only.
            if (s.rfind("'", 0) == 0) s = s.substr(1, 1) + s.substr(3);
            seen.push_back(s);
        }
        EXPECT_EQ(seen, c.calls) << c.mode << " " << c.call;
        // Each round installs another module named MAIN:test, so the list is emptied to leave only
        // the next one in it. The fixture still holds the old module for TearDown.
        moduleList.head = nullptr;
    }
}

// The results hold exactly the calls made, whatever was planned: none
// past a stop, none for targets that take no calls.
TEST_F(ConstructTest, CollectedResultsHoldTheCallsMade) {
    const Case cases[] = {
        {"[t:rec([a])]", "[1,2,3,4]"},
        {"[hit([a])]", "[1,2]"},
        {"[t:rec([a] : 3)]", "[1,2,3]"},
        {"[n.f([a])]", "[]"},
        {"[them.hit([a])]", "[1,2]"},
        {"[t:rec([e])]", "[]"},
        {"[t:rec(1 : 0)]", "none"},
    };
    for (const Case& c : cases) {
        // t:rec returns the length of this list, so clearing it makes the numbers start at 1 in
        // each case.
        builtinCalls.clear();
        compile(std::string("branch go(REFERENCES them)\n INTEGERS a = {1, 2, 3, 4}\n INTEGERS e = {}\n") +
                " INTEGER n = 5\n return " + c.expression +
                "\nend\nbranch hit(INTEGER x)\n interruptnz(t:eq(x, 2))\n return x\nend\n");
        TestObject& o = object({"MAIN:test"});
        uint32_t h = o.base->handle;
        // The object is passed twice in them, yet the expected "[1,2]" shows a single run: the
        // stop at x = 2 keeps its own result, drops 3 and 4, and also ends the calls on the second
        // handle.
        EXPECT_EQ(callByName(h, "go", {tempHandles(typeReferences, {h, h})}), c.value) << c.expression;
        moduleList.head = nullptr;
    }
}

}  // namespace
