// Operators over large arrays: element-wise arithmetic, position lists, the
// set operators and subscripts, each evaluated through the operator table on
// operands held in a module's constants.
#include <benchmark/benchmark.h>

#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

// The constant nodes of the tree hold Values made in the module, so the two travel together and
// runBench frees the tree before the module.
struct OperatorBench {
    ScriptModule* module;
    CodeNode* root;
};

// Binding comes last, once the kind and the value are set.
CodeNode* constantNode(Value v) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->value = v;
    codeNodeBind(n);
    return n;
}

// Multiplying by 7919 scatters the values: with modulus 1000 they start 0, 919, 838, 757. The
// product is a signed 32-bit one, so i may go no higher than 271181.
Value intsConstant(ScriptModule* module, int32_t n, int32_t modulus) {
    Value v = moduleConstCell(module, typeIntegers);
    SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
    arrayPrepare(*a, n);
    for (int32_t i = 0; i < n; i++) a->data[i] = (i * 7919) % modulus;
    return v;
}

Value floatsConstant(ScriptModule* module, int32_t n) {
    Value v = moduleConstCell(module, typeFloats);
    SharedArray<float>* a = valueTypedCell<float>(v);
    arrayPrepare(*a, n);
    for (int32_t i = 0; i < n; i++) a->data[i] = float(i) * 0.5f;
    return v;
}

// Both operand builders get the same new module and the same n. The children are bound inside
// constantNode before the binary node that refers to them, and word must hold the operator id
// before that last bind.
OperatorBench binaryBench(uint16_t id, Value (*left)(ScriptModule*, int32_t), Value (*right)(ScriptModule*, int32_t),
                          int32_t n) {
    valueSystemInit();
    ScriptModule* module = moduleNew();
    CodeNode* node = codeNodeNew(nodeKindBinary);
    node->word = id;
    node->childA = constantNode(left(module, n));
    node->childB = constantNode(right(module, n));
    codeNodeBind(node);
    return {module, node};
}

// Takes over the tree and the module and frees both, so a bench can be run once only.
void runBench(benchmark::State& state, const OperatorBench& b) {
    ExecFrame frame{};
    CallRecord record{};
    frame.record = &record;
    for (auto _ : state) {
        Value out;
        benchmark::DoNotOptimize(b.root->handler(&out, &frame, b.root));
        // Temporaries of one evaluation are dropped before the next, otherwise they would pile up
        // over the iterations.
        tempReset();
    }
    // Counts the benchmark's argument, not the operands' real lengths: the union at 4096 works on
    // two lists of 513 elements.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    codeNodeFree(b.root);
    moduleFree(b.module);
}

Value bigInts(ScriptModule* m, int32_t n) { return intsConstant(m, n, 1000003); }
// The + 1 keeps the list from being empty when n is below 8. For n = 65536 it gives 8193 elements,
// which does not divide the long operand evenly.
Value smallInts(ScriptModule* m, int32_t n) { return intsConstant(m, n / 8 + 1, 1000); }
Value bigFloats(ScriptModule* m, int32_t n) { return floatsConstant(m, n); }
Value oneFloat(ScriptModule* m, int32_t) { return moduleConstFloat(m, 1.5f); }
// With n a power of two the odd factor 7919 makes this a permutation: each number from 0 to n - 1
// comes once, in scattered order.
Value positions(ScriptModule* m, int32_t n) { return intsConstant(m, n, n); }

void BM_IntegersAddCyclic(benchmark::State& state) {
    runBench(state, binaryBench(opIdAdd, bigInts, smallInts, int32_t(state.range(0))));
}
void BM_FloatsMulScalar(benchmark::State& state) {
    runBench(state, binaryBench(opIdMul, bigFloats, oneFloat, int32_t(state.range(0))));
}
void BM_IntegersLessPositions(benchmark::State& state) {
    runBench(state, binaryBench(opIdLess, bigInts, smallInts, int32_t(state.range(0))));
}
void BM_IntegersUnion(benchmark::State& state) {
    // Both operands are the same 513 distinct values, since 7919 shares no factor with 1000 and
    // the values repeat only after 1000 elements.
    runBench(state, binaryBench(opIdCaretAdd, smallInts, smallInts, int32_t(state.range(0))));
}
void BM_IntegersGather(benchmark::State& state) {
    runBench(state, binaryBench(opIdSubscript, bigInts, positions, int32_t(state.range(0))));
}

}  // namespace

BENCHMARK(BM_IntegersAddCyclic)->Arg(1 << 16);
BENCHMARK(BM_FloatsMulScalar)->Arg(1 << 16);
BENCHMARK(BM_IntegersLessPositions)->Arg(1 << 16);
BENCHMARK(BM_IntegersUnion)->Arg(1 << 12);
BENCHMARK(BM_IntegersGather)->Arg(1 << 16);
