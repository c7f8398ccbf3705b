#pragma once
// What files and data (and the script engine above them) need from the
// application shell. The shell fills dataHooks in at start-up; until then
// every hook does nothing.
#include <cstdint>

#include "core/atoms.h"
#include "data/tokenizer.h"

struct ChunkStream;
struct SettingsReads;

struct DataHooks {
    // Keeps the loading indicator alive during long loads. The weight paces
    // nothing visible: callers pass 0, 25, 100 or 250 by the size of the item.
    void (*busySignalRedraw)(int32_t weight);
    // Sets the indicator's two blend modes (atoms; 0 stands for "xor"): the
    // first draws the bars, the second erases them.
    void (*busySignalSetBlends)(int32_t drawBlend, int32_t eraseBlend);
    // Compiles the script modules of a database's source folder (the
    // database being built is databaseBuildingIndex) and puts them
    // in front of the module list; the script engine fills it in.
    bool (*modulesCompileAll)(const char* sourceFolder);
    // The compiled-module section of a packed file, filled in by the script
    // engine. Save writes the modules of the database just built; load reads
    // the section for the database being built and installs it, or answers
    // false with nothing installed. Left null, the packed-database code
    // writes an empty section and leaves a section unread.
    bool (*modulesSave)(ChunkStream* stream);
    bool (*modulesLoad)(ChunkStream* stream);
    // The script engine's current zone, which picks the database of the
    // resource and save folders; the default answers 0 (the first database).
    Atom (*saveCurrentZone)();
    // Checks a field line of a row of an "Object" cluster as the class
    // builder reads it, reporting keys it does not read; the script engine
    // fills it in. Null checks nothing.
    void (*objectFieldCheck)(const char* file, int32_t line, Atom rowType, Atom rowName, Atom fieldType, Atom fieldName);
    // Checks a row of the configuration (a text read into the settings
    // store's MAIN record) at its BEGIN line, and each of its field lines
    // (type, name, "=", values); the shell fills them in. Null checks nothing.
    void (*configRowCheck)(const char* file, int32_t headLine, Atom rowType, Atom rowName);
    void (*configFieldCheck)(const char* file, int32_t line, int32_t headLine, Atom rowType, Atom rowName,
                             const TokenLine& field);
    // Names what the configuration check kept back for the scripts, but what
    // they read; the script engine calls it once the game is bound.
    void (*configCheckReport)(const SettingsReads& reads);
};

extern DataHooks dataHooks;

// Loading-indicator state, set directly by the database code and read by the
// shell's redraw.
struct BusySignalState {
    int32_t busyBarHeight = 10;  // height of each bar in pixels
    int32_t busyBarGap = 20;     // gap between bars
    int32_t busyStep = 1;        // phase step per redraw
    uint32_t busyColors[2] = {0xFFFFFFFF, 0xFFFFFFFF};  // ARGB: bars drawn in [0], erased with [1]
};

extern BusySignalState busySignal;

inline void busySignalRedraw(int32_t weight) { dataHooks.busySignalRedraw(weight); }
inline void busySignalSetBlends(int32_t drawBlend, int32_t eraseBlend) {
    dataHooks.busySignalSetBlends(drawBlend, eraseBlend);
}
