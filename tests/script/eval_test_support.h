#pragma once
// Script objects with compiled modules for the eval tests: module sources
// compiled and installed in a fresh folder, classes built over them,
// instances made, and calls by name routed through the real call path with
// the objects' branch tables and eval links.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "object_test_support.h"
#include "script/builtins_eval.h"
#include "script/calls.h"
#include "script/compiler_setup.h"
#include "script/eval_links.h"
#include "script/expression_parser.h"
#include "script/module.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"

namespace evaltest {

using namespace objtest;

class EvalTest : public ObjectsTest {
protected:
    std::string folder;
    std::string previous;
    ModuleList savedModules = {};
    std::vector<ScriptModule*> modules;

    void SetUp() override {
        ObjectsTest::SetUp();
        if (char* cwd = getcwd(nullptr, 0)) {
            previous = cwd;
            free(cwd);
        }
        char pattern[] = "/tmp/tolmi-eval-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        compilerInit();
        compilerNames = {globalFind, constantFind};
        savedModules = moduleList;
        moduleList = {};
        programsFree();
    }
    void TearDown() override {
        ObjectsTest::TearDown();
        programsFree();
        moduleList = savedModules;
        for (ScriptModule* m : modules) moduleFree(m);
        modules.clear();
        objectServicesReset();
        compilerNamesReset();
        remove("Compiler.txt");
        EXPECT_EQ(chdir(previous.c_str()), 0);
        rmdir(folder.c_str());
        EXPECT_EQ(evalRuns.runDepth, 0);
        EXPECT_EQ(evalRuns.retiredCount, 0);
    }
    // Run-time programs live for the run; each test starts with none.
    static void programsFree() {
        for (int32_t i = 0; i < evalProgramList.programs.count; i++) evalFree(evalProgramList.programs.data[i]);
        arrayRelease(evalProgramList.programs);
    }

    // Compiles a source as the module MAIN:name, installed.
    ScriptModule* compile(const std::string& source, const char* name) {
        ScriptModule* m = moduleNew();
        m->name = A(name);
        m->zone = A("MAIN");
        m->qualifiedName = A((std::string("MAIN:") + name).c_str());
        compileModuleSource(m, source.c_str(), (std::string(name) + ".tme").c_str());
        moduleSetCatchAll(m);
        m->next = nullptr;
        modulesInstallBatch(m);
        modules.push_back(m);
        return m;
    }
    // A class over the modules, and its new instance.
    EventObject* instance(const char* className) {
        return eventObjectOf(instanceCreate(A(className), true));
    }
    void classes(const char* text) { build(text); }
};

// A call by name on the object through the real dispatch, rendered.
inline std::string call(ScriptObject* object, const char* name, std::initializer_list<Value> args = {}) {
    SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
    int32_t i = 0;
    for (Value v : args) a->data[i++] = v;
    CallRecord record = {};
    record.calledName = A(name);
    record.args = *a;
    record.target = object->handle;
    return render(scriptCallDispatch(object->handle, &record));
}

inline EvalProgram* moduleEval(ScriptModule* m, const char* name) {
    for (EvalProgram* e = m->firstEval; e; e = e->next)
        if (e->name == A(name)) return e;
    return nullptr;
}

inline const EvalLink* linkNamed(EventObject* o, const char* name) {
    for (int32_t i = 0; i < o->evalLinks.count; i++)
        if (o->evalLinks.data[i].name == A(name)) return &o->evalLinks.data[i];
    return nullptr;
}

}  // namespace evaltest
