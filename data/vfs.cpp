/*
 * Turns path texts into shared file and folder records and hands the work on them to the device
 * each path names. vfsStartup builds the chain of devices on first use, with the disk at its head.
 * The vfsOpen functions only find or make a cached record and add a hold; vfsFileOpen is the
 * separate step that opens the contents and sets openFlags. Releasing just lowers the hold count:
 * vfsCommitAll later frees records without holds, files only once closed. The base VfsDevice is
 * both the NUL device and the default behaviour for the others.
 */
#include "data/vfs.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "core/limits.h"
#include "core/memory.h"
#include "core/startup.h"
#include "data/disk_device.h"
#include "data/pak_device.h"

namespace {

constexpr int32_t kCopyPiece = 65536;

struct VfsState {
    bool started;
    VfsDevice* head;  // the disk device
    VfsDevice* nul;
    VfsFile* files;   // newest first
    VfsDir* dirs;
    uint8_t copyBuffer[kCopyPiece];  // one thread: one buffer serves every copy
};

// Being constant-initialised, it is ready before any other static initialiser runs, so an early
// call finds started false and builds the chain.
constinit VfsState vfsState{};

void linkAfterHead(VfsDevice* device) {
    device->next = vfsState.head->next;
    vfsState.head->next = device;
}

// Twice: the first pass closes the files open on archives, so the second
// can close those archives and drop the records they held.
void vfsExitStep() {
    vfsCommitAll(true);
    vfsCommitAll(true);
}

// An FNV-1a hash. The extra 0xff step marks where a part ends, so the parts "ab", "c" and "a",
// "bc" do not feed the same bytes.
uint32_t hashText(uint32_t h, const SharedString& s) {
    for (const char* p = stringChars(s); *p; p++) h = (h ^ uint8_t(*p)) * 16777619u;
    return (h ^ 0xffu) * 16777619u;
}

// The prefix takes no part here or in samePath, so paths that differ only in it share one record,
// which keeps the prefix it was made with.
uint32_t pathHash(const VfsPath& path) {
    uint32_t h = 2166136261u ^ uint32_t(reinterpret_cast<uintptr_t>(path.device) >> 4);
    return hashText(hashText(hashText(h, path.drive), path.folder), path.name);
}

bool sameText(const SharedString& a, const SharedString& b) {
    return strcmp(stringChars(a), stringChars(b)) == 0;
}

bool samePath(const VfsPath& a, const VfsPath& b) {
    return a.device == b.device && sameText(a.name, b.name) && sameText(a.folder, b.folder) &&
           sameText(a.drive, b.drive);
}

SharedString textFromString(const std::string& text) {
    SharedString s;
    stringAssignText(s, text.data(), int32_t(text.size()));
    return s;
}

bool hasName(const VfsPath& path) { return *stringChars(path.name) != 0; }

// The path of a listed entry of the folder, taken as one name: a listed
// name holding ">", ":" or "\" must not re-target the path.
void childPath(VfsPath& out, const VfsDir& dir, const char* name) {
    // The old texts go first, so one VfsPath can be reused for entry after entry, as
    // vfsDirDeleteAllFiles does.
    vfsPathRelease(out);
    out.device = dir.device;
    arrayShareAssign(out.drive, dir.drive);
    arrayShareAssign(out.prefix, dir.prefix);
    SharedString folder = vfsDirPath(dir);
    stringAppendChar(folder, '/');
    // A plain copy adds no owner: out.folder takes over the one that vfsDirPath returned, so
    // folder is not released here.
    out.folder = folder;
    stringAssignText(out.name, name, -1);
}

// An empty entry would name the folder itself.
bool entryPath(VfsPath& out, const VfsDir* dir, int32_t index) {
    if (!dir || index < 0 || index >= dir->entries.count || !*stringChars(dir->entries.items[index])) return false;
    childPath(out, *dir, stringChars(dir->entries.items[index]));
    return true;
}

void freeFile(VfsFile* file) {
    vfsPathRelease(*file);
    delete file;
}

void freeDir(VfsDir* dir) {
    vfsPathRelease(*dir);
    stringListRelease(dir->entries);
    delete dir;
}

void dropFiles(bool dropAll) {
    // link points at the pointer that leads to the current record, so the first record is unlinked
    // like any other and the walk goes on from the same place.
    VfsFile** link = &vfsState.files;
    while (VfsFile* file = *link) {
        // With dropAll an open file is closed even while someone holds it, but its record stays
        // until the holds are gone, so held pointers remain valid.
        if (dropAll && file->openFlags) vfsFileClose(file);
        if (file->holds == 0 && file->openFlags == 0) {
            *link = file->next;
            freeFile(file);
        } else {
            link = &file->next;
        }
    }
}

void dropDirs() {
    VfsDir** link = &vfsState.dirs;
    while (VfsDir* dir = *link) {
        if (dir->holds == 0) {
            *link = dir->next;
            freeDir(dir);
        } else {
            link = &dir->next;
        }
    }
}

// Declared ahead because copyEntry and copyTreeAt call each other, one level deeper each time.
bool copyTreeAt(VfsDir* target, VfsDir* source, int32_t flags, int32_t depth);

}  // namespace

// ---- The "NUL" device: the base behaviour.

VfsDevice::VfsDevice(const char* name) : nameAtom(atomIntern(name)) {}
VfsDevice::~VfsDevice() = default;

void VfsDevice::deviceDestroy(bool freeDevice) {
    arrayRelease(root);
    arrayRelease(currentFolder);
    // The object may be gone after this, so nothing may touch the device once the call returns.
    if (freeDevice) delete this;
}

bool VfsDevice::deviceListDir(VfsDir& dir) {
    stringListRelease(dir.entries);
    return true;
}

bool VfsDevice::deviceOpen(VfsFile& file, bool, bool) {
    file.handle = 0;
    return true;
}

bool VfsDevice::deviceClose(VfsFile&) { return true; }
bool VfsDevice::deviceIsOpen(VfsFile&) { return true; }
bool VfsDevice::deviceHasError(VfsFile&) { return false; }
bool VfsDevice::deviceAtEnd(VfsFile&) { return false; }

// The position lives in the handle word and stays within 32 bits.
bool VfsDevice::deviceWrite(VfsFile& file, const void*, int32_t count) {
    // The sum is taken in 64 bits so that it cannot wrap: at position 2147483647 one more byte is
    // refused and the position stays.
    int64_t end = int64_t(file.handle) + count;
    if (count < 0 || end > INT32_MAX) return false;
    file.handle = intptr_t(end);
    return true;
}

// Reading only moves the position, as writing does; the buffer is left untouched.
bool VfsDevice::deviceRead(VfsFile& file, void*, int32_t count) { return deviceWrite(file, nullptr, count); }
bool VfsDevice::deviceSetSize(VfsFile&) { return true; }
int32_t VfsDevice::deviceTell(VfsFile& file) { return int32_t(file.handle); }

bool VfsDevice::deviceSeek(VfsFile& file, int32_t offset) {
    file.handle = offset;
    return true;
}

// The size is the current position, so after a seek to 0 it reads 0, and vfsReadAll gets an empty
// text from this device.
int32_t VfsDevice::deviceSize(VfsFile& file) { return int32_t(file.handle); }

bool VfsDevice::deviceCreateFile(VfsFile& file) {
    file.handle = 0;
    return true;
}

bool VfsDevice::deviceCreateDir(VfsDir&) { return true; }

bool VfsDevice::deviceDeleteFile(VfsFile& file) {
    file.handle = 0;
    return true;
}

bool VfsDevice::deviceDeleteDir(VfsDir&) { return true; }
bool VfsDevice::deviceFileExists(const VfsPath&) { return true; }
bool VfsDevice::deviceDirExists(const VfsPath&) { return true; }
bool VfsDevice::deviceCommitAll() { return true; }
bool VfsDevice::deviceCommitOne(const char*) { return true; }
bool VfsDevice::deviceChangeDir() { return true; }

// The default creates the file anew and then writes, so a failed write does not bring older
// contents back. The open needs a closed file, which vfsFileCanReplace ensures as long as
// deviceReadersKeepFile is false. The count is narrowed to 32 bits; vfsFileReplace has checked
// that range.
bool VfsDevice::deviceReplaceFile(VfsFile& file, const void* bytes, int64_t count) {
    if (!deviceCreateFile(file) || !vfsFileOpen(&file, true)) return false;
    bool ok = count == 0 || vfsFileWrite(&file, bytes, int32_t(count));
    // The close stands first so that it also runs after a failed write.
    return vfsFileClose(&file) && ok;
}

bool VfsDevice::deviceDirIsPlain(const VfsDir&) { return true; }
bool VfsDevice::deviceReadersKeepFile() { return false; }
bool VfsDevice::deviceNameHoldsOpenFile(VfsFile&) { return true; }

// ---- The chain.

VfsDevice* vfsFindDevice(const char* text) {
    vfsStartup();
    // Compared by name, so texts that name no device are not interned forever.
    const char* name = text ? text : "";
    for (VfsDevice* d = vfsDeviceChain(); d; d = d->next)
        if (strcmp(atomName(d->nameAtom), name) == 0) return d;
    return nullptr;
}

// Each text gains an owner, so the target needs its own vfsPathRelease. For a file or folder
// record only the path part is copied; hash, holds and links are the caller's to set.
void vfsPathAssign(VfsPath& target, const VfsPath& source) {
    target.device = source.device;
    arrayShareAssign(target.drive, source.drive);
    arrayShareAssign(target.folder, source.folder);
    arrayShareAssign(target.name, source.name);
    arrayShareAssign(target.prefix, source.prefix);
}

void vfsPathRelease(VfsPath& path) {
    arrayRelease(path.drive);
    arrayRelease(path.folder);
    arrayRelease(path.name);
    arrayRelease(path.prefix);
}

// The folder text brings its own closing slash, so plain joining is enough: "a/" and "b" give
// "a/b". The caller owns the result.
SharedString vfsDirPath(const VfsPath& dir) {
    return textFromString(std::string(stringChars(dir.folder)) + stringChars(dir.name));
}

SharedString vfsFullPath(const VfsPath& path) {
    return textFromString(std::string(stringChars(path.drive)) + stringChars(path.folder) + stringChars(path.name));
}

SharedString vfsPathCanonical(const VfsPath& path) {
    return textFromString(std::string(stringChars(path.prefix)) + stringChars(path.folder) + stringChars(path.name));
}

SharedString vfsPathExtension(const VfsPath& path) { return pathExtension(stringChars(path.name)); }

SharedString vfsPathBaseName(const VfsPath& path) { return pathBaseName(stringChars(path.name)); }

SharedString vfsPathFolder(const VfsPath& path) {
    SharedString s;
    arrayShareAssign(s, path.folder);
    return s;
}

SharedString vfsDirFilePath(const VfsPath& dir, const char* name, const char* extension) {
    std::string own = stringChars(dir.folder);
    const char* dirName = stringChars(dir.name);
    if (*dirName) {
        // A slash is added only where the folder text has none at its end: "a/" and "b" give
        // "a/b", and an empty folder gives "/b".
        if (own.empty() || own.back() != '/') own += '/';
        own += dirName;
    }
    return pathJoin(own.c_str(), name, extension);
}

void vfsStartup() {
    if (vfsState.started) return;
    // Set before the steps below, so a call that comes back here from one of them returns at once
    // instead of building a second chain.
    vfsState.started = true;
    coreStartup();
    vfsState.head = diskDeviceCreate();
    vfsState.nul = new VfsDevice("NUL");
    // Each device is put right behind the disk, so the finished order is disk, RAM, PAK, NUL.
    linkAfterHead(vfsState.nul);
    linkAfterHead(archiveDeviceCreate("PAK", false));
    linkAfterHead(archiveDeviceCreate("RAM", true));
    coreExitStepAdd(vfsExitStep);
}

VfsDevice* vfsDeviceChain() {
    vfsStartup();
    return vfsState.head;
}

// Relies on the disk staying at the head, which linkAfterHead never replaces.
VfsDevice* vfsDiskDevice() { return vfsDeviceChain(); }

VfsDevice* vfsNulDevice() {
    vfsStartup();
    return vfsState.nul;
}

// ---- The caches.

VfsFile* vfsFindCachedFile(const VfsPath& path) {
    uint32_t h = pathHash(path);
    for (VfsFile* f = vfsState.files; f; f = f->next)
        if (f->hash == h && samePath(*f, path)) return f;
    return nullptr;
}

VfsDir* vfsFindCachedDir(const VfsPath& path) {
    uint32_t h = pathHash(path);
    for (VfsDir* d = vfsState.dirs; d; d = d->next)
        if (d->hash == h && samePath(*d, path)) return d;
    return nullptr;
}

VfsFile* vfsOpenFilePath(const VfsPath& path) {
    if (!hasName(path)) return nullptr;
    VfsFile* file = vfsFindCachedFile(path);
    // A record is made whether or not such a file exists, and even for a path without a device;
    // operations on the latter then fail. vfsOpenFileIn is the variant that asks the device first.
    if (!file) {
        file = new VfsFile;
        vfsPathAssign(*file, path);
        file->hash = pathHash(path);
        file->next = vfsState.files;
        vfsState.files = file;
    }
    file->holds++;
    return file;
}

// Unlike a file, a folder may have an empty name, so this gives a record for every path.
VfsDir* vfsOpenDirPath(const VfsPath& path) {
    VfsDir* dir = vfsFindCachedDir(path);
    if (!dir) {
        dir = new VfsDir;
        vfsPathAssign(*dir, path);
        dir->hash = pathHash(path);
        dir->next = vfsState.dirs;
        vfsState.dirs = dir;
    }
    dir->holds++;
    return dir;
}

VfsFile* vfsOpenFile(const VfsDir* base, const char* text) {
    VfsPath path;
    pathParse(path, text, base);
    VfsFile* file = vfsOpenFilePath(path);
    // The record holds its own owners of the texts, so the parsed path can go.
    vfsPathRelease(path);
    return file;
}

VfsDir* vfsOpenDir(const VfsDir* base, const char* text) {
    VfsPath path;
    pathParse(path, text, base);
    VfsDir* dir = vfsOpenDirPath(path);
    vfsPathRelease(path);
    return dir;
}

void vfsRetainFile(VfsFile* file) {
    if (file) file->holds++;
}

// Letting go of the last hold does not close the file: it stays open until vfsFileClose or
// vfsCommitAll(true). The test keeps an extra release from taking the count below zero.
void vfsReleaseFile(VfsFile* file) {
    if (file && file->holds > 0) file->holds--;
}

void vfsRetainDir(VfsDir* dir) {
    if (dir) dir->holds++;
}

void vfsReleaseDir(VfsDir* dir) {
    if (dir && dir->holds > 0) dir->holds--;
}

bool vfsFileReleasable(const VfsFile* file) { return file && file->holds == 0; }
bool vfsDirReleasable(const VfsDir* dir) { return dir && dir->holds == 0; }

// Only asks the device and makes no record; a path without a device counts as missing.
bool vfsFileExists(const VfsDir* base, const char* text) {
    VfsPath path;
    pathParse(path, text, base);
    bool exists = path.device && path.device->deviceFileExists(path);
    vfsPathRelease(path);
    return exists;
}

bool vfsDirExists(const VfsDir* base, const char* text) {
    VfsPath path;
    pathParse(path, text, base);
    bool exists = path.device && path.device->deviceDirExists(path);
    vfsPathRelease(path);
    return exists;
}

VfsFile* vfsOpenFileIn(const VfsDir* dir, const char* text) {
    VfsPath path;
    pathParse(path, text, dir);
    VfsFile* file = path.device && path.device->deviceFileExists(path) ? vfsOpenFilePath(path) : nullptr;
    vfsPathRelease(path);
    return file;
}

VfsDir* vfsOpenDirIn(const VfsDir* dir, const char* text) {
    VfsPath path;
    pathParse(path, text, dir);
    VfsDir* found = path.device && path.device->deviceDirExists(path) ? vfsOpenDirPath(path) : nullptr;
    vfsPathRelease(path);
    return found;
}

VfsFile* vfsOpenFileAt(const VfsDir* dir, int32_t index) {
    VfsPath path;
    VfsFile* file = nullptr;
    if (entryPath(path, dir, index) && path.device && path.device->deviceFileExists(path))
        file = vfsOpenFilePath(path);
    vfsPathRelease(path);
    return file;
}

VfsDir* vfsOpenDirAt(const VfsDir* dir, int32_t index) {
    VfsPath path;
    VfsDir* found = nullptr;
    if (entryPath(path, dir, index) && path.device && path.device->deviceDirExists(path))
        found = vfsOpenDirPath(path);
    vfsPathRelease(path);
    return found;
}

// ---- Commit.

bool vfsCommitAll(bool dropAll) {
    vfsStartup();
    bool ok = true;
    // The device call stands before ok, so one failure does not keep the remaining devices from
    // committing.
    for (VfsDevice* d = vfsState.head->next; d; d = d->next) ok = d->deviceCommitAll() && ok;
    ok = vfsState.head->deviceCommitAll() && ok;
    // This closes files only after the devices have committed, which is why vfsExitStep needs its
    // second pass.
    dropFiles(dropAll);
    dropDirs();
    return ok;
}

bool vfsCommit(const char* text) {
    vfsStartup();
    if (!text || !*text) return vfsState.head->deviceCommitAll();
    // Three forms are told apart: empty text commits the disk, text with ">" is parsed as a path
    // whose drive part, if there is one, picks what to commit on that device, and other text is a
    // device name that commits the whole device.
    if (strchr(text, '>')) {
        VfsPath path;
        pathParse(path, text, nullptr);
        bool ok = false;
        if (path.device) {
            const char* drive = stringChars(path.drive);
            ok = *drive ? path.device->deviceCommitOne(drive) : path.device->deviceCommitAll();
        }
        vfsPathRelease(path);
        return ok;
    }
    SharedString name;
    stringFromText(name, text);
    stringCollapseSpaces(name);
    VfsDevice* device = vfsFindDevice(stringChars(name));
    arrayRelease(name);
    return device && device->deviceCommitAll();
}

bool vfsSetCurrentDir(const char* text) {
    std::string t = text ? text : "";
    // Exactly one closing slash is cut off, so "/" alone becomes the empty text.
    if (!t.empty() && (t.back() == '/' || t.back() == '\\')) t.pop_back();
    VfsPath path;
    pathParse(path, t.c_str(), nullptr);
    VfsDevice* device = path.device;
    bool ok = false;
    if (device) {
        // These plain copies take over the device's owners. The root is then emptied, or
        // arrayShareAssign would release the text that oldRoot still refers to.
        SharedString oldRoot = device->root, oldFolder = device->currentFolder;
        device->root = SharedString{};
        arrayShareAssign(device->root, path.drive);
        device->currentFolder = vfsDirPath(path);
        // deviceChangeDir takes no argument and finds the new folder in the device's own fields,
        // so they have to be set before the call.
        ok = device->deviceChangeDir();
        // A refused change keeps the texts that match the host's folder.
        if (!ok) {
            std::swap(device->root, oldRoot);
            std::swap(device->currentFolder, oldFolder);
        }
        // After a refusal the swaps have put the new texts into these variables, so the same two
        // releases drop whichever pair is no longer used.
        arrayRelease(oldRoot);
        arrayRelease(oldFolder);
    }
    vfsPathRelease(path);
    return ok;
}

// ---- Whole files.

SharedString vfsReadAll(VfsFile* file) {
    SharedString out;
    // A file that is already open is refused, so its user's position is not moved. Failure returns
    // size 0, while an empty file returns size 1 for the terminator alone.
    if (!file || !file->device || file->openFlags || !vfsFileOpen(file, false)) return out;
    int32_t n = vfsFileSeek(file, 0) ? vfsFileSize(file) : -1;
    // The upper bound leaves room for the terminator: n + 1 must still fit 32 bits.
    if (n >= 0 && n < INT32_MAX) {
        char* text = static_cast<char*>(memAllocDefault(n + 1));
        if (n == 0 || vfsFileRead(file, text, n)) {
            text[n] = 0;
            out.text = text;
            out.size = n + 1;
        } else {
            memFree(text);
        }
    }
    vfsFileClose(file);
    return out;
}

SharedString readWholeFile(const char* text) {
    VfsFile* file = vfsOpenFile(nullptr, text);
    SharedString out = vfsReadAll(file);
    vfsReleaseFile(file);
    return out;
}

bool readWholeFileLines(const char* text, StringList& lines) {
    SharedString all = readWholeFile(text);
    stringSplitLines(lines, all);
    // True for an empty file too, whose text still has its terminator; after a failed read the
    // lines are set from an empty text.
    bool ok = all.size > 0;
    arrayRelease(all);
    return ok;
}

// The flags are compared as a whole, not by bit: a file open for writing carries the read flag as
// well and must be refused.
bool vfsFileCanReplace(const VfsFile* file) {
    return file && file->device &&
           (!file->openFlags || (file->openFlags == vfsOpenRead && file->device->deviceReadersKeepFile()));
}

bool vfsFileReplace(VfsFile* file, const void* bytes, int64_t count) {
    if (!vfsFileCanReplace(file) || count < 0 || count > INT32_MAX) return false;
    return file->device->deviceReplaceFile(*file, bytes, count);
}

// ---- File operations.

bool vfsFileOpen(VfsFile* file, bool forWriting) {
    if (!file || file->openFlags || !file->device) return false;
    if (!file->device->deviceOpen(*file, true, forWriting)) return false;
    file->openFlags = forWriting ? vfsOpenRead | vfsOpenWrite : vfsOpenRead;
    return true;
}

bool vfsFileClose(VfsFile* file) {
    if (!file || !file->openFlags) return false;
    // A delete asked while open takes the file that was open, never one
    // written under its name meanwhile.
    bool nameHoldsFile = !file->deleteOnClose || file->device->deviceNameHoldsOpenFile(*file);
    bool ok = file->device->deviceClose(*file);
    // A close that failed on the way out (a failed flush) still leaves no file open.
    if (ok || !file->device->deviceIsOpen(*file)) file->openFlags = 0;
    // If the device still has the file open, deleteOnClose stays set and a later close does the
    // delete. The function reports the close alone, not whether the delete worked.
    if (file->deleteOnClose && !file->openFlags) {
        file->deleteOnClose = false;
        if (nameHoldsFile) file->device->deviceDeleteFile(*file);
    }
    return ok;
}

bool vfsFileIsOpen(VfsFile* file) { return file && file->openFlags && file->device->deviceIsOpen(*file); }

bool vfsFileRead(VfsFile* file, void* buffer, int32_t count) {
    return file && (file->openFlags & vfsOpenRead) && file->device->deviceRead(*file, buffer, count);
}

bool vfsFileWrite(VfsFile* file, const void* bytes, int32_t count) {
    return file && (file->openFlags & vfsOpenWrite) && file->device->deviceWrite(*file, bytes, count);
}

bool vfsFileSetSize(VfsFile* file) {
    return file && (file->openFlags & vfsOpenWrite) && file->device->deviceSetSize(*file);
}

bool vfsFileSeek(VfsFile* file, int32_t offset) {
    return file && file->openFlags && file->device->deviceSeek(*file, offset);
}

bool vfsFileSkip(VfsFile* file, int32_t count) {
    if (!file || !file->openFlags) return false;
    // Added in 64 bits so the range test sees the true target. A negative count goes back: from
    // position 10, -4 seeks to 6.
    int64_t to = int64_t(file->device->deviceTell(*file)) + count;
    return to >= INT32_MIN && to <= INT32_MAX && file->device->deviceSeek(*file, int32_t(to));
}

int32_t vfsFileTell(VfsFile* file) { return file && file->openFlags ? file->device->deviceTell(*file) : 0; }
// Works on a closed file as well, since only a device is needed; without one the size reads 0.
int32_t vfsFileSize(VfsFile* file) { return file && file->device ? file->device->deviceSize(*file) : 0; }
bool vfsFileHasError(VfsFile* file) { return file && file->device && file->device->deviceHasError(*file); }
bool vfsFileAtEnd(VfsFile* file) { return file && file->openFlags && file->device->deviceAtEnd(*file); }

// Creates the file but leaves it closed, so writing needs a vfsFileOpen afterwards.
bool vfsFileCreate(VfsFile* file) {
    return file && !file->openFlags && file->device && file->device->deviceCreateFile(*file);
}

bool vfsFileDelete(VfsFile* file) {
    return file && !file->openFlags && file->device && file->device->deviceDeleteFile(*file);
}

bool vfsFileDeleteWhenClosed(VfsFile* file) {
    if (!file || !file->device) return false;
    // A file written under the name since the open is no reader's: it goes now.
    if (!file->openFlags || !file->device->deviceNameHoldsOpenFile(*file))
        return file->device->deviceDeleteFile(*file);
    // True means only that the delete is noted; vfsFileClose carries it out.
    file->deleteOnClose = true;
    return true;
}

bool vfsFileReadable(const VfsFile* file) { return file && (file->openFlags & vfsOpenRead); }
bool vfsFileWritable(const VfsFile* file) { return file && (file->openFlags & vfsOpenWrite); }
void* vfsFileUserWord(const VfsFile* file) { return file ? file->userWord : nullptr; }

void vfsFileSetUserWord(VfsFile* file, void* word) {
    if (file) file->userWord = word;
}

// ---- Folder operations.

bool vfsDirList(VfsDir* dir) { return dir && dir->device && dir->device->deviceListDir(*dir); }
bool vfsDirCreate(VfsDir* dir) { return dir && dir->device && dir->device->deviceCreateDir(*dir); }
bool vfsDirDelete(VfsDir* dir) { return dir && dir->device && dir->device->deviceDeleteDir(*dir); }
bool vfsDirPresent(VfsDir* dir) { return dir && dir->device && dir->device->deviceDirExists(*dir); }
bool vfsDirIsPlain(const VfsDir* dir) { return dir && (!dir->device || dir->device->deviceDirIsPlain(*dir)); }
int32_t vfsDirEntryCount(const VfsDir* dir) { return dir ? dir->entries.count : 0; }

// The text belongs to the listing and lasts until the folder is listed again or its record is
// freed. A bad index gives an empty text, not null.
const char* vfsDirEntryName(const VfsDir* dir, int32_t index) {
    if (!dir || index < 0 || index >= dir->entries.count) return "";
    return stringChars(dir->entries.items[index]);
}

void* vfsDirUserWord(const VfsDir* dir) { return dir ? dir->userWord : nullptr; }

void vfsDirSetUserWord(VfsDir* dir, void* word) {
    if (dir) dir->userWord = word;
}

// The file comes back closed and with one hold, which the caller has to release.
VfsFile* vfsDirCreateFile(const VfsDir* dir, const char* name) {
    VfsFile* file = vfsOpenFile(dir, name);
    if (file && !vfsFileCreate(file)) {
        vfsReleaseFile(file);
        return nullptr;
    }
    return file;
}

VfsDir* vfsDirCreateSubdir(const VfsDir* dir, const char* name) {
    VfsDir* sub = vfsOpenDir(dir, name);
    if (!vfsDirCreate(sub)) {
        vfsReleaseDir(sub);
        return nullptr;
    }
    return sub;
}

bool vfsDirDeleteFile(const VfsDir* dir, const char* name) {
    VfsFile* file = vfsOpenFile(dir, name);
    bool ok = vfsFileDelete(file);
    vfsReleaseFile(file);
    return ok;
}

bool vfsDirDeleteSubdir(const VfsDir* dir, const char* name) {
    VfsDir* sub = vfsOpenDir(dir, name);
    bool ok = vfsDirDelete(sub);
    vfsReleaseDir(sub);
    return ok;
}

bool vfsDirDeleteFileAt(const VfsDir* dir, int32_t index) {
    VfsPath path;
    // A bad index or empty entry gives null, which vfsFileDelete answers with false and
    // vfsReleaseFile ignores.
    VfsFile* file = entryPath(path, dir, index) ? vfsOpenFilePath(path) : nullptr;
    bool ok = vfsFileDelete(file);
    vfsReleaseFile(file);
    vfsPathRelease(path);
    return ok;
}

bool vfsDirDeleteSubdirAt(const VfsDir* dir, int32_t index) {
    VfsPath path;
    VfsDir* sub = entryPath(path, dir, index) ? vfsOpenDirPath(path) : nullptr;
    bool ok = vfsDirDelete(sub);
    vfsReleaseDir(sub);
    vfsPathRelease(path);
    return ok;
}

// Works from the entries of the last vfsDirList, which the caller must have run; with nothing
// listed it does nothing and returns true. Entries that are not files now are passed over, and the
// first failed delete ends the loop. The listing itself is not updated.
bool vfsDirDeleteAllFiles(const VfsDir* dir) {
    if (!dir) return false;
    VfsPath path;
    bool ok = true;
    for (int32_t i = 0; ok && i < dir->entries.count; i++) {
        if (!entryPath(path, dir, i) || !path.device->deviceFileExists(path)) continue;
        VfsFile* file = vfsOpenFilePath(path);
        ok = vfsFileDelete(file);
        vfsReleaseFile(file);
    }
    vfsPathRelease(path);
    return ok;
}

// ---- Copies.

bool vfsCopyFile(VfsFile* source, VfsFile* target) {
    if (!source || !target || target->openFlags || !target->device) return false;
    // A source open for writing is in use: it is read from the start and
    // left where its writer had it.
    bool opened = !(source->openFlags & vfsOpenWrite);
    // A source open only for reading makes this open fail, so the copy is refused before the
    // target is touched.
    if (opened && !vfsFileOpen(source, false)) return false;
    int32_t resume = vfsFileTell(source);
    int32_t size = vfsFileSize(source);
    // Creating the target is already the whole copy of an empty source. If both arguments are the
    // same record, the source's open makes this create fail and the contents stay.
    bool ok = size >= 0 && vfsFileCreate(target);
    if (ok && size > 0) {
        ok = vfsFileOpen(target, true) && vfsFileSeek(source, 0);
        for (int32_t done = 0; ok && done < size;) {
            // A file of 150000 bytes goes in pieces of 65536, 65536 and 18928.
            int32_t piece = size - done < kCopyPiece ? size - done : kCopyPiece;
            ok = vfsFileRead(source, vfsState.copyBuffer, piece) &&
                 vfsFileWrite(target, vfsState.copyBuffer, piece);
            done += piece;
        }
        // The target is closed after a failed piece too, and a failed close fails the copy because
        // data may only be flushed there.
        if (target->openFlags) ok = vfsFileClose(target) && ok;
    }
    if (opened)
        ok = vfsFileClose(source) && ok;
    else
        ok = vfsFileSeek(source, resume) && ok;
    return ok;
}

namespace {

bool copyEntry(VfsDir* target, VfsDir* source, int32_t index, int32_t flags, int32_t depth) {
    VfsPath from, to;
    if (!entryPath(from, source, index)) return false;
    childPath(to, *target, vfsDirEntryName(source, index));
    // Stays true for a folder met without vfsCopyRecurse and for an entry that no longer exists:
    // both are skipped and do not count as failures.
    bool ok = true;
    if (from.device->deviceFileExists(from)) {
        // Without vfsCopyOverwrite an existing target file is kept, and the entry counts as
        // failed.
        ok = (flags & vfsCopyOverwrite) || !to.device->deviceFileExists(to);
        if (ok) {
            VfsFile* in = vfsOpenFilePath(from);
            VfsFile* out = vfsOpenFilePath(to);
            ok = vfsFileCreate(out) && vfsCopyFile(in, out);
            vfsReleaseFile(in);
            vfsReleaseFile(out);
        }
    } else if ((flags & vfsCopyRecurse) && from.device->deviceDirExists(from)) {
        VfsDir* in = vfsOpenDirPath(from);
        VfsDir* out = vfsOpenDirPath(to);
        // The source has to be listed first because copyTreeAt walks its entries. A target folder
        // that already exists is used as it is, so the copy merges into it.
        ok = vfsDirList(in) && (vfsDirPresent(out) || vfsDirCreate(out)) &&
             copyTreeAt(out, in, flags, depth + 1);
        vfsReleaseDir(in);
        vfsReleaseDir(out);
    }
    vfsPathRelease(from);
    vfsPathRelease(to);
    return ok;
}

// The depth limit ends a walk that a folder link back up would make endless.
bool copyTreeAt(VfsDir* target, VfsDir* source, int32_t flags, int32_t depth) {
    if (depth > kMaxFolderDepth) return false;
    bool ok = true;
    // copyEntry stands before ok, so a failed entry does not stop the ones after it, though the
    // result becomes false.
    for (int32_t i = 0; i < source->entries.count; i++) ok = copyEntry(target, source, i, flags, depth) && ok;
    return ok;
}

}  // namespace

// The caller must have listed the source, or there are no entries to copy and the result is true.
// The top target folder is not created here; only the subfolders are.
bool vfsCopyTree(VfsDir* target, VfsDir* source, int32_t flags) {
    return target && source && copyTreeAt(target, source, flags, 0);
}
