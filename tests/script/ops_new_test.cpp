// "new" over atoms, references and their arrays, with real classes and a
// native class whose life-cycle event runs test code, as a "new" branch would.
#include <functional>

#include "object_test_support.h"
#include "script/code_node.h"
#include "script/conversions.h"
#include "script/global_sets.h"
#include "script/interpreter.h"
#include "script/operators.h"
#include "script/temporaries.h"

namespace {

using namespace objtest;

// What a "new" branch of the maker class does.
std::function<void()> onNew;
// One "name#index" entry per event raised on a MakerObject, such as "MAIN:pet#2", so a test can
// count the instances whose event ran.
std::vector<std::string> made;

// The entry is logged before onNew runs, so it is there even when the action changes the script's
// variables. The base class handles the event last.
struct MakerObject : EventObject {
    void raiseEvent(Atom event) override {
        made.push_back(std::string(atomName(scriptClass->name)) + "#" + std::to_string(index));
        if (onNew) onNew();
        EventObject::raiseEvent(event);
    }
};

// Any base type other than "maker" goes to probeCreate. The object is built by placement new in a
// block from memAlloc.
ScriptObject* makerCreate(Atom baseType, Atom name) {
    if (baseType != atomIntern("maker")) return probeCreate(baseType, name);
    void* block = memAlloc(int32_t(sizeof(MakerObject)), memFlagZeroFill, blockList.defaultShift);
    return new (block) MakerObject();
}

class OpsNewTest : public ObjectsTest {
protected:
    // The hook is replaced after the base SetUp and before the script is built. onNew is emptied
    // first, so an action left by another test cannot run here.
    void SetUp() override {
        ObjectsTest::SetUp();
        scriptHooks.nativeObjectCreate = makerCreate;
        onNew = nullptr;
        made.clear();
        build(R"(
BEGIN maker pet
END
BEGIN maker toy
END
BEGIN window pane
END
)");
    }
    // The action holds Values of this test's variables, so it is dropped before the base class
    // tears down.
    void TearDown() override {
        onNew = nullptr;
        ObjectsTest::TearDown();
    }

    // Builds the node for "new operand" by hand and calls its handler directly. The result is
    // rendered to text before the node is freed, so no caller holds a Value tied to the node.
    std::string newOf(Value operand) {
        CodeNode* a = codeNodeNew(nodeKindConstant);
        a->value = operand;
        codeNodeBind(a);
        CodeNode* n = codeNodeNew(nodeKindUnary);
        n->word = opIdNew;
        n->childA = a;
        codeNodeBind(n);
        ExecFrame frame{};
        Value out;
        std::string text = render(*n->handler(&out, &frame, n));
        codeNodeFree(n);
        return text;
    }
};

Value atomsOf(std::initializer_list<const char*> names) {
    Value v = tempAtoms();
    SharedArray<Atom>* a = valueTypedCell<Atom>(v);
    arrayPrepare(*a, int32_t(names.size()));
    int32_t i = 0;
    for (const char* n : names) a->data[i++] = A(n);
    return v;
}

// A null object is allowed: EveryOperandType uses it for the null reference, which makes nothing.
Value refTo(ScriptObject* o) {
    Value v = tempReference();
    *valueHandleCell(v) = scriptObjectHandle(o);
    return v;
}

TEST_F(OpsNewTest, EveryOperandType) {
    ScriptObject* pet = instanceCreate(A("pet"), true);
    ScriptObject* toy = instanceCreate(A("toy"), true);
    // The two instances above took number 1 of their class, so the first "new" of each class gives
    // #2. Clearing the log leaves only what "new" makes to be counted.
    made.clear();
    const struct {
        std::function<Value()> operand;
        const char* expected;
    } cases[] = {
        {[] { return tempAtom(A("pet")); }, "MAIN:pet#2"},
        {[] { return tempAtom(A("pet")); }, "MAIN:pet#3"},
        {[] { return tempAtom(A("MAIN:toy")); }, "MAIN:toy#2"},
        {[] { return tempAtom(A("nothing")); }, "null"},
        {[] { return tempAtom(A("pane")); }, "null"},  // no native object for the base type
        {[] { return tempAtom(0); }, "null"},
        {[pet] { return refTo(pet); }, "MAIN:pet#4"},
        {[] { return refTo(nullptr); }, "null"},
        {[] { return tempInteger(1); }, "null"},
        {[] { return Value{typeNone, nullptr}; }, "null"},
        {[] { return atomsOf({"toy", "nothing", "toy"}); }, "[MAIN:toy#3 null MAIN:toy#4]"},
        {[] { return tempOfType(typeReferences); }, "[]"},
    };
    // Numbering runs on from case to case, so adding or moving a case that makes an instance
    // shifts the expected numbers after it. Each operand is built only when its case runs.
    for (const auto& c : cases) EXPECT_EQ(newOf(c.operand()), c.expected);
    Value refs = tempOfType(typeReferences);
    SharedArray<uint32_t>* r = valueTypedCell<uint32_t>(refs);
    arrayPrepare(*r, 3);
    r->data[0] = scriptObjectHandle(pet);
    r->data[1] = 0;
    r->data[2] = scriptObjectHandle(toy);
    EXPECT_EQ(newOf(refs), "[MAIN:pet#5 null MAIN:toy#5]");
    // Six instances come from the table (pet 2 to 4, toy 2 to 4) and two from the reference array.
    // Null results log nothing.
    EXPECT_EQ(made.size(), 8u);  // every instance made ran its life-cycle event
}

// The "new" event of each instance frees and replaces the array being
// walked; the walk goes on over the elements it started with.
TEST_F(OpsNewTest, BranchesThatChangeTheArrayBeingWalked) {
    Value names = variableSetAdd(&scriptGlobals, A("names"), typeAtoms);
    valueAssign(names, atomsOf({"pet", "toy", "pet"}));
    // The captured Value still names the global's cell, so the action changes the variable being
    // walked. A walk that reread it would meet "nothing" and give nulls.
    onNew = [names] {
        valueClear(names);
        valueAssign(names, atomsOf({"nothing", "nothing", "nothing", "nothing"}));
    };
    EXPECT_EQ(newOf(names), "[MAIN:pet#1 MAIN:toy#1 MAIN:pet#2]");
    Value refs = variableSetAdd(&scriptGlobals, A("refs"), typeReferences);
    valueAssign(refs, atomsOf({"pet", "toy"}));  // the static instances, made without "new" here
    made.clear();
    // The array is emptied during the first element's event, yet the second element must still
    // produce toy#2.
    onNew = [refs] { valueClear(refs); };
    EXPECT_EQ(newOf(refs), "[MAIN:pet#3 MAIN:toy#2]");
    EXPECT_EQ(made.size(), 2u);
}

}  // namespace
