#pragma once
// Element-wise calls: one call per element of the iterated arguments,
// optionally a fixed number of times, optionally collecting every result.
// The node handlers are declared with the interpreter's.
#include <cstdint>

#include "script/call_record.h"
#include "script/code_node.h"
#include "script/interpreter.h"
#include "script/value.h"

// Iteration modes of an element-wise call.
enum CallIterMode : int32_t { iterModeNul = 0, iterModeLoop = 1, iterModeLast = 2 };

// One argument's elements: a share of an ARRAY, or the argument itself.
struct IterView {
    Value* data;
    int32_t count;
    void* held;   // the block this view keeps alive, or null
    Value single; // the element of a plain argument
};

// The state of one element-wise call, on the caller's stack.
struct CallIteration {
    int32_t argCount;  // less one when a repeat count leads
    int32_t mode;      // CallIterMode
    CallRecord record;
    int32_t longest;   // the longest iterated argument, raised to the repeat count
    IterView* views;
    int32_t* nextPosition;
    int32_t* length;
    uint8_t* active;
    SharedArray<Value>* results;  // null when results are not collected
    int32_t callsMade;
    int32_t repeatCount;  // 0 when none
    void* storage;        // heap block of the per-argument arrays, or null
    IterView smallViews[4];
    int32_t smallInts[8];
    uint8_t smallActive[4];
};

// Evaluates the arguments; true when the call is skipped (a repeat count of
// 0 or less): it then makes no call and yields none.
bool callIterSetup(CodeNode* node, CallIteration* state, ExecFrame* frame);
// The results ARRAY, planned for the given number of calls.
void callIterCollect(CallIteration* state, int32_t planned);
// After every call: counts it, stores its result, moves the arguments on.
void callIterStep(CallIteration* state);
// The results cut to the calls made, or the last call's result.
Value callIterOutput(CallIteration* state);
void callIterRelease(CallIteration* state);
