/*
 * Walks a source folder and turns its script files into a linked batch of modules, then hands the
 * batch over in one step. Each file is read whole, compiled, checked against the batch so far and
 * linked at the front. The file and folder records opened on the way are counted holds, so each
 * path through the code has to give them back.
 */
#include "script/database_scripts.h"

#include <initializer_list>

#include "core/diagnostics.h"
#include "core/limits.h"
#include "data/database.h"
#include "data/hooks.h"
#include "data/path.h"
#include "data/vfs.h"
#include "script/expression_parser.h"
#include "script/globals.h"
#include "script/module.h"
#include "script/run_site.h"
#include "script/script_class.h"
#include "script/script_messages.h"
#include "script/statement_compiler.h"

namespace {

bool isModuleSource(const char* name) {
    // Setting bit 0x20 lowers an ASCII letter: 'T' (0x54) becomes 0x74, 't'. The tests stop at the
    // first mismatch, so a shorter extension is not read past its terminating zero.
    SharedString ext = pathExtension(name);
    const char* e = stringChars(ext);
    bool match = (e[0] | 0x20) == 't' && (e[1] | 0x20) == 'm' && (e[2] | 0x20) == 'e' && e[3] == 0;
    arrayRelease(ext);
    return match;
}

void compileFolder(VfsDir* folder, CompileBatch& batch, int32_t depth) {
    if (!vfsDirList(folder)) return;
    for (int32_t i = 0; i < vfsDirEntryCount(folder); i++) {
        const char* name = vfsDirEntryName(folder, i);
        if (!isModuleSource(name)) continue;
        Atom base = pathBaseNameAtom(name);
        // The compile call gives up the hold on the file, so it must not be released here.
        if (VfsFile* file = vfsOpenFileAt(folder, i)) moduleCompileFile(base, batch, file);
    }
    // The starting folder has depth 0, so files at depth kMaxFolderDepth still compile but nothing
    // below them does.
    if (depth >= kMaxFolderDepth) return;
    for (int32_t i = 0; i < vfsDirEntryCount(folder); i++) {
        VfsDir* sub = vfsOpenDirAt(folder, i);
        if (sub && sourceFolderWalkable(sub)) compileFolder(sub, batch, depth + 1);
        vfsReleaseDir(sub);
    }
}

// A second source of one base name in a database: classes run the module
// compiled last, and the first is never run.
void noteModuleAgain(const CompileBatch& batch, const ScriptModule* module) {
    // The newest module comes first, so a third source of a name is reported against the second,
    // and only once.
    for (const ScriptModule* m = batch.first; m; m = m->next) {
        if (m->qualifiedName != module->qualifiedName || !m->sourcePath || !module->sourcePath) continue;
        const char* file = atomName(module->sourcePath);
        diagWarning(file, 0, ScriptMsg::moduleAgain, atomName(module->name),
                    diagFirstWhere(atomName(m->sourcePath), 0, file));
        return;
    }
}

}  // namespace

bool modulesCompileAll(const char* sourceFolder) {
    // Must come before compiling, since the compiler looks plain names up among the globals and
    // constants.
    globalsDefineZone();
    CompileBatch batch = modulesCompileDatabase(sourceFolder);
    modulesInstallBatch(batch.first);
    return true;
}

CompileBatch modulesCompileDatabase(const char* sourceFolder) {
    CompileBatch batch = {nullptr, 0};
    VfsDir* source = vfsOpenDir(nullptr, sourceFolder);
    for (const char* name : {"Scripta", "Object"}) {
        VfsDir* folder = vfsOpenDir(source, name);
        modulesCompileFolder(folder, batch);
        vfsReleaseDir(folder);
    }
    vfsReleaseDir(source);
    return batch;
}

void modulesCompileFolder(VfsDir* folder, CompileBatch& batch) { compileFolder(folder, batch, 0); }

static Atom filePathAtom(const VfsFile& file) {
    SharedString full = vfsFullPath(file);
    Atom path = atomIntern(stringChars(full));
    arrayRelease(full);
    return path;
}

void moduleCompileFile(Atom baseName, CompileBatch& batch, VfsFile* file) {
    SharedString text = vfsReadAll(file);
    SharedString fileName;
    // Name and path are taken while the file record is still held, as the messages and the module
    // need them after its release.
    arrayShareInit(fileName, file->name);
    Atom sourcePath = filePathAtom(*file);
    vfsReleaseFile(file);
    if (text.size == 0) {
        arrayRelease(fileName);
        return;
    }
    ScriptModule* module = moduleNew();
    module->name = baseName;
    module->zone = databaseZoneAt(databaseBuildingIndex());
    module->qualifiedName = zoneQualify(module->zone, baseName);
    module->sourcePath = sourcePath;
    compileModuleSource(module, stringChars(text), stringChars(fileName));
    arrayRelease(text);
    arrayRelease(fileName);
    if (!module->firstBranch && !module->firstEval) {
        moduleFree(module);
        return;
    }
    moduleSetCatchAll(module);
    runSiteStampModule(module);
    // Runs before the module is linked, or it would find itself as the earlier source.
    noteModuleAgain(batch, module);
    module->next = batch.first;
    batch.first = module;
    batch.count++;
}

void databaseScriptsInstall() {
    dataHooks.modulesCompileAll = modulesCompileAll;
    dataHooks.objectFieldCheck = classFieldLineCheck;
    // Plain names bind to the declarations of the database being built.
    compilerNames = {globalFind, constantFind};
}
