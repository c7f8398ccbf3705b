#pragma once
// The script class "animator": the methods of the animators that physics
// bodies and emitters hand out.
void animatorClassInstall();
