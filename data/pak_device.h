#pragma once
// Archive devices: a tree of folders and files inside one archive. "PAK"
// keeps its archives in files of the PAK format, named by the path's drive
// (PAK>data.pak:/a/b.txt is b.txt in the folder a of data.pak, itself opened
// through the file system); "RAM" keeps one tree in memory for the run.
//
// The PAK file, little-endian: "F" and the root folder's body.
//   folder body: name, u32 child count, the children
//   child:       "B" and a blob body, or "F" and a folder body
//   blob body:   name, u32 size, the bytes
//   name:        u32 length, the bytes (no NUL)
#include <cstdint>
#include <string>
#include <vector>

#include "data/vfs.h"

struct Archive;

constexpr uint8_t archiveTagBlob = 0;
constexpr uint8_t archiveTagFolder = 1;

struct ArchiveNode {
    uint8_t tag;
    std::string name;
    Archive* archive;
};

struct ArchiveFolder : ArchiveNode {
    // A deleted child leaves a null slot that the next new child reuses.
    std::vector<ArchiveNode*> children;
};

struct ArchiveBlob : ArchiveNode {
    bool loaded = false;     // data holds the contents (else they are in the file)
    int32_t position = 0;    // of the open file
    int32_t fileOffset = 0;  // where the contents start in the archive file
    int32_t size = 0;
    std::vector<uint8_t> data;  // size bytes once loaded
    int32_t openCount = 0;      // file records that have it open
};

struct Archive {
    VfsFile* file = nullptr;  // the archive's file, held; null in memory
    ArchiveFolder* root = nullptr;
    bool changed = false;     // since the last successful commit
    bool fresh = true;        // the tree was not read from a file
    bool openedFile = false;  // the archive opened its file record itself
    int32_t openBlobs = 0;    // open file records on the tree; keeps it alive
    Archive* next = nullptr;
};

class ArchiveDevice : public VfsDevice {
public:
    ArchiveDevice(const char* name, bool inMemory);

    bool deviceListDir(VfsDir& dir) override;
    bool deviceOpen(VfsFile& file, bool forReading, bool forWriting) override;
    bool deviceClose(VfsFile& file) override;
    bool deviceIsOpen(VfsFile& file) override;
    bool deviceHasError(VfsFile& file) override;
    bool deviceAtEnd(VfsFile& file) override;
    bool deviceWrite(VfsFile& file, const void* bytes, int32_t count) override;
    bool deviceRead(VfsFile& file, void* buffer, int32_t count) override;
    bool deviceSetSize(VfsFile& file) override;
    int32_t deviceTell(VfsFile& file) override;
    bool deviceSeek(VfsFile& file, int32_t offset) override;
    int32_t deviceSize(VfsFile& file) override;
    bool deviceCreateFile(VfsFile& file) override;
    bool deviceCreateDir(VfsDir& dir) override;
    bool deviceDeleteFile(VfsFile& file) override;
    bool deviceDeleteDir(VfsDir& dir) override;
    bool deviceFileExists(const VfsPath& path) override;
    bool deviceDirExists(const VfsPath& path) override;
    bool deviceCommitAll() override;
    bool deviceCommitOne(const char* archiveText) override;
    bool deviceChangeDir() override;

    int32_t inMemory;
    Archive* archives = nullptr;  // "PAK": open archives, newest first
    Archive* memory = nullptr;    // "RAM": the one archive
};

// The file record of an archive named by a drive text ("data.pak:"); null on
// "RAM" or for an empty text. The caller gets no hold on it.
VfsFile* archiveForPath(ArchiveDevice& device, const char* drive);
// The record's open archive, read from its file when it has none yet; null
// when the file is not a PAK file. A missing file gives an empty archive and
// is created only when a changed archive is committed.
Archive* archiveGet(ArchiveDevice& device, VfsFile* file);
// Writes a changed archive back; true when unchanged or written.
bool archiveCommit(Archive* archive);

// The PAK image of a folder tree; false when it would pass the 32-bit size.
bool pakWriteImage(const ArchiveFolder* root, std::vector<uint8_t>& image);
