#pragma once
// The disk device: the host's file system through POSIX and stdio. It heads
// the device chain and serves every path without a device name.
//
// The host has no drives, so the native name of a path is its folder and its
// name; the drive text is kept in the records but not handed to the host.
// Listings come in a fixed order (ASCII case-insensitive, then byte order),
// and a path that does not exist exactly is matched case-insensitively one
// component at a time, as game data made on a case-insensitive host expects.
#include <cstdint>
#include <string>
#include <vector>

#include "data/vfs.h"

class DiskDevice : public VfsDevice {
public:
    DiskDevice();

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
};

// The host name of a path on the disk, resolved case-insensitively.
std::string diskNativeName(const VfsPath& path);
// The host name with each missing component matched case-insensitively;
// components that match nothing stay as given (where a new file goes).
std::string diskResolve(const std::string& native);
// Listing order: ASCII case-insensitive, then byte order.
bool diskNameBefore(const std::string& a, const std::string& b);
// The names in a host folder, without "." and "..", in listing order.
bool diskListNames(const std::string& native, std::vector<std::string>& names);
// Replaces the file's contents through a temporary file renamed over it.
bool diskReplaceFile(const VfsPath& path, const void* bytes, int64_t count);
