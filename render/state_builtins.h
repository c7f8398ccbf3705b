#pragma once
// The built-ins of the render state, the passes and the global vertex
// stream, and the texture lookup: each reads its arguments and calls the
// renderer.
struct CallRecord;

void builtinRendInit(CallRecord* record);
void builtinRendSetColor(CallRecord* record);
void builtinRendSetViewport(CallRecord* record);
void builtinRendClip(CallRecord* record);
void builtinRendSetShape(CallRecord* record);

void builtinRendSetCoords(CallRecord* record);
void builtinRendClearCoords(CallRecord* record);
void builtinRendSetPassParams(CallRecord* record);
void builtinRendSetPassColors(CallRecord* record);

void builtinRendGetTexture(CallRecord* record);
