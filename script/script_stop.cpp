#include "script/script_stop.h"

#include "core/diagnostics.h"
#include "script/interpreter.h"
#include "script/module.h"
#include "script/run_site.h"
#include "script/script_messages.h"
#include "script/step_budget.h"

ScriptStopState scriptStop = {nullptr, 0, nullptr};

namespace {

// The bound back up with the flag clear; dropped again should a stop have
// been asked meanwhile, whose own drop came before the raise.
void callBoundRaise() {
    scriptCallBound.store(scriptCallBoundClear);
    if (scriptStopFlag.load() != scriptStopNone) scriptCallBound.store(0);
}

}  // namespace

bool scriptStopTake(const CodeNode* at) {
    int32_t flag = scriptStopFlag.load(std::memory_order_relaxed);
    if (flag == scriptStopLookAtWindow) {
        if (!scriptStop.windowCloseRequested || !scriptStop.windowCloseRequested()) {
            // Nothing asked to close: the watchdog looks again later. A signal
            // that came meanwhile stays.
            scriptStopFlag.compare_exchange_strong(flag, scriptStopNone);
            callBoundRaise();
            return scriptStopFlag.load(std::memory_order_relaxed) == scriptStopNone;
        }
        scriptStopFlag.store(scriptStopNow);
    }
    if (!scriptStop.site && at) scriptStop.site = at;
    // Once is enough: no run starts while the stop stands.
    if (!scriptStop.stopped) interpFramesStop();
    scriptStop.stopped = 1;
    return false;
}

bool scriptStepTakeInLoop(const CodeNode* at) { return scriptStepTake(at ? at : runSiteCurrent()); }

bool scriptStopPending() { return scriptStopFlag.load(std::memory_order_relaxed) == scriptStopNow; }

namespace {

// Whether the tree below node (its statements, operands and conditions)
// holds target. Statement lists are walked, nested code recursed into; the
// compiler bounds the nesting.
bool treeHolds(const CodeNode* node, const CodeNode* target) {
    for (; node; node = node->next) {
        if (node == target) return true;
        if (treeHolds(node->link, target) || treeHolds(node->childA, target) || treeHolds(node->childB, target))
            return true;
    }
    return false;
}

// Code loaded compiled has no source file: its module names it instead.
void reportIn(const ScriptModule* m, Atom path, int32_t line, const char* what, Atom name) {
    if (path) diagWarning(atomName(path), line, ScriptMsg::stoppedIn, what, atomName(name));
    else diagWarning(nullptr, 0, ScriptMsg::stoppedInModule, what, atomName(name), atomName(m->qualifiedName));
}

}  // namespace

void scriptStopReport() {
    const CodeNode* site = scriptStop.site;
    if (!site) return;
    for (ScriptModule* m = moduleList.head; m; m = m->next) {
        for (Branch* b = m->firstBranch; b; b = b->next) {
            if (!treeHolds(b->body, site)) continue;
            reportIn(m, m->sourcePath, site->sourceLine, "branch", b->name);
            return;
        }
        for (EvalProgram* e = m->firstEval; e; e = e->next) {
            if (!treeHolds(e->expression, site)) continue;
            reportIn(m, m->sourcePath, site->sourceLine, "eval", e->name);
            return;
        }
    }
    diagWarning(nullptr, site->sourceLine, ScriptMsg::stoppedAtRunTime);
}

void scriptStopClear() {
    scriptStopFlag.store(scriptStopNone);
    callBoundRaise();
    scriptStop.site = nullptr;
    scriptStop.stopped = 0;
}
