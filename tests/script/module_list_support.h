#pragma once
// Drops every compiled module and run-time program, so a test that boots a
// game in-process leaves the module list as it found it.
#include "script/builtins_eval.h"
#include "script/module.h"

inline void modulesDropAll() {
    ScriptModule* m = moduleList.head;
    arrayRelease(moduleList.index);
    moduleList = {};
    while (m) {
        ScriptModule* next = m->next;
        m->next = nullptr;
        moduleFree(m);
        m = next;
    }
    for (int32_t i = 0; i < evalProgramList.programs.count; i++) evalFree(evalProgramList.programs.data[i]);
    arrayRelease(evalProgramList.programs);
}
