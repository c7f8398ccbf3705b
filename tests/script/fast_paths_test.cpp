// The fast forms agree with the twins they stand for (the integer, float
// and member paths, the assignments to members, elements and locals): random expressions over locals, constants at the wrapping edges,
// NaN and infinities, and members of objects of other classes, objects whose
// member has another type, lacks it, gains it at run time or is gone, each
// evaluated through a tree bound as usual and one with every path removed.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "interp_test_support.h"
#include "script/member_path.h"
#include "tests/diag_capture.h"
#include "tests/script/fast_forms_support.h"

using namespace interptest;

namespace {

// Type and bits, a NaN's sign and payload too.
std::string valueKey(Value v) { return valueBitsKey(v); }

CodeNode* memberOf(CodeNode* target, const char* name) {
    CodeNode* n = codeNodeNew(nodeKindMember);
    n->link = target;
    n->value = moduleConstAtom(harness.module, atomIntern(name));
    return bound(n);
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float floats[] = {0.0f,       -0.0f,      1.5f,       -2.25f,     3e38f, -3e38f, inf, -inf,
                        testNaNs[0], testNaNs[1], testNaNs[2], testNaNs[3], 1e-45f, 640.0f,
                        std::numeric_limits<float>::max()};
const int32_t ints[] = {0, 1, -1, 7, 2147483647, -2147483647 - 1, 65536, -3};
const std::vector<uint16_t> binaryOps = operatorsOf({ruleArithmetic, ruleComparison, ruleLogic, ruleDeciding});
const std::vector<uint16_t> logicOperators = operatorsOf({ruleLogic, ruleDeciding});

// Negation and the maths operators that keep INTEGERs (abs, sgn, sqr, the
// angle wrap) or turn them into FLOATs (sqrt, sin, exp, ...).
const std::vector<uint16_t> unaryOps = [] {
    std::vector<uint16_t> ops = {opIdNegate, opIdNegate};
    for (uint16_t op : operatorsOf({ruleUnaryMath})) ops.push_back(op);
    return ops;
}();

// Locals 0-1 FLOAT, 2-3 INTEGER, 4-7 REFERENCES to the objects.
struct Generator {
    std::mt19937 rng{44};
    int pick(int n) { return int(rng() % uint32_t(n)); }
    CodeNode* leaf() {
        switch (pick(5)) {
        case 0: return local(pick(4));
        case 1: return cFloat(floats[pick(int(std::size(floats)))]);
        case 2: return cInt(ints[pick(int(std::size(ints)))]);
        case 3: return memberOf(local(4 + pick(4)), pick(2) ? "X" : "Y");
        default: return selfMember(pick(2) ? "X" : "Y");
        }
    }
    CodeNode* expr(int depth) {
        if (depth == 0 || pick(3) == 0) return leaf();
        if (pick(6) == 0) return unary(unaryOps[pick(int(std::size(unaryOps)))], expr(depth - 1));
        CodeNode* a = expr(depth - 1);
        CodeNode* b = expr(depth - 1);
        return node(nodeKindBinary, nullptr, a, b, binaryOps[pick(int(std::size(binaryOps)))]);
    }
};

// Runs that printed a warning, over every test of the file: the warnings
// compared are not all empty.
int warnedRuns = 0;

// The generic tree first, then the fast one, from the same state each run:
// the same value and the same warnings (a member an object lacks), each
// run's counted anew. A failing path drops itself from the fast one.
template <typename Fill>
void expectSameBothWays(CodeNode* fast, CodeNode* generic, ExprRunner& r, int runs, int round, Fill fill) {
    DiagCapture capture;
    for (int run = 0; run < runs; run++) {
        fill();
        capture.take();
        std::string want = valueKey(r.eval(generic));
        std::string wantWarnings = capture.take();
        ASSERT_EQ(valueKey(r.eval(fast)), want) << "round " << round << " run " << run;
        ASSERT_EQ(capture.take(), wantWarnings) << "round " << round << " run " << run;
        warnedRuns += !wantWarnings.empty();
    }
}

// The tree make builds from g, and the same tree built from a copy of g
// with its fast forms put back to their twins.
template <typename Make>
std::pair<CodeNode*, CodeNode*> fastAndTwin(Generator& g, Make make) {
    Generator shape = g;
    CodeNode* fast = keep(make(g));
    CodeNode* generic = keep(make(shape));
    stripFastForms(generic);
    return {fast, generic};
}

class FastPathsTest : public InterpTest {
protected:
    FakeObject* objects[5];
    void SetUp() override {
        InterpTest::SetUp();
        objects[0] = &fakeObject(atomIntern("ball"), {{"X", typeFloat}, {"Y", typeFloat}});
        objects[1] = &fakeObject(atomIntern("other"), {{"N", typeInteger}, {"Y", typeFloat}, {"X", typeFloat}});
        objects[2] = &fakeObject(atomIntern("mixed"), {{"X", typeInteger}, {"Y", typeVector}});
        objects[3] = &fakeObject(atomIntern("bare"), {});
        objects[4] = &fakeObject(atomIntern("gone"), {{"X", typeFloat}});
        objectTableRemove(objects[4]->handle);
    }
    // Fresh values in the locals and the members; object 3 gains X now and then.
    void fill(ExprRunner& r, Generator& g) {
        for (int i = 0; i < 2; i++) r.frame.locals.data[i] = tempFloat(floats[g.pick(int(std::size(floats)))]);
        for (int i = 2; i < 4; i++) r.frame.locals.data[i] = tempInteger(ints[g.pick(int(std::size(ints)))]);
        for (int i = 4; i < 8; i++) {
            Value ref = tempReference();
            *valueHandleCell(ref) = objects[g.pick(5)]->handle;
            r.frame.locals.data[i] = ref;
        }
        for (int k = 0; k < 3; k++)
            for (int i = 0; i < variableSetCount(&objects[k]->members); i++) {
                Value m = variableSetValueAt(&objects[k]->members, i);
                if (m.type == typeFloat) *valueFloatCell(m) = floats[g.pick(int(std::size(floats)))];
                if (m.type == typeInteger) *valueIntegerCell(m) = ints[g.pick(int(std::size(ints)))];
            }
        if (g.pick(8) == 0 && variableSetFind(&objects[3]->members, atomIntern("X")) < 0)
            *valueFloatCell(variableSetAdd(&objects[3]->members, atomIntern("X"), typeFloat)) = 2.5f;
        r.frame.self = objects[g.pick(4)]->handle;
    }
};

}  // namespace

TEST_F(FastPathsTest, ExpressionsAgreeWithTheGenericHandlers) {
    Generator g;
    int before = warnedRuns;
    for (int round = 0; round < 400; round++) {
        Generator shape = g;  // the same tree twice
        CodeNode* fast = keep(g.expr(3));
        CodeNode* generic = keep(shape.expr(3));
        stripFastForms(generic);
        ExprRunner r(8);
        ASSERT_NO_FATAL_FAILURE(expectSameBothWays(fast, generic, r, 6, round, [&] { fill(r, g); }));
    }
    EXPECT_GT(warnedRuns - before, 50);
}

// "and", "or", "xor", "andf" and "orf" over the generator's expressions, the left
// deciding about half the time: where the right may warn (a member read
// through a REFERENCE), call or convert to a handle, it runs as the twin runs
// it; where it is quiet the left decides alone, on the integer path and in
// the handler.
TEST_F(FastPathsTest, LogicWhoseLeftDecidesAgreesWithTheGenericHandlers) {
    Generator g;
    int shortForms = 0, before = warnedRuns;
    for (int round = 0; round < 600; round++) {
        uint16_t op = logicOperators[g.pick(int(logicOperators.size()))];
        auto make = [&](Generator& from) {
            // A comparison of a number local on the left: 0 or 1 as the values fall.
            CodeNode* left = node(nodeKindBinary, nullptr, local(from.pick(4)), from.leaf(), opIdLess);
            CodeNode* right = from.pick(3) ? from.expr(2) : node(nodeKindBinary, nullptr, from.expr(1),
                                                                  from.expr(1), op);
            return node(nodeKindBinary, nullptr, left, right, op);
        };
        auto [fast, generic] = fastAndTwin(g, make);
        shortForms += fastFormTwin(fast->handler) != nullptr;
        ExprRunner r(8);
        ASSERT_NO_FATAL_FAILURE(expectSameBothWays(fast, generic, r, 6, round, [&] { fill(r, g); }));
    }
    // Where the environment turned the fast forms off, the twins alone run.
    if (fastFormsEnabled()) {
        EXPECT_GT(shortForms, 60);
    } else {
        EXPECT_EQ(shortForms, 0);
    }
    EXPECT_GT(warnedRuns - before, 50);
}

// Every binary operator on every pair of the NaNs, each operand a local, a
// constant, a member, a FLOATS element or a negated local, and every unary
// operator and conversion on each NaN: each form gives the bits its twin
// gives, and arithmetic passes on the left NaN, quieted.
TEST_F(FastPathsTest, NaNOperandsGiveTheSameBitsEveryWay) {
    const std::vector<uint16_t> ops = operatorsOf({ruleArithmetic, ruleChoice, ruleComparison, ruleLogic});
    Value floatArray = moduleConstCell(harness.module, typeFloats);
    auto* elements = valueTypedCell<float>(floatArray);
    arrayPrepare(*elements, 2);
    // Locals 0 and 1 hold the left and the right NaN, as do ball's X and Y
    // through local 4 and the elements of local 5; a negated local holds the
    // NaN of the other sign.
    auto operand = [&](int shape, int side, float nan) {
        switch (shape) {
        case 0: return local(side);
        case 1: return cFloat(nan);
        case 2: return memberOf(local(4), side ? "Y" : "X");
        case 3: return node(nodeKindBinary, nullptr, local(5), cInt(1 + side), opIdSubscript);
        default: return unary(opIdNegate, local(side));
        }
    };
    constexpr int shapes = 5;
    ExprRunner r(8);
    auto put = [&](int left, float a, int right, float b) {
        r.frame.locals.data[0] = tempFloat(left == 4 ? -a : a);
        r.frame.locals.data[1] = tempFloat(right == 4 ? -b : b);
        Value ref = tempReference();
        *valueHandleCell(ref) = objects[0]->handle;
        r.frame.locals.data[4] = ref;
        r.frame.locals.data[5] = floatArray;
        *valueFloatCell(member(*objects[0], "X")) = elements->data[0] = a;
        *valueFloatCell(member(*objects[0], "Y")) = elements->data[1] = b;
    };
    for (uint16_t op : ops)
        for (float a : testNaNs)
            for (float b : testNaNs)
                for (int left = 0; left < shapes; left++)
                    for (int right = 0; right < shapes; right++) {
                        auto make = [&] {
                            return node(nodeKindBinary, nullptr, operand(left, 0, a), operand(right, 1, b), op);
                        };
                        CodeNode* fast = keep(make());
                        CodeNode* generic = keep(make());
                        stripFastForms(generic);
                        put(left, a, right, b);
                        std::string want = valueKey(r.eval(generic));
                        std::string got = valueKey(r.eval(fast));
                        ASSERT_EQ(got, want) << "op " << op << " shapes " << left << " " << right << " bits "
                                             << floatBitsKey(a) << " " << floatBitsKey(b);
                        if (op >= opIdSub && op <= opIdMod) {
                            float quiet = std::bit_cast<float>(std::bit_cast<uint32_t>(a) | 0x00400000u);
                            ASSERT_EQ(got, valueKey(tempFloat(quiet))) << "op " << op;
                        }
                        tempReset();
                        r.frame.locals = *tempValueArray(8);  // the reset took the frame's locals
                    }
    // The unary operators, and a NaN converted to INTEGER and FLOAT.
    for (float a : testNaNs)
        for (int shape = 0; shape < shapes; shape++)
            for (int k = 0; k < int(std::size(unaryOps)) + 2; k++) {
                auto make = [&] {
                    CodeNode* e = operand(shape, 0, a);
                    if (k < int(std::size(unaryOps))) return unary(unaryOps[k], e);
                    uint16_t type = uint16_t(k == int(std::size(unaryOps)) ? typeInteger : typeFloat);
                    return node(nodeKindConstruct, nullptr, nullptr, e, type);
                };
                CodeNode* fast = keep(make());
                CodeNode* generic = keep(make());
                stripFastForms(generic);
                put(shape, a, 0, a);
                std::string want = valueKey(r.eval(generic));
                ASSERT_EQ(valueKey(r.eval(fast)), want)
                    << "unary " << k << " shape " << shape << " bits " << floatBitsKey(a);
                tempReset();
                r.frame.locals = *tempValueArray(8);
            }
}

TEST_F(FastPathsTest, MemberAssignmentsAgreeWithTheGenericHandlers) {
    Generator g;
    for (int round = 0; round < 300; round++) {
        const char* name = g.pick(2) ? "X" : "Y";
        Generator shape = g;
        CodeNode* fast = keep(assign(memberOf(local(4), name), g.expr(2)));
        CodeNode* generic = keep(assign(memberOf(local(4), name), shape.expr(2)));
        stripFastForms(generic);
        CodeNode* read = keep(memberOf(local(4), name));
        stripFastForms(read);
        ExprRunner r(8);
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            // The source reads no script state it writes: each tree runs
            // from the member's value before.
            Value cell = r.eval(read);
            char before[16] = {};
            bool scalar = cell.payload && cell.type > typeNone && cell.type <= typeInstance;
            if (scalar) memcpy(before, cell.payload, size_t(valueSizeByType[cell.type]));
            std::string want = valueKey(r.eval(generic));
            std::string wantCell = valueKey(r.eval(read));
            if (scalar) memcpy(cell.payload, before, size_t(valueSizeByType[cell.type]));
            ASSERT_EQ(valueKey(r.eval(fast)), want) << "round " << round << " run " << run;
            ASSERT_EQ(valueKey(r.eval(read)), wantCell) << "round " << round << " run " << run;
        }
    }
}

// "local.Name" read by the fast form and its twin: the same cell (or none)
// whatever the local holds (a number, a null, stale or live reference) and
// whatever the object has (the member, one of another type, none, one gained
// at run time); a name no object has takes the twin's way.
TEST_F(FastPathsTest, MemberReadsThroughALocalAgreeWithTheGenericHandler) {
    Generator g;
    const char* names[] = {"X", "Y", "N", "Absent"};
    for (int round = 0; round < 200; round++) {
        int32_t slot = g.pick(3) ? 4 + g.pick(4) : g.pick(4);
        const char* name = names[g.pick(4)];
        CodeNode* fast = keep(memberOf(local(slot), name));
        ASSERT_EQ(fast->handler, installedForm(nodeMemberOfLocal));
        CodeNode* generic = keep(memberOf(local(slot), name));
        stripFastForms(generic);
        ASSERT_EQ(generic->handler, nodeMember);
        ExprRunner r(8);
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            if (g.pick(4) == 0) *valueHandleCell(r.frame.locals.data[4]) = g.pick(2) ? 0 : objects[4]->handle;
            Value want = r.eval(generic);
            Value got = r.eval(fast);
            ASSERT_EQ(valueKey(got), valueKey(want)) << "round " << round << " run " << run;
            ASSERT_EQ(got.payload, want.payload) << "round " << round << " run " << run;
        }
    }
}

// "a[i] = e" on an INTEGERS or FLOATS local, as a statement (its value
// unread) and as an expression: positions in range, out of it and at the
// wrapping edges, constant, in a local or computed, sources of every type
// the generator makes.
TEST_F(FastPathsTest, ElementAssignmentsAgreeWithTheGenericHandlers) {
    Generator g;
    Value integers = moduleConstCell(harness.module, typeIntegers);
    arrayPrepare(*valueTypedCell<int32_t>(integers), 5);
    Value floatArray = moduleConstCell(harness.module, typeFloats);
    arrayPrepare(*valueTypedCell<float>(floatArray), 5);
    int locals = 0;
    for (int round = 0; round < 400; round++) {
        Value array = g.pick(2) ? integers : floatArray;
        auto reset = [&] {
            for (int32_t i = 0; i < 5; i++)
                if (array.type == typeIntegers)
                    valueTypedCell<int32_t>(array)->data[i] = 100 + i;
                else
                    valueTypedCell<float>(array)->data[i] = 0.5f + float(i);
        };
        Generator shape = g;
        auto element = [](Generator& from) {
            int kind = from.pick(3);
            CodeNode* at = kind == 0 ? cInt(1 + from.pick(6)) : kind == 1 ? local(2 + from.pick(2)) : from.expr(1);
            CodeNode* source = from.expr(2);
            return assign(node(nodeKindBinary, nullptr, local(8), at, opIdSubscript), source);
        };
        CodeNode* statement = keep(element(g));
        codeStatementsBind(statement);
        ASSERT_TRUE(statement->handler == installedForm(nodeAssignElementUnread) ||
                    statement->handler == nodeAssignElementLocals);
        locals += statement->handler == nodeAssignElementLocals;
        Generator again = shape;
        CodeNode* expression = keep(element(again));
        ASSERT_EQ(expression->handler, installedForm(nodeAssignElement));
        CodeNode* generic = keep(element(shape));
        stripFastForms(generic);
        ExprRunner r(9);
        DiagCapture capture;
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            // Positions in the INTEGER locals, in range and just out of it.
            if (g.pick(2))
                for (int i = 2; i < 4; i++) *valueIntegerCell(r.frame.locals.data[i]) = g.pick(7);
            r.frame.locals.data[8] = array;
            reset();
            capture.take();
            std::string want = valueKey(r.eval(generic));
            std::string wantCells = valueKey(array);
            std::string wantWarnings = capture.take();
            reset();
            ASSERT_EQ(valueKey(r.eval(expression)), want) << "round " << round << " run " << run;
            ASSERT_EQ(valueKey(array), wantCells) << "round " << round << " run " << run;
            ASSERT_EQ(capture.take(), wantWarnings) << "round " << round << " run " << run;
            reset();
            Value scratch;
            statement->handler(&scratch, &r.frame, statement);
            ASSERT_EQ(valueKey(array), wantCells) << "round " << round << " run " << run;
            ASSERT_EQ(capture.take(), wantWarnings) << "round " << round << " run " << run;
        }
    }
    if (fastFormsEnabled()) {
        EXPECT_GT(locals, 20);
    } else {
        EXPECT_EQ(locals, 0);
    }
}

// "x = e", "x = x + e", "x = x - e", "x += e" and "x -= e" on the FLOAT and
// INTEGER locals, as statements and as expressions: the local's cell and the
// result agree.
TEST_F(FastPathsTest, LocalAssignmentsAgreeWithTheGenericHandlers) {
    Generator g;
    for (int round = 0; round < 500; round++) {
        int32_t slot = g.pick(4);
        int shape = g.pick(5);
        bool unread = g.pick(2);
        auto make = [&](Generator& from) {
            CodeNode* source = from.expr(2);
            if (shape >= 3)
                return node(nodeKindBinary, nullptr, local(slot), source, shape == 3 ? opIdAddAssign : opIdSubAssign);
            if (shape > 0)
                source = node(nodeKindBinary, nullptr, local(slot), source, shape == 1 ? opIdAdd : opIdSub);
            CodeNode* a = assign(local(slot), source);
            if (unread) codeStatementsBind(a);
            return a;
        };
        auto [fast, generic] = fastAndTwin(g, make);
        NodeHandler twin = shape == 3 ? opAddAssign : shape == 4 ? opSubAssign : nodeAssign;
        // "+=" and "-=" step in place only where the operand is on a path.
        bool stepsInPlace = fastFormsEnabled() && (shape < 3 || fast->childB->intPath || fast->childB->floatPath);
        ASSERT_EQ(fast->handler != twin, stepsInPlace);
        ASSERT_EQ(generic->handler, twin);
        ExprRunner r(8);
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            Value cell = r.frame.locals.data[slot];
            uint32_t before;
            memcpy(&before, cell.payload, 4);
            std::string want = valueKey(r.eval(generic));
            std::string wantCell = valueKey(cell);
            memcpy(cell.payload, &before, 4);
            std::string got = valueKey(r.eval(fast));
            // A statement's result is not read.
            if (!unread || shape >= 3) {
                ASSERT_EQ(got, want) << "round " << round << " run " << run;
            }
            ASSERT_EQ(valueKey(cell), wantCell) << "round " << round << " run " << run;
        }
    }
}

// "x op= e" on the FLOAT and INTEGER locals and on an INTEGERS or FLOATS
// element, as statements and as expressions, for the five compound
// operators: the result (read where the node is an expression), the local's
// cell and the array's elements agree.
TEST_F(FastPathsTest, CompoundStepsAgreeWithTheGenericHandlers) {
    const std::vector<uint16_t> steps = operatorsOf({ruleCompound});
    Generator g;
    Value integers = moduleConstCell(harness.module, typeIntegers);
    auto* cells = valueTypedCell<int32_t>(integers);
    arrayPrepare(*cells, 5);
    Value floatArray = moduleConstCell(harness.module, typeFloats);
    auto* floatCells = valueTypedCell<float>(floatArray);
    arrayPrepare(*floatCells, 5);
    int installed = 0;
    for (int round = 0; round < 800; round++) {
        uint16_t op = steps[g.pick(int(std::size(steps)))];
        int32_t slot = g.pick(4);
        bool element = g.pick(2);
        bool unread = g.pick(2);
        Value array = g.pick(2) ? integers : floatArray;
        auto make = [&](Generator& from) {
            CodeNode* target = nullptr;
            if (element) {
                CodeNode* at = from.pick(3) ? cInt(from.pick(7)) : from.expr(1);
                target = node(nodeKindBinary, nullptr, local(8), at, opIdSubscript);
            } else {
                target = local(slot);
            }
            CodeNode* n = node(nodeKindBinary, nullptr, target, from.expr(2), op);
            if (unread) codeStatementsBind(n);
            return n;
        };
        auto [fast, generic] = fastAndTwin(g, make);
        ASSERT_EQ(generic->handler, operatorHandlers[op]);
        ASSERT_TRUE(fast->handler == generic->handler || fastFormTwin(fast->handler) == generic->handler);
        installed += fast->handler != generic->handler;
        ExprRunner r(9);
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            r.frame.locals.data[8] = array;
            uint32_t seed[5];
            for (uint32_t& at : seed)
                if (array.type == typeIntegers)
                    memcpy(&at, &ints[g.pick(int(std::size(ints)))], 4);
                else
                    memcpy(&at, &floats[g.pick(int(std::size(floats)))], 4);
            void* data = array.type == typeIntegers ? static_cast<void*>(cells->data) : floatCells->data;
            Value cell = r.frame.locals.data[slot];
            uint32_t before;
            memcpy(&before, cell.payload, 4);
            memcpy(data, seed, sizeof seed);
            std::string want = valueKey(r.eval(generic));
            std::string wantCell = valueKey(cell) + " " + valueKey(array);
            memcpy(cell.payload, &before, 4);
            memcpy(data, seed, sizeof seed);
            std::string got = valueKey(r.eval(fast));
            // A statement's result is not read.
            if (!unread) {
                ASSERT_EQ(got, want) << "round " << round << " run " << run;
            }
            ASSERT_EQ(valueKey(cell) + " " + valueKey(array), wantCell) << "round " << round << " run " << run;
        }
    }
    if (fastFormsEnabled()) {
        EXPECT_GT(installed, 100);
    } else {
        EXPECT_EQ(installed, 0);
    }
}

// "INTEGER x = e" and "FLOAT x = e" on a local: the value handed out and the
// local's cell after, sources of every type the generator makes, the source
// reading the local it declares.
TEST_F(FastPathsTest, DeclarationsAgreeWithTheGenericHandlers) {
    Generator g;
    const uint32_t types[] = {typeInteger, typeFloat};
    for (int round = 0; round < 300; round++) {
        uint32_t type = types[g.pick(2)];
        Generator shape = g;
        CodeNode* fast = keep(assign(declareLocal(g.pick(4), type), g.expr(3)));
        CodeNode* generic = keep(assign(declareLocal(shape.pick(4), type), shape.expr(3)));
        bool leaf = fast->childB->handler == nodeConstant || fast->childB->handler == nodeLocal;
        NodeHandler form = type == typeInteger ? (leaf ? nodeAssignDeclaredIntegerLeaf : nodeAssignDeclaredInteger)
                                               : (leaf ? nodeAssignDeclaredFloatLeaf : nodeAssignDeclaredFloat);
        ASSERT_EQ(fast->handler, installedForm(form));
        stripFastForms(generic);
        ExprRunner r(8);
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            Value before = r.frame.locals.data[fast->childA->slot];
            std::string want = valueKey(r.eval(generic));
            std::string wantLocal = valueKey(r.frame.locals.data[fast->childA->slot]);
            r.frame.locals.data[fast->childA->slot] = before;
            ASSERT_EQ(valueKey(r.eval(fast)), want) << "round " << round << " run " << run;
            ASSERT_EQ(valueKey(r.frame.locals.data[fast->childA->slot]), wantLocal) << "round " << round;
        }
    }
}

// "ATOM x = a[i]" and "REFERENCE x = a[i]" on a local: the value handed out
// and the local's cell after, for arrays of the declared type and of the
// other, a gone object among the handles, positions in range, out of it and
// at the wrapping edges, and the position read from the local declared.
TEST_F(FastPathsTest, ElementDeclarationsAgreeWithTheGenericHandlers) {
    Generator g;
    Value refs = moduleConstCell(harness.module, typeReferences);
    auto* handles = valueTypedCell<uint32_t>(refs);
    arrayPrepare(*handles, 3);
    for (int32_t i = 0; i < 3; i++) handles->data[i] = objects[i == 1 ? 4 : i]->handle;
    Value atoms = moduleConstCell(harness.module, typeAtoms);
    auto* names = valueTypedCell<Atom>(atoms);
    arrayPrepare(*names, 3);
    for (int32_t i = 0; i < 3; i++) names->data[i] = atomIntern(i == 0 ? "one" : i == 1 ? "two" : "three");
    const uint32_t types[] = {typeReference, typeAtom};
    const int32_t at[] = {1, 2, 3, 0, 4, -1, 2147483647, -2147483647 - 1};
    for (int round = 0; round < 200; round++) {
        uint32_t type = types[g.pick(2)];
        int32_t slot = 2 + g.pick(2);
        int container = 8 + g.pick(2);
        int32_t position = at[g.pick(int(std::size(at)))];
        int positionKind = g.pick(3);
        auto make = [&] {
            CodeNode* p = positionKind == 0 ? cInt(position) : local(positionKind == 1 ? 2 : slot);
            return assign(declareLocal(slot, type), node(nodeKindBinary, nullptr, local(container), p, opIdSubscript));
        };
        CodeNode* fast = keep(make());
        CodeNode* generic = keep(make());
        ASSERT_EQ(fast->handler, installedForm(nodeAssignDeclared));
        stripFastForms(generic);
        ExprRunner r(10);
        for (int run = 0; run < 3; run++) {
            fill(r, g);
            r.frame.locals.data[2] = tempInteger(at[g.pick(int(std::size(at)))]);
            r.frame.locals.data[8] = refs;
            r.frame.locals.data[9] = atoms;
            Value before = r.frame.locals.data[slot];
            std::string want = valueKey(r.eval(generic));
            std::string wantLocal = valueKey(r.frame.locals.data[slot]);
            r.frame.locals.data[slot] = before;
            ASSERT_EQ(valueKey(r.eval(fast)), want) << "round " << round << " run " << run;
            ASSERT_EQ(valueKey(r.frame.locals.data[slot]), wantLocal) << "round " << round;
        }
    }
}

namespace {

// Element reads and writes of FLOATS and INTEGERS held in locals, in members
// of the running object and in members through a REFERENCE local; members
// of the other type, missing members, a gone object, a non-array local, and
// positions in range, out of it, at the wrapping edges and FLOAT.
class ElementPathsTest : public InterpTest {
protected:
    FakeObject* objects[4];
    void SetUp() override {
        InterpTest::SetUp();
        objects[0] = &fakeObject(atomIntern("holder"), {{"F", typeFloats}, {"I", typeIntegers}});
        objects[1] = &fakeObject(atomIntern("swapped"), {{"I", typeFloats}, {"N", typeInteger}, {"F", typeIntegers}});
        objects[2] = &fakeObject(atomIntern("bare"), {});
        objects[3] = &fakeObject(atomIntern("gone"), {{"F", typeFloats}});
        objectTableRemove(objects[3]->handle);
    }
    // Locals: 0 FLOATS, 1 INTEGERS, 2 REFERENCE, 3 INTEGER, 4 FLOAT position.
    void fill(ExprRunner& r, Generator& g) {
        auto floatsOf = [&](Value v) {
            auto* a = valueTypedCell<float>(v);
            arrayPrepare(*a, 3);
            for (int32_t i = 0; i < 3; i++) a->data[i] = floats[g.pick(int(std::size(floats)))];
        };
        auto intsOf = [&](Value v) {
            auto* a = valueTypedCell<int32_t>(v);
            arrayPrepare(*a, 3);
            for (int32_t i = 0; i < 3; i++) a->data[i] = ints[g.pick(int(std::size(ints)))];
        };
        Value f = tempFloats(), i = tempIntegers();
        floatsOf(f);
        intsOf(i);
        r.frame.locals.data[0] = f;
        r.frame.locals.data[1] = i;
        Value ref = tempReference();
        *valueHandleCell(ref) = objects[g.pick(4)]->handle;
        r.frame.locals.data[2] = ref;
        r.frame.locals.data[3] = tempInteger(ints[g.pick(int(std::size(ints)))]);
        r.frame.locals.data[4] = tempFloat(2.5f);
        for (int k = 0; k < 2; k++)
            for (int32_t m = 0; m < variableSetCount(&objects[k]->members); m++) {
                Value v = variableSetValueAt(&objects[k]->members, m);
                if (v.type == typeFloats) floatsOf(v);
                if (v.type == typeIntegers) intsOf(v);
            }
        r.frame.self = objects[g.pick(3)]->handle;
    }
    // The generic tree, then the fast one, each from the same values: the
    // containers' elements after agree.
    void expectSameCells(CodeNode* fast, CodeNode* generic, Generator& g, int round) {
        ExprRunner r(5);
        for (int run = 0; run < 4; run++) {
            Generator values = g;
            fill(r, g);
            r.eval(generic);
            std::string wantCells = contents(r);
            fill(r, values);
            r.eval(fast);
            ASSERT_EQ(contents(r), wantCells) << "round " << round << " run " << run;
        }
    }
    // Every element the containers hold, by bits.
    std::string contents(ExprRunner& r) {
        std::string s;
        auto add = [&](Value v) {
            if (!valueIsArrayType(v.type) || !v.payload) return;
            const ArrayCell* c = valueArrayCell(v);
            for (int32_t i = 0; i < c->count; i++) {
                uint32_t bits;
                memcpy(&bits, static_cast<const char*>(c->data) + 4 * i, 4);
                s += std::to_string(bits) + " ";
            }
            s += "| ";
        };
        add(r.frame.locals.data[0]);
        add(r.frame.locals.data[1]);
        for (int k = 0; k < 2; k++)
            for (int32_t m = 0; m < variableSetCount(&objects[k]->members); m++)
                add(variableSetValueAt(&objects[k]->members, m));
        return s;
    }
};

struct ElementGenerator : Generator {
    CodeNode* container() {
        const char* name = pick(2) ? "F" : "I";
        switch (pick(5)) {
        case 0: return local(pick(2));
        case 1: return memberOf(local(2), name);
        case 2: return selfMember(name);
        case 3: return local(3);
        default: return memberOf(local(2), "N");
        }
    }
    CodeNode* position() {
        static const int32_t at[] = {1, 2, 3, 0, 4, -1, 2147483647, -2147483647 - 1};
        switch (pick(4)) {
        case 0: return local(3);
        case 1: return local(4);
        default: return cInt(at[pick(int(std::size(at)))]);
        }
    }
    CodeNode* element() { return node(nodeKindBinary, nullptr, container(), position(), opIdSubscript); }
    // The element inside the forms that read it: arithmetic, comparisons
    // (of two elements too, whose containers hold FLOATS in one run and
    // INTEGERS in the next), "and", "or", "not", negation, and beside the
    // count of a container.
    CodeNode* reading() {
        static const std::vector<uint16_t> comparisons = operatorsOf({ruleComparison});
        CodeNode* e = element();
        switch (pick(9)) {
        case 0: return e;
        case 8: return node(nodeKindBinary, nullptr, e, element(), comparisons[pick(int(comparisons.size()))]);
        case 7: return node(nodeKindBinary, nullptr, unary(opIdCount, container()), e, opIdSub);
        case 1: return node(nodeKindBinary, nullptr, e, cFloat(floats[pick(int(std::size(floats)))]), opIdAdd);
        case 2: return node(nodeKindBinary, nullptr, e, element(), opIdMul);
        case 3: return node(nodeKindBinary, nullptr, e, cFloat(0.5f), opIdLess);
        case 4: {
            return node(nodeKindBinary, nullptr, node(nodeKindBinary, nullptr, e, cInt(2), opIdGreater),
                        node(nodeKindBinary, nullptr, element(), cFloat(-1.0f), opIdLess),
                        logicOperators[pick(int(logicOperators.size()))]);
        }
        case 5: return unary(opIdNot, e);
        default: return unary(opIdNegate, e);
        }
    }
};

}  // namespace

TEST_F(ElementPathsTest, ReadsAgreeWithTheGenericHandlers) {
    ElementGenerator g;
    for (int round = 0; round < 400; round++) {
        ElementGenerator shape = g;
        CodeNode* fast = keep(g.reading());
        CodeNode* generic = keep(shape.reading());
        stripFastForms(generic);
        ExprRunner r(5);
        ASSERT_NO_FATAL_FAILURE(expectSameBothWays(fast, generic, r, 6, round, [&] { fill(r, g); }));
    }
}

TEST_F(ElementPathsTest, WritesAgreeWithTheGenericHandlers) {
    ElementGenerator g;
    for (int round = 0; round < 400; round++) {
        ElementGenerator shape = g;
        auto write = [](ElementGenerator& from) {
            CodeNode* target = from.element();
            return assign(target, from.pick(2) ? from.reading() : from.leaf());
        };
        CodeNode* fast = keep(write(g));
        CodeNode* generic = keep(write(shape));
        stripFastForms(generic);
        bool statement = g.pick(2);
        if (statement) codeStatementsBind(fast);
        ExprRunner r(5);
        for (int run = 0; run < 4; run++) {
            Generator values = g;
            fill(r, g);
            std::string want = valueKey(r.eval(generic));
            std::string wantCells = contents(r);
            fill(r, values);
            std::string got = valueKey(r.eval(fast));
            if (!statement) {
                ASSERT_EQ(got, want) << "round " << round << " run " << run;
            }
            ASSERT_EQ(contents(r), wantCells) << "round " << round << " run " << run;
        }
    }
}

// An element set from an element as a statement, of the same type and of
// the other, one cell or two, in range and out of it: the cells after agree
// with the twin's.
TEST_F(ElementPathsTest, AnElementCopiedFromAnElementAgreesWithTheGenericHandlers) {
    ElementGenerator g;
    int installed = 0;
    for (int round = 0; round < 400; round++) {
        ElementGenerator shape = g;
        CodeNode* fast = keep(assign(g.element(), g.element()));
        CodeNode* generic = keep(assign(shape.element(), shape.element()));
        stripFastForms(generic);
        codeStatementsBind(fast);
        installed += fast->handler == nodeAssignElementCopy;
        ASSERT_NO_FATAL_FAILURE(expectSameCells(fast, generic, g, round));
    }
    if (fastFormsEnabled()) {
        EXPECT_GT(installed, 100);
    } else {
        EXPECT_EQ(installed, 0);
    }
}

// "e = e op x" as a statement on one element read twice, over the
// containers and positions above, every arithmetic operator and sources of
// each kind, beside the same with two different subscripts: the cells after
// agree with the twin's.
TEST_F(ElementPathsTest, AnElementSteppedByItselfAgreesWithTheGenericHandlers) {
    const std::vector<uint16_t> ops = operatorsOf({ruleArithmetic});
    ElementGenerator g;
    int installed = 0;
    for (int round = 0; round < 600; round++) {
        uint16_t op = ops[g.pick(int(ops.size()))];
        bool same = g.pick(4) != 0;
        auto step = [&](ElementGenerator& from) {
            ElementGenerator twice = from;
            CodeNode* target = from.element();
            CodeNode* again = same ? twice.element() : from.element();
            CodeNode* by = from.pick(2) ? from.reading() : from.leaf();
            return assign(target, node(nodeKindBinary, nullptr, again, by, op));
        };
        ElementGenerator shape = g;
        CodeNode* fast = keep(step(g));
        CodeNode* generic = keep(step(shape));
        stripFastForms(generic);
        codeStatementsBind(fast);
        installed += fast->handler == elementAssignStepForms[op];
        ASSERT_NO_FATAL_FAILURE(expectSameCells(fast, generic, g, round));
    }
    if (fastFormsEnabled()) {
        EXPECT_GT(installed, 100);
    } else {
        EXPECT_EQ(installed, 0);
    }
}

// A position out of range fails the paths of the element and of what reads
// it for that evaluation only: the next one in range takes them again.
TEST_F(ElementPathsTest, AnElementOutOfRangeKeepsThePathsThatReadIt) {
    if (!fastFormsEnabled()) GTEST_SKIP() << "TOLMI_NO_FAST_FORMS=1: no paths to keep";
    ElementGenerator g;
    ExprRunner r(5);
    fill(r, g);
    CodeNode* element = node(nodeKindBinary, nullptr, local(1), local(3), opIdSubscript);
    CodeNode* test = keep(node(nodeKindBinary, nullptr, element, cInt(0), opIdGreater));
    for (int32_t at : {9, 2, 0, 1}) {
        r.frame.locals.data[3] = tempInteger(at);
        bool inRange = at >= 1 && at <= 3;
        int32_t element1 = inRange ? valueTypedCell<int32_t>(r.frame.locals.data[1])->data[at - 1] : 0;
        EXPECT_EQ(r.text(test), inRange ? std::to_string(element1 > 0) : renderValue(r.eval(test))) << at;
        EXPECT_NE(test->intPath, nullptr) << at;
        EXPECT_NE(element->intPath, nullptr) << at;
    }
}

// INTEGER{e} and FLOAT{e}, alone and as operands, over every kind of
// expression the generator makes: NaN, infinities and out-of-range floats
// truncated to INTEGER, large integers rounded to FLOAT.
TEST_F(FastPathsTest, ConversionsAgreeWithTheGenericHandlers) {
    Generator g;
    const uint32_t types[] = {typeInteger, typeFloat};
    auto conversion = [&](Generator& from) {
        uint32_t type = types[from.pick(2)];
        CodeNode* c = node(nodeKindConstruct, nullptr, nullptr, from.expr(2), uint16_t(type));
        if (from.pick(2)) return c;
        return node(nodeKindBinary, nullptr, from.pick(2) ? cFloat(0.5f) : cInt(3), c, opIdAdd);
    };
    for (int round = 0; round < 400; round++) {
        Generator shape = g;
        CodeNode* fast = keep(conversion(g));
        CodeNode* generic = keep(conversion(shape));
        stripFastForms(generic);
        ExprRunner r(8);
        ASSERT_NO_FATAL_FAILURE(expectSameBothWays(fast, generic, r, 6, round, [&] { fill(r, g); }));
    }
}

namespace {

// Elements of REFERENCES, INSTANCES and ATOMS held in locals, in members of
// the running object, of a REFERENCE local and of a REFERENCES element, read
// and written whole, as members, compared and stored; objects of two
// classes with the members' types swapped, one without members and one
// gone, null handles, arrays sharing one block, and positions in range, out
// of it, at the wrapping edges and FLOAT.
class HandlePathsTest : public InterpTest {
public:
    FakeObject* objects[4];
    void SetUp() override {
        InterpTest::SetUp();
        objects[0] = &fakeObject(atomIntern("item"), {{"Key", typeFloat},
                                                      {"Id", typeInteger},
                                                      {"Next", typeReference},
                                                      {"Kids", typeReferences},
                                                      {"Ws", typeFloats},
                                                      {"Tag", typeAtom}});
        objects[1] = &fakeObject(atomIntern("other"), {{"Kids", typeInstances},
                                                       {"Next", typeInstance},
                                                       {"Id", typeFloat},
                                                       {"Key", typeInteger},
                                                       {"Tag", typeReference},
                                                       {"Ws", typeFloats}});
        objects[2] = &fakeObject(atomIntern("bare"), {});
        objects[3] = &fakeObject(atomIntern("gone"), {{"Key", typeFloat}, {"Next", typeReference}});
        objectTableRemove(objects[3]->handle);
    }
    uint32_t someHandle(Generator& g) { return g.pick(5) ? objects[g.pick(4)]->handle : 0; }
    void handlesOf(Value v, Generator& g, int32_t n) {
        auto* a = valueTypedCell<uint32_t>(v);
        arrayPrepare(*a, n);
        for (int32_t i = 0; i < n; i++) a->data[i] = someHandle(g);
    }
    // Locals: 0 REFERENCES, 1 INSTANCES, 2 REFERENCE, 3 INTEGER, 4 FLOAT
    // position, 5 INSTANCE, 6 ATOMS, 7 REFERENCES (now and then sharing 0's
    // block), 8 ATOM, 9 INTEGER.
    void fill(ExprRunner& r, Generator& g) {
        const Atom words[] = {atomIntern("a"), atomIntern("b"), 0};
        Value list = tempReferences(), insts = tempInstances(), names = tempAtoms(), room = tempReferences();
        handlesOf(list, g, 4);
        handlesOf(insts, g, 3);
        handlesOf(room, g, 3);
        auto* a = valueTypedCell<Atom>(names);
        arrayPrepare(*a, 3);
        for (int32_t i = 0; i < 3; i++) a->data[i] = words[g.pick(3)];
        if (g.pick(4) == 0) arrayCellShare(valueArrayCell(room), valueArrayCell(list));
        Value* locals = r.frame.locals.data;
        locals[0] = list;
        locals[1] = insts;
        locals[2] = tempHandle(typeReference, someHandle(g));
        locals[3] = tempInteger(ints[g.pick(int(std::size(ints)))] % 6);
        locals[4] = tempFloat(2.5f);
        locals[5] = tempHandle(typeInstance, someHandle(g));
        locals[6] = names;
        locals[7] = room;
        locals[8] = tempAtom(words[g.pick(3)]);
        locals[9] = tempInteger(2);
        for (int k = 0; k < 2; k++)
            for (int32_t m = 0; m < variableSetCount(&objects[k]->members); m++) {
                Value v = variableSetValueAt(&objects[k]->members, m);
                if (v.type == typeReferences || v.type == typeInstances) handlesOf(v, g, 3);
                if (v.type == typeFloats) {
                    auto* w = valueTypedCell<float>(v);
                    arrayPrepare(*w, 2);
                    for (int32_t i = 0; i < 2; i++) w->data[i] = floats[g.pick(int(std::size(floats)))];
                }
                if (v.type == typeFloat) *valueFloatCell(v) = floats[g.pick(int(std::size(floats)))];
                if (v.type == typeInteger) *valueIntegerCell(v) = ints[g.pick(int(std::size(ints)))];
                if (v.type == typeReference || v.type == typeInstance) *valueHandleCell(v) = someHandle(g);
                if (v.type == typeAtom) *valueAtomCell(v) = words[g.pick(3)];
            }
        r.frame.self = objects[g.pick(4)]->handle;
    }
    // Every local and member cell and every element of their arrays, by bits.
    std::string contents(ExprRunner& r) {
        std::string s;
        for (int32_t i = 0; i < 10; i++) s += valueKey(r.frame.locals.data[i]) + " ";
        for (int k = 0; k < 2; k++)
            for (int32_t m = 0; m < variableSetCount(&objects[k]->members); m++)
                s += valueKey(variableSetValueAt(&objects[k]->members, m)) + " ";
        return s;
    }
};

struct HandleGenerator : Generator {
    CodeNode* container(int depth) {
        switch (pick(9)) {
        case 0:
        case 1: return local(0);
        case 2: return local(1);
        case 3: return local(7);
        case 4: return local(6);
        case 5: return memberOf(local(2), "Kids");
        case 6: return selfMember("Kids");
        case 7: return depth > 0 ? memberOf(element(depth - 1), "Kids") : local(0);
        default: return local(9);
        }
    }
    CodeNode* position() {
        static const int32_t at[] = {1, 2, 3, 4, 0, 5, -1, 2147483647, -2147483647 - 1};
        switch (pick(4)) {
        case 0: return local(3);
        case 1: return pick(4) ? cInt(at[pick(int(std::size(at)))]) : local(4);
        default: return cInt(1 + pick(3));
        }
    }
    CodeNode* element(int depth = 1) { return node(nodeKindBinary, nullptr, container(depth), position(), opIdSubscript); }
    CodeNode* handle() {
        switch (pick(9)) {
        case 0:
        case 1:
        case 2: return element();
        case 3: return local(2);
        case 4: return local(5);
        case 5: return pick(2) ? local(8) : cNone();
        case 6: return memberOf(element(), "Next");
        case 7: return memberOf(local(2), "Next");
        default: return selfMember("Next");
        }
    }
    CodeNode* keyOf() {
        static const char* const names[] = {"Key", "Key", "Id", "Absent"};
        return memberOf(element(), names[pick(4)]);
    }
    CodeNode* reading() {
        static const char* const names[] = {"Key", "Id", "Next", "Tag", "Absent"};
        switch (pick(8)) {
        case 0: return element();
        case 1: return memberOf(element(), names[pick(5)]);
        case 2:
        case 3: return node(nodeKindBinary, nullptr, handle(), handle(), pick(2) ? opIdEqual : opIdNotEqual);
        case 4: {
            static const uint16_t ops[] = {opIdLess, opIdEqual, opIdGreaterEqual};
            CodeNode* right = pick(2) ? keyOf() : pick(2) ? cFloat(0.5f) : local(4);
            return node(nodeKindBinary, nullptr, keyOf(), right, ops[pick(3)]);
        }
        case 5: return node(nodeKindBinary, nullptr, keyOf(), cFloat(1.5f), opIdAdd);
        case 6: return unary(opIdCount, memberOf(element(), "Kids"));
        default:
            return node(nodeKindBinary, nullptr,
                        node(nodeKindBinary, nullptr, memberOf(element(), "Ws"), position(), opIdSubscript), cFloat(2.0f),
                        opIdMul);
        }
    }
    CodeNode* writing() {
        switch (pick(7)) {
        case 0:
        case 1: return assign(element(), handle());
        case 2: return assign(local(pick(2) ? 2 : 5 + 3 * pick(2)), handle());
        case 3: {
            CodeNode* source = pick(2) ? node(nodeKindBinary, nullptr, keyOf(), cFloat(2.0f), opIdMul) : pick(2) ? cFloat(-0.0f) : local(3);
            return assign(memberOf(element(), pick(3) ? "Key" : "Id"), source);
        }
        case 4: return assign(memberOf(pick(2) ? element() : local(2), pick(3) ? "Next" : "Tag"), handle());
        case 5: return assign(selfMember("Next"), handle());
        default: {
            static const uint32_t types[] = {typeReference, typeInstance, typeAtom};
            static const int32_t slots[] = {2, 5, 8};
            int k = pick(3);
            return assign(declareLocal(slots[pick(2) ? k : pick(3)], types[k]), element());
        }
        }
    }
};

// Rounds of a tree made by make and its twin, each run from the same state
// four times, the generic tree first: results (of an expression), cells and
// warnings agree. Counts the trees on a fast form.
template <typename Make>
void expectTreesAgree(HandlePathsTest& t, Make make, bool statements, int* onFastForms) {
    HandleGenerator g;
    for (int round = 0; round < 600; round++) {
        HandleGenerator shape = g;
        CodeNode* fast = keep(make(g));
        CodeNode* generic = keep(make(shape));
        stripFastForms(generic);
        bool statement = statements && g.pick(2);
        if (statement) codeStatementsBind(fast);
        *onFastForms += fast->intPath || fast->floatPath || fastFormTwin(fast->handler);
        ExprRunner r(10);
        for (int run = 0; run < 4; run++) {
            HandleGenerator values = g;
            DiagCapture diag;
            t.fill(r, g);
            std::string want = valueKey(r.eval(generic));
            std::string wantCells = t.contents(r);
            std::string wantWarnings = diag.take();
            t.fill(r, values);
            std::string got = valueKey(r.eval(fast));
            if (!statement) {
                ASSERT_EQ(got, want) << "round " << round << " run " << run;
            }
            ASSERT_EQ(t.contents(r), wantCells) << "round " << round << " run " << run;
            ASSERT_EQ(diag.take(), wantWarnings) << "round " << round << " run " << run;
        }
    }
}

}  // namespace

TEST_F(HandlePathsTest, ReadsAgreeWithTheGenericHandlers) {
    int onFastForms = 0;
    expectTreesAgree(*this, [](HandleGenerator& g) { return g.reading(); }, false, &onFastForms);
    // Where the environment turned the fast forms off, the twins alone run.
    if (fastFormsEnabled()) {
        EXPECT_GT(onFastForms, 300);
    } else {
        EXPECT_EQ(onFastForms, 0);
    }
}

TEST_F(HandlePathsTest, WritesAgreeWithTheGenericHandlers) {
    int onFastForms = 0;
    expectTreesAgree(*this, [](HandleGenerator& g) { return g.writing(); }, true, &onFastForms);
    // Where the environment turned the fast forms off, the twins alone run.
    if (fastFormsEnabled()) {
        EXPECT_GT(onFastForms, 400);
    } else {
        EXPECT_EQ(onFastForms, 0);
    }
}
