// Actors walking their action nodes: a fixture game whose hero takes its
// transitions frame by frame (requests, via states, part animations from
// the texture's template, paths, branch and branch-end callbacks in order),
// keeps going once its sprite is freed, and a pair whose callbacks remove
// and replace their own node (and the next one) and free their actor.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "data/database.h"
#include "objects/actor_nodes.h"
#include "objects/factories.h"
#include "objects/game_object.h"
#include "objects/hooks.h"
#include "objects/native_classes.h"
#include "objects/sprite.h"
#include "render/render_install.h"
#include "script/builtins_eval.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/eval_links.h"
#include "script/instances.h"
#include "script/module.h"
#include "script/runtime.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "tests/data/game_test_support.h"
#include "tests/objects/objects_install_support.h"
#include "tests/script/module_list_support.h"

namespace {

using gametest::A;
using gametest::GameFolder;

struct ActorsGame : ::testing::Test {
    GameFolder folder{"actorsteps"};
    ModuleList savedModules = moduleList;
    size_t seen = 0;

    void SetUp() override {
        moduleList = {};
        objectsHooksReset();
        renderInstall();
        objectstest::install();
        valueSystemInit();
        databaseStartup(A("actorsteps"));
        runtimeBootup(A("MAIN:GAME"));
    }
    void TearDown() override {
        runtimeShutdown();
        factoriesFree();
        modulesDropAll();
        moduleList = savedModules;
        objectsHooksReset();
    }
    std::string newLog() {
        std::string all = folder.read("actorsteps.txt");
        std::string fresh = all.substr(seen < all.size() ? seen : all.size());
        seen = all.size();
        return fresh;
    }
    std::string frame() {
        tempReset();
        gameUpdate();
        return newLog();
    }
};

struct PartState {
    int32_t frame, direction, loop;
    bool operator==(const PartState& o) const {
        return frame == o.frame && direction == o.direction && loop == o.loop;
    }
};

TEST_F(ActorsGame, TheHeroWalksItsTransitionsFrameByFrame) {
    ASSERT_NE(currentGameObject, nullptr);
    ASSERT_GE(currentGameObject->actors.count, 1);
    ActorObject* hero = actorObjectGet(currentGameObject->actors.data[0]);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->actionNodes, nullptr);
    uint32_t spriteHandle = hero->actionNodes->sprite;
    Sprite* sprite = spriteFromHandle(spriteHandle);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->partCount, 2);
    auto part = [&](int32_t i) {
        const SpritePart& p = sprite->parts[i];
        return PartState{p.frame, p.direction, p.loop};
    };
    auto stop = [&](int32_t i) { sprite->parts[i].direction = 0; };

    EXPECT_EQ(newLog(), "made idle idle  \n");
    // Idle to walk: both parts play, the second the via state's animation;
    // the branch runs before the via state is entered.
    EXPECT_EQ(frame(), "began idle walk \nframe 1 startwalk walk \n");
    EXPECT_EQ(part(0), (PartState{2, 1, 0}));
    EXPECT_EQ(part(1), (PartState{5, -1, 0}));
    stop(0);
    // One part still moves: nothing ends.
    EXPECT_EQ(frame(), "frame 2 startwalk walk \n");
    stop(1);
    EXPECT_EQ(frame(), "ended startwalk walk \nframe 3 walk walk \n");
    // Idle is asked for; from walk only the path through jump leads on.
    EXPECT_EQ(frame(), "began walk jump \nframe 4 jumping jump \n");
    EXPECT_EQ(part(0), (PartState{0, 1, 1}));
    // A looping part keeps the transition running.
    EXPECT_EQ(frame(), "frame 5 jumping jump \n");
    stop(0);
    // Jump is reached while idle is still asked for: the next transition
    // starts in the same step; its one-frame animation ends on the next.
    EXPECT_EQ(frame(), "ended jumping jump \nbegan jump idle \nframe 6 landing idle \n");
    EXPECT_EQ(part(0), (PartState{3, 0, 0}));
    EXPECT_EQ(frame(), "ended landing idle \nframe 7 idle idle \n");

    // The sprite freed under the node: it plays nothing and counts as
    // stopped, while states and callbacks go on.
    objectDestroyByKind(spriteHandle);
    ASSERT_EQ(spriteFromHandle(spriteHandle), nullptr);
    std::string log = frame();
    EXPECT_NE(log.find("began idle walk \nframe 8 startwalk walk \n"), std::string::npos) << log;
    log = frame();
    EXPECT_NE(log.find("ended startwalk walk \nframe 9 walk walk \n"), std::string::npos) << log;
}

TEST_F(ActorsGame, CallbacksThatRemoveTheirNodeOrActorAreSurvived) {
    // Without its sprite the hero's transitions end on the step after they
    // start.
    ActorObject* hero = actorObjectGet(currentGameObject->actors.data[0]);
    ASSERT_NE(hero, nullptr);
    objectDestroyByKind(hero->actionNodes->sprite);
    for (int32_t i = 0; i < 7; i++) frame();
    // Node a is the newer and steps first; b follows in the same frame.
    EXPECT_EQ(frame(), "began 0 \nother \nbegan idle walk \nframe 8 startwalk walk \n");
    // a removes itself, then replaces itself: b still steps after it.
    EXPECT_EQ(frame(), "began 1 \nother \nended startwalk walk \nframe 9 walk walk \n");
    EXPECT_EQ(frame(), "began 2 \nother \nframe 10 walk walk \n");
    // a frees the whole actor: b's step does not come, the hero's does.
    EXPECT_EQ(frame(), "began 3 \nframe 11 walk walk \n");
    EXPECT_EQ(frame(), "frame 12 walk walk \n");
    instancePurge();
    EXPECT_EQ(frame(), "frame 13 walk walk \n");
    // A new pair: a removes itself and b, the next node, and c still steps.
    EXPECT_EQ(frame(), "frame 14 walk walk \n");
    EXPECT_EQ(frame(), "began 4 \nother \nframe 15 walk walk \n");
    EXPECT_EQ(frame(), "frame 16 walk walk \n");
}

// A method called on the actor as a script would: atom arguments only.
void callActor(ActorObject* actor, const char* method, std::initializer_list<const char*> args) {
    Atom cells[4] = {};
    CallRecord record{};
    record.calledName = atomIntern(method);
    int32_t n = 0;
    for (const char* a : args) {
        cells[n] = atomIntern(a);
        *arrayGrow(record.args, 1) = Value{typeAtom, &cells[n]};
        n++;
    }
    actorNativeMethod(actor, &record);
    arrayRelease(record.args);
}

TEST_F(ActorsGame, ANewRequestWhileATransitionPlaysStartsFromItsViaState) {
    ActorObject* hero = actorObjectGet(currentGameObject->actors.data[0]);
    ASSERT_NE(hero, nullptr);
    Sprite* sprite = spriteFromHandle(hero->actionNodes->sprite);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(frame().substr(0, 15), "made idle idle ");
    // Walk's transition plays; jump is asked for from its via state. The
    // running one is dropped without its branch-end callback.
    callActor(hero, "stateChange", {"legs", "jump"});
    EXPECT_EQ(frame(), "began startwalk jump \nframe 2 jumping jump \n");
    EXPECT_EQ(sprite->parts[0].direction, 1);
    EXPECT_EQ(sprite->parts[0].loop, 1);
    // Asking again for the state already asked for starts nothing; a
    // forced state ends the transition without callbacks.
    callActor(hero, "stateChange", {"legs", "jump"});
    callActor(hero, "stateSet", {"legs", "idle"});
    EXPECT_EQ(frame(), "frame 3 idle idle \n");
}

// Watched part numbers count from 1, the whole integer range included.
TEST(ActorParts, ActionInitTakesWatchedPartNumbersFromOne) {
    valueSystemInit();
    const int32_t numbers[] = {1, 3, 0, -5, INT_MAX, INT_MIN};
    const int32_t indices[] = {0, 2, -1, -6, INT_MAX - 1, INT_MAX};
    Value parts = tempIntegers();
    SharedArray<int32_t>* cell = valueTypedCell<int32_t>(parts);
    arrayPrepare(*cell, 6);
    for (int32_t i = 0; i < 6; i++) cell->data[i] = numbers[i];
    CallRecord r{};
    SharedArray<Value>* args = tempValueArray(3);
    args->data[0] = tempAtom(A("walk"));
    args->data[1] = tempInteger(0);
    args->data[2] = parts;
    r.args = *args;
    r.calledName = A("actionInit");
    ActorObject actor;
    actor.nativeMethod(&r);
    ASSERT_NE(actor.actionNodes, nullptr);
    ASSERT_EQ(actor.actionNodes->parts.count, 6);
    for (int32_t i = 0; i < 6; i++) EXPECT_EQ(actor.actionNodes->parts.data[i], indices[i]) << numbers[i];
    actionNodesRelease(actor.actionNodes);
    tempReset();
}

}  // namespace
