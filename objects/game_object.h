#pragma once
// The game object at run time: the per-frame update the game step ends with,
// the game's render callback, and the plugin chains that decorate sprite
// drawing.
#include <cstdint>

// Each player of the game's Players receives its command events, each actor
// of its Actors steps its action nodes, then the game's "update" runs. Lists
// are read again after every entry, so entries added by a callback are
// visited in the same pass. Nothing happens without a game object.
void gameUpdate();
// The game's "render" callback, without arguments; nothing without a game
// object.
void gameRender();

// Runs the "render" (post false) or "render_post" (post true) callbacks of
// the chain starting at the plugin, with the draw origin at (x, y) and put
// back afterwards. The chain ends at an object that is no plugin and at a
// plugin met a second time.
void pluginChainRun(uint32_t firstPlugin, int32_t x, int32_t y, bool post);

