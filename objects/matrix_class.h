#pragma once
// The script classes "matrix", "menu" and "prop" and their constructors
// "new:matrix", "new:menu" (always none) and "new:prop".
void matrixClassInstall();
