#include "objects/game_object.h"

#include "objects/actor_nodes.h"
#include "objects/native_classes.h"
#include "objects/player_object.h"
#include "render/render_state.h"
#include "script/script_object.h"

namespace {

GameObject* gameObjectLive(uint32_t handle) {
    return currentGameObject && currentGameObject->handle == handle ? currentGameObject : nullptr;
}

// The entry at i of one of the game's lists; 0 past the end or without the
// game.
uint32_t listEntry(uint32_t game, bool players, int32_t i) {
    GameObject* g = gameObjectLive(game);
    if (!g) return 0;
    const SharedArray<uint32_t>& list = players ? g->players : g->actors;
    return i < list.count ? list.data[i] : 0;
}

bool listHas(uint32_t game, bool players, int32_t i) {
    GameObject* g = gameObjectLive(game);
    return g && i < (players ? g->players.count : g->actors.count);
}

// Steps the actor's nodes newest first, each once. A node that its step
// unlinked goes on with the first node of the list whose step is still to
// come (nodes that a step added are newer and wait for the next frame); an
// actor that its step destroyed ends the walk.
void actorStep(ActorObject* actor) {
    uint32_t handle = actor->handle;
    for (ActionNode* node = actor->actionNodes; node; node = node->next) node->waiting = 1;
    for (ActionNode* node = actor->actionNodes; node;) {
        node->waiting = 0;
        actorStepAction(node, actor);
        if (scriptObjectGet(handle) != actor) break;
        if (!node->retired) {
            node = node->next;
            continue;
        }
        node = actor->actionNodes;
        while (node && !node->waiting) node = node->next;
    }
}

}  // namespace

void gameUpdate() {
    if (!currentGameObject) return;
    uint32_t game = currentGameObject->handle;
    for (int32_t i = 0; listHas(game, true, i); i++) {
        if (PlayerObject* player = playerObjectGet(listEntry(game, true, i))) playerUpdate(player);
    }
    actionStepsBegin();
    for (int32_t i = 0; listHas(game, false, i); i++) {
        if (ActorObject* actor = actorObjectGet(listEntry(game, false, i))) actorStep(actor);
    }
    actionStepsEnd();
    if (GameObject* g = gameObjectLive(game)) objectCallBranchNoArgs(g->updateCallback, game);
}

void gameRender() {
    if (GameObject* g = currentGameObject) objectCallBranchNoArgs(g->renderCallback, g->handle);
}

void pluginChainRun(uint32_t firstPlugin, int32_t x, int32_t y, bool post) {
    int32_t savedX = 0, savedY = 0;
    originGet(&savedX, &savedY);
    originSet(x, y);
    SharedArray<uint32_t> seen;
    for (uint32_t handle = firstPlugin; PluginObject* plugin = pluginObjectGet(handle);) {
        if (arrayFind(seen, handle) >= 0) break;  // a cycle through Next
        *arrayGrow(seen, 1) = handle;
        objectCallBranchNoArgs(post ? plugin->renderPostCallback : plugin->renderCallback, handle);
        // The callback may have destroyed the plugin.
        plugin = pluginObjectGet(handle);
        handle = plugin ? plugin->next : 0;
    }
    arrayRelease(seen);
    originSet(savedX, savedY);
}
