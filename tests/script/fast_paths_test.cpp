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
#include "tests/script/fast_forms_support.h"

using namespace interptest;

namespace {

// Type and bits; every NaN reads alike.
std::string valueKey(Value v) { return valueBitsKey(v); }

CodeNode* memberOf(CodeNode* target, const char* name) {
    CodeNode* n = codeNodeNew(nodeKindMember);
    n->link = target;
    n->value = moduleConstAtom(harness.module, atomIntern(name));
    return bound(n);
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float floats[] = {0.0f, -0.0f, 1.5f, -2.25f, 3e38f, -3e38f, inf, -inf, std::nanf(""), -std::nanf(""), 1e-45f, 640.0f,
                        std::numeric_limits<float>::max()};
const int32_t ints[] = {0, 1, -1, 7, 2147483647, -2147483647 - 1, 65536, -3};
const uint16_t binaryOps[] = {opIdAdd, opIdSub, opIdMul, opIdDiv, opIdMod, opIdLess, opIdGreater, opIdEqual,
                              opIdNotEqual, opIdLessEqual, opIdGreaterEqual, opIdAnd, opIdOr, opIdXor};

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
        if (pick(6) == 0) return unary(opIdNegate, expr(depth - 1));
        CodeNode* a = expr(depth - 1);
        CodeNode* b = expr(depth - 1);
        return node(nodeKindBinary, nullptr, a, b, binaryOps[pick(int(std::size(binaryOps)))]);
    }
};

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
    for (int round = 0; round < 400; round++) {
        Generator shape = g;  // the same tree twice
        CodeNode* fast = keep(g.expr(3));
        CodeNode* generic = keep(shape.expr(3));
        stripFastForms(generic);
        ExprRunner r(8);
        for (int run = 0; run < 6; run++) {
            fill(r, g);
            // The generic tree first: a failing path drops itself from the fast one.
            std::string want = valueKey(r.eval(generic));
            ASSERT_EQ(valueKey(r.eval(fast)), want) << "round " << round << " run " << run;
        }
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

// "a[i] = e" on an INTEGERS local, as a statement (its value unread) and as
// an expression: positions in range, out of it and at the wrapping edges,
// sources of every type the generator makes.
TEST_F(FastPathsTest, ElementAssignmentsAgreeWithTheGenericHandlers) {
    Generator g;
    Value array = moduleConstCell(harness.module, typeIntegers);
    auto* cells = valueTypedCell<int32_t>(array);
    arrayPrepare(*cells, 5);
    auto reset = [&] {
        for (int32_t i = 0; i < 5; i++) cells->data[i] = 100 + i;
    };
    auto contents = [&] {
        std::string s;
        for (int32_t i = 0; i < cells->count; i++) s += std::to_string(cells->data[i]) + " ";
        return s;
    };
    for (int round = 0; round < 300; round++) {
        Generator shape = g;
        auto element = [](Generator& from) {
            CodeNode* at = from.pick(3) ? cInt(1 + from.pick(6)) : from.expr(1);
            CodeNode* source = from.expr(2);
            return assign(node(nodeKindBinary, nullptr, local(8), at, opIdSubscript), source);
        };
        CodeNode* statement = keep(element(g));
        codeStatementsBind(statement);
        ASSERT_EQ(statement->handler, nodeAssignElementUnread);
        Generator again = shape;
        CodeNode* expression = keep(element(again));
        ASSERT_EQ(expression->handler, nodeAssignElement);
        CodeNode* generic = keep(element(shape));
        stripFastForms(generic);
        ExprRunner r(9);
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            r.frame.locals.data[8] = array;
            reset();
            std::string want = valueKey(r.eval(generic));
            std::string wantCells = contents();
            reset();
            ASSERT_EQ(valueKey(r.eval(expression)), want) << "round " << round << " run " << run;
            ASSERT_EQ(contents(), wantCells) << "round " << round << " run " << run;
            reset();
            Value scratch;
            statement->handler(&scratch, &r.frame, statement);
            ASSERT_EQ(contents(), wantCells) << "round " << round << " run " << run;
        }
    }
}

// "x = e", "x = x + e" and "x = x - e" on the FLOAT and INTEGER locals, as
// statements and as expressions: the local's cell and the result agree.
TEST_F(FastPathsTest, LocalAssignmentsAgreeWithTheGenericHandlers) {
    Generator g;
    for (int round = 0; round < 400; round++) {
        int32_t slot = g.pick(4);
        int shape = g.pick(3);
        bool unread = g.pick(2);
        auto make = [&](Generator& from) {
            CodeNode* source = from.expr(2);
            if (shape > 0)
                source = node(nodeKindBinary, nullptr, local(slot), source, shape == 1 ? opIdAdd : opIdSub);
            CodeNode* a = assign(local(slot), source);
            if (unread) codeStatementsBind(a);
            return a;
        };
        Generator shapeCopy = g;
        CodeNode* fast = keep(make(g));
        CodeNode* generic = keep(make(shapeCopy));
        stripFastForms(generic);
        ASSERT_NE(fast->handler, nodeAssign);
        ASSERT_EQ(generic->handler, nodeAssign);
        ExprRunner r(8);
        for (int run = 0; run < 4; run++) {
            fill(r, g);
            Value cell = r.frame.locals.data[slot];
            uint32_t before;
            memcpy(&before, cell.payload, 4);
            std::string want = valueKey(r.eval(generic));
            std::string wantCell = valueKey(cell);
            memcpy(cell.payload, &before, 4);
            ASSERT_EQ(valueKey(r.eval(fast)), want) << "round " << round << " run " << run;
            ASSERT_EQ(valueKey(cell), wantCell) << "round " << round << " run " << run;
        }
    }
}
