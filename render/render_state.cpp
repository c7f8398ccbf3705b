#include "render/render_state.h"

RenderState renderState;
RenderHooks renderHooks;
RenderGlobals renderGlobals;
