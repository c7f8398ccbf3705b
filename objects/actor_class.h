#pragma once
// The script side of the actor state machine: the actors' native methods
// (declared with the records in objects/actor_nodes.h) and the sprite
// methods that play template animations.
void actorClassInstall();
