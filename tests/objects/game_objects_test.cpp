// The native objects of a booted fixture game: command events delivered to
// players, the game's update and render callbacks, player methods, plugin
// chains, native members and the life of the game object.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/memory.h"
#include "data/database.h"
#include "objects/actor_nodes.h"
#include "objects/game_object.h"
#include "objects/hooks.h"
#include "objects/layer.h"
#include "objects/native_classes.h"
#include "objects/sprite.h"
#include "render/render_state.h"
#include "script/builtins_eval.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/eval_links.h"
#include "script/instances.h"
#include "script/module.h"
#include "script/runtime.h"
#include "script/script_class.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"
#include "tests/data/game_test_support.h"
#include "tests/objects/objects_install_support.h"
#include "tests/script/module_list_support.h"

namespace {

using gametest::A;
using gametest::GameFolder;

// Command sets as the shell would keep them: names and the events waiting.
struct FakeShell {
    // A set exists when its number has an entry here, even if no events wait for it.
    std::map<int32_t, std::vector<const char*>> names;
    // Pairs of a command, as an index into the set's names, and its state.
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> events;
    std::vector<int32_t> takes;  // the sets taken from, in order
    int32_t mouseX = 3, mouseY = 4;
    Vector4 axis1 = {0.5f, -1.0f, 0.0f, 0.0f};
};

// The hooks are plain functions without a context argument, so they reach the shell through this
// pointer. It is set in SetUp and points into the running fixture.
FakeShell* fake = nullptr;

bool fakeTake(int32_t set, SharedArray<CommandEvent>* events, SharedArray<Atom>* names) {
    // Noted before the check, so an attempt on a set that does not exist is listed too.
    fake->takes.push_back(set);
    if (!fake->names.count(set)) return false;
    // The names are appended on each take, whether or not events wait.
    for (const char* n : fake->names[set]) *arrayGrow(*names, 1) = atomIntern(n);
    for (auto [command, state] : fake->events[set]) *arrayGrow(*events, 1) = CommandEvent{command, state};
    // Events are handed out once: a second player on the same set finds none in that frame.
    fake->events[set].clear();
    return true;
}

bool fakeAxis(int32_t set, Vector4* axis) {
    // Only set 1 has an axis; for other sets the caller's vector stays untouched.
    if (set != 1) return false;
    *axis = fake->axis1;
    return true;
}

void fakeMouse(int32_t* x, int32_t* y) {
    *x = fake->mouseX;
    *y = fake->mouseY;
}

void fakeSetMouse(int32_t x, int32_t y) {
    fake->mouseX = x;
    fake->mouseY = y;
}

// The fixture "natives" booted in a temporary folder, with the fake shell's
// hooks in place; shut down afterwards.
struct NativesGame : ::testing::Test {
    GameFolder folder{"natives"};
    FakeShell shell;
    // Copied before SetUp empties the list, so TearDown can put the program's own modules back.
    ModuleList savedModules = moduleList;

    void SetUp() override {
        moduleList = {};
        fake = &shell;
        shell.names[0] = {"Fire", "Jump"};
        shell.names[1] = {"Pause"};
        // Hooks not replaced below go back to their defaults. The fakes must be in place before
        // runtimeBootup, because the game asks for the mouse while it boots: its first log line
        // holds 3 and 4.
        objectsHooksReset();
        objectsHooks.takeCommandEvents = fakeTake;
        objectsHooks.commandSetAxis = fakeAxis;
        objectsHooks.mousePosition = fakeMouse;
        objectsHooks.setMousePosition = fakeSetMouse;
        objectstest::install();
        valueSystemInit();
        databaseStartup(A("natives"));
        runtimeBootup(A("MAIN:GAME"));
    }
    void TearDown() override {
        // The game shuts down while its modules and the fake hooks still exist. Only then are the
        // modules dropped and the saved list restored; the other way round the saved modules would
        // be dropped.
        runtimeShutdown();
        modulesDropAll();
        moduleList = savedModules;
        objectsHooksReset();
        fake = nullptr;
    }
    std::string log() { return folder.read("natives.txt"); }
    // The log written since the last call.
    std::string newLog() {
        std::string all = log();
        // The file only grows, so what lies beyond the last seen length is new. Calling this and
        // ignoring the result skips what was logged so far.
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    void frame() {
        // Drops the temporaries of the frame before, ahead of the update that makes new ones.
        tempReset();
        gameUpdate();
    }
    size_t seen = 0;
};

TEST_F(NativesGame, PlayersTakeTheirCommandEventsEveryFrame) {
    ASSERT_NE(currentGameObject, nullptr);
    EXPECT_EQ(newLog(),
              "made { pilot#1 , thing#1 , pilot#2 , pilot#3 , recruiter#1 } { thing#2 , walker#1 , pilot#1 } "
              "nul |3.000000 4.000000 0.000000 0.000000| |0.000000 0.000000 0.000000 0.000000| \n");
    // Fire pressed, Jump pressed, Fire released: the log shows the names in this order with the
    // states 1, 1, 0.
    shell.events[0] = {{0, 1}, {1, 1}, {0, 0}};
    shell.events[1] = {{0, 1}};
    frame();
    // The twin of ID 0 finds the events taken; the set of ID 7 does not
    // exist; the player the recruiter adds is updated in the same pass.
    EXPECT_EQ(newLog(),
              "player pilot#1 0 { Fire , Jump , Fire } { 1 , 1 , 0 } \n"
              "player pilot#2 0 {  } {  } \n"
              "player pilot#3 7 {  } {  } \n"
              "recruiter 1 { Pause } { 1 } \n"
              "player pilot#4 0 {  } {  } \n"
              "update 6 { pilot#1 , thing#1 , pilot#2 , pilot#3 , recruiter#1 , pilot#4 } \n");
    // One take per player in the game's order: two pilots on set 0, one on 7, the recruiter on 1,
    // and the new pilot on 0.
    EXPECT_EQ(shell.takes, (std::vector<int32_t>{0, 0, 7, 1, 0}));
    shell.events[0] = {{1, 0}};
    frame();
    EXPECT_EQ(newLog(),
              "player pilot#1 0 { Jump } { 0 } \n"
              "player pilot#2 0 {  } {  } \n"
              "player pilot#3 7 {  } {  } \n"
              "recruiter 1 {  } {  } \n"
              "player pilot#4 0 {  } {  } \n"
              "update 6 { pilot#1 , thing#1 , pilot#2 , pilot#3 , recruiter#1 , pilot#4 } \n");
    // The update alone logs no "render"; drawing is a call of its own.
    gameRender();
    EXPECT_EQ(newLog(), "render \n");
}

// A native method called as the script engine calls it.
Value callNative(ScriptObject* object, const char* name, std::vector<Value> args = {}) {
    // Builds a zeroed record with name, arguments and target and hands it to the object's
    // nativeMethod directly, so a script method of the same name plays no part.
    CallRecord record = {};
    record.calledName = A(name);
    arrayInit(record.args, int32_t(args.size()));
    for (size_t i = 0; i < args.size(); i++) record.args.data[i] = args[i];
    record.target = object->handle;
    eventObjectOf(object)->nativeMethod(&record);
    // The record owns only its argument array. The result is returned as type and payload pointer,
    // and the caller reads it from there.
    arrayRelease(record.args);
    return Value{record.resultType, record.result};
}

Vector4 vectorOf(Value v) {
    // A value that is not a vector becomes -99 in each part, which lets the table state "no
    // result" as a plain vector.
    return v.type == typeVector ? *valueVectorCell(v) : Vector4{-99.0f, -99.0f, -99.0f, -99.0f};
}

TEST_F(NativesGame, PlayerMethodsReadTheirCommandSetAndTheMouse) {
    GameObject* game = currentGameObject;
    ASSERT_NE(game, nullptr);
    ScriptObject* first = scriptObjectGet(game->players.data[0]);
    // Index 4 is the recruiter, the fifth object in the boot log, whose set 1 has an axis.
    ScriptObject* recruiter = scriptObjectGet(game->players.data[4]);
    ASSERT_TRUE(first && recruiter);
    // The rows share one mouse and must stay in order: setCursor moves it to (10, 20), the next
    // row reads that, and the negatives leave it at (-1, 0) for the rest.
    struct Case {
        const char* label;
        ScriptObject* player;
        const char* method;
        std::vector<Value> args;
        Vector4 result;  // x -99: no result
        int32_t mouseX, mouseY;
    } cases[] = {
        {"cursor", first, "cursor", {}, {3, 4, 0, 0}, 3, 4},
        {"setCursor truncates toward zero", first, "setCursor", {tempVector(10.7f, 20.2f, 5, 5)}, {-99, -99, -99, -99}, 10, 20},
        {"cursor after setCursor", first, "cursor", {}, {10, 20, 0, 0}, 10, 20},
        {"setCursor of negatives", first, "setCursor", {tempVector(-1.9f, -0.5f, 0, 0)}, {-99, -99, -99, -99}, -1, 0},
        {"joystick of a set", recruiter, "joystick", {}, {0.5f, -1.0f, 0, 0}, -1, 0},
        {"joystick without a set", first, "joystick", {}, {0, 0, 0, 0}, -1, 0},
        {"an unknown name does nothing", first, "jump", {}, {-99, -99, -99, -99}, -1, 0},
    };
    // Set before the loop, so the joystick call on this player finds no axis and yields zeros.
    static_cast<PlayerObject*>(first)->id = 9;  // no such set
    for (const Case& c : cases) {
        Vector4 got = vectorOf(callNative(c.player, c.method, c.args));
        EXPECT_EQ(got.x, c.result.x) << c.label;
        EXPECT_EQ(got.y, c.result.y) << c.label;
        EXPECT_EQ(got.z, c.result.z) << c.label;
        EXPECT_EQ(got.w, c.result.w) << c.label;
        EXPECT_EQ(shell.mouseX, c.mouseX) << c.label;
        EXPECT_EQ(shell.mouseY, c.mouseY) << c.label;
    }
}

TEST_F(NativesGame, NativeMembersHaveTheirTypesAndABranchHidesANativeMethod) {
    struct Case {
        const char* className;
        const char* member;
        uint32_t type;
    } cases[] = {
        {"GAME", "ScreenX", typeInteger}, {"GAME", "ScreenY", typeInteger}, {"GAME", "RunMode", typeAtom},
        {"GAME", "Players", typeReferences}, {"GAME", "Actors", typeReferences}, {"pilot", "ID", typeInteger},
        {"deco", "Next", typeReference}, {"net", "Input", typeFloats}, {"net", "Output", typeFloats},
        {"net", "Topology", typeIntegers}, {"net", "Network", typeFloats}, {"mesh", "Vertex", typeVectors},
        {"mesh", "FaceStart", typeIntegers}, {"mesh", "FaceFlag", typeIntegers},
        {"mesh", "GroupStart", typeIntegers}, {"mesh", "Palette", typeIntegers}, {"walker", "ID", typeNone},
    };
    for (const Case& c : cases) {
        ScriptObject* o = instanceStaticNoInit(A(c.className));
        ASSERT_NE(o, nullptr) << c.className;
        // The type none stands for a member that is not there: a walker has no ID, unlike a pilot.
        EXPECT_EQ(memberFind(o, A(c.member)).type, c.type) << c.className << "." << c.member;
    }
    // The game's fields are its members' cells.
    currentGameObject->screenX = 77;
    // Written through the C++ field and read back as a script member: both use the same storage.
    EXPECT_EQ(memberGetInteger(currentGameObject, A("ScreenX")), 77);
    EXPECT_EQ(nativeObjectCreate(A("window"), A("MAIN:pane")), nullptr);
    ScriptObject* net = instanceCreateInit(A("net"));
    ASSERT_NE(net, nullptr);
    // Drops what creating the net may have logged, so the next check sees the call alone.
    newLog();
    objectCallByName(nullptr, net->handle, A("propagate"));
    // The line comes from the fixture's script, which shows that its branch answered the call and
    // not the native method.
    EXPECT_EQ(newLog(), "propagated \n");
}

TEST_F(NativesGame, PluginChainsRunOnceAroundTheOriginAndEndAtACycle) {
    ScriptObject* a = instanceCreateInit(A("deco"));
    ScriptObject* b = instanceCreateInit(A("deco"));
    ScriptObject* c = instanceCreateInit(A("deco"));
    ScriptObject* thing = instanceCreateInit(A("thing"));
    ASSERT_TRUE(a && b && c && thing);
    static_cast<PluginObject*>(a)->next = b->handle;
    static_cast<PluginObject*>(b)->next = a->handle;  // a cycle
    static_cast<PluginObject*>(c)->next = thing->handle;
    renderState.originX = 11;
    renderState.originY = 12;
    newLog();
    // Starts at a, goes on to b and stops where b leads back to a, so each plugin runs once.
    pluginChainRun(a->handle, 5, 6, false);
    EXPECT_EQ(newLog(), "render deco#1 \nrender deco#2 \n");
    pluginChainRun(b->handle, 5, 6, true);
    // The last argument picks the callback that runs after the sprite. The chain is entered at b
    // this time, so the order turns round.
    EXPECT_EQ(newLog(), "post deco#2 \npost deco#1 \n");
    pluginChainRun(c->handle, 5, 6, false);
    // The thing that follows c is no plugin and ends the chain without an error.
    EXPECT_EQ(newLog(), "render deco#3 \n");
    pluginChainRun(thing->handle, 5, 6, false);
    EXPECT_EQ(newLog(), "");
    // The chain was run at (5, 6), so the earlier origin has to be back afterwards, together with
    // its fixed-point form, 11 << 10 = 11264.
    EXPECT_EQ(renderState.originX, 11);
    EXPECT_EQ(renderState.originY, 12);
    EXPECT_EQ(renderState.originXFixed, 11 << 10);
}

// "setPlugin" makes a layer's "render" run the plugin around the sprite;
// "renderPlain" runs none; a plugin purged since runs nothing.
TEST_F(NativesGame, SpritePluginsRunAroundTheSpriteUntilThePluginIsGone) {
    ScriptObject* deco = instanceCreateInit(A("deco"));
    ASSERT_NE(deco, nullptr);
    Sprite* s = spriteCreate(0);
    Layer* l = layerCreate(0);
    s->occlude = 0;
    spriteLayerAppend(s, l);
    CallRecord r{};
    SharedArray<Value>* args = tempValueArray(1);
    // The argument is a reference holding the plugin's handle. The sprite finds the plugin again
    // by handle at each draw, which is why a purged plugin does no harm below.
    args->data[0] = tempReference();
    *valueHandleCell(args->data[0]) = deco->handle;
    r.args = *args;
    MethodHandler setPlugin = scriptProviderMethod(kindSprite, "setPlugin");
    ASSERT_NE(setPlugin, nullptr);
    setPlugin(s, &r);
    newLog();
    // True draws as "render" does, with plugins; false draws as "renderPlain" does, without them.
    layerDraw(l, true);
    EXPECT_EQ(newLog(), "render deco#1 \npost deco#1 \n");
    layerDraw(l, false);
    EXPECT_EQ(newLog(), "");
    instanceDelete(deco);
    // After the purge the sprite is still set to the old plugin, but the draw finds no object for
    // it and logs nothing.
    instancePurge();
    layerDraw(l, true);
    EXPECT_EQ(newLog(), "");
    layersFreeAll();
}

TEST_F(NativesGame, TheNewestGameObjectIsCurrentUntilItIsDestroyed) {
    GameObject* first = currentGameObject;
    ASSERT_NE(first, nullptr);
    ScriptObject* second = instanceCreateInit(A("GAME"));
    ASSERT_NE(second, nullptr);
    // Making a second GAME object is enough to replace the current one.
    EXPECT_EQ(currentGameObject, second);
    instanceDelete(second);
    instancePurge();
    // The first game is no longer driven: the frame loop sees no game.
    EXPECT_EQ(currentGameObject, nullptr);
    newLog();
    frame();
    EXPECT_EQ(newLog(), "");
    // Tearing the runtime down while the first game object still exists must not make it current
    // again.
    runtimeTeardown(A("shutdown"));
    EXPECT_EQ(currentGameObject, nullptr);
}

// Two nodes, one with a parts array: three blocks.
ActionNode* twoNodes() {
    // Zero-filled, so the second node's next is null and ends the chain. The caller has to give
    // the nodes to an actor or release them.
    auto* node = static_cast<ActionNode*>(memAlloc(int32_t(sizeof(ActionNode)), memFlagZeroFill, blockList.defaultShift));
    node->next = static_cast<ActionNode*>(memAlloc(int32_t(sizeof(ActionNode)), memFlagZeroFill, blockList.defaultShift));
    arrayInit(node->parts, 3);
    return node;
}

TEST_F(NativesGame, ActorNodesAreFreedByDestroyAndResetAndWaitForTheSteps) {
    // The same actor torn down with and without nodes: the difference in
    // live blocks is what the nodes held.
    auto freedBlocks = [](bool withNodes, bool destroy) {
        ScriptObject* o = instanceCreateInit(A("walker"));
        auto* actor = static_cast<ActorObject*>(o);
        if (withNodes) actor->actionNodes = twoNodes();
        // Counted once the nodes are attached, so the difference at the end includes them.
        int32_t before = memLiveBlockCount();
        if (destroy) {
            // The slot is emptied before the object is destroyed, so the class does not keep a
            // pointer to freed memory.
            o->scriptClass->entry->instances.data[o->index] = nullptr;
            o->destroy(objectDestroyFree);
        } else {
            // A reset frees the nodes but keeps the actor, so its pointer can be checked and must
            // be null.
            o->resetMembers();
            EXPECT_EQ(actor->actionNodes, nullptr);
        }
        return before - memLiveBlockCount();
    };
    // Subtracting the run without nodes cancels the blocks of the actor itself and leaves the two
    // nodes and the parts array.
    EXPECT_EQ(freedBlocks(true, true) - freedBlocks(false, true), 3);
    EXPECT_EQ(freedBlocks(true, false) - freedBlocks(false, false), 3);

    // Released while the actors step: kept until the steps end.
    ActionNode* nodes = twoNodes();
    int32_t before = memLiveBlockCount();
    actionStepsBegin();
    // Between begin and end a release only marks the node as retired, since a running step may
    // still use it. That is also why nodes may be read below.
    actionNodesRelease(nodes);
    EXPECT_EQ(memLiveBlockCount(), before);
    EXPECT_EQ(nodes->retired, 1);
    // The end of the steps frees what was retired meanwhile: both nodes and the array, three
    // blocks.
    actionStepsEnd();
    EXPECT_EQ(before - memLiveBlockCount(), 3);
}

TEST_F(NativesGame, DeletingAnActorKeepsItsScriptMembersUntilItsSlotIsMadeAnew) {
    ScriptObject* o = instanceCreateInit(A("walker"));
    ASSERT_NE(o, nullptr);
    auto* actor = static_cast<ActorObject*>(o);
    actor->actionNodes = twoNodes();
    int32_t count = variableSetCount(&o->members);
    // Looks the member up anew on each call instead of keeping a pointer, because remaking the
    // slot may move the values. Null means the member is missing.
    auto steps = [o]() -> int32_t* {
        int32_t at = variableSetFind(&o->members, A("Steps"));
        return at < 0 ? nullptr : static_cast<int32_t*>(variableSetValueAt(&o->members, at).payload);
    };
    ASSERT_NE(steps(), nullptr);
    EXPECT_EQ(*steps(), 7);
    *steps() = 9;
    // Deleting frees the nodes at once but leaves the script members alone: the 9 written above,
    // not the default 7, is still found.
    EXPECT_TRUE(instanceDelete(o));
    EXPECT_EQ(actor->actionNodes, nullptr);
    EXPECT_EQ(variableSetCount(&o->members), count);
    ASSERT_NE(steps(), nullptr);
    EXPECT_EQ(*steps(), 9);
    // The slot made anew holds its members once, with their defaults.
    ASSERT_EQ(instanceGetOrCreate(o->scriptClass->entry, o->index, true), o);
    // An unchanged count shows that the defaults replaced the old members and were not added
    // beside them.
    EXPECT_EQ(variableSetCount(&o->members), count);
    ASSERT_NE(steps(), nullptr);
    EXPECT_EQ(*steps(), 7);
}

}  // namespace
