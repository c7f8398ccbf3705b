#pragma once
// Resource and save folders of the current zone's database (the zone comes
// from dataHooks.saveCurrentZone). Resources live
// in fixed subfolders of the database's resource folder; saved states are
// files in its save folder, one per save name, each a chunk stream that
// begins with a 32-bit version.
//
// A save name is a file of the save folder or of one of its sub-folders
// (pathIsInsideName): anything else names no save, so nothing is created,
// opened or deleted for it, and the name is reported once.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_array.h"
#include "core/shared_string.h"

struct ChunkStream;

struct SaveFolders {
    Atom extension;          // 0 reads as "tms"
    int32_t versionLowest;   // a save opens when its version lies in lowest..highest
    int32_t versionHighest;  // also the version new saves carry
};

extern SaveFolders saveFolders;

// Folder texts. Without any database the resource folder is the root
// folder and the save folder the user folder.
SharedString resourceTextureDir();
SharedString resourceSoundDir();
SharedString resourceMusicDir();
SharedString resourceAnimationDir();
SharedString saveDir();
// The save folder, the name and the extension; empty when the name or the
// extension is not a plain name.
SharedString savePath(Atom name);
Atom saveExtension();

// 0 restores "tms". An extension of the engine's own files (any letter case),
// a blank one, one with a dot or one that is not a plain name is refused:
// false, and the extension stays as it was.
bool saveSetExtension(Atom extension);
bool saveExtensionAllowed(Atom extension);
void saveSetVersionRange(int32_t lowest, int32_t highest);

// A writing stream whose first value is the highest accepted version; the
// caller writes the contents and flushes, which replaces an older save only
// once the new one is whole. Into a missing save folder the flush fails.
ChunkStream* saveCreate(Atom name);
// A reading stream placed after the version, or null when the save is
// missing, empty or of a version outside the range; with a built-in named,
// a save that exists but cannot be read, or a name that is no save name, is
// also one diagnostic line naming the file and why (a missing save is not:
// the result tells the script).
ChunkStream* saveOpen(Atom name, const char* builtin = nullptr);
void saveDelete(Atom name);
// The base names of the files in the save folder that carry the save
// extension (compared exactly), in listing order.
SharedArray<Atom> saveList();
