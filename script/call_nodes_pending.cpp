// Stand-ins for the call and constructor node handlers until the call
// machinery is built: every call and constructor yields none. The file goes
// away when the real handlers land.
#include "script/interpreter.h"

static Value* callPending(Value* out, ExecFrame*, CodeNode*) {
    *out = Value{typeNone, nullptr};
    return out;
}

Value* nodeCallSelf(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }
Value* nodeCallOther(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }
Value* nodeCallSelfEach(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }
Value* nodeCallOtherEach(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }
Value* nodeCallBuiltin(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }
Value* nodeCallBuiltinEach(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }
Value* nodeCallModule(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }
Value* nodeCallModuleEach(Value* out, ExecFrame* frame, CodeNode* node) { return callPending(out, frame, node); }

const NodeHandler constructorHandlers[valueTypeCount] = {
    callPending, callPending, callPending, callPending, callPending, callPending, callPending,
    callPending, callPending, callPending, callPending, callPending, callPending, callPending,
};
