// Script modules: the module list, lookups, freeing, and copying code trees
// for an object.
#include "core/memory.h"
#include "interp_test_support.h"

namespace {

class ModuleTest : public InterpTest {
protected:
    ModuleList saved = {};
    std::vector<ScriptModule*> made;
    void SetUp() override {
        InterpTest::SetUp();
        saved = moduleList;
        moduleList = {};
    }
    void TearDown() override {
        arrayRelease(moduleList.index);
        moduleList = saved;
        for (ScriptModule* m : made) EXPECT_TRUE(moduleFree(m));
        InterpTest::TearDown();
    }
    ScriptModule* module(const char* zone, const char* name) {
        ScriptModule* m = moduleNew();
        m->zone = atomIntern(zone);
        m->name = atomIntern(name);
        m->qualifiedName = atomIntern((std::string(zone) + ":" + name).c_str());
        made.push_back(m);
        return m;
    }
    // A batch as the compiler makes it: each new module put at the front.
    ScriptModule* batch(std::initializer_list<ScriptModule*> compileOrder) {
        ScriptModule* front = nullptr;
        for (ScriptModule* m : compileOrder) {
            m->next = front;
            front = m;
        }
        return front;
    }
    std::string listNames() {
        std::string out;
        for (ScriptModule* m = moduleList.head; m; m = m->next) {
            if (m == moduleList.batchMark) out += "| ";
            out += std::string(atomName(m->qualifiedName)) + " ";
        }
        return out;
    }
};

Branch* branch(const char* name, CodeNode* body = nullptr) {
    Branch* b = branchNew();
    b->name = atomIntern(name);
    b->body = body;
    return b;
}

TEST_F(ModuleTest, TheListIsNewestFirstWithABatchMark) {
    ScriptModule* a = module("MAIN", "a");
    ScriptModule* b = module("MAIN", "b");
    ScriptModule* c = module("MAIN", "c");
    ScriptModule* util1 = module("MAIN", "util");
    ScriptModule* util2 = module("MAIN", "util");
    ScriptModule* other = module("EXTRA", "util");
    modulesInstallBatch(batch({a, b, util1}));
    EXPECT_EQ(listNames(), "MAIN:util MAIN:b MAIN:a ");
    modulesInstallBatch(batch({c, util2, other}));
    EXPECT_EQ(listNames(), "EXTRA:util MAIN:util MAIN:c | MAIN:util MAIN:b MAIN:a ");
    modulesInstallBatch(nullptr);  // an empty batch still moves the mark
    EXPECT_EQ(listNames(), "| EXTRA:util MAIN:util MAIN:c MAIN:util MAIN:b MAIN:a ");

    EXPECT_EQ(moduleFind(atomIntern("MAIN:util")), util2);  // the one compiled last
    EXPECT_EQ(moduleFind(atomIntern("MAIN:nothing")), nullptr);
    EXPECT_EQ(moduleFindInZone(atomIntern("util"), atomIntern("EXTRA")), other);
    EXPECT_EQ(moduleFindInZone(atomIntern("util"), atomIntern("MAIN")), util2);
    EXPECT_EQ(moduleFindInZone(atomIntern("a"), atomIntern("EXTRA")), nullptr);

    moduleIndexBuild();
    ASSERT_EQ(moduleList.index.count, 6);
    EXPECT_EQ(moduleList.index.data[0], other);
    EXPECT_EQ(moduleList.index.data[5], a);

    // Listed modules are referenced from elsewhere: freeing one is refused
    // and the rest of the list stays.
    EXPECT_FALSE(moduleFree(util1));
    EXPECT_EQ(moduleFind(atomIntern("MAIN:a")), a);
    moduleList = {};
}

TEST_F(ModuleTest, CatchAllIsTheFirstBranchNamedQuestionMark) {
    ScriptModule* m = module("MAIN", "m");
    m->firstBranch = branch("update");
    m->firstBranch->next = branch("?");
    m->firstBranch->next->next = branch("?");
    moduleSetCatchAll(m);
    EXPECT_EQ(m->catchAll, m->firstBranch->next);
    ScriptModule* plain = module("MAIN", "plain");
    plain->firstBranch = branch("update");
    moduleSetCatchAll(plain);
    EXPECT_EQ(plain->catchAll, nullptr);
}

// A module owns its branches, evals, trees and constants; freeing it gives
// every block back.
TEST_F(ModuleTest, FreeingAModuleGivesEverythingBack) {
    for (const char* name : {"a", "b", "p", "q"}) atomIntern(name);  // the atom table grows once
    int32_t before = memLiveBlockCount();
    ScriptModule* m = moduleNew();
    ScriptModule* saveModule = harness.module;
    harness.module = m;
    m->firstBranch = branch("a", chain({assign(local(0), cInts({1, 2, 3})), node(nodeKindReturn, nullptr, local(0))}));
    m->firstBranch->next = branch("b", cInts({4}));
    *arrayGrow(m->firstBranch->paramNames, 1) = atomIntern("p");
    *arrayGrow(m->firstBranch->paramTypes, 1) = typeIntegers;
    *arrayGrow(m->firstBranch->paramDefaults, 1) = moduleConstCell(m, typeIntegers);
    m->firstEval = evalNew();
    m->firstEval->expression = unary(opIdSin, cFloat(1));
    m->firstEval->next = evalNew();
    m->firstEval->next->expression = cInts({5, 6});
    *arrayGrow(m->firstEval->next->paramNames, 1) = atomIntern("q");
    harness.module = saveModule;
    EXPECT_GT(memLiveBlockCount(), before);
    EXPECT_TRUE(moduleFree(m));
    EXPECT_EQ(memLiveBlockCount(), before);
    EXPECT_FALSE(moduleFree(nullptr));
}

TEST_F(ModuleTest, EvalClearCodeKeepsTheRecord) {
    EvalProgram* e = evalNew();
    e->expression = unary(opIdSin, cFloat(1));
    e->localCount = 2;
    e->merge = 1;
    e->name = atomIntern("area");
    evalClearCode(e);
    EXPECT_EQ(e->expression, nullptr);
    EXPECT_EQ(e->localCount, 0);
    EXPECT_EQ(e->merge, 0);
    EXPECT_EQ(e->name, atomIntern("area"));
    evalFree(e);
}

// Copying for an object with a member hp: the copy's read of hp is a constant
// on the member's own cell, so writing through it changes the member.
TEST_F(ModuleTest, TreeCopyBindsMembersOfTheObject) {
    FakeObject& o = fakeObject(atomIntern("hero"), {{"hp", typeInteger}});
    variableSetAppend(&o.members, atomIntern("gone"), Value{typeNone, nullptr});
    *valueIntegerCell(member(o, "hp")) = 10;
    CodeNode* tree = keep(chain({assign(selfMember("hp"), cInt(25)), probe(selfMember("mp")), selfMember("gone")}));
    CodeNode* copy = keep(codeTreeCopy(&o.members, tree));
    ASSERT_NE(copy, tree);
    EXPECT_EQ(copy->kind, nodeKindAssign);
    EXPECT_EQ(copy->handler, nodeAssign);
    EXPECT_EQ(copy->childA->kind, nodeKindConstant);
    EXPECT_EQ(copy->childA->value.payload, member(o, "hp").payload);
    // A name the object lacks, or has without a type, stays a member read.
    EXPECT_EQ(copy->next->kind, nodeKindConstant);  // the probe, copied field by field
    EXPECT_EQ(copy->next->next->kind, nodeKindSelfMember);
    EXPECT_EQ(copy->next->next->handler, nodeSelfMember);

    // Run the copy on no object at all: the bound member is still reached.
    ExprRunner run;
    run.eval(copy);
    EXPECT_EQ(renderValue(member(o, "hp")), "25");
    // The original is untouched and reads through self.
    EXPECT_EQ(tree->childA->kind, nodeKindSelfMember);
    ExprRunner onObject(4, o.handle);
    *valueIntegerCell(member(o, "hp")) = 1;
    EXPECT_EQ(onObject.text(tree->childA), "1");

    // Without a binding set every node is copied as it is.
    CodeNode* plain = keep(codeTreeCopy(nullptr, tree));
    EXPECT_EQ(plain->childA->kind, nodeKindSelfMember);
}

TEST_F(ModuleTest, TreeCopyKeepsBuiltinsAndOperands) {
    auto handler = [](CallRecord*) {};
    CodeNode* call = codeNodeNew(nodeKindBuiltin);
    call->builtin = handler;
    call->childB = chain({cInt(1), unary(opIdAbs, cInt(-2))});
    call->flags = nodeFlagEach;
    call->slot = 77;
    keep(bound(call));
    CodeNode* copy = keep(codeTreeCopy(nullptr, call));
    EXPECT_EQ(copy->builtin, call->builtin);
    EXPECT_EQ(copy->handler, nodeCallBuiltinEach);
    EXPECT_EQ(copy->word, 2);
    EXPECT_EQ(copy->slot, 77);
    ASSERT_NE(copy->childB, call->childB);
    EXPECT_EQ(copy->childB->next->handler, opAbs);
    EXPECT_NE(copy->childB->next->childA, call->childB->next->childA);
}

// Statement lists are walked, not recursed into: a very long one is freed and
// copied without running out of stack.
TEST_F(ModuleTest, LongStatementListsFreeAndCopy) {
    CodeNode* first = codeNodeNew(nodeKindConstant);
    CodeNode* last = first;
    for (int i = 0; i < 300000; i++) {
        last->next = codeNodeNew(nodeKindConstant);
        last = last->next;
    }
    CodeNode* copy = codeTreeCopy(nullptr, first);
    EXPECT_EQ(codeNodeChainLength(copy), 300001);
    codeNodeFree(copy);
    codeNodeFree(first);
}

}  // namespace
