#include "data/disk_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_messages.h"
#include "core/diagnostics.h"
#include "data/data_messages.h"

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
    bool deviceReplaceFile(VfsFile& file, const void* bytes, int64_t count) override;
    bool deviceDirIsPlain(const VfsDir& dir) override;
    bool deviceReadersKeepFile() override { return true; }
    bool deviceNameHoldsOpenFile(VfsFile& file) override;
};

// The host name of a path on the disk, resolved case-insensitively.
static std::string diskNativeName(const VfsPath& path);
// The host name with each missing component matched case-insensitively;
// components that match nothing stay as given (where a new file goes).
static std::string diskResolve(const std::string& native);
// Listing order: ASCII case-insensitive, then byte order.
static bool diskNameBefore(const std::string& a, const std::string& b);
// The names in a host folder, without "." and "..", in listing order.
static bool diskListNames(const std::string& native, std::vector<std::string>& names);

namespace {

// stdio needs a seek between a write and a read on one stream, so the open
// file remembers which it did last.
struct DiskHandle {
    FILE* file;
    int8_t lastOp;  // 0 none or seek, 1 read, 2 write
};

DiskHandle* handleOf(VfsFile& file) { return reinterpret_cast<DiskHandle*>(file.handle); }

int asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int compareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        int d = asciiLower(a[i]) - asciiLower(b[i]);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool exactExists(const std::string& native) {
    struct stat st;
    return lstat(native.c_str(), &st) == 0;
}

bool statOf(const std::string& native, struct stat& st) {
    return !native.empty() && stat(native.c_str(), &st) == 0;
}

// The entry of the folder that equals the name case-insensitively, first in
// listing order; empty when there is none.
std::string matchNoCase(const std::string& folder, const std::string& name) {
    std::vector<std::string> names;
    if (!diskListNames(folder.empty() ? std::string(".") : folder, names)) return {};
    for (const std::string& entry : names)
        if (compareNoCase(entry, name) == 0) return entry;
    return {};
}

// A size or position the 32-bit interface can carry; -1 beyond it.
int32_t narrowSize(int64_t value) {
    return value >= 0 && value <= INT32_MAX ? int32_t(value) : -1;
}

bool writeAll(int fd, const uint8_t* bytes, int64_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, size_t(std::min<int64_t>(count, int64_t(1) << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        bytes += n;
        count -= n;
    }
    return true;
}

}  // namespace

bool diskNameBefore(const std::string& a, const std::string& b) {
    int d = compareNoCase(a, b);
    return d != 0 ? d < 0 : a < b;
}

bool diskListNames(const std::string& native, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(native.c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        const char* n = entry->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
        names.emplace_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), diskNameBefore);
    return true;
}

std::string diskResolve(const std::string& native) {
    if (native.empty() || exactExists(native)) return native;
    std::string out = native[0] == '/' ? "/" : "";
    bool matching = true;  // false once a component matched nothing
    size_t i = 0;
    while (i < native.size()) {
        size_t end = native.find('/', i);
        if (end == std::string::npos) end = native.size();
        std::string component = native.substr(i, end - i);
        i = end + 1;
        if (component.empty()) continue;
        if (!out.empty() && out.back() != '/') out += '/';
        if (matching && !exactExists(out + component)) {
            std::string found = matchNoCase(out, component);
            if (found.empty())
                matching = false;
            else
                component = found;
        }
        out += component;
    }
    if (native.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

std::string diskNativeName(const VfsPath& path) {
    std::string native = stringChars(path.folder);
    native += stringChars(path.name);
    return diskResolve(native);
}

namespace {

// The engine's temporaries: ".<name>.tolmi-write<slot>" beside the target, a
// hidden name with a marker no user gives a file. A writer holds an flock on
// its temporary from creation until after the rename, so one that nobody
// holds is the left-over of a write that was killed. The names are fixed, so
// left-overs are found by a few opens, never by listing the folder.
constexpr int kTemporarySlots = 8;

uint64_t nameHash(const std::string& name) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string temporaryPath(const std::string& native, int slot) {
    size_t slash = native.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = native.substr(start);
    std::string tail = ".tolmi-write" + std::to_string(slot);
    // A long name is cut and its hash added, so the temporary's name still fits.
    if (1 + name.size() + tail.size() > NAME_MAX) {
        char hash[20];
        snprintf(hash, sizeof hash, ".%016llx", static_cast<unsigned long long>(nameHash(name)));
        name = name.substr(0, 200) + hash;
    }
    return native.substr(0, start) + "." + name + tail;
}

// Takes the temporary away when no writer holds it. Only our own user's
// left-overs go: a file of another owner at that name is not ours to judge
// (as root every file could be opened and locked), so its slot stays taken.
void removeAbandonedTemporary(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The name may have gone to a newer temporary since the open.
        if (lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlink(path.c_str());
    }
    close(fd);
}

// A temporary of our own beside the target, created and locked; -1 with
// errno set when none can be made, allTaken when every slot held a file.
int claimTemporary(const std::string& native, std::string& temp, bool& allTaken) {
    allTaken = false;
    for (int slot = 0; slot < kTemporarySlots; slot++) removeAbandonedTemporary(temporaryPath(native, slot));
    for (int slot = 0; slot < kTemporarySlots; slot++) {
        std::string path = temporaryPath(native, slot);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;  // another writer's
        if (fd < 0) return -1;
        struct stat st;
        // A sweep may have taken the file between its creation and the lock.
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
            temp = path;
            return fd;
        }
        close(fd);
    }
    allTaken = true;
    return -1;
}

void syncFolderOf(const std::string& native) {
    size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A failed write is still only false to its caller; the author learns which
// file and why.
bool writeFailed(const std::string& native) {
    diagWarning(native.c_str(), 0, CoreMsg::notWritten, strerror(errno));
    return false;
}

bool slotsTaken(const std::string& native) {
    std::string first = temporaryPath(native, 0);
    diagWarning(native.c_str(), 0, DataMsg::temporariesTaken, kTemporarySlots, first.substr(first.rfind('/') + 1),
                kTemporarySlots - 1);
    return false;
}

}  // namespace

bool DiskDevice::deviceReplaceFile(VfsFile& file, const void* bytes, int64_t count) {
    std::string native = diskNativeName(file);
    // A link stays a link: the file it names is the one replaced.
    struct stat link;
    if (lstat(native.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = realpath(native.c_str(), nullptr)) {
            native = real;
            free(real);
        }
    }
    struct stat old;
    bool hadOld = statOf(native, old);
    if (native.empty() || native.back() == '/' || (hadOld && S_ISDIR(old.st_mode))) return false;
    std::string temp;
    bool allTaken = false;
    int fd = claimTemporary(native, temp, allTaken);
    if (fd < 0) return allTaken ? slotsTaken(native) : writeFailed(native);
    mode_t mode;
    if (hadOld) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && writeAll(fd, static_cast<const uint8_t*>(bytes), count) &&
              fsync(fd) == 0 && rename(temp.c_str(), native.c_str()) == 0;
    int error = ok ? 0 : errno;
    if (!ok) unlink(temp.c_str());
    // The lock goes only now, so no sweep takes the temporary before its
    // rename; after fsync a close has nothing left to report.
    close(fd);
    if (!ok) {
        errno = error;
        return writeFailed(native);
    }
    // The new name reaches the disk only with its folder.
    syncFolderOf(native);
    return true;
}

DiskDevice::DiskDevice() : VfsDevice("") {
    stringFromText(root, "");
    std::string folder;
    if (char* cwd = getcwd(nullptr, 0)) {
        folder = cwd;
        free(cwd);
    }
    stringFromText(currentFolder, folder.c_str());
}

bool DiskDevice::deviceListDir(VfsDir& dir) {
    stringListRelease(dir.entries);
    std::vector<std::string> names;
    if (!diskListNames(diskNativeName(dir), names)) return false;
    for (const std::string& n : names) stringAssignText(*stringListPush(dir.entries), n.c_str(), -1);
    return true;
}

bool DiskDevice::deviceOpen(VfsFile& file, bool, bool forWriting) {
    std::string native = diskNativeName(file);
    if (native.empty()) return false;
    FILE* f = fopen(native.c_str(), forWriting ? "r+b" : "rb");
    if (!f) return false;
    // fopen takes folders on this host; they are never files here.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(f);
        return false;
    }
    file.handle = reinterpret_cast<intptr_t>(new DiskHandle{f, 0});
    return true;
}

bool DiskDevice::deviceClose(VfsFile& file) {
    DiskHandle* h = handleOf(file);
    if (!h) return true;
    bool ok = fclose(h->file) == 0;
    delete h;
    file.handle = 0;
    return ok;
}

bool DiskDevice::deviceNameHoldsOpenFile(VfsFile& file) {
    DiskHandle* h = handleOf(file);
    struct stat held, named;
    if (!h || fstat(fileno(h->file), &held) != 0) return true;
    return statOf(diskNativeName(file), named) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool DiskDevice::deviceIsOpen(VfsFile& file) { return file.handle != 0; }
bool DiskDevice::deviceHasError(VfsFile&) { return false; }
bool DiskDevice::deviceAtEnd(VfsFile&) { return false; }

bool DiskDevice::deviceWrite(VfsFile& file, const void* bytes, int32_t count) {
    DiskHandle* h = handleOf(file);
    if (!h || count < 0) return false;
    if (h->lastOp == 1 && fseek(h->file, 0, SEEK_CUR) != 0) return false;
    h->lastOp = 2;
    return fwrite(bytes, 1, size_t(count), h->file) == size_t(count);
}

bool DiskDevice::deviceRead(VfsFile& file, void* buffer, int32_t count) {
    DiskHandle* h = handleOf(file);
    if (!h || count < 0) return false;
    if (h->lastOp == 2 && fseek(h->file, 0, SEEK_CUR) != 0) return false;
    h->lastOp = 1;
    return fread(buffer, 1, size_t(count), h->file) == size_t(count);
}

bool DiskDevice::deviceSetSize(VfsFile&) { return false; }

int32_t DiskDevice::deviceTell(VfsFile& file) {
    DiskHandle* h = handleOf(file);
    return h ? narrowSize(ftell(h->file)) : 0;
}

bool DiskDevice::deviceSeek(VfsFile& file, int32_t offset) {
    DiskHandle* h = handleOf(file);
    if (!h || offset < 0) return false;
    h->lastOp = 0;
    return fseek(h->file, offset, SEEK_SET) == 0 && ftell(h->file) == offset;
}

int32_t DiskDevice::deviceSize(VfsFile& file) {
    struct stat st;
    if (DiskHandle* h = handleOf(file)) {
        if (h->lastOp == 2) fflush(h->file);
        return fstat(fileno(h->file), &st) == 0 ? narrowSize(st.st_size) : 0;
    }
    if (!statOf(diskNativeName(file), st) || S_ISDIR(st.st_mode)) return 0;
    return narrowSize(st.st_size);
}

bool DiskDevice::deviceCreateFile(VfsFile& file) {
    std::string native = diskNativeName(file);
    if (native.empty()) return false;
    FILE* f = fopen(native.c_str(), "wb");
    return f && fclose(f) == 0;
}

bool DiskDevice::deviceCreateDir(VfsDir&) { return false; }

// unlink, unlike remove, never takes a folder with it.
bool DiskDevice::deviceDeleteFile(VfsFile& file) {
    std::string native = diskNativeName(file);
    return !native.empty() && unlink(native.c_str()) == 0;
}

bool DiskDevice::deviceDeleteDir(VfsDir&) { return false; }

bool DiskDevice::deviceFileExists(const VfsPath& path) {
    std::string native = diskNativeName(path);
    if (native.empty()) return false;
    int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return file;
}

bool DiskDevice::deviceDirExists(const VfsPath& path) {
    struct stat st;
    return statOf(diskNativeName(path), st) && S_ISDIR(st.st_mode);
}

bool DiskDevice::deviceCommitAll() { return true; }
bool DiskDevice::deviceCommitOne(const char*) { return true; }

bool DiskDevice::deviceChangeDir() {
    std::string native = diskResolve(stringChars(currentFolder));
    return !native.empty() && chdir(native.c_str()) == 0;
}

bool DiskDevice::deviceDirIsPlain(const VfsDir& dir) {
    std::string native = diskNativeName(dir);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    return lstat(native.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
}

VfsDevice* diskDeviceCreate() { return new DiskDevice; }
