#include "data/save_folders.h"

#include <strings.h>

#include <cstring>

#include "core/diagnostics.h"
#include "data/chunk_stream.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/game_config.h"
#include "data/hooks.h"
#include "data/path.h"
#include "data/vfs.h"

namespace {

struct SaveAtoms {
    Atom tms, resource, save, huffman, dictionary, rle;
};

const SaveAtoms& saveAtoms() {
    return atomsInterned<SaveAtoms>("tms", "resource", "save", "huffman", "dictionary", "rle");
}

// The folder's own path text; ">" opened for the moment when none is kept.
SharedString folderText(const VfsDir* folder) {
    if (folder) return vfsDirFilePath(*folder, "", nullptr);
    VfsDir* root = vfsOpenDir(nullptr, ">");
    SharedString text = root ? vfsDirFilePath(*root, "", nullptr) : SharedString{};
    vfsReleaseDir(root);
    return text;
}

// The current zone's folder of that kind. With no database at all the text
// would be empty and a subfolder would land at the file system's root, so
// the root folder (resources) or the user folder (saves) stands in.
SharedString zoneFolder(Atom which) {
    SharedString folder = databaseFolder(zoneCurrentIndex(dataHooks.saveCurrentZone()), which);
    if (stringLength(folder) > 0) return folder;
    arrayRelease(folder);
    bool saves = which == saveAtoms().save;
    return folderText(saves && gameConfig.userFolder ? gameConfig.userFolder : gameConfig.rootFolder);
}

SharedString resourceSubfolder(const char* subfolder) {
    SharedString folder = zoneFolder(saveAtoms().resource);
    stringAppendText(folder, subfolder);
    return folder;
}

}  // namespace

SaveFolders saveFolders = {0, 0, 0};

SharedString resourceTextureDir() { return resourceSubfolder("/Texture"); }
SharedString resourceSoundDir() { return resourceSubfolder("/Sound"); }
SharedString resourceMusicDir() { return resourceSubfolder("/Music"); }
SharedString resourceAnimationDir() { return resourceSubfolder("/Animation"); }
SharedString saveDir() { return zoneFolder(saveAtoms().save); }

Atom saveExtension() { return saveFolders.extension ? saveFolders.extension : saveAtoms().tms; }

SharedString savePath(Atom name) {
    const char* text = name ? atomName(name) : "";
    // A save stays inside the save folder, in a sub-folder or not.
    if (!pathIsInsideName(text)) {
        diagWarningHere(DataMsg::notInsideSaves, text);
        return SharedString{};
    }
    // The extension comes from scripts as well.
    if (!pathIsPlainName(atomName(saveExtension()))) return SharedString{};
    SharedString folder = saveDir();
    SharedString path = pathJoin(stringChars(folder), text, atomName(saveExtension()));
    arrayRelease(folder);
    return path;
}

namespace {

// Extensions of files the engine reads or writes itself: settings, packed and
// source databases, images and their frame files, strings, logs, sounds,
// music, archives. A save under one of them would overwrite, list or delete
// the game's own files.
constexpr const char* kEngineExtensions[] = {"tmi", "tmd", "tme", "tmg", "tga", "txt", "bin",
                                             "wav", "ogg", "it", "pak", "log"};

bool isBlank(const char* text) {
    for (; *text; text++)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

}  // namespace

bool saveExtensionAllowed(Atom extension) {
    if (!extension) return true;
    const char* text = atomName(extension);
    // A dot would make the file's last extension another one than the save's.
    if (isBlank(text) || strchr(text, '.') || !pathIsPlainName(text)) return false;
    for (const char* own : kEngineExtensions)
        if (strcasecmp(text, own) == 0) return false;
    return true;
}

bool saveSetExtension(Atom extension) {
    if (!saveExtensionAllowed(extension)) return false;
    saveFolders.extension = extension;
    return true;
}

void saveSetVersionRange(int32_t lowest, int32_t highest) {
    saveFolders.versionLowest = lowest;
    saveFolders.versionHighest = highest;
}

ChunkStream* saveCreate(Atom name) {
    SharedString path = savePath(name);
    if (stringLength(path) == 0) {
        arrayRelease(path);
        return nullptr;
    }
    ChunkStream* stream = streamCreate(stringChars(path));
    arrayRelease(path);
    const SaveAtoms& k = saveAtoms();
    streamSetOption(stream, k.huffman);
    streamSetOption(stream, k.dictionary);
    streamSetOption(stream, k.rle);
    int32_t version = saveFolders.versionHighest;
    if (!streamWriteInts(stream, &version, 1)) {
        streamClose(stream);
        return nullptr;
    }
    return stream;
}

ChunkStream* saveOpen(Atom name, const char* builtin) {
    SharedString path = savePath(name);
    if (stringLength(path) == 0 || !vfsFileExists(nullptr, stringChars(path))) {
        // A save that does not exist yet is no slip: the result tells the
        // script. A name outside the save folder was named by savePath.
        arrayRelease(path);
        return nullptr;
    }
    ChunkStream* stream = streamOpenPath(stringChars(path));
    int32_t version = 0;
    bool read = streamReadInts(stream, &version, 1);
    if (!read || version < saveFolders.versionLowest || version > saveFolders.versionHighest) {
        if (builtin && !read) diagWarning(stringChars(path), 0, DataMsg::saveNoVersion, builtin);
        else if (builtin)
            diagWarning(stringChars(path), 0, DataMsg::saveVersionOutside, version, saveFolders.versionLowest,
                        saveFolders.versionHighest, builtin);
        streamClose(stream);
        stream = nullptr;
    }
    arrayRelease(path);
    return stream;
}

void saveDelete(Atom name) {
    SharedString path = savePath(name);
    if (stringLength(path) > 0 && vfsFileExists(nullptr, stringChars(path))) {
        VfsFile* file = vfsOpenFile(nullptr, stringChars(path));
        // A save being read (an import's "new" may ask) goes once the read is done.
        vfsFileDeleteWhenClosed(file);
        vfsReleaseFile(file);
    }
    arrayRelease(path);
}

SharedArray<Atom> saveList() {
    SharedArray<Atom> names;
    SharedString folder = saveDir();
    VfsDir* dir = vfsOpenDir(nullptr, stringChars(folder));
    arrayRelease(folder);
    if (dir && vfsDirList(dir)) {
        Atom extension = saveExtension();
        for (int32_t i = 0, n = vfsDirEntryCount(dir); i < n; i++) {
            const char* entry = vfsDirEntryName(dir, i);
            SharedString ext = pathExtension(entry);
            bool match = atomIntern(stringChars(ext)) == extension;
            arrayRelease(ext);
            if (!match) continue;
            SharedString base = pathBaseName(entry);
            *arrayGrow(names, 1) = atomIntern(stringChars(base));
            arrayRelease(base);
        }
    }
    // The listing is cached in the record; letting go of it lets the next
    // commit drop it.
    vfsReleaseDir(dir);
    return names;
}
