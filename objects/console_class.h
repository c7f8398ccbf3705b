#pragma once
// The script class "console" and its constructor "new:console".
void consoleClassInstall();
