// Control flow over hand-built trees: loops with break and continue, for in
// its three modes, if, switch and the way statements end a branch.
#include <climits>
#include <functional>

#include "interp_test_support.h"
#include "script/global_sets.h"
#include "script/script_stop.h"
#include "script/temporaries.h"
#include "tests/diag_capture.h"

namespace {

// Runs hand-built statement trees and checks them through the log that probe fills, the ticks
// counter that drives loop conditions, and the branch's result. The table test goes through
// runBranch; the pool tests enter a frame, run the body and leave the frame themselves, so that
// they can read the temporary pools in between. The last test raises a stop request inside a
// called loop and follows it out to the caller. Log, counter and pools outlive a case, so each
// loop over cases resets what it uses.
CodeNode* forNode(uint16_t mode, CodeNode* variable, CodeNode* operands, CodeNode* body) {
    // The order differs from the parameters: node takes the body as its third argument and the
    // operands as its fourth.
    return node(nodeKindFor, variable, body, operands, mode);
}
// A null pre or post leaves out that test; with both null the loop runs until a break, a return or
// a stop request ends it.
CodeNode* whileNode(CodeNode* pre, CodeNode* body, CodeNode* post) {
    return node(nodeKindWhile, pre, body, post);
}
CodeNode* ifNode(CodeNode* cond, CodeNode* then, CodeNode* otherwise = nullptr) {
    return node(nodeKindIf, cond, then, otherwise);
}
CodeNode* brk() { return node(nodeKindBreak); }
CodeNode* cont() { return node(nodeKindContinue); }
CodeNode* ret(CodeNode* v) { return node(nodeKindReturn, nullptr, v); }
// The declaration is a statement of its own ahead of the loop, so local 0 is already an INTEGER
// when the loop assigns to it.
CodeNode* intLocalLoop(uint16_t mode, CodeNode* operands, CodeNode* body) {
    return chain({declareLocal(0, typeInteger), forNode(mode, local(0), operands, body)});
}

struct ControlCase {
    const char* name;
    std::function<CodeNode*()> body;
    std::vector<std::string> probes;
    const char* result;
};

// A range includes both ends and takes its direction from them: 5 and 2 give 5, 4, 3, 2. A
// sequence takes start, count and step: 10, 3, 5 gives 10, 15, 20, and without a step 4, 2 gives
// 4, 5. The INT_MAX and INT_MIN rows end where one more step would overflow. probe(cInt(99)) marks
// statements that must not run.
const ControlCase controlCases[] = {
    {"range counts down from 5 to 2",
     [] { return intLocalLoop(forModeRange, chain({cInt(5), cInt(2)}), probe(local(0))); },
     {"5", "4", "3", "2"}, "none"},
    {"range counts up", [] { return intLocalLoop(forModeRange, chain({cInt(-1), cInt(1)}), probe(local(0))); },
     {"-1", "0", "1"}, "none"},
    {"range at the top of the integers does not wrap",
     [] { return intLocalLoop(forModeRange, chain({cInt(INT_MAX - 1), cInt(INT_MAX)}), probe(local(0))); },
     {"2147483646", "2147483647"}, "none"},
    {"range at the bottom, downwards",
     [] { return intLocalLoop(forModeRange, chain({cInt(INT_MIN + 1), cInt(INT_MIN)}), probe(local(0))); },
     {"-2147483647", "-2147483648"}, "none"},
    {"sequence with a step",
     [] { return intLocalLoop(forModeSequence, chain({cInt(10), cInt(3), cInt(5)}), probe(local(0))); },
     {"10", "15", "20"}, "none"},
    {"sequence with the default step",
     [] { return intLocalLoop(forModeSequence, chain({cInt(4), cInt(2)}), probe(local(0))); }, {"4", "5"}, "none"},
    {"sequence of count 0 runs nothing",
     [] { return intLocalLoop(forModeSequence, chain({cInt(4), cInt(0)}), probe(cInt(99))); }, {}, "none"},
    {"elements converted into the variable's type",
     [] {
         return chain({declareLocal(0, typeFloat),
                        forNode(forModeElements, local(0), cInts({7, 8}), probe(local(0)))});
     },
     {"f7", "f8"}, "none"},
    {"elements without a variable run once per element",
     [] { return forNode(forModeElements, cInts({7, 8, 9}), nullptr, probe(cAtom("x"))); }, {"'x'", "'x'", "'x'"},
     "none"},
    {"a scalar collection is one element",
     [] {
         return chain({declareLocal(0, typeInteger), forNode(forModeElements, local(0), cFloat(2.5f), probe(local(0)))});
     },
     {"2"}, "none"},
    {"while with a pre-condition", [] { return whileNode(tick(tickBelow, 3), probe(tick(tickNext)), nullptr); },
     {"1", "2", "3"}, "none"},
    {"while with a post-condition only",
     [] { return whileNode(nullptr, probe(tick(tickNext)), tick(tickBelow, 2)); }, {"1", "2"}, "none"},
    {"a break in an if inside a while leaves the loop",
     [] {
         // The break sits in the if's own list and still has to reach the while. The probe behind
         // the loop shows that it stopped there and did not end the branch.
         return chain({whileNode(nullptr, chain({probe(tick(tickNext)), ifNode(tick(tickAtLeast, 3), brk())}), nullptr),
                       probe(cAtom("after"))});
     },
     {"1", "2", "3", "'after'"}, "none"},
    {"a continue in an if skips the rest of the body",
     [] {
         return whileNode(tick(tickBelow, 4),
                          chain({tick(tickNext), ifNode(tick(tickEqual, 2), cont()), probe(tick(tickNow))}), nullptr);
     },
     {"1", "3", "4"}, "none"},
    {"continue and break as plain statements of a body",
     [] {
         return chain({whileNode(tick(tickBelow, 2), chain({tick(tickNext), probe(tick(tickNow)), cont(), probe(cInt(99))}),
                                 nullptr),
                       whileNode(nullptr, chain({probe(cAtom("once")), brk(), probe(cInt(99))}), nullptr)});
     },
     {"1", "2", "'once'"}, "none"},
    {"a break leaves only the inner loop",
     [] {
         return chain({declareLocal(0, typeInteger),
                       forNode(forModeRange, local(0), chain({cInt(1), cInt(2)}),
                               chain({whileNode(nullptr, chain({probe(local(0)), brk()}), nullptr),
                                      probe(cAtom("outer"))}))});
     },
     {"1", "'outer'", "2", "'outer'"}, "none"},
    {"a return in a loop ends loop and branch",
     [] {
         // The return on the first pass must cut off the rest of the range and the probe after the
         // loop, and carry 7 out as the result.
         return chain({declareLocal(0, typeInteger),
                       forNode(forModeRange, local(0), chain({cInt(1), cInt(5)}), chain({probe(local(0)), ret(cInt(7))})),
                       probe(cInt(99))});
     },
     {"1"}, "7"},
    {"a break outside any loop ends the branch without a result",
     [] { return chain({probe(cInt(1)), ifNode(cInt(1), brk()), probe(cInt(2))}); }, {"1"}, "none"},
    {"a bare continue at branch level ends it too", [] { return chain({probe(cInt(1)), cont(), probe(cInt(2))}); },
     {"1"}, "none"},
    {"a bare break at branch level ends it too", [] { return chain({probe(cInt(1)), brk(), probe(cInt(2))}); },
     {"1"}, "none"},
    {"if takes the else-list on false",
     [] { return ifNode(cInt(0), probe(cAtom("then")), probe(cAtom("else"))); }, {"'else'"}, "none"},
    {"if on a non-integer uses its truth",
     [] { return ifNode(cVector({0, 0, 1, 0}), probe(cAtom("then")), probe(cAtom("else"))); }, {"'then'"}, "none"},
    {"switch picks the operand after the index",
     [] { return probe(node(nodeKindSwitch, nullptr, nullptr, chain({cInt(1), cAtom("a"), cAtom("b")}))); }, {"'b'"},
     "none"},
    {"switch past the operands is none",
     [] { return probe(node(nodeKindSwitch, nullptr, nullptr, chain({cInt(2), cAtom("a"), cAtom("b")}))); },
     {"none"}, "none"},
    {"switch on a negative index is none",
     [] { return probe(node(nodeKindSwitch, nullptr, nullptr, chain({cInt(-1), cAtom("a")}))); }, {"none"}, "none"},
};

class InterpreterControlTest : public InterpTest {};

TEST_F(InterpreterControlTest, StatementsRunAsSpecified) {
    for (const ControlCase& c : controlCases) {
        SCOPED_TRACE(c.name);
        harness.probes.clear();
        ticks = 0;
        CodeNode* body = keep(c.body());
        Value result = runBranch(body);
        EXPECT_EQ(harness.probes, c.probes);
        EXPECT_EQ(renderValue(result), c.result);
        EXPECT_EQ(interpreter.callDepth, 0);
        tempReset();
    }
}

// The loop walks the collection as it was when the loop began, even when the
// body replaces, grows or empties the array it came from.
TEST_F(InterpreterControlTest, ForOverAnArrayThatTheBodyReplaces) {
    // Both assignments follow the probe in every pass, so after the first pass local 1 has held 17
    // elements and is empty again; 8 and 9 cannot come from its present contents.
    CodeNode* replaceWithLonger = assign(local(1), cInts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    CodeNode* empty = assign(local(1), cInts({}));
    CodeNode* body = keep(chain({
        declareLocal(0, typeInteger),
        declareLocal(1, typeIntegers),
        assign(local(1), cInts({7, 8, 9})),
        forNode(forModeElements, local(0), local(1), chain({probe(local(0)), replaceWithLonger, empty})),
        probe(local(1)),
    }));
    runBranch(body);
    EXPECT_EQ(harness.probes, (std::vector<std::string>{"7", "8", "9", "[]"}));
}

TEST_F(InterpreterControlTest, LoopsRewindTheTemporariesEveryIteration) {
    // Every iteration makes a temporary; a thousand iterations stay within the
    // temporaries of one.
    ticks = 0;
    CodeNode* body = keep(intLocalLoop(forModeRange, chain({cInt(1), cInt(1000)}), tick(tickNext)));
    ExecFrame frame{};
    CallRecord record{};
    frame.record = &record;
    // Entering the frame by hand leaves a gap between the end of the loop and branchFrameLeave in
    // which the pools can be measured.
    ASSERT_TRUE(branchFrameEnter(&frame, body));
    // The locals come from the temporaries too, so they are taken before the reading and do not
    // count as growth.
    frame.locals = *tempValueArray(2);
    int32_t usedBefore = scriptTemporaries.scalarPool->current->used;
    ArenaChunk* chunkBefore = scriptTemporaries.scalarPool->current;
    branchBodyRun(&frame, body);
    // used belongs to one chunk, so comparing it means something only while the pool is still in
    // the same chunk.
    EXPECT_EQ(scriptTemporaries.scalarPool->current, chunkBefore);
    // The 64 is an allowance for what the body leaves behind once. Without rewinding, a thousand
    // int32_t values alone would need 4000 bytes.
    EXPECT_LE(scriptTemporaries.scalarPool->current->used, usedBefore + 64);
    branchFrameLeave(&frame);
    EXPECT_EQ(ticks, 1000);
}

// A statement run by a test's own handler.
CodeNode* handlerNode(NodeHandler handler) {
    CodeNode* n = codeNodeNew(nodeKindConstant);
    // The handler is written directly and the node is not bound here, since binding would choose a
    // handler by kind.
    n->handler = handler;
    return n;
}

// A pass that takes more scalar temporaries than a chunk holds, and an
// array: both pools leave the chunk the loop began in.
Value* chunkOfTemporaries(Value* out, ExecFrame*, CodeNode*) {
    int32_t perChunk = (1 << variableSetTempShift) / int32_t(sizeof(int32_t));
    // The bound is inclusive, so one more integer is taken than fits even in an empty chunk; with
    // 4096 bytes, for example, 1024 would fit and 1025 are taken.
    for (int32_t i = 0; i <= perChunk; i++) tempInteger(i);
    *out = tempIntegers();
    return out;
}

// Every loop form, at every pass, puts both pools back where the loop found
// them, across chunks too.
TEST_F(InterpreterControlTest, EveryLoopFormRewindsPassesThatLeaveTheirChunk) {
    // Each call makes a new node, because a node has a single next link and can stand in only one
    // list.
    auto temporaries = [] { return handlerNode(chunkOfTemporaries); };
    auto pass = [&] { return chain({tick(tickNext), temporaries()}); };
    struct LoopCase {
        const char* name;
        std::function<CodeNode*()> loop;
        int32_t passes;
    };
    // passes is compared with ticks, which each pass raises once. In the while with both
    // conditions, 1 < 2 and then 1 < 3 hold after pass 1, but 2 < 2 fails after pass 2, so it
    // makes 2 passes.
    const LoopCase cases[] = {
        {"for over a range", [&] { return intLocalLoop(forModeRange, chain({cInt(1), cInt(3)}), pass()); }, 3},
        {"for over a sequence", [&] { return intLocalLoop(forModeSequence, chain({cInt(0), cInt(3)}), pass()); }, 3},
        {"for of a FLOAT over a range",
         [&] {
             return chain({declareLocal(0, typeFloat), forNode(forModeRange, local(0), chain({cInt(1), cInt(3)}), pass())});
         },
         3},
        {"for over elements",
         [&] { return chain({declareLocal(0, typeInteger), forNode(forModeElements, local(0), cInts({4, 5, 6}), pass())}); },
         3},
        {"while with a pre-condition", [&] { return whileNode(tick(tickBelow, 3), pass(), nullptr); }, 3},
        {"while with a post-condition", [&] { return whileNode(nullptr, pass(), tick(tickBelow, 3)); }, 3},
        {"while with both", [&] { return whileNode(tick(tickBelow, 3), pass(), tick(tickBelow, 2)); }, 2},
        {"while left by a break",
         [&] {
             return whileNode(nullptr, chain({tick(tickNext), temporaries(), ifNode(tick(tickAtLeast, 3), brk())}),
                              nullptr);
         },
         3},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        ticks = 0;
        CodeNode* body = keep(c.loop());
        ExecFrame frame{};
        CallRecord record{};
        frame.record = &record;
        ASSERT_TRUE(branchFrameEnter(&frame, body));
        frame.locals = *tempValueArray(2);
        Arena* pools[] = {scriptTemporaries.scalarPool, scriptTemporaries.arrayPool};
        ArenaChunk* chunks[] = {pools[0]->current, pools[1]->current};
        int32_t used[] = {pools[0]->current->used, pools[1]->current->used};
        branchBodyRun(&frame, body);
        EXPECT_EQ(ticks, c.passes);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(pools[k]->current, chunks[k]) << "pool " << k;
            EXPECT_LE(pools[k]->current->used, used[k] + 64) << "pool " << k;
        }
        branchFrameLeave(&frame);
        tempReset();
    }
}

// A body that resets the temporaries halfway (as the frame's reset does)
// leaves its loop rewinding from then on, while and for alike.
int32_t usedAfterReset;
Value* resetAt500(Value* out, ExecFrame*, CodeNode*) {
    // tickNext runs ahead of this handler in the same pass, so ticks is the pass number and the
    // reset happens once, in the middle of the run.
    if (ticks == 500) {
        tempReset();
        // Read before the handler makes its own integer, this is the level of a freshly reset
        // pool.
        usedAfterReset = scriptTemporaries.scalarPool->current->used;
    }
    *out = tempInteger(ticks);
    return out;
}

TEST_F(InterpreterControlTest, LoopsRewindAfterAResetInTheirBody) {
    auto resetNode = [] { return handlerNode(resetAt500); };
    CodeNode* loops[] = {
        keep(intLocalLoop(forModeRange, chain({cInt(1), cInt(1000)}), chain({tick(tickNext), resetNode()}))),
        keep(whileNode(tick(tickBelow, 1000), chain({tick(tickNext), resetNode()}), nullptr)),
    };
    for (CodeNode* body : loops) {
        ticks = 0;
        // A real reading is not negative, so -1 left in place shows that the reset was never
        // reached.
        usedAfterReset = -1;
        ExecFrame frame{};
        CallRecord record{};
        frame.record = &record;
        ASSERT_TRUE(branchFrameEnter(&frame, body));
        frame.locals = *tempValueArray(2);
        branchBodyRun(&frame, body);
        EXPECT_EQ(ticks, 1000);
        ASSERT_GE(usedAfterReset, 0);
        // The baseline is the level after the reset, not the one before the loop: passes 501 to
        // 1000 without rewinding would add at least 500 integers, or 2000 bytes.
        EXPECT_LE(scriptTemporaries.scalarPool->current->used, usedAfterReset + 64);
        branchFrameLeave(&frame);
        tempReset();
    }
}

}  // namespace

namespace {

// The third iteration of an endless loop raises the flag as a signal or the
// window program's watchdog would.
int32_t stopAtThird = scriptStopNow;
int32_t windowLooks = 0;
// The first look answers no and the second yes, so a request that only asks for a look must be
// raised twice before it ends the run.
bool windowClosesOnSecondLook() { return ++windowLooks >= 2; }

Value* raiseStopHandler(Value* out, ExecFrame*, CodeNode*) {
    if (++ticks % 3 == 0) scriptStopAsk(stopAtThird);
    *out = Value{typeNone, nullptr};
    return out;
}

}  // namespace

// The stop is taken at the callee's loop check: from then on no statement
// runs, neither the rest of the callee nor anything after the call in the
// caller's if-list, loop body or branch.
TEST_F(InterpreterControlTest, AStopRequestEndsTheRunWhereverItIs) {
    // scriptStopNow ends the loop at tick 3 without a look. With scriptStopLookAtWindow the look
    // at tick 3 says no and the one at tick 6 says yes: 6 iterations, 2 looks.
    struct Case {
        const char* name;
        int32_t flag;
        int32_t iterations;  // before the loop left
        int32_t looks;       // at the window's events
    } cases[] = {
        {"a signal stops at the next check", scriptStopNow, 3, 0},
        {"the watchdog's look goes on until the window is closed", scriptStopLookAtWindow, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ticks = 0;
        windowLooks = 0;
        stopAtThird = c.flag;
        scriptStop.windowCloseRequested = windowClosesOnSecondLook;
        CodeNode* raise = codeNodeNew(nodeKindConstant);
        raise->handler = raiseStopHandler;
        // The callee's loop has no condition or break, so only the stop can end it, and the probe
        // of 2 must stay silent.
        callees = {keep(chain({whileNode(nullptr, chain({raise, probe(cInt(1))}), nullptr), probe(cInt(2))}))};
        // Each number marks a place that must not run after the stop: 3 the rest of the if-list, 4
        // the rest of the loop body, 5 the rest of the branch.
        CodeNode* body = keep(chain({whileNode(nullptr,
                                               chain({ifNode(cInt(1), chain({callee(0), probe(cInt(3))})),
                                                      probe(cInt(4))}),
                                               nullptr),
                                     probe(cInt(5))}));
        harness.probes.clear();
        runBranch(body);
        EXPECT_EQ(ticks, c.iterations);
        EXPECT_EQ(windowLooks, c.looks);
        EXPECT_TRUE(scriptStopPending());
        EXPECT_EQ(scriptStop.site, raise);
        // The iteration that raised the flag ran to its end.
        EXPECT_EQ(harness.probes, std::vector<std::string>(size_t(c.iterations), "1"));
        ExecFrame frame{};
        // While the request is pending no new call may begin; this frame is refused, so there is
        // no matching leave.
        EXPECT_FALSE(interpCallEnter(&frame, body));
        // The site lies in no module of a source: code compiled at run time.
        DiagCapture capture;
        scriptStopReport();
        EXPECT_EQ(capture.take(), "warning: stopped on request in code compiled at run time\n");
        // Cleared only after the report; a request still pending would keep the next case's calls
        // from being entered.
        scriptStopClear();
        scriptStop.windowCloseRequested = nullptr;
        EXPECT_EQ(interpreter.callDepth, 0);
        tempReset();
    }
}
