#pragma once
// The virtual file system: a chain of file devices and two caches of records,
// one per path, for files (VfsFile) and folders (VfsDir). Failures are silent:
// false, 0, an empty text or a null record.
//
// Records are counted: every vfsOpenFile/vfsOpenDir (and every helper that
// returns a record) adds a hold, vfsReleaseFile/vfsReleaseDir takes one away.
// A commit drops only records nobody holds and nobody has open, so a record
// stays valid for as long as anyone holds it.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_string.h"
#include "data/path.h"

struct VfsFile;
struct VfsDir;

// A file device. The base class's own operations are the "NUL" device: files
// and folders always exist, writes vanish, reads leave the buffer untouched.
class VfsDevice {
public:
    VfsDevice(const char* name);
    virtual ~VfsDevice();

    // Releases root and currentFolder; frees the device when asked.
    virtual void deviceDestroy(bool freeDevice);
    // Replaces the dir's entries with the names of the folder's children.
    virtual bool deviceListDir(VfsDir& dir);
    virtual bool deviceOpen(VfsFile& file, bool forReading, bool forWriting);
    virtual bool deviceClose(VfsFile& file);
    virtual bool deviceIsOpen(VfsFile& file);
    virtual bool deviceHasError(VfsFile& file);
    // The chunk stream refuses to read while this answers true.
    virtual bool deviceAtEnd(VfsFile& file);
    // True only when all count bytes were written (read).
    virtual bool deviceWrite(VfsFile& file, const void* bytes, int32_t count);
    virtual bool deviceRead(VfsFile& file, void* buffer, int32_t count);
    // The file's size becomes its current position.
    virtual bool deviceSetSize(VfsFile& file);
    virtual int32_t deviceTell(VfsFile& file);
    // Offset from the start; true when the position is now offset.
    virtual bool deviceSeek(VfsFile& file, int32_t offset);
    // Also answers for a closed file.
    virtual int32_t deviceSize(VfsFile& file);
    // Creates the file empty (an existing one is emptied) and leaves it closed.
    virtual bool deviceCreateFile(VfsFile& file);
    virtual bool deviceCreateDir(VfsDir& dir);
    virtual bool deviceDeleteFile(VfsFile& file);
    virtual bool deviceDeleteDir(VfsDir& dir);
    virtual bool deviceFileExists(const VfsPath& path);
    virtual bool deviceDirExists(const VfsPath& path);
    // Writes back every changed archive of the device.
    virtual bool deviceCommitAll();
    // Writes back one archive, named by its drive text ("data.pak:").
    virtual bool deviceCommitOne(const char* archiveText);
    // Makes root + currentFolder the host's current folder.
    virtual bool deviceChangeDir();
    // Replaces a closed file's contents with the bytes; the file is created
    // when missing.
    virtual bool deviceReplaceFile(VfsFile& file, const void* bytes, int64_t count);
    // The folder exists as itself, not reached through a link.
    virtual bool deviceDirIsPlain(const VfsDir& dir);
    // A file open for reading reads on unchanged when its name is replaced
    // or deleted (the disk: the reader holds the old file itself).
    virtual bool deviceReadersKeepFile();
    // The open file's name still names the file it has open: nothing was
    // written under it or deleted since.
    virtual bool deviceNameHoldsOpenFile(VfsFile& file);

    Atom nameAtom;
    VfsDevice* next = nullptr;
    SharedString root;           // default drive of paths on this device
    SharedString currentFolder;  // default folder of relative paths
};

struct VfsFile : VfsPath {
    intptr_t handle = 0;   // owned by the device (open C file, blob, position)
    int32_t openFlags = 0; // 0 closed, 1 reading, 2 writing, 3 both
    void* userWord = nullptr;
    int32_t holds = 0;     // holders that have not released the record
    uint32_t hash = 0;     // of device, drive, folder and name, for the cache
    bool deleteOnClose = false;  // asked to go while open: deleted at the close
    VfsFile* next = nullptr;
};

struct VfsDir : VfsPath {
    void* userWord = nullptr;
    int32_t holds = 0;
    uint32_t hash = 0;
    StringList entries;  // the names last listed by deviceListDir
    VfsDir* next = nullptr;
};

constexpr int32_t vfsOpenRead = 1;
constexpr int32_t vfsOpenWrite = 2;

// Sets the device chain up (disk, "RAM", "PAK", "NUL") on first use and
// registers the commit with drop-all at exit; every entry point calls it.
void vfsStartup();
VfsDevice* vfsDeviceChain();  // the head: the disk device
VfsDevice* vfsDiskDevice();
VfsDevice* vfsNulDevice();

// Paths on the devices.
// The first device of the chain with the text's name (exact, case counts).
VfsDevice* vfsFindDevice(const char* text);
void vfsPathAssign(VfsPath& target, const VfsPath& source);
void vfsPathRelease(VfsPath& path);

// The path's folder followed by its name: the base folder of relative paths.
SharedString vfsDirPath(const VfsPath& dir);
// drive + folder + name.
SharedString vfsFullPath(const VfsPath& path);
// prefix + folder + name.
SharedString vfsPathCanonical(const VfsPath& path);
SharedString vfsPathExtension(const VfsPath& path);
SharedString vfsPathBaseName(const VfsPath& path);
SharedString vfsPathFolder(const VfsPath& path);

// The folder record's own folder text joined with the name and extension; no
// device prefix nor drive.
SharedString vfsDirFilePath(const VfsPath& dir, const char* name, const char* extension);

// Cache. A text whose name part is empty gives no file record.
VfsFile* vfsOpenFile(const VfsDir* base, const char* text);
VfsDir* vfsOpenDir(const VfsDir* base, const char* text);
// A record for an already parsed path (shared, not re-parsed).
VfsFile* vfsOpenFilePath(const VfsPath& path);
VfsDir* vfsOpenDirPath(const VfsPath& path);
VfsFile* vfsFindCachedFile(const VfsPath& path);
VfsDir* vfsFindCachedDir(const VfsPath& path);
void vfsRetainFile(VfsFile* file);
void vfsReleaseFile(VfsFile* file);
void vfsRetainDir(VfsDir* dir);
void vfsReleaseDir(VfsDir* dir);
// True while no holder holds the record: the next commit may drop it.
bool vfsFileReleasable(const VfsFile* file);
bool vfsDirReleasable(const VfsDir* dir);

bool vfsFileExists(const VfsDir* base, const char* text);
bool vfsDirExists(const VfsDir* base, const char* text);
// The record of the text in the folder when it exists there; else null.
VfsFile* vfsOpenFileIn(const VfsDir* dir, const char* text);
VfsDir* vfsOpenDirIn(const VfsDir* dir, const char* text);
// The record of the folder's i-th listed entry when it is a file (a folder).
// The entry is taken as one name, never parsed as a path.
VfsFile* vfsOpenFileAt(const VfsDir* dir, int32_t index);
VfsDir* vfsOpenDirAt(const VfsDir* dir, int32_t index);

// Commits every device (the head last), then drops the records nobody holds;
// with dropAll every record is closed as well. True when every commit did.
bool vfsCommitAll(bool dropAll);
// "" the disk, "DEV" a whole device, "DEV>archive:" one archive.
bool vfsCommit(const char* text);
// Makes a folder the default of its device and, on the disk, the host's
// current folder; false when that fails (the device keeps its old folder).
bool vfsSetCurrentDir(const char* text);

// The whole file as a NUL-terminated text of size + 1 bytes; empty when the
// record is open already, cannot be opened, or a read falls short.
SharedString vfsReadAll(VfsFile* file);
SharedString readWholeFile(const char* text);
// readWholeFile split into lines; false when the file gave no text.
bool readWholeFileLines(const char* text, StringList& lines);
// Replaces a closed file's contents with the bytes. On the disk they go to a
// temporary file beside it that is renamed over it, also while the file is
// open for reading: the reader reads on in the old file.
bool vfsFileReplace(VfsFile* file, const void* bytes, int64_t count);
// vfsFileReplace may write the file now: it is closed, or open for reading
// on a device whose readers keep their file.
bool vfsFileCanReplace(const VfsFile* file);

// File operations; "open" means openFlags is non-zero.
bool vfsFileOpen(VfsFile* file, bool forWriting);
bool vfsFileClose(VfsFile* file);
bool vfsFileIsOpen(VfsFile* file);
bool vfsFileRead(VfsFile* file, void* buffer, int32_t count);
bool vfsFileWrite(VfsFile* file, const void* bytes, int32_t count);
bool vfsFileSetSize(VfsFile* file);
bool vfsFileSeek(VfsFile* file, int32_t offset);
bool vfsFileSkip(VfsFile* file, int32_t count);
int32_t vfsFileTell(VfsFile* file);
int32_t vfsFileSize(VfsFile* file);
bool vfsFileHasError(VfsFile* file);
bool vfsFileAtEnd(VfsFile* file);
bool vfsFileCreate(VfsFile* file);
bool vfsFileDelete(VfsFile* file);
// Deletes the file now, or when it is open, at the close of whoever opened it,
// and then only while the name still holds the file that was open: a file
// written under the name meanwhile stays. A file written under the name since
// it was opened is deleted now.
bool vfsFileDeleteWhenClosed(VfsFile* file);
bool vfsFileReadable(const VfsFile* file);
bool vfsFileWritable(const VfsFile* file);
void* vfsFileUserWord(const VfsFile* file);
void vfsFileSetUserWord(VfsFile* file, void* word);

// Folder operations.
bool vfsDirList(VfsDir* dir);
bool vfsDirCreate(VfsDir* dir);
bool vfsDirDelete(VfsDir* dir);
bool vfsDirPresent(VfsDir* dir);  // the folder exists
// The folder exists as itself: a folder link on the disk answers false.
bool vfsDirIsPlain(const VfsDir* dir);
int32_t vfsDirEntryCount(const VfsDir* dir);
// The i-th listed name; "" out of range.
const char* vfsDirEntryName(const VfsDir* dir, int32_t index);
void* vfsDirUserWord(const VfsDir* dir);
void vfsDirSetUserWord(VfsDir* dir, void* word);

// By name in a folder: the created record (held by the caller) or null.
VfsFile* vfsDirCreateFile(const VfsDir* dir, const char* name);
VfsDir* vfsDirCreateSubdir(const VfsDir* dir, const char* name);
// Deleting by name or by entry index; an open file is not deleted.
bool vfsDirDeleteFile(const VfsDir* dir, const char* name);
bool vfsDirDeleteSubdir(const VfsDir* dir, const char* name);
bool vfsDirDeleteFileAt(const VfsDir* dir, int32_t index);
bool vfsDirDeleteSubdirAt(const VfsDir* dir, int32_t index);
// Deletes every file entry of a listed folder; stops at the first failure.
bool vfsDirDeleteAllFiles(const VfsDir* dir);

// Copies the source's bytes over the target, which must be closed.
bool vfsCopyFile(VfsFile* source, VfsFile* target);
constexpr int32_t vfsCopyRecurse = 1;
constexpr int32_t vfsCopyOverwrite = 2;
// Copies every entry of the listed source folder into the target folder.
bool vfsCopyTree(VfsDir* target, VfsDir* source, int32_t flags);
