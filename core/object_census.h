#pragma once
// The census that gives retired object-table slots back. Every word of the
// engine's memory that could hold a handle is read: every managed block,
// every arena's stretch in use, and what the subsystems' census sources hand
// in (records kept outside managed blocks). A retired slot that no word
// names is free of stale handles and starts again; a number that merely looks
// like a handle only keeps its slot retired until a later census.
//
// It runs between frames, when no script and no native caller holds a
// handle in a local: the frame step calls objectCensusRunIfDue.
#include <cstdint>

using ObjectCensusSource = void (*)();

// A source's words, for the sources to call.
void objectCensusSeeWords(const void* bytes, uint64_t length);
// Sources of records outside managed blocks and arenas; at most a few.
void objectCensusAddSource(ObjectCensusSource source);
// Runs the census when retired slots are many, or the table is full with
// some retired; true when it ran.
bool objectCensusRunIfDue();
// Runs it now; the slots that came back.
uint32_t objectCensusRun();
