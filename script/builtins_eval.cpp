/*
 * Creates, compiles and finds programs made at run time, and ties programs to script objects.
 * Creation appends an empty program to one shared list; later calls hand its number to
 * evalProgramAt, which answers null for a bad one. Compiling refills the same program, so its
 * handle keeps its meaning. Linking and clearing walk the objects of an argument through
 * forEachLinkedObject.
 */
#include "script/builtins_eval.h"

#include "script/builtins_support.h"
#include "script/conversions.h"
#include "script/eval_links.h"
#include "script/module.h"
#include "script/script_object.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

EvalProgramList evalProgramList = {};

namespace {

// Each script object of the argument that carries eval links, in order;
// null references and objects without links are passed over.
template <typename Each>
void forEachLinkedObject(const CallRecord* record, int32_t i, Each each) {
    SharedArray<uint32_t> objects = callArgReferences(i, record);
    for (int32_t k = 0; k < objects.count; k++)
        if (EventObject* o = eventObjectOf(scriptObjectGet(objects.data[k]))) each(o);
    arrayRelease(objects);
}

// The first eval of the name in the module of the qualified name.
EvalProgram* moduleEvalNamed(Atom moduleName, Atom evalName) {
    ScriptModule* module = moduleFind(moduleName);
    for (EvalProgram* e = module ? module->firstEval : nullptr; e; e = e->next)
        if (e->name == evalName) return e;
    return nullptr;
}

}  // namespace

EvalProgram* evalProgramAt(int32_t handle) {
    const SharedArray<EvalProgram*>& list = evalProgramList.programs;
    // 0 gives null too, so the "not found" answer of builtinEvalFind can be passed on as a handle
    // and is refused here.
    return handle >= 1 && handle <= list.count ? list.data[handle - 1] : nullptr;
}

void builtinEval(CallRecord* record) {
    EvalProgram* program = evalNew();
    int32_t n = builtinArgCount(record);
    // The name is optional and comes first: a single argument is the parameter list, and the
    // program's name is then 0.
    program->name = n >= 2 ? callArgAtom(0, record) : 0;
    // The program keeps this array, so it is not released here.
    program->paramNames = n >= 2 ? callArgAtoms(1, record) : callArgAtoms(0, record);
    *arrayGrow(evalProgramList.programs, 1) = program;
    callResultInteger(record, evalProgramList.programs.count);
}

void builtinEvalFind(CallRecord* record) {
    Atom name = callArgAtom(0, record);
    int32_t n = callArgInteger(1, record);
    // n says which match is wanted, and 0 means the first. A negative n finds nothing.
    if (n == 0) n = 1;
    const SharedArray<EvalProgram*>& list = evalProgramList.programs;
    for (int32_t i = 0; n > 0 && i < list.count; i++) {
        // n counts down on matching names only: with programs a, b, a and n = 2, the search for a
        // answers 3.
        if (list.data[i]->name == name && --n == 0) {
            callResultInteger(record, i + 1);
            return;
        }
    }
    callResultInteger(record, 0);
}

void builtinEvalCompile(CallRecord* record) {
    EvalProgram* program = builtinArgCount(record) >= 2 ? evalProgramAt(callArgInteger(0, record)) : nullptr;
    if (!program) {
        // 1 reports an unknown handle or a missing argument; 0 is answered once the values have
        // gone to the compiler.
        callResultInteger(record, 1);
        return;
    }
    // The old tree may still be running or linked: it goes only when no
    // eval runs; links that share it pick the new one up.
    evalTreeDrop(program->expression);
    program->expression = nullptr;
    // Each compile clears the merge flag, so builtinEvalMerge has to be called after it.
    program->merge = 0;
    program->localCount = program->paramNames.count;
    Value values = callArg(1, record);
    SharedArray<Value>* list = values.type == typeArray && values.payload ? valueValuesCell(values) : nullptr;
    if (!list) {
        // A value that is not a usable array is first turned into a temporary one, so the compiler
        // is handed a list either way.
        list = valueValuesCell(tempOfType(typeArray));
        valueToArray(list, values);
    }
    compileEvalFromValues(program, program->paramNames, list->data, builtinArrayCount(list));
    callResultInteger(record, 0);
}

void builtinEvalMerge(CallRecord* record) {
    int32_t handle = builtinArgCount(record) >= 1 ? callArgInteger(0, record) : 1;
    if (EvalProgram* program = evalProgramAt(handle)) program->merge = callArgBool(1, record) ? 1 : 0;
}

void builtinEvalLink(CallRecord* record) {
    int32_t n = builtinArgCount(record);
    // Four arguments name a module and an eval in it, three give a handle, and fewer fall back to
    // handle 1.
    EvalProgram* program = n >= 4 ? moduleEvalNamed(callArgAtom(2, record), callArgAtom(3, record))
                                  : evalProgramAt(n >= 3 ? callArgInteger(2, record) : 1);
    Atom name = callArgAtom(1, record);
    if (!program || name == 0) return;
    forEachLinkedObject(record, 0, [&](EventObject* o) { evalLinkAdd(&o->evalLinks, name, program, o); });
}

void builtinEvalClear(CallRecord* record) {
    Atom name = callArgAtom(1, record);
    forEachLinkedObject(record, 0, [&](EventObject* o) {
        // A name resets that one link. Without a name the links are set up anew from the branch
        // table, and an object that has no table is left alone.
        if (name) evalLinkReset(&o->evalLinks, name, o->branchTable, o);
        else if (o->branchTable) evalLinksInit(&o->evalLinks, o->branchTable, o);
    });
}
