#pragma once
// The compiled-module section of a chunk stream: a database's script modules
// as written into its packed file and read back, their code trees rebound on
// the way in. Built-in calls are bound by name again (a name the running
// program does not register becomes a call by name on self); global reads
// are bound to the globals of the database being built; handlers, caches and
// zones are never stored.
//
// A section comes from outside, so everything read is checked: counts, node
// kinds, value types, operator, type, component, query and loop-mode words,
// local slots and the nesting of code lists. The first damaged module ends
// the read and nothing of the section is installed.
#include <cstdint>

#include "core/atoms.h"
#include "script/code_node.h"

struct ChunkStream;
struct ScriptModule;
struct Branch;
struct EvalProgram;
// Limits on what one section may hold; a file asking for more is damaged.
constexpr int32_t kMaxSectionModules = 1 << 16;
constexpr int32_t kMaxModuleRecords = 1 << 16;   // branches, and evals, of one module
constexpr int32_t kMaxSectionRecords = 1 << 20;  // branches and evals of the section
constexpr int32_t kMaxSectionNodes = 1 << 22;
constexpr int32_t kMaxLocalSlots = 1 << 16;
// Deepest nesting of code lists; the compiler stays well inside it.
constexpr int32_t kMaxCodeDepth = 2048;

// What one section read keeps track of: the zone its modules get, the
// budgets left, and the global reads waiting for their globals.
struct ModuleReader {
    ChunkStream* stream;
    Atom zone;
    ScriptModule* module;  // receiving the constants being read
    int32_t localLimit;    // local slots of the branch or eval being read
    int32_t depth;
    int32_t recordsLeft;
    int32_t nodesLeft;
    CodeNode** globalNodes;  // kind-1 nodes, bound after the read
    int32_t globalCount;
    int32_t globalCapacity;
    CodeNodePool nodes;  // where the section's nodes come from
};

// Writes the modules from the list head up to the batch mark, in list order.
bool modulesSave(ChunkStream* stream);
// Reads a section for the database being built (the last listed): the whole
// section first, then that database's globals defined and bound, then the
// modules put in front of the list in the reverse of the stream's order. A
// damaged section installs nothing and answers false.
bool modulesLoad(ChunkStream* stream);

// The section of a zone's modules as one batch, newest first, nothing
// installed and global reads not bound yet; false with nothing kept when a
// module fails. modulesBindGlobals then binds the reader's global reads.
void moduleReaderInit(ModuleReader* reader, ChunkStream* stream, Atom zone);
void moduleReaderRelease(ModuleReader* reader);
bool modulesReadSection(ModuleReader* reader, ScriptModule** batch);
void modulesBindGlobals(ModuleReader* reader);

// The records of a section; each answers false when a stream operation
// fails or, reading, when what came is damaged. A record that fails to read
// is freed.
bool moduleWrite(ChunkStream* stream, const ScriptModule* module);
ScriptModule* moduleRead(ModuleReader* reader);
bool branchWrite(ChunkStream* stream, const Branch* branch);
Branch* branchRead(ModuleReader* reader);
bool evalWrite(ChunkStream* stream, const EvalProgram* eval);
EvalProgram* evalRead(ModuleReader* reader);
// A sibling chain closed by one 0 byte.
bool codeListWrite(ChunkStream* stream, const CodeNode* first);
bool codeListRead(ModuleReader* reader, CodeNode** first);
bool codeNodeWrite(ChunkStream* stream, const CodeNode* node);
bool codeNodeRead(ModuleReader* reader, CodeNode* node);

// Fills the packed-database hooks of the data layer with modulesSave and
// modulesLoad; the script engine's start-up calls it.
void moduleStreamInstallHooks();
