/*
 * Frees action nodes at once, or parks them while actors are being stepped. Outside a step a
 * released list goes straight away; inside one its nodes join one shared retired list, which the
 * outermost actionStepsEnd frees. Begin and end calls must therefore pair up, or retired nodes
 * stay parked.
 */
#include "objects/actor_nodes.h"

#include "core/memory.h"

namespace {

struct ActionSteps {
    int32_t depth;          // nested game updates stepping actors
    ActionNode* retired;    // lists waiting for the steps to end
};

ActionSteps actionSteps;

void transitionsFree(ActionTransition* t) {
    while (t) {
        ActionTransition* next = t->next;
        arrayRelease(t->fromStates);
        arrayRelease(t->toStates);
        arrayRelease(t->viaStates);
        arrayRelease(t->playParts);
        arrayRelease(t->playAnimations);
        arrayRelease(t->playLoops);
        memFree(t);
        t = next;
    }
}

void pathsFree(ActionPath* p) {
    while (p) {
        ActionPath* next = p->next;
        arrayRelease(p->states);
        memFree(p);
        p = next;
    }
}

void nodesFree(ActionNode* node) {
    while (node) {
        ActionNode* next = node->next;
        arrayRelease(node->parts);
        transitionsFree(node->transitions);
        pathsFree(node->paths);
        memFree(node);
        node = next;
    }
}

}  // namespace

void actionNodesRelease(ActionNode* head) {
    if (!head) return;
    if (actionSteps.depth == 0) {
        nodesFree(head);
        return;
    }
    ActionNode* last = head;
    // Marking every node also finds the tail, so the whole list can be spliced in front of those
    // already waiting.
    for (ActionNode* n = head; n; n = n->next) {
        n->retired = 1;
        last = n;
    }
    last->next = actionSteps.retired;
    actionSteps.retired = head;
}

void actionStepsBegin() { actionSteps.depth++; }

void actionStepsEnd() {
    if (actionSteps.depth > 0) actionSteps.depth--;
    // Steps can nest, so an inner end leaves the retired nodes readable for the outer one.
    if (actionSteps.depth > 0) return;
    ActionNode* retired = actionSteps.retired;
    actionSteps.retired = nullptr;
    nodesFree(retired);
}
