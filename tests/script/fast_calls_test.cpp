// Calls with FLOAT and INTEGER parameters, arguments worked out on their
// paths, steps of locals and returns after a compared condition agree with
// their twins: one module compiled as usual, its twin with every fast form
// put back by the list of fast forms, called with the same arguments.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>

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

branch shift(INTEGER n, FLOAT x, y)
  INTEGER m = n
  REFERENCE me = self
  FLOAT f = mixed(x + 0.5, n - 1, 2, y, m) + listed(n + 1, x) + m
  return f + me.mixed(n - 1, x - 0.5, y, 2.5, m) + me.listed(x, 7) + m
end

branch mixed(INTEGER a, FLOAT b, FLOAT c, INTEGER d, e)
  e = e + 1
  b = b + 1.0
  return a * 1000.0 + b * 100.0 + c * 10.0 + d + e
end

branch listed(a, FLOAT b)
  a = a + 1
  b = b + 1.0
  return &[1] + &[2] + a + b
end

branch constants(a, b, c, d, e, f)
  if a == 3
    return 1
  endif
  if b < 0
    return 2
  endif
  if c > 1
    return 3
  endif
  if d <= -1
    return 4
  endif
  if e >= 4
    return 5
  endif
  if f <> 0
    return 6
  endif
  return 0
end

branch locals(a, b, c, d, e, f)
  if a == b
    return 1
  endif
  if b < c
    return 2
  endif
  if c > d
    return 3
  endif
  if d <= e
    return 4
  endif
  if e >= f
    return 5
  endif
  if f <> a
    return 6
  endif
  INTEGERS v = {1, 2, 3}
  INTEGER w = 3
  v[w] = w
  return echo(v[2] = a) + v[2] + v[1] + echo(w = a)
end

branch steps(x, n, y)
  FLOAT f = x
  INTEGER i = n
  f = f + y
  f = f - n
  i = i + n
  i = i - y
  x = x + y
  x = x - 0.5
  y = y * x
  if i == 3
    return f
  endif
  if f < x
    return i
  endif
  return x * 3.0 + y / f - i
end

branch compound(x, n, y)
  INTEGER i = n
  INTEGERS v = {7, -3, 2147483647}
  i += y
  i -= x
  v[1] += i
  v[2] -= n
  v[3] *= y
  i *= n
  v[1] /= y
  i /= x
  v[2] %= n
  i %= y
  v[4] += 1
  return i + v[1] * 3 + v[2] * 5 + v[3] * 7 + (i += 1)
end

branch compoundFloats(x, n, y)
  INTEGER i = n
  FLOATS w = {1.5, -0.0, 3e38}
  w[1] += x
  w[2] -= i
  w[3] *= y
  w[1] /= n
  w[2] %= x
  w[3] -= 0.5
  w[1] *= 2
  w[4] += 1.0
  return w[1] * 3.0 + w[2] * 5.0 + w[3] * 7.0
end

branch restep(x, n, y)
  INTEGER i = n
  INTEGERS v = {7, -3, 2147483647}
  FLOATS w = {1.5, -0.0, 3e38}
  v[1] = v[1] + i
  v[2] = v[2] - y
  v[3] = v[3] * x
  v[i] = v[i] / y
  v[2] = v[2] % n
  v[4] = v[4] + 1
  w[1] = w[1] + x
  w[2] = w[2] - i
  w[3] = w[3] * y
  w[i] = w[i] / n
  w[2] = w[2] % x
  w[1] = w[1] * 2
  w[3] = w[2] + 1.0
  return v[1] * 3 + v[2] * 5 + v[3] * 7 + w[1] * 3.0 + w[2] * 5.0 + w[3] * 7.0
end

branch joined(x, n, y)
  FLOATS w = {1.5, -0.0, 3e38}
  INTEGERS v = {7, 0, 2147483647}
  INTEGER k = 0
  while k < 4 and w[k] <> y or k == 0
    k += 1
  endwhile
  if x < y and w[n] > x or v[n] == 0
    return (x andf n) + k
  endif
  return (n orf y) + (x > 0 and y < 0) * 2 + (v[n] > 1 or w[n] < 0.0) * 4 + k
end

branch words(ATOM a, REFERENCE r, INTEGER n)
  REFERENCE kept = r
  a = 'q'
  r = nul
  n = n + 1
  return kept
end

branch wordsOf(x, y, z)
  return words(z, x, y)
end

branch atomOf(ATOM a, x, FLOAT f)
  return a
end

branch atomsOf(x, y, z)
  return atomOf(x, y, z)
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

std::string key(Value v) { return valueBitsKey(v); }

class FastCallsTest : public CompilerTest {
protected:
    // The source compiled as usual and, under another name, with every fast
    // form put back to its twin: an object of each, fast first.
    std::pair<uint32_t, uint32_t> twinObjects(const char* code, const char* fastName, const char* plainName) {
        compile(code, fastName);
        ScriptModule* plain = compile(code, plainName);
        for (Branch* b = plain->firstBranch; b; b = b->next) stripFastForms(b->body);
        EXPECT_EQ(log(), "");
        return {object({(std::string("MAIN:") + fastName).c_str()}).base->handle,
                object({(std::string("MAIN:") + plainName).c_str()}).base->handle};
    }
};

}  // namespace

TEST_F(FastCallsTest, CallsAgreeWithTheGenericHandlers) {
    auto [fast, generic] = twinObjects(source, "fast", "plain");
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float floats[] = {0.0f, -0.0f, 1.5f, -2.25f,      3e38f, -3e38f,
                            inf,  -inf,  testNaNs[0], 4.0f, testNaNs[1], testNaNs[2]};
    const int floatCount = int(std::size(floats));
    const int32_t ints[] = {0, 1, -1, 3, 4, 2147483647, -2147483647 - 1};
    std::mt19937 rng(44);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    // mix(x, n, y) and shift(n, x, y). shift's calls of several arguments
    // bind them straight into the parameters: steps and constants of the
    // other number type, converted values, an untyped parameter aliasing the
    // caller's local, and a callee reading "&", on self and through a reference.
    for (const char* name : {"mix", "shift"})
        for (int round = 0; round < 400; round++) {
            Value x = pick(4) ? tempFloat(floats[pick(floatCount)]) : tempInteger(ints[pick(7)]);
            Value n = pick(4) ? tempInteger(ints[pick(7)]) : tempFloat(floats[pick(floatCount)]);
            Value y = pick(2) ? tempInteger(ints[pick(7)]) : tempFloat(floats[pick(floatCount)]);
            bool mix = name[0] == 'm';
            Value first = mix ? x : n, second = mix ? n : x;
            std::string want = key(callValue(generic, name, {first, second, y}));
            ASSERT_EQ(key(callValue(fast, name, {first, second, y})), want) << name << " round " << round;
            tempReset();
        }
    // Returned arithmetic on call results, at the integer edges, on mixed
    // types and on NaNs of either sign on either side.
    const int returnedFloats[] = {8, 2, 10, 11};
    auto returned = [&](int k) { return k < 7 ? tempInteger(ints[k]) : tempFloat(floats[returnedFloats[k - 7]]); };
    for (const char* op : {"quotient", "remainder", "product"})
        for (int i = 0; i < 11; i++)
            for (int j = 0; j < 11; j++) {
                std::string want = key(callValue(generic, op, {returned(i), returned(j)}));
                ASSERT_EQ(key(callValue(fast, op, {returned(i), returned(j)})), want) << op << " " << i << " " << j;
                tempReset();
            }
    // Steps of FLOAT and INTEGER locals, compound steps of INTEGER locals and
    // of INTEGERS and FLOATS elements, elements stepped by themselves, returns after compared locals, and
    // comparisons of elements in range and out of it joined by "and", "or",
    // "andf" and "orf" as conditions and values.
    // Untyped parameters step the argument's own cell: each call gets fresh ones.
    // Zeros, FLT_MAX's neighbour, infinities, NaNs of both signs.
    const int floatEdges[] = {0, 1, 2, 4, 6, 7, 8, 10};
    constexpr int edgeFloats = int(std::size(floatEdges));
    constexpr int edges = edgeFloats + 7;
    auto edge = [&](int k) {
        return k < edgeFloats ? tempFloat(floats[floatEdges[k]]) : tempInteger(ints[k - edgeFloats]);
    };
    for (int x = 0; x < edges; x++)
        for (int n = 0; n < edges; n++)
            for (int y = 0; y < edges; y++) {
                std::string want = key(callValue(generic, "steps", {edge(x), edge(n), edge(y)}));
                ASSERT_EQ(key(callValue(fast, "steps", {edge(x), edge(n), edge(y)})), want) << x << " " << n << " " << y;
                for (const char* name : {"compound", "compoundFloats", "restep", "joined"}) {
                    want = key(callValue(generic, name, {edge(x), edge(n), edge(y)}));
                    ASSERT_EQ(key(callValue(fast, name, {edge(x), edge(n), edge(y)})), want)
                        << name << " " << x << " " << n << " " << y;
                }
                tempReset();
            }
    // Returns after a local compared with a literal INTEGER or with another local.
    for (const char* name : {"constants", "locals"})
        for (int round = 0; round < 400; round++) {
            int k[6];
            for (int& at : k) at = pick(edges);
            auto call = [&](uint32_t on) {
                return key(callValue(on, name, {edge(k[0]), edge(k[1]), edge(k[2]), edge(k[3]), edge(k[4]), edge(k[5])}));
            };
            std::string want = call(generic);
            ASSERT_EQ(call(fast), want) << name << " round " << round;
            tempReset();
        }
    // One-word parameters (ATOM, REFERENCE) read straight in from locals or
    // converted from the other types, and returned.
    const Value words[] = {tempAtom(atomIntern("w")), tempHandle(typeReference, fast), tempInteger(7),
                           tempFloat(floats[8]), Value{typeNone, nullptr}, tempHandle(typeReference, generic)};
    for (const char* name : {"wordsOf", "atomsOf"})
        for (int x = 0; x < 6; x++)
            for (int y = 0; y < 6; y++)
                for (int z = 0; z < 6; z++) {
                    std::string want = key(callValue(generic, name, {words[x], words[y], words[z]}));
                    ASSERT_EQ(key(callValue(fast, name, {words[x], words[y], words[z]})), want)
                        << name << " " << x << " " << y << " " << z;
                }
    tempReset();
    // Small whole numbers keep tak finite, as FLOATs and as INTEGERs converted.
    for (int round = 0; round < 60; round++) {
        Value a = tempFloat(float(pick(12))), b = tempInteger(pick(8)), c = tempFloat(float(pick(6)) - 2.0f);
        std::string want = key(callValue(generic, "tak", {a, b, c}));
        ASSERT_EQ(key(callValue(fast, "tak", {a, b, c})), want) << "round " << round;
        tempReset();
    }
}

// A direct call binds its arguments by a plan made for the parameter types
// of the branch it calls: one site calling branches of four modules in turn
// (typed one way, the other way, untyped, and typed as the first) binds as
// the general way does; so do calls of each count to six and of many
// arguments, calls of fewer or more arguments than parameters, and
// arguments read on paths (arithmetic, INTEGERS and FLOATS elements, in
// range and out of it) whose paths fail now and then. Calls with arguments
// that run script code read them in order and bind them as the general way
// does: an argument may write a later argument's local or the call's
// target, and a recursion may call the same site on branches of other
// parameter types while its arguments are read.
const char* const planSite = R"(
branch route(r, x, y)
  return r.f(x, 2, y) + r.f(y, x, 1.5) + r.f(-0.0, y, x) + r.f(x, y) + r.g(x) + r.g(2.5) + r.h()
end

branch many(a, b, c, INTEGER d, FLOAT e, f, INTEGER g, FLOAT h, i, INTEGER j, ATOM k, FLOAT l)
  return a + b * 2 + c * 3 + d * 5 + e * 7 + f * 11 + g * 13 + h * 17 + i * 19 + j * 23 + l
end

branch few(INTEGER a, FLOAT b, INTEGER c, FLOAT d)
  return a + b * 2 + c * 3 + d * 5
end

branch five(FLOAT a, INTEGER b, c, FLOAT d, INTEGER e)
  return a * 2 + b * 3 + c * 5 + d * 7 + e
end

branch six(INTEGER a, b, FLOAT c, ATOM d, INTEGER e, FLOAT f)
  return a + b * 2 + c * 3 + e * 5 + f * 7
end

branch paths(k, x, y)
  INTEGERS v = {5, -7, 2147483647}
  FLOATS w = {0.5, -0.0, 2.25}
  if k == 1
    return few(x * 2, y / 2, v[2], w[1])
  endif
  if k == 2
    return few(v[x], w[y], x - 1, v[3] + 1)
  endif
  if k == 3
    return five(w[3] * y, x + y, v[1], x, 3)
  endif
  if k == 4
    return few(y * 2, x, v[1] * x, y)
  endif
  if k == 5
    return many(v[1], y, 3, x, y, w[2], 2147483647, x, y, 1.5, 'k', y)
  endif
  if k == 6
    return eight(1, y, 3, x, 5, 6, v[1] * x, w[2] + y)
  endif
  return echo(v[2]) + echo(x * y)
end

branch echo(v)
  return v
end

branch eight(INTEGER a, b, c, d, e, f, INTEGER g, FLOAT h)
  return a + b * 2 + c * 3 + d * 5 + e * 7 + f * 11 + g * 13 + h * 17
end

branch id(v)
  return v
end

branch poke(a)
  a = a + 100
  return 1
end

branch retarget(a, b)
  a = b
  return 0.5
end

branch counted(a, b)
  return &[1] + b
end

branch texts(STRING a, FLOAT b)
  if a == 'ab'
    return b
  endif
  return 2
end

branch scripted(r, s, x, y)
  FLOAT u = 1.5
  REFERENCE q = r
  FLOAT t = five(id(x), y, x, id(y), 3) + few(poke(u), u, y - 1, u + 0.5)
  t = t + eight(1, y, 3, x, 5, 6, id(x), y) + six(id(1), y, x, id(y), 3, x)
  t = t + few(id(x), y) + few(id(y), x, 1, 2, 3) + counted(id(x), y) + texts(id('ab'), x) + texts(x, id(y))
  t = t + q.f(id(x), 2, y) + q.g(id(y)) + q.f(retarget(q, s), x, y) + q.g(x) + q.h()
  return t + rec(r, s, 3, x)
end

branch rec(r, s, INTEGER k, x)
  if k <= 0
    return 1
  endif
  return r.f(rec(s, r, k - 1, x), x, 2) + rec(s, r, k - 1, id(x))
end

branch manyOf(x, y)
  FLOAT s = many(x, y, 3, x, y, -0.0, 2147483647, x, y, 1.5, 'k', y)
  s = s + five(y, x, 2, 0.5, y) + five(x, 1, y, x - 1.0, x) + six(x, y, x, 'z', 3, y) + six(1, 2, 3.5, x, y, 2)
  return s + few(x, y) + few(y) + few(x, y, 7, x, 9, 10) + few(2, 2.5, y, x)
end
)";

TEST_F(FastCallsTest, ArgumentPlansFollowTheBranchCalled) {
    // Each with g of one parameter and h of none, called through the reference too.
    const std::string callees[] = {
        "branch f(INTEGER a, FLOAT b, c)\n  return a * 1000.0 + b * 10.0 + c\nend\nbranch g(FLOAT a)\n  return a\nend\n",
        "branch f(FLOAT a, b, INTEGER c)\n  return a - b * 3 + c\nend\nbranch g(INTEGER a)\n  return a\nend\n",
        "branch f(a, b, c)\n  return a + b + c\nend\nbranch g(a)\n  return a\nend\n",
        "branch f(INTEGER a, FLOAT b, c)\n  return a - b - c\nend\nbranch g(ATOM a)\n  return a\nend\n"};
    const char* const names[] = {"MAIN:pa", "MAIN:pb", "MAIN:pc", "MAIN:pd"};
    compile(planSite, "psite");
    ScriptModule* plain = compile(planSite, "pplain");
    for (Branch* b = plain->firstBranch; b; b = b->next) stripFastForms(b->body);
    uint32_t targets[4];
    for (int k = 0; k < 4; k++) {
        compile(callees[k] + "branch h()\n  return " + std::to_string(k) + "\nend\n", names[k] + 5);
        targets[k] = object({names[k]}).base->handle;
    }
    ASSERT_EQ(log(), "");
    uint32_t fast = object({"MAIN:psite"}).base->handle;
    uint32_t generic = object({"MAIN:pplain"}).base->handle;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Value edges[] = {tempInteger(0),          tempInteger(3),   tempInteger(2147483647),
                           tempInteger(-2147483647 - 1), tempFloat(-0.0f), tempFloat(3e38f),
                           tempFloat(inf),          tempFloat(std::nanf("")), tempAtom(atomIntern("q")),
                           Value{typeNone, nullptr}};
    std::mt19937 rng(52);
    for (int round = 0; round < 600; round++) {
        Value r = tempHandle(typeReference, targets[rng() % 4]);
        // INTEGERs first: a site whose path fails for another type goes the
        // general way from then on.
        uint32_t kinds = round < 300 ? 4 : 10;
        Value x = edges[rng() % kinds], y = edges[rng() % kinds];
        std::string want = key(callValue(generic, "route", {r, x, y}));
        ASSERT_EQ(key(callValue(fast, "route", {r, x, y})), want) << "round " << round;
        want = key(callValue(generic, "manyOf", {x, y}));
        ASSERT_EQ(key(callValue(fast, "manyOf", {x, y})), want) << "round " << round;
        Value q = tempHandle(typeReference, targets[rng() % 4]);
        want = key(callValue(generic, "scripted", {r, q, x, y}));
        ASSERT_EQ(key(callValue(fast, "scripted", {r, q, x, y})), want) << "round " << round;
        for (int k = 1; k <= 7; k++) {
            want = key(callValue(generic, "paths", {tempInteger(k), x, y}));
            ASSERT_EQ(key(callValue(fast, "paths", {tempInteger(k), x, y})), want) << "round " << round << " " << k;
        }
    }
    tempReset();
}

// Elements of REFERENCES, INSTANCES and ATOMS arrays passed to parameters
// of their own type are copied straight into them, on self and through a
// reference; an element of another type, out of range or of an array of
// another type goes the general way, which converts it: null, live and gone
// handles, positions in range, out of it and at the edges.
const char* const handleSite = R"(
branch pr(REFERENCE r)
  return r
end

branch ps(INSTANCE s, INTEGER n)
  return s
end

branch pa(ATOM a, REFERENCE r, INSTANCE s)
  return ARRAY{a, r, s}
end

branch site(REFERENCES list, INSTANCES insts, ATOMS names, INTEGER i, REFERENCE q)
  INTEGER j = i + 1
  ARRAY out = ARRAY{pr(list[i]), ps(insts[i], i), pa(names[i], list[j], insts[j]), pr(insts[i]), ps(list[i], j)}
  out = ARRAY{out, q.pr(list[j]), q.pa(names[2], list[i], insts[2]), pa(list[i], names[i], list[1]), pr(names[i])}
  return ARRAY{out, pr(list[i]) == list[i], ps(insts[j], 0) == insts[j]}
end
)";

TEST_F(FastCallsTest, HandleElementArgumentsAgreeWithTheGenericHandlers) {
    auto [fast, generic] = twinObjects(handleSite, "hfast", "hplain");
    const uint32_t handles[] = {fast, generic, 0, staleHandle()};
    const Atom names[] = {atomIntern("p"), 0, atomIntern("q")};
    const int32_t at[] = {1, 2, 3, 0, 4, -1, 2147483647, -2147483647 - 1};
    std::mt19937 rng(61);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    for (int round = 0; round < 300; round++) {
        Value list = tempHandles(typeReferences, {handles[pick(4)], handles[pick(4)], handles[pick(4)]});
        Value insts = tempHandles(typeInstances, {handles[pick(4)], handles[pick(4)], handles[pick(4)]});
        Value atoms = tempAtoms({names[pick(3)], names[pick(3)], names[pick(3)]});
        Value i = tempInteger(at[pick(8)]);
        Value q = tempHandle(typeReference, pick(2) ? fast : generic);
        std::string want = key(callValue(generic, "site", {list, insts, atoms, i, q}));
        ASSERT_EQ(key(callValue(fast, "site", {list, insts, atoms, i, q})), want) << "round " << round;
        tempReset();
    }
}

// Calls on self of no argument, of one and of two read straight into their
// parameters, from one site shared by classes whose branch of the name takes
// that count, fewer or more: short and long calls bind as the general way
// does, and so do one-argument recursions by a step, on either number type;
// a class's table made anew gives the sites its own branches.
const char* const countSite = R"(
branch site(x, y)
  return g() * 1000 + g(x) * 100 + g(x, y) * 10 + g(2.5, 7) + down(3) + fdown(x) + fdown(y)
end

branch down(INTEGER n)
  if n < 1
    return g(n)
  endif
  return down(n - 1) + 1
end

branch fdown(FLOAT x)
  if x < 1.0
    return x
  endif
  return fdown(x - 2.0) + 0.5
end
)";

TEST_F(FastCallsTest, SelfCallsOfEachCountAgreeOnBranchesOfOtherCounts) {
    const std::string callees[] = {"branch g()\n  return 4\nend\n",
                                   "branch g(INTEGER a)\n  return a + 1\nend\n",
                                   "branch g(FLOAT a, b)\n  return a * 2.0 + b\nend\n",
                                   "branch g(a)\n  return &[1]\nend\n"};
    compile(countSite, "csite");
    ScriptModule* plain = compile(countSite, "cplain");
    for (Branch* b = plain->firstBranch; b; b = b->next) stripFastForms(b->body);
    uint32_t fast[4], generic[4];
    for (int k = 0; k < 4; k++) {
        std::string name = "cg" + std::to_string(k), qualified = "MAIN:" + name;
        compile(callees[k], name.c_str());
        fast[k] = object({"MAIN:csite", qualified.c_str()}).base->handle;
        generic[k] = object({"MAIN:cplain", qualified.c_str()}).base->handle;
    }
    ASSERT_EQ(log(), "");
    // Finite numbers keep fdown's recursion short; the classes in turn at random.
    auto edge = [](uint32_t k) {
        const int32_t ints[] = {0, 5, -3, 2147483647};
        const float floats[] = {-0.0f, 6.5f, 11.0f};
        return k < 4 ? tempInteger(ints[k]) : k < 7 ? tempFloat(floats[k - 4]) : Value{typeNone, nullptr};
    };
    std::mt19937 rng(70);
    for (int round = 0; round < 400; round++) {
        int k = int(rng() % 4);
        uint32_t x = rng() % 8, y = rng() % 8;
        std::string want = key(callValue(generic[k], "site", {edge(x), edge(y)}));
        ASSERT_EQ(key(callValue(fast[k], "site", {edge(x), edge(y)})), want)
            << "round " << round << " class " << k << " " << x << " " << y;
        tempReset();
    }
    // Each object's table freed and one of the next callee made in its place:
    // the sites find the new table's branches.
    for (int k = 0; k < 4; k++) {
        std::string next = "MAIN:cg" + std::to_string((k + 1) % 4);
        for (auto [handle, site] : {std::pair{fast[k], "MAIN:csite"}, std::pair{generic[k], "MAIN:cplain"}}) {
            TestObject* o = testObjectOf(handle);
            branchTableFree(o->table);
            const Atom names[] = {atomIntern(site), atomIntern(next.c_str())};
            o->table = branchTableNew(names, 2);
        }
        for (uint32_t x = 0; x < 8; x++) {
            std::string want = key(callValue(generic[k], "site", {edge(x), edge(5)}));
            ASSERT_EQ(key(callValue(fast[k], "site", {edge(x), edge(5)})), want) << "table anew, class " << k << " " << x;
            tempReset();
        }
    }
}

// Every handler the binder installs over the games and the code above is
// either its node's generic handler or a listed fast form with that twin,
// and the corpus reaches every listed form; with fast forms off, the same
// code binds to the twins alone. Where the environment turned them off
// (TOLMI_NO_FAST_FORMS=1) only that side is checked.
TEST_F(FastCallsTest, EveryFastFormIsListedWithItsTwin) {
    namespace fs = std::filesystem;
    std::vector<std::string> sources = {source};
    for (const char* root : {TOLMI_FIXTURES "/games", TOLMI_FIXTURES "/../../games"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
            if (e.path().extension() == ".tme" && e.path().string().find("/broken/") == std::string::npos) {
                std::ifstream in(e.path(), std::ios::binary);
                sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
    ASSERT_GT(sources.size(), 20u);
    auto walk = [](auto& self, const CodeNode* n, auto& visit) -> void {
        for (; n; n = n->next) {
            visit(n);
            self(self, n->link, visit);
            self(self, n->childA, visit);
            self(self, n->childB, visit);
        }
    };
    int32_t strays = fastFormStrays();
    std::set<NodeHandler> met;
    int32_t fastNodes = 0;
    bool wasOn = fastFormsEnabled();
    std::vector<bool> sides = {false};
    if (wasOn) sides.insert(sides.begin(), true);
    for (bool on : sides) {
        fastFormsEnable(on);
        for (size_t i = 0; i < sources.size(); i++) {
            ScriptModule* m = compile(sources[i], (std::string(on ? "on" : "off") + std::to_string(i)).c_str());
            auto visit = [&](const CodeNode* n) {
                if (fastFormTwin(n->handler)) met.insert(n->handler);
                bool fast = fastFormTwin(n->handler) || n->intPath || n->floatPath || n->selfByConstant ||
                            n->argumentForm != argumentGeneral;
                if (!on) {
                    EXPECT_FALSE(fast) << "source " << i << " line " << n->sourceLine;
                }
                fastNodes += fast;
            };
            for (Branch* b = m->firstBranch; b; b = b->next) walk(walk, b->body, visit);
        }
    }
    fastFormsEnable(wasOn);
    EXPECT_EQ(fastFormStrays(), strays);
    if (!wasOn) return;
    EXPECT_GT(fastNodes, 1000);
    for (int32_t i = 0; i < fastHandlerFormCount(); i++)
        EXPECT_TRUE(met.count(fastHandlerFormAt(i).fast)) << fastHandlerFormAt(i).name << " never installed";
}
