// The operators on numbers crossed with the edge values of INTEGER and FLOAT
// (zeros of both signs, infinities, NaNs of both signs with and without a
// payload, the integer limits, -1, huge floats, denormals, integers a float
// cannot hold), each through every form that takes it: the generic handler,
// the integer and float paths on locals, constants and elements, the
// assignments and declarations that read the paths, the compound steps on a
// local and on an element, the local step and the if forms. Every result is
// checked by its bits against the operator's rule, worked out here apart
// from the engine's own code.
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "ops_test_support.h"
#include "script/fast_forms.h"
#include "tests/script/fast_forms_support.h"

namespace {

// ---- the rules ----

struct Number {
    bool isFloat;
    int32_t i;
    float f;
};
Number nInt(int32_t i) { return {false, i, 0.0f}; }
Number nFloat(float f) { return {true, 0, f}; }

float quieted(float nan) { return std::bit_cast<float>(std::bit_cast<uint32_t>(nan) | 0x00400000u); }

// A FLOAT read as an INTEGER truncates toward zero; a NaN or a float out of
// the range gives INT_MIN.
int32_t asInteger(float f) {
    if (std::isnan(f) || f >= 2147483648.0f || f < -2147483648.0f) return INT_MIN;
    return int32_t(std::trunc(double(f)));
}
// An INTEGER read as a FLOAT: the nearest float, a tie to the even one.
// A double holds every INTEGER exactly, so this rounds once.
float asFloat(int32_t n) { return float(double(n)); }
int32_t wrapped(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// INTEGER arithmetic wraps; "/" and "%" by 0 keep the left.
int32_t integerArithmetic(uint16_t op, int32_t a, int32_t b) {
    int64_t x = a, y = b;
    switch (op) {
    case opIdAdd: return wrapped(x + y);
    case opIdSub: return wrapped(x - y);
    case opIdMul: return wrapped(x * y);
    case opIdDiv: return y == 0 ? a : wrapped(x / y);
    default: return y == 0 ? a : wrapped(x % y);
    }
}

// FLOAT arithmetic: a NaN on the left passes on quieted, else one on the
// right; otherwise the exact result rounded once, as the double of it
// rounded to float is ("%" is exact in double).
float floatArithmetic(uint16_t op, float a, float b) {
    if (std::isnan(a)) return quieted(a);
    if (std::isnan(b)) return quieted(b);
    double x = a, y = b;
    switch (op) {
    case opIdAdd: return float(x + y);
    case opIdSub: return float(x - y);
    case opIdMul: return float(x * y);
    case opIdDiv: return float(x / y);
    default: return float(std::fmod(x, y));
    }
}

template <typename T>
bool holds(uint16_t op, T a, T b) {
    switch (op) {
    case opIdLess: return a < b;
    case opIdGreater: return a > b;
    case opIdEqual: return a == b;
    case opIdNotEqual: return !(a == b);
    case opIdLessEqual: return a <= b;
    default: return a >= b;
    }
}

float numberAsFloat(Number n) { return n.isFloat ? n.f : asFloat(n.i); }
bool truth(Number n) { return n.isFloat ? n.f != 0.0f : n.i != 0; }

// The left decides: an INTEGER reads the right as an integer, a FLOAT reads
// it as a float. "min" and "max" compare both as floats, keep the left on a
// tie, take the right where either is a NaN, and give the operand chosen.
Number ruleOf(uint16_t op, Number a, Number b) {
    switch (operatorFamily(op)) {
    case ruleArithmetic:
        if (a.isFloat) return nFloat(floatArithmetic(op, a.f, numberAsFloat(b)));
        return nInt(integerArithmetic(op, a.i, b.isFloat ? asInteger(b.f) : b.i));
    case ruleChoice: {
        float x = numberAsFloat(a), y = numberAsFloat(b);
        bool right = std::isnan(x) || std::isnan(y) || (op == opIdMin ? y < x : y > x);
        return right ? b : a;
    }
    case ruleLogic:
        if (op == opIdAnd) return nInt(truth(a) && truth(b));
        if (op == opIdOr) return nInt(truth(a) || truth(b));
        return nInt(truth(a) != truth(b));
    default:
        if (a.isFloat) return nInt(holds(op, a.f, numberAsFloat(b)));
        return nInt(holds(op, a.i, b.isFloat ? asInteger(b.f) : b.i));
    }
}

// ---- values and keys ----

constexpr float inf = std::numeric_limits<float>::infinity();
const int32_t edgeInts[] = {0, 1, -1, 3, -7, INT_MAX, INT_MIN, INT_MIN + 1, 65536, 16777217, -2147483520};
const float edgeFloats[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -7.5f, 3e38f, -3e38f, FLT_MAX, inf, -inf,
                            testNaNs[0], testNaNs[1], testNaNs[2], testNaNs[3], 1e-45f, -1e-45f, FLT_MIN,
                            1.1754942e-38f, 2147483648.0f, -2147483648.0f, 2147483520.0f, 16777216.0f};

std::vector<Number> edgesOf(bool isFloat) {
    std::vector<Number> out;
    if (isFloat)
        for (float f : edgeFloats) out.push_back(nFloat(f));
    else
        for (int32_t i : edgeInts) out.push_back(nInt(i));
    return out;
}

uint32_t typeOf(Number n) { return n.isFloat ? typeFloat : typeInteger; }
std::string keyOf(Number n) {
    uint32_t type = typeOf(n);
    return n.isFloat ? std::to_string(type) + " " + cellBitsKey(type, &n.f)
                     : std::to_string(type) + " " + cellBitsKey(type, &n.i);
}
std::string textOf(Number n) { return n.isFloat ? "FLOAT " + floatBitsKey(n.f) : std::to_string(n.i); }
void writeCell(Value cell, Number n) {
    if (n.isFloat) *valueFloatCell(cell) = n.f;
    else *valueIntegerCell(cell) = n.i;
}

const std::vector<uint16_t> binaryOps = operatorsOf({ruleArithmetic, ruleChoice, ruleComparison, ruleLogic});

// Locals: 0 and 1 the operands' cells, 2 and 3 arrays holding them as
// their one element, 4 a target of the result's type; the constants read
// the operands' cells too.
class OpsEdgesTest : public InterpTest {
protected:
    Value left{}, right{}, leftArray{}, rightArray{}, target{};
    int32_t fastTrees = 0;
    int32_t failures = 0;

    void cellsFor(bool leftFloat, bool rightFloat) {
        left = moduleConstCell(harness.module, leftFloat ? typeFloat : typeInteger);
        right = moduleConstCell(harness.module, rightFloat ? typeFloat : typeInteger);
        leftArray = moduleConstCell(harness.module, leftFloat ? typeFloats : typeIntegers);
        rightArray = moduleConstCell(harness.module, rightFloat ? typeFloats : typeIntegers);
        arrayCellPrepare(valueArrayCell(leftArray), 1, 4);
        arrayCellPrepare(valueArrayCell(rightArray), 1, 4);
    }
    // The operands into every cell that holds them, and a fresh target.
    void put(ExprRunner& r, Number a, Number b, uint32_t targetType) {
        writeCell(left, a);
        writeCell(right, b);
        memcpy(valueArrayCell(leftArray)->data, a.isFloat ? static_cast<void*>(&a.f) : &a.i, 4);
        memcpy(valueArrayCell(rightArray)->data, b.isFloat ? static_cast<void*>(&b.f) : &b.i, 4);
        r.frame.locals.data[0] = left;
        r.frame.locals.data[1] = right;
        r.frame.locals.data[2] = leftArray;
        r.frame.locals.data[3] = rightArray;
        target = tempOfType(targetType);
        r.frame.locals.data[4] = target;
    }
    CodeNode* operand(int kind, int side) {
        switch (kind) {
        case 0: return local(side);
        case 1: return constant(side ? right : left);
        default: return node(nodeKindBinary, nullptr, local(2 + side), cInt(1), opIdSubscript);
        }
    }
    CodeNode* fastOne(CodeNode* tree, NodeHandler twin) {
        keep(tree);
        if (tree->handler != twin || tree->intPath || tree->floatPath) fastTrees++;
        return tree;
    }
    CodeNode* twinOf(CodeNode* tree) {
        keep(tree);
        stripFastForms(tree);
        return tree;
    }
    void expectKey(const std::string& got, const std::string& want, const std::string& form, uint16_t op, Number a,
                   Number b) {
        if (got == want || ++failures > 30) return;
        ADD_FAILURE() << operatorTraits[op].name << " " << form << ": " << textOf(a) << " and " << textOf(b) << " gave " << got
                      << ", the rule " << want;
    }
};

// A branch body run with the runner's locals; its result.
Value runBody(CodeNode* body, ExprRunner& r) {
    CallRecord record{};
    ExecFrame frame{};
    frame.record = &record;
    if (!branchFrameEnter(&frame, body)) return Value{typeNone, nullptr};
    frame.locals = r.frame.locals;
    branchBodyRun(&frame, body);
    branchFrameLeave(&frame);
    return Value{record.resultType, record.result};
}

struct Form {
    std::string name;
    CodeNode* tree;
};
const char* const shapes[3] = {"local", "constant", "element"};

CodeNode* ret(CodeNode* v) { return node(nodeKindReturn, nullptr, v); }
CodeNode* element(int slot) { return node(nodeKindBinary, nullptr, local(slot), cInt(1), opIdSubscript); }

}  // namespace

TEST_F(OpsEdgesTest, BinaryOperatorsFollowTheirRulesInEveryForm) {
    for (uint16_t op : binaryOps)
        for (bool leftFloat : {false, true})
            for (bool rightFloat : {false, true}) {
                cellsFor(leftFloat, rightFloat);
                // The value of each form is the operator's result.
                std::vector<Form> values = {
                    {"generic", twinOf(node(nodeKindBinary, nullptr, operand(1, 0), operand(1, 1), op))}};
                for (int l = 0; l < 3; l++)
                    for (int k = 0; k < 3; k++) {
                        CodeNode* tree = node(nodeKindBinary, nullptr, operand(l, 0), operand(k, 1), op);
                        values.push_back({std::string(shapes[l]) + ", " + shapes[k], fastOne(tree, operatorHandlers[op])});
                    }
                // Forms whose result lands in local 4, of the result's type.
                std::vector<Form> stores = {
                    {"assignment", fastOne(assign(local(4), node(nodeKindBinary, nullptr, local(0), local(1), op)),
                                           nodeAssign)},
                    {"generic assignment",
                     twinOf(assign(local(4), node(nodeKindBinary, nullptr, local(0), local(1), op)))},
                };
                CodeNode* statement = assign(local(4), node(nodeKindBinary, nullptr, element(2), local(1), op));
                codeStatementsBind(statement);
                stores.push_back({"assignment statement", fastOne(statement, nodeAssign)});
                // Declarations of the result's type, one for each.
                std::vector<Form> declarations[2];
                for (int t = 0; t < 2; t++) {
                    uint32_t type = t ? typeFloat : typeInteger;
                    auto make = [&] {
                        return assign(declareLocal(4, type), node(nodeKindBinary, nullptr, local(0), operand(2, 1), op));
                    };
                    declarations[t] = {{"declaration", fastOne(make(), nodeAssign)},
                                       {"generic declaration", twinOf(make())}};
                }
                // Compound steps and the local step write the left's cell.
                std::vector<Form> steps, elementSteps;
                if (operatorIsArithmetic(op)) {
                    uint16_t compound = operatorCompoundOf(op);
                    steps.push_back(
                        {"generic compound", twinOf(node(nodeKindBinary, nullptr, local(0), local(1), compound))});
                    for (int k = 0; k < 3; k++) {
                        steps.push_back({"compound", fastOne(node(nodeKindBinary, nullptr, local(0), operand(k, 1),
                                                                  compound),
                                                             operatorHandlers[compound])});
                        CodeNode* s = node(nodeKindBinary, nullptr, local(0), operand(k, 1), compound);
                        codeStatementsBind(s);
                        steps.push_back({"compound statement", fastOne(s, operatorHandlers[compound])});
                        CodeNode* e = node(nodeKindBinary, nullptr, element(2), operand(k, 1), compound);
                        codeStatementsBind(e);
                        elementSteps.push_back({"element compound statement", fastOne(e, operatorHandlers[compound])});
                    }
                    elementSteps.push_back(
                        {"generic element compound",
                         twinOf(node(nodeKindBinary, nullptr, element(2), local(1), compound))});
                    if (op == opIdAdd || op == opIdSub) {
                        for (int k = 0; k < 3; k++) {
                            CodeNode* s = assign(local(0), node(nodeKindBinary, nullptr, local(0), operand(k, 1), op));
                            steps.push_back({"local step", fastOne(s, nodeAssign)});
                        }
                        CodeNode* s = assign(local(0), node(nodeKindBinary, nullptr, local(0), local(1), op));
                        codeStatementsBind(s);
                        steps.push_back({"local step statement", fastOne(s, nodeAssign)});
                    }
                }
                // The if forms of a comparison: a lone return of 1, else 0.
                std::vector<Form> ifs;
                if (operatorIsComparison(op)) {
                    auto body = [&](int rightKind) {
                        CodeNode* test = node(nodeKindBinary, nullptr, local(0), operand(rightKind, 1), op);
                        return chain({node(nodeKindIf, test, ret(cInt(1))), ret(cInt(0))});
                    };
                    ifs = {{"if locals", fastOne(body(0), nodeIf)},
                           {"if constant", fastOne(body(1), nodeIf)},
                           {"if element", fastOne(body(2), nodeIf)},
                           {"generic if", twinOf(body(0))}};
                }

                ExprRunner r(5);
                TempPosition start = tempPosition();
                for (Number a : edgesOf(leftFloat))
                    for (Number b : edgesOf(rightFloat)) {
                        Number want = ruleOf(op, a, b);
                        std::string wantKey = keyOf(want);
                        for (const Form& f : values) {
                            put(r, a, b, typeOf(want));
                            expectKey(valueBitsKey(r.eval(f.tree)), wantKey, f.name, op, a, b);
                            tempRewindTo(start);
                        }
                        for (const Form& f : stores) {
                            put(r, a, b, typeOf(want));
                            r.eval(f.tree);
                            expectKey(valueBitsKey(target), wantKey, f.name, op, a, b);
                            tempRewindTo(start);
                        }
                        for (const Form& f : declarations[want.isFloat]) {
                            put(r, a, b, typeOf(want));
                            std::string got = valueBitsKey(r.eval(f.tree));
                            expectKey(got, wantKey, f.name, op, a, b);
                            expectKey(valueBitsKey(r.frame.locals.data[4]), wantKey, f.name, op, a, b);
                            tempRewindTo(start);
                        }
                        for (const Form& f : steps) {
                            put(r, a, b, typeOf(want));
                            Value got = r.eval(f.tree);
                            expectKey(valueBitsKey(left), wantKey, f.name, op, a, b);
                            if (!f.tree->resultUnread) expectKey(valueBitsKey(got), wantKey, f.name, op, a, b);
                            tempRewindTo(start);
                        }
                        for (const Form& f : elementSteps) {
                            put(r, a, b, typeOf(want));
                            r.eval(f.tree);
                            Number after = a;
                            memcpy(a.isFloat ? static_cast<void*>(&after.f) : &after.i,
                                   valueArrayCell(leftArray)->data, 4);
                            expectKey(keyOf(after), wantKey, f.name, op, a, b);
                            tempRewindTo(start);
                        }
                        for (const Form& f : ifs) {
                            put(r, a, b, typeOf(want));
                            expectKey(valueBitsKey(runBody(f.tree, r)), wantKey, f.name, op, a, b);
                            tempRewindTo(start);
                        }
                    }
            }
    // Most of the forms above are fast ones where fast forms are on ("min",
    // "max", a FLOAT "%" and the logic of FLOATs have none).
    if (fastFormsEnabled()) {
        EXPECT_GE(fastTrees, 990);
    } else {
        EXPECT_EQ(fastTrees, 0);
    }
}

// "-" of a number: an INTEGER wraps, a FLOAT flips its sign bit, a NaN's
// too; through the generic handler, a local, a constant, an element, and as
// the operand of an assignment and an arithmetic operator's path.
TEST_F(OpsEdgesTest, NegationFollowsItsRuleInEveryForm) {
    for (bool isFloat : {false, true}) {
        cellsFor(isFloat, false);
        NodeHandler negate = operatorHandlers[opIdNegate];
        std::vector<Form> forms = {{"generic", twinOf(unary(opIdNegate, constant(left)))}};
        for (int k = 0; k < 3; k++) forms.push_back({shapes[k], fastOne(unary(opIdNegate, operand(k, 0)), negate)});
        CodeNode* assignment = fastOne(assign(local(4), unary(opIdNegate, local(0))), nodeAssign);
        CodeNode* product = fastOne(node(nodeKindBinary, nullptr, unary(opIdNegate, local(0)), cInt(1), opIdMul),
                                    operatorHandlers[opIdMul]);
        ExprRunner r(5);
        TempPosition start = tempPosition();
        for (Number a : edgesOf(isFloat)) {
            Number want = isFloat ? nFloat(std::bit_cast<float>(std::bit_cast<uint32_t>(a.f) ^ 0x80000000u))
                                  : nInt(wrapped(-int64_t(a.i)));
            std::string wantKey = keyOf(want);
            for (const Form& f : forms) {
                put(r, a, nInt(0), typeOf(want));
                expectKey(valueBitsKey(r.eval(f.tree)), wantKey, f.name, opIdNegate, a, nInt(0));
                tempRewindTo(start);
            }
            put(r, a, nInt(0), typeOf(want));
            r.eval(assignment);
            expectKey(valueBitsKey(target), wantKey, "assignment", opIdNegate, a, nInt(0));
            tempRewindTo(start);
            Number times = ruleOf(opIdMul, want, nInt(1));
            put(r, a, nInt(0), typeOf(want));
            expectKey(valueBitsKey(r.eval(product)), keyOf(times), "times 1", opIdNegate, a, nInt(0));
            tempRewindTo(start);
        }
    }
    if (fastFormsEnabled()) {
        EXPECT_GE(fastTrees, 10);
    }
}

// VECTOR by a number: "+", "-", "*" and "%" on each component, "/" as a
// product with the number's reciprocal; a NaN component passes on quieted.
TEST_F(OpsEdgesTest, AVectorByANumberFollowsTheRuleOnEachComponent) {
    const std::vector<uint16_t> ops = operatorsOf({ruleArithmetic});
    const Vector4 vectors[] = {{0.0f, -0.0f, 1.0f, -1.0f},
                               {inf, -inf, 3e38f, -1e-45f},
                               {testNaNs[0], testNaNs[1], testNaNs[2], testNaNs[3]},
                               {FLT_MAX, FLT_MIN, 2147483648.0f, 0.5f}};
    ExprRunner r(5);
    for (uint16_t op : ops)
        for (bool rightFloat : {false, true}) {
            Value v = moduleConstCell(harness.module, typeVector);
            cellsFor(false, rightFloat);
            CodeNode* plain = twinOf(node(nodeKindBinary, nullptr, constant(v), constant(right), op));
            CodeNode* compound = twinOf(node(nodeKindBinary, nullptr, constant(v), local(1), operatorCompoundOf(op)));
            TempPosition mark = tempPosition();
            for (const Vector4& start : vectors)
                for (Number b : edgesOf(rightFloat)) {
                    float s = numberAsFloat(b);
                    auto component = [&](float c) {
                        if (op != opIdDiv) return floatArithmetic(op, c, s);
                        return floatArithmetic(opIdMul, c, floatArithmetic(opIdDiv, 1.0f, s));
                    };
                    std::string want = valueBitsKey(
                        tempVector(component(start.x), component(start.y), component(start.z), component(start.w)));
                    Number a = nFloat(start.x);
                    *valueVectorCell(v) = start;
                    put(r, nInt(0), b, typeInteger);
                    expectKey(valueBitsKey(r.eval(plain)), want, "generic", op, a, b);
                    r.eval(compound);
                    expectKey(valueBitsKey(v), want, "generic compound", op, a, b);
                    tempRewindTo(mark);
                }
        }
}
