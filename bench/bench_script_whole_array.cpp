// Whole-array compound operators against a plain C++ loop over the same
// memory: "a += 1" and "a += b" on 10^6 INTEGERS and FLOATS, through the
// operator table.
#include <benchmark/benchmark.h>

#include <vector>

#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

// Script and plain loops share this length, and all of them report it as items per iteration, so
// their rates compare directly.
constexpr int32_t kCount = 1000000;

CodeNode* constantNode(Value v) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    n->value = v;
    codeNodeBind(n);
    return n;
}

// Fills the array with 0 to 999 over and over, the same starting values as the plain loops use.
template <typename T>
Value arrayConstant(ScriptModule* module, uint32_t type, int32_t n) {
    Value v = moduleConstCell(module, type);
    SharedArray<T>* a = valueTypedCell<T>(v);
    arrayPrepare(*a, n);
    for (int32_t i = 0; i < n; i++) a->data[i] = T(i % 1000);
    return v;
}

// Both operands must come from the given module. This function takes the module over: it frees the
// tree, whose constant nodes hold the operands, and then the module.
void runCompound(benchmark::State& state, Value left, Value right, ScriptModule* module) {
    CodeNode* node = codeNodeNew(nodeKindBinary);
    // The compound operator writes to its left operand, so the array is not set back between
    // iterations and carries its sums along, like the arrays of the plain loops.
    node->word = opIdAddAssign;
    node->childA = constantNode(left);
    node->childB = constantNode(right);
    codeNodeBind(node);
    ExecFrame frame{};
    CallRecord record{};
    frame.record = &record;
    for (auto _ : state) {
        Value out;
        benchmark::DoNotOptimize(node->handler(&out, &frame, node));
        // Drops what an evaluation left among the temporaries, so that memory does not grow with
        // the iteration count.
        tempReset();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    codeNodeFree(node);
    moduleFree(module);
}

void BM_ScriptIntegersAddOne(benchmark::State& state) {
    valueSystemInit();
    ScriptModule* m = moduleNew();
    runCompound(state, arrayConstant<int32_t>(m, typeIntegers, kCount), moduleConstInteger(m, 1), m);
}

void BM_PlainIntegersAddOne(benchmark::State& state) {
    std::vector<int32_t> a(kCount);
    for (int32_t i = 0; i < kCount; i++) a[size_t(i)] = i % 1000;
    for (auto _ : state) {
        int32_t* p = a.data();
        // Adding as unsigned makes overflow wrap, 2147483647 + 1 giving -2147483648, where a
        // signed addition would be undefined behaviour.
        for (int32_t i = 0; i < kCount; i++) p[i] = int32_t(uint32_t(p[i]) + 1u);
        benchmark::DoNotOptimize(p);
        // Together with the escaped pointer this makes the compiler carry out the stores of every
        // pass. Without the pair it could merge passes or drop them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ScriptIntegersAddIntegers(benchmark::State& state) {
    valueSystemInit();
    ScriptModule* m = moduleNew();
    // Two separate arrays, so the operator reads from one block of memory and writes to another,
    // as the plain version does with a and b.
    runCompound(state, arrayConstant<int32_t>(m, typeIntegers, kCount), arrayConstant<int32_t>(m, typeIntegers, kCount), m);
}

void BM_PlainIntegersAddIntegers(benchmark::State& state) {
    std::vector<int32_t> a(kCount), b(kCount);
    // Only a changes later: after k passes a[i] is (k + 1) * (i % 1000), so an element of 999 is
    // 1998 after the first pass.
    for (int32_t i = 0; i < kCount; i++) a[size_t(i)] = b[size_t(i)] = i % 1000;
    for (auto _ : state) {
        int32_t* p = a.data();
        const int32_t* q = b.data();
        for (int32_t i = 0; i < kCount; i++) p[i] = int32_t(uint32_t(p[i]) + uint32_t(q[i]));
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ScriptFloatsAddOne(benchmark::State& state) {
    valueSystemInit();
    ScriptModule* m = moduleNew();
    // The scalar is a FLOAT constant like the elements, which keeps a conversion from INTEGER out
    // of the measurement.
    runCompound(state, arrayConstant<float>(m, typeFloats, kCount), moduleConstFloat(m, 1.0f), m);
}

void BM_PlainFloatsAddOne(benchmark::State& state) {
    std::vector<float> a(kCount);
    for (int32_t i = 0; i < kCount; i++) a[size_t(i)] = float(i % 1000);
    for (auto _ : state) {
        float* p = a.data();
        // The sums stay exact whole numbers up to 16777216; from there adding 1.0f leaves a float
        // unchanged, but the loop does the same work.
        for (int32_t i = 0; i < kCount; i++) p[i] = p[i] + 1.0f;
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

BENCHMARK(BM_ScriptIntegersAddOne);
BENCHMARK(BM_PlainIntegersAddOne);
BENCHMARK(BM_ScriptIntegersAddIntegers);
BENCHMARK(BM_PlainIntegersAddIntegers);
BENCHMARK(BM_ScriptFloatsAddOne);
BENCHMARK(BM_PlainFloatsAddOne);
