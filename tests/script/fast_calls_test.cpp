// Calls with FLOAT and INTEGER parameters, arguments worked out on their
// paths and returns after a compared condition agree with the generic
// handlers: one module compiled as usual, its twin with every path and
// every form chosen at binding removed, called with the same arguments.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "compiler_test_support.h"
#include "script/calls.h"
#include "tests/script/fast_forms_support.h"

using namespace interptest;

namespace {

const char* const source = R"(
branch tak(FLOAT x, FLOAT y, FLOAT z)
  if y >= x
    return z
  endif
  return tak(tak(x - 1.0, y, z), tak(y - 1.0, z, x), tak(z - 1.0, x, y))
end

branch mix(FLOAT x, INTEGER n, y)
  if x < n
    return x * 2.0 - n
  endif
  return step(n - 1, x + 0.5, y) + step(n + 1, -x, y - 1)
end

branch step(INTEGER n, FLOAT x, y)
  if n > 3
    return x
  endif
  return y + x / n
end

branch echo(v)
  return v
end

branch quotient(a, b)
  return echo(a) / echo(b)
end

branch remainder(a, b)
  return echo(a) % echo(b)
end

branch product(a, b)
  return echo(a) * echo(b) - echo(b)
end
)";

std::string key(Value v) {
    if (v.type == typeFloat && v.payload && std::isnan(*valueFloatCell(v))) return "FLOAT nan";
    return std::to_string(v.type) + " " + renderValue(v);
}

class FastCallsTest : public CompilerTest {};

}  // namespace

TEST_F(FastCallsTest, CallsAgreeWithTheGenericHandlers) {
    compile(source, "fast");
    ScriptModule* plain = compile(source, "plain");
    for (Branch* b = plain->firstBranch; b; b = b->next) stripFastForms(b->body);
    ASSERT_EQ(log(), "");
    uint32_t fast = object({"MAIN:fast"}).base->handle;
    uint32_t generic = object({"MAIN:plain"}).base->handle;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float floats[] = {0.0f, -0.0f, 1.5f, -2.25f, 3e38f, -3e38f, inf, -inf, std::nanf(""), 4.0f};
    const int32_t ints[] = {0, 1, -1, 3, 4, 2147483647, -2147483647 - 1};
    std::mt19937 rng(44);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    for (int round = 0; round < 400; round++) {
        Value x = pick(4) ? tempFloat(floats[pick(10)]) : tempInteger(ints[pick(7)]);
        Value n = pick(4) ? tempInteger(ints[pick(7)]) : tempFloat(floats[pick(10)]);
        Value y = pick(2) ? tempInteger(ints[pick(7)]) : tempFloat(floats[pick(10)]);
        std::string want = key(callValue(generic, "mix", {x, n, y}));
        ASSERT_EQ(key(callValue(fast, "mix", {x, n, y})), want) << "round " << round;
        tempReset();
    }
    // Returned arithmetic on call results, at the integer edges and on mixed types.
    for (const char* op : {"quotient", "remainder", "product"})
        for (int i = 0; i < 7; i++)
            for (int j = 0; j < 9; j++) {
                Value a = tempInteger(ints[i]);
                Value b = j < 7 ? tempInteger(ints[j]) : j == 7 ? tempFloat(floats[8]) : tempFloat(floats[2]);
                std::string want = key(callValue(generic, op, {a, b}));
                ASSERT_EQ(key(callValue(fast, op, {a, b})), want) << op << " " << ints[i] << " " << j;
                ASSERT_EQ(key(callValue(fast, op, {b, a})), key(callValue(generic, op, {b, a}))) << op << " " << j;
                tempReset();
            }
    // Small whole numbers keep tak finite, as FLOATs and as INTEGERs converted.
    for (int round = 0; round < 60; round++) {
        Value a = tempFloat(float(pick(12))), b = tempInteger(pick(8)), c = tempFloat(float(pick(6)) - 2.0f);
        std::string want = key(callValue(generic, "tak", {a, b, c}));
        ASSERT_EQ(key(callValue(fast, "tak", {a, b, c})), want) << "round " << round;
        tempReset();
    }
}
