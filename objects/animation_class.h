#pragma once
// The script class "animation" and its constructor "new:animation"; the
// kind's destruction frees the table.
void animationClassInstall();
