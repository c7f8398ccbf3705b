/*
 * Links evals to script objects by name and runs them for calls. Setting a link decides whether it
 * shares the eval's tree or owns a copy made for the object; running it picks that tree, uses the
 * arguments as locals and writes the result into the call record. All links share evalRuns: while
 * its depth is above 0, trees given up wait in its retired list. evalLinkSet overwrites an entry
 * without dropping its tree, so an entry in use must go through linkGiveUp first.
 */
#include "script/eval_links.h"

#include "core/memory.h"
#include "script/call_record.h"
#include "script/calls.h"
#include "script/code_node.h"
#include "script/instances.h"
#include "script/interpreter.h"
#include "script/module.h"
#include "script/script_class.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

EvalRunState evalRuns = {};

namespace {

void freeRetired() {
    // Freeing runs no script, so nothing is retired while this walks.
    for (int32_t i = 0; i < evalRuns.retiredCount; i++) codeNodeFree(evalRuns.retired[i]);
    evalRuns.retiredCount = 0;
}

// Takes over the tree until freeRetired. The list starts at 16 slots and doubles, so the 17th tree
// moves it to 32; freeRetired resets just the count, and later runs reuse the array.
void retire(CodeNode* root) {
    EvalRunState& r = evalRuns;
    if (r.retiredCount == r.retiredCapacity) {
        int32_t capacity = r.retiredCapacity ? r.retiredCapacity * 2 : 16;
        auto* grown = static_cast<CodeNode**>(memHeapAlloc(size_t(capacity) * sizeof(CodeNode*)));
        for (int32_t i = 0; i < r.retiredCount; i++) grown[i] = r.retired[i];
        memHeapFree(r.retired);
        r.retired = grown;
        r.retiredCapacity = capacity;
    }
    r.retired[r.retiredCount++] = root;
}

// The entry keeps its name and nothing else.
void linkGiveUp(EvalLink& link) {
    // A shared tree belongs to its eval and may serve other links, so just an owned copy is
    // dropped.
    if (link.owned) evalTreeDrop(link.expression);
    link.expression = nullptr;
    link.program = nullptr;
    link.owned = 0;
    link.locals = 0;
}

EvalLink* linkNamed(SharedArray<EvalLink>* links, Atom name) {
    for (int32_t i = 0; i < links->count; i++)
        if (links->data[i].name == name) return &links->data[i];
    return nullptr;
}

EvalLink* linkAppend(SharedArray<EvalLink>* links) {
    EvalLink* entry = arrayGrow(*links, 1);
    *entry = EvalLink{};
    return entry;
}

EventObject* linkedObject(uint32_t handle) { return eventObjectOf(scriptObjectGet(handle)); }

// The call's arguments with at least n slots; a short array is copied,
// since the caller may share it.
void argumentsAtLeast(CallRecord* record, int32_t n) {
    if (record->args.count >= n) return;
    SharedArray<Value>* grown = tempValueArray(n);
    for (int32_t i = 0; i < record->args.count && i < grown->count; i++) grown->data[i] = record->args.data[i];
    record->args = *grown;
    // The copy is not on the run-slot stack; clearing the flag makes evalLinkRun hold it during
    // the run.
    record->argsOnStack = 0;
}

}  // namespace

void evalTreeDrop(CodeNode* root) {
    if (!root) return;
    if (evalRuns.runDepth > 0) retire(root);
    else codeNodeFree(root);
}

void evalLinkSet(EvalLink* entry, Atom name, EvalProgram* eval, EventObject* object) {
    bool optimize = object && object->scriptClass && object->scriptClass->optimize;
    entry->name = name;
    entry->program = eval;
    entry->zone = eval ? eval->zone : 0;
    entry->locals = eval ? eval->localCount : 0;
    // Without an object there are no members to bind a copy to, so even a merging eval is shared.
    entry->owned = object && eval && (eval->merge || optimize) ? 1 : 0;
    entry->expression = entry->owned ? codeTreeCopy(&object->members, eval->expression) : nullptr;
}

CodeNode* evalLinkExpression(const EvalLink* entry) {
    if (entry->owned) return entry->expression;
    return entry->program ? entry->program->expression : nullptr;
}

void evalLinksClear(SharedArray<EvalLink>* links) {
    for (int32_t i = 0; i < links->count; i++) linkGiveUp(links->data[i]);
    links->count = 0;
}

void evalLinksInit(SharedArray<EvalLink>* links, const BranchTable* table, EventObject* object) {
    evalLinksClear(links);
    if (!table) return;
    for (int32_t i = 0; i < table->evals.count; i++) {
        EvalProgram* eval = table->evals.data[i];
        // Empty slots are skipped, so link and table indexes can differ: with slot 0 empty, the
        // eval in slot 1 becomes link 0.
        if (eval) evalLinkSet(linkAppend(links), eval->name, eval, object);
    }
}

void evalLinkAdd(SharedArray<EvalLink>* links, Atom name, EvalProgram* eval, EventObject* object) {
    EvalLink* entry = linkNamed(links, name);
    if (entry) linkGiveUp(*entry);
    else entry = linkAppend(links);
    evalLinkSet(entry, name, eval, object);
}

void evalLinkReset(SharedArray<EvalLink>* links, Atom name, const BranchTable* table, EventObject* object) {
    EvalLink* entry = linkNamed(links, name);
    if (!entry) return;
    linkGiveUp(*entry);
    int32_t index = table ? branchTableEvalIndex(table, name) : -1;
    // When the class has no such eval, the entry stays in place without code, so the links after
    // it keep their indexes.
    if (index >= 0) evalLinkSet(entry, name, table->evals.data[index], object);
}

void evalLinkRun(CallRecord* record, const EvalLink* entry) {
    CodeNode* expression = evalLinkExpression(entry);
    ExecFrame frame = {};
    if (!expression || !interpCallEnter(&frame, expression)) return;
    // An owned copy keeps the count it was made with; a shared link follows its eval, whose count
    // may have changed since the link was set.
    int32_t locals = entry->owned ? entry->locals : entry->program->localCount;
    // Raised before the evaluation, so a tree given up by the running eval, even its own, is
    // retired instead of freed under nodeEval.
    evalRuns.runDepth++;
    record->zone = entry->zone;
    zoneSetCurrent(entry->zone);
    // Must come before frame.locals and held are set, since it may replace the array and the stack
    // flag they are taken from.
    argumentsAtLeast(record, locals);
    frame.self = record->target;
    frame.record = record;
    // The locals are the arguments themselves, held while the eval runs
    // (arguments on the run-slot stack outlive it anyway).
    frame.locals = record->args;
    bool held = frame.locals.data && !record->argsOnStack;
    if (held) memShare(frame.locals.data);
    Value scratch;
    Value* result = nodeEval(expression, &scratch, &frame);
    // A missing payload or an invalid type gives none with a null result, so the record never
    // holds a type without a value.
    record->resultType = result->payload && valueTypeValid(result->type) ? result->type : typeNone;
    record->result = record->resultType ? result->payload : nullptr;
    if (held && memRelease(frame.locals.data)) memFree(frame.locals.data);
    interpCallLeave();
    // When one eval calls another, the depth drops from 2 to 1 and retired trees stay, as the
    // outer run may still be walking them; the drop from 1 to 0 frees them.
    if (--evalRuns.runDepth == 0) freeRetired();
}

void eventObjectLinkEvals(EventObject* object, ScriptClass*) {
    evalLinksInit(&object->evalLinks, object->branchTable, object);
}

// ---- by handle ----

Atom evalLinkNameOf(uint32_t object, int32_t index) {
    EventObject* o = linkedObject(object);
    if (!o || index < 0 || index >= o->evalLinks.count) return 0;
    const EvalLink& link = o->evalLinks.data[index];
    return evalLinkExpression(&link) ? link.name : 0;
}

void evalLinkRunOf(uint32_t object, int32_t index, CallRecord* record) {
    EventObject* o = linkedObject(object);
    if (!o || index < 0 || index >= o->evalLinks.count) return;
    // A copy: the eval may change the object's links while it runs.
    EvalLink link = o->evalLinks.data[index];
    // The copy still points at the link's tree, which stays valid if given up during the run
    // because it is then retired.
    evalLinkRun(record, &link);
}
