#pragma once
// Mistakes found once every module of the game is compiled and its classes
// are built, so that a branch of another module counts: calls of names
// nothing answers, modules no database holds, reads and assignments of
// names that are no variable, calls with fewer arguments than the built-in
// or branch reads or more than the branch takes, and plain values of a kind
// the built-in cannot use. Each is a warning on the diagnostics channel; the
// code runs as compiled. A line with a compile error is passed by. Code
// loaded compiled has no source lines and is not checked.

// Checks every module compiled from source that was not checked before.
void bindChecksRun();
