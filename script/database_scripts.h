#pragma once
// Compiling a database's script modules from its source folder: every file
// whose extension is "tme" in any letter case, in the folders "Scripta" and
// then "Object" and their subfolders, one module per file, named after the
// file's base name in the zone of the database being built (the last of the
// database list). Folders play no part in a module's name.
#include <cstdint>

#include "core/atoms.h"

struct ScriptModule;
struct VfsDir;
struct VfsFile;

// New modules, each put at the front: the reverse of their compile order.
struct CompileBatch {
    ScriptModule* first;
    int32_t count;
};

// The database build's entry: defines the zone's globals and constants, then
// puts the compiled modules in front of the module list as one batch (an
// empty batch too). Always true.
bool modulesCompileAll(const char* sourceFolder);
// The modules of the folders "Scripta" then "Object" of the source folder.
CompileBatch modulesCompileDatabase(const char* sourceFolder);
// The folder's files, then its subfolders; a linked folder is not entered.
void modulesCompileFolder(VfsDir* folder, CompileBatch& batch);
// Compiles one file into one module; takes over the caller's hold on the
// file record. A module without branches and evals is freed.
void moduleCompileFile(Atom baseName, CompileBatch& batch, VfsFile* file);

// Points the data layer's compile hook at modulesCompileAll and the
// compiler's name lookups at the globals and constants.
void databaseScriptsInstall();
