// Any text as a module source: every source compiles into a module without a
// fault, a hang or a leak, and the module's branch table builds over it.
#include <cstdint>
#include <string>

#include "script/calls.h"
#include "script/compiler_setup.h"
#include "script/module.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    valueSystemInit();
    compilerInit();
    // The log is a file opened for every write; the paths that reach it are
    // the same with it off.
    compilerState.loggingOff = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ScriptModule* module = moduleNew();
    module->name = atomIntern("fuzz");
    module->zone = atomIntern("MAIN");
    module->qualifiedName = atomIntern("MAIN:fuzz");
    compileModuleSource(module, text.c_str(), "fuzz.tme");
    compilerState.currentModule = nullptr;
    // The compile makes the file-name string afresh without dropping the old
    // one; dropping it here keeps each input's allocations balanced, so
    // libFuzzer keeps checking every input for leaks.
    arrayRelease(compilerState.fileName);
    modulesInstallBatch(module);
    Atom names[] = {module->qualifiedName};
    BranchTable* table = branchTableNew(names, 1);
    branchTableFree(table);
    moduleList.head = nullptr;
    moduleList.batchMark = nullptr;
    moduleFree(module);
    tempReset();
    return 0;
}
