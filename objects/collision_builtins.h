#pragma once
// The collision built-ins: "collisionStart" runs a pass and holds the first
// pair in a cursor, "collisionPop" hands out the cursor's two sprites and
// moves it on.

// Adds the provider of the two built-ins.
void collisionBuiltinsInstall();
