#pragma once
// The window program's platform back-ends: SDL's video and audio, libcurl
// (loaded on the first post) and FreeType fonts, in place of the dummies.
void platformDriversUse();
