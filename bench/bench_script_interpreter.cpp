// The tree interpreter's steady state: a counted loop whose body reads a
// member of self through the slot cache, applies a maths operator and
// assigns to a local.
#include <benchmark/benchmark.h>

#include "core/object_table.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/module.h"
#include "script/operators.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

// Times the interpreter on a code tree built by hand, without source text or the compiler. The
// tree declares two locals, then loops, storing the sine of a member of self in the second local.
// Self is an object handle that the members hook maps back to this variable set. Entering and
// leaving the frame are timed along with the loop.
VariableSet benchMembers;
uint32_t benchSelf;

VariableSet* benchMemberSet(uint32_t h) { return h == benchSelf ? &benchMembers : nullptr; }

// Binding comes last, once the links, word and slot are filled in. The value and next fields are
// left to the caller, who sets them after binding.
CodeNode* make(uint8_t kind, CodeNode* link, CodeNode* a, CodeNode* b, uint16_t word, int32_t slot) {
    CodeNode* n = codeNodeNew(kind);
    n->link = link;
    n->childA = a;
    n->childB = b;
    n->word = word;
    n->slot = slot;
    codeNodeBind(n);
    return n;
}

void BM_LoopWithMemberReadAndOperator(benchmark::State& state) {
    valueSystemInit();
    variableSetInit(&benchMembers);
    for (const char* name : {"a", "b", "c", "speed"}) variableSetAdd(&benchMembers, atomIntern(name), typeFloat);
    benchSelf = objectTableAdd(&benchMembers);
    objectServices.members = benchMemberSet;
    ScriptModule* module = moduleNew();
    int32_t iterations = int32_t(state.range(0));

    CodeNode* speed = make(nodeKindSelfMember, nullptr, nullptr, nullptr, 0, 0);
    speed->value = moduleConstAtom(module, atomIntern("speed"));
    // childA is the target, local slot 1, and childB the expression; the unary node carries its
    // operator in word.
    CodeNode* body = make(nodeKindAssign, nullptr, make(nodeKindLocal, nullptr, nullptr, nullptr, 0, 1),
                          make(nodeKindUnary, nullptr, speed, nullptr, opIdSin, 0), 0, 0);
    CodeNode* from = make(nodeKindConstant, nullptr, nullptr, nullptr, 0, 0);
    from->value = moduleConstInteger(module, 1);
    CodeNode* to = make(nodeKindConstant, nullptr, nullptr, nullptr, 0, 0);
    to->value = moduleConstInteger(module, iterations);
    from->next = to;
    // The link is the loop variable, local slot 0. childB is the start of the range, and its next
    // node is the end.
    CodeNode* loop = make(nodeKindFor, make(nodeKindLocal, nullptr, nullptr, nullptr, 0, 0), body, from, forModeRange, 0);
    CodeNode* program = make(nodeKindDeclareLocal, nullptr, nullptr, nullptr, typeInteger, 0);
    program->next = make(nodeKindDeclareLocal, nullptr, nullptr, nullptr, typeFloat, 1);
    program->next->next = loop;

    for (auto _ : state) {
        CallRecord record{};
        ExecFrame frame{};
        frame.self = benchSelf;
        frame.record = &record;
        branchFrameEnter(&frame, program);
        // Two cells serve the declared slots 0 and 1; another local would need a larger count.
        // They are temporaries, so tempReset must wait until the frame has been left.
        frame.locals = *tempValueArray(2);
        branchBodyRun(&frame, program);
        branchFrameLeave(&frame);
        tempReset();
    }
    state.SetItemsProcessed(state.iterations() * iterations);
    // The tree goes before the module that supplied its constants.
    codeNodeFree(program);
    moduleFree(module);
    objectTableRemove(benchSelf);
    variableSetRelease(&benchMembers);
}
BENCHMARK(BM_LoopWithMemberReadAndOperator)->Arg(1000);

}  // namespace
