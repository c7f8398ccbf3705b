#pragma once
// The script class "layer" (kind 13): geometry, time, drawing, the physics
// step, collision links and the coordinate and clipping helpers.

// Fills the kind's operations and adds the provider of the methods.
void layerClassInstall();
