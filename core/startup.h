#pragma once
// Core start-up and the one list of exit steps. Nothing relies on the order of
// static initialisers across files: the core makes itself ready on first use,
// and every exit step runs from one list, in reverse order of registration.
// The atom table's clean-up is always registered first, so it runs last.

// Allocator defaults and the atom table; safe to call any number of times.
void coreStartup();
// Registers a step to run at process exit (after the core is started).
void coreExitStepAdd(void (*step)());
// Runs the registered steps, newest first; each runs once.
void coreExitStepsRun();
