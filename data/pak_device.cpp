#include "data/pak_device.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/limits.h"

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
static VfsFile* archiveForPath(ArchiveDevice& device, const char* drive);
// The record's open archive, read from its file when it has none yet; null
// when the file is not a PAK file. A missing file gives an empty archive and
// is created only when a changed archive is committed.
static Archive* archiveGet(ArchiveDevice& device, VfsFile* file);
// Writes a changed archive back; true when unchanged or written.
static bool archiveCommit(Archive* archive);

// The PAK image of a folder tree; false when it would pass the 32-bit size.
static bool pakWriteImage(const ArchiveFolder* root, std::vector<uint8_t>& image);

namespace {

// Smallest child on file: tag, name length and size (or child count).
constexpr int64_t kMinChildBytes = 9;

ArchiveFolder* newFolder(Archive* archive, const std::string& name) {
    ArchiveFolder* folder = new ArchiveFolder;
    folder->tag = archiveTagFolder;
    folder->name = name;
    folder->archive = archive;
    return folder;
}

ArchiveBlob* newBlob(Archive* archive, const std::string& name) {
    ArchiveBlob* blob = new ArchiveBlob;
    blob->tag = archiveTagBlob;
    blob->name = name;
    blob->archive = archive;
    return blob;
}

void freeNode(ArchiveNode* node) {
    if (!node) return;
    if (node->tag == archiveTagFolder) {
        ArchiveFolder* folder = static_cast<ArchiveFolder*>(node);
        for (ArchiveNode* child : folder->children) freeNode(child);
        delete folder;
    } else {
        delete static_cast<ArchiveBlob*>(node);
    }
}

bool anyOpenBelow(const ArchiveNode* node) {
    if (node->tag == archiveTagBlob) return static_cast<const ArchiveBlob*>(node)->openCount > 0;
    for (const ArchiveNode* child : static_cast<const ArchiveFolder*>(node)->children)
        if (child && anyOpenBelow(child)) return true;
    return false;
}

bool hasChildren(const ArchiveFolder* folder) {
    for (const ArchiveNode* child : folder->children)
        if (child) return true;
    return false;
}

// Puts the child in the first empty slot, or a new one at the end.
void addChild(ArchiveFolder* folder, ArchiveNode* child) {
    for (ArchiveNode*& slot : folder->children)
        if (!slot) {
            slot = child;
            return;
        }
    folder->children.push_back(child);
}

ArchiveNode** findChild(ArchiveFolder* folder, const char* name) {
    for (ArchiveNode*& slot : folder->children)
        if (slot && slot->name == name) return &slot;
    return nullptr;
}

// Walks the folder text from the root; null when a component is missing or a
// file. Empty components ("//", the final "/") keep the current folder.
ArchiveFolder* findFolder(Archive* archive, const char* text, int32_t* depth) {
    ArchiveFolder* folder = archive->root;
    int32_t level = 0;
    if (*text == '/') text++;
    while (const char* slash = strchr(text, '/')) {
        if (slash > text) {
            std::string component(text, size_t(slash - text));
            ArchiveNode** child = findChild(folder, component.c_str());
            if (!child || (*child)->tag != archiveTagFolder) return nullptr;
            folder = static_cast<ArchiveFolder*>(*child);
            level++;
        }
        text = slash + 1;
    }
    if (depth) *depth = level;
    return folder;
}

// ---- Reading a PAK file. Every count and length is checked against what is
// left of the file before anything is allocated for it.

struct PakReader {
    VfsFile* file;
    int64_t position;
    int64_t size;
};

bool readBytes(PakReader& r, void* out, int64_t count) {
    if (count > r.size - r.position) return false;
    if (count > 0 && !vfsFileRead(r.file, out, int32_t(count))) return false;
    r.position += count;
    return true;
}

bool readU32(PakReader& r, uint32_t& value) {
    uint8_t b[4];
    if (!readBytes(r, b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool readName(PakReader& r, std::string& name) {
    uint32_t length;
    if (!readU32(r, length) || length > r.size - r.position) return false;
    name.resize(length);
    return readBytes(r, name.data(), length);
}

// A child without a name would stand for its own folder: no path reaches it
// and a walk of the listing would enter the folder again and again.
bool readChildName(PakReader& r, std::string& name) { return readName(r, name) && !name.empty(); }

bool readBlobBody(PakReader& r, ArchiveBlob* blob) {
    uint32_t size;
    if (!readChildName(r, blob->name) || !readU32(r, size) || size > r.size - r.position) return false;
    blob->size = int32_t(size);
    blob->fileOffset = int32_t(r.position);
    r.position += size;
    return vfsFileSeek(r.file, int32_t(r.position));
}

bool readFolderBody(PakReader& r, ArchiveFolder* folder, int32_t depth) {
    uint32_t count;
    bool named = depth == 0 ? readName(r, folder->name) : readChildName(r, folder->name);
    if (!named || !readU32(r, count)) return false;
    if (count > (r.size - r.position) / kMinChildBytes) return false;
    folder->children.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        uint8_t tag;
        if (!readBytes(r, &tag, 1)) return false;
        if (tag == 'B') {
            ArchiveBlob* blob = newBlob(folder->archive, {});
            folder->children.push_back(blob);
            if (!readBlobBody(r, blob)) return false;
        } else if (tag == 'F' && depth < kMaxFolderDepth) {
            ArchiveFolder* child = newFolder(folder->archive, {});
            folder->children.push_back(child);
            if (!readFolderBody(r, child, depth + 1)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool readTree(Archive* archive) {
    PakReader r{archive->file, 0, vfsFileSize(archive->file)};
    uint8_t tag;
    if (r.size < 0 || !vfsFileSeek(r.file, 0) || !readBytes(r, &tag, 1) || tag != 'F') return false;
    return readFolderBody(r, archive->root, 0);
}

// ---- Writing.

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

void putName(std::vector<uint8_t>& out, const std::string& name) {
    putU32(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

int64_t imageSize(const ArchiveFolder* folder) {
    int64_t total = 8 + int64_t(folder->name.size());
    for (const ArchiveNode* child : folder->children) {
        if (!child) continue;
        if (child->tag == archiveTagFolder) {
            total += 1 + imageSize(static_cast<const ArchiveFolder*>(child));
        } else {
            total += 9 + int64_t(child->name.size()) + static_cast<const ArchiveBlob*>(child)->size;
        }
    }
    return total;
}

void putFolderBody(std::vector<uint8_t>& out, const ArchiveFolder* folder) {
    uint32_t count = 0;
    for (const ArchiveNode* child : folder->children) count += child != nullptr;
    putName(out, folder->name);
    putU32(out, count);
    for (const ArchiveNode* child : folder->children) {
        if (!child) continue;
        if (child->tag == archiveTagFolder) {
            out.push_back('F');
            putFolderBody(out, static_cast<const ArchiveFolder*>(child));
            continue;
        }
        const ArchiveBlob* blob = static_cast<const ArchiveBlob*>(child);
        out.push_back('B');
        putName(out, blob->name);
        putU32(out, uint32_t(blob->size));
        out.insert(out.end(), blob->data.begin(), blob->data.begin() + blob->size);
    }
}

// ---- Blobs.

bool ensureFileOpen(Archive* archive) {
    if (!archive->file) return false;
    if (vfsFileIsOpen(archive->file)) return true;
    archive->openedFile = vfsFileOpen(archive->file, false);
    return archive->openedFile;
}

bool loadBlob(ArchiveBlob* blob) {
    if (blob->loaded) return true;
    Archive* archive = blob->archive;
    std::vector<uint8_t> bytes(size_t(blob->size));
    if (!ensureFileOpen(archive) || !vfsFileSeek(archive->file, blob->fileOffset)) return false;
    if (blob->size > 0 && !vfsFileRead(archive->file, bytes.data(), blob->size)) return false;
    blob->data.swap(bytes);
    blob->loaded = true;
    return true;
}

bool loadAll(ArchiveFolder* folder) {
    for (ArchiveNode* child : folder->children) {
        if (!child) continue;
        bool ok = child->tag == archiveTagFolder ? loadAll(static_cast<ArchiveFolder*>(child))
                                                 : loadBlob(static_cast<ArchiveBlob*>(child));
        if (!ok) return false;
    }
    return true;
}

// Gives the loaded blob a new size; the bytes past the old end are zero.
void resizeBlob(ArchiveBlob* blob, int32_t size) {
    blob->data.resize(size_t(size));
    blob->size = size;
    blob->archive->changed = true;
}

ArchiveBlob* blobOf(VfsFile& file) { return reinterpret_cast<ArchiveBlob*>(file.handle); }

// ---- Archives.

Archive* newArchive(VfsFile* file) {
    Archive* archive = new Archive;
    archive->file = file;
    archive->root = newFolder(archive, {});
    return archive;
}

void freeArchive(Archive* archive) {
    freeNode(archive->root);
    delete archive;
}

bool openArchive(Archive* archive) {
    VfsFile* file = archive->file;
    if (!vfsFileIsOpen(file)) {
        // A missing file is an empty archive; it is made when first committed.
        if (!vfsFileOpen(file, false)) return true;
        archive->openedFile = true;
    }
    if (vfsFileSize(file) == 0) return true;
    if (!readTree(archive)) return false;
    archive->fresh = false;
    return true;
}

void closeFileOf(Archive* archive) {
    if (archive->openedFile && vfsFileIsOpen(archive->file)) vfsFileClose(archive->file);
    archive->openedFile = false;
}

// Only an archive without open files is closed: their handles point into it.
void closeArchive(ArchiveDevice& device, Archive* archive) {
    for (Archive** link = &device.archives; *link; link = &(*link)->next)
        if (*link == archive) {
            *link = archive->next;
            break;
        }
    closeFileOf(archive);
    VfsFile* file = archive->file;
    vfsFileSetUserWord(file, nullptr);
    freeArchive(archive);
    vfsReleaseFile(file);
}

// Archives inside archives ("PAK>PAK>a.pak:/b.pak:/c") open one another in
// turn. The nesting is read from the text before anything is opened, so a
// text with endless "PAK>" neither exhausts the stack nor leaves archives.
constexpr int32_t kMaxArchiveNesting = 8;

int32_t archiveNesting(ArchiveDevice& device, const VfsPath& start) {
    int32_t depth = 0;
    VfsPath path;
    vfsPathAssign(path, start);
    while (path.device == &device && *stringChars(path.drive) && depth <= kMaxArchiveNesting) {
        std::string drive = stringChars(path.drive);
        drive.pop_back();
        pathParse(path, drive.c_str(), nullptr);
        depth++;
    }
    vfsPathRelease(path);
    return depth;
}

// What a path names inside its archive.
struct ArchiveSpot {
    Archive* archive = nullptr;
    ArchiveFolder* folder = nullptr;  // the path's folder
    int32_t depth = 0;                // of that folder below the root
    ArchiveNode** child = nullptr;    // the slot of the path's name, when found
};

bool locate(ArchiveDevice& device, const VfsPath& path, ArchiveSpot& spot) {
    if (device.inMemory) {
        spot.archive = device.memory;
    } else {
        VfsFile* file = archiveForPath(device, stringChars(path.drive));
        spot.archive = file ? archiveGet(device, file) : nullptr;
    }
    if (!spot.archive) return false;
    spot.folder = findFolder(spot.archive, stringChars(path.folder), &spot.depth);
    if (!spot.folder) return false;
    const char* name = stringChars(path.name);
    if (*name) spot.child = findChild(spot.folder, name);
    return true;
}

ArchiveBlob* locateBlob(ArchiveDevice& device, const VfsPath& path) {
    ArchiveSpot spot;
    if (!locate(device, path, spot) || !spot.child || (*spot.child)->tag != archiveTagBlob)
        return nullptr;
    return static_cast<ArchiveBlob*>(*spot.child);
}

// The folder a listing or a folder query means: the path's folder, or its
// named child when the name is not empty.
ArchiveFolder* locateFolder(ArchiveDevice& device, const VfsPath& path) {
    ArchiveSpot spot;
    if (!locate(device, path, spot)) return nullptr;
    if (!*stringChars(path.name)) return spot.folder;
    if (!spot.child || (*spot.child)->tag != archiveTagFolder) return nullptr;
    return static_cast<ArchiveFolder*>(*spot.child);
}

}  // namespace

VfsFile* archiveForPath(ArchiveDevice& device, const char* drive) {
    size_t length = strlen(drive);
    if (device.inMemory || length == 0) return nullptr;
    std::string text(drive, length - 1);
    VfsPath path;
    pathParse(path, text.c_str(), nullptr);
    VfsFile* file = archiveNesting(device, path) < kMaxArchiveNesting ? vfsOpenFilePath(path) : nullptr;
    vfsReleaseFile(file);
    vfsPathRelease(path);
    return file;
}

Archive* archiveGet(ArchiveDevice& device, VfsFile* file) {
    if (!file) return nullptr;
    if (Archive* open = static_cast<Archive*>(vfsFileUserWord(file))) return open;
    Archive* archive = newArchive(file);
    if (!openArchive(archive)) {
        closeFileOf(archive);
        freeArchive(archive);
        return nullptr;
    }
    archive->next = device.archives;
    device.archives = archive;
    vfsFileSetUserWord(file, archive);
    vfsRetainFile(file);
    return archive;
}

bool archiveCommit(Archive* archive) {
    if (!archive->changed || !archive->file) return true;
    VfsFile* file = archive->file;
    if (!hasChildren(archive->root)) {
        // An emptied archive is no file at all.
        closeFileOf(archive);
        if (vfsFileIsOpen(file)) return false;
        bool ok = !file->device->deviceFileExists(*file) || vfsFileDelete(file);
        if (ok) archive->changed = false;
        return ok;
    }
    if (!archive->fresh && !loadAll(archive->root)) return false;
    std::vector<uint8_t> image;
    if (!pakWriteImage(archive->root, image)) return false;
    closeFileOf(archive);
    if (!vfsFileReplace(file, image.data(), int64_t(image.size()))) return false;
    archive->changed = false;
    return true;
}

bool pakWriteImage(const ArchiveFolder* root, std::vector<uint8_t>& image) {
    int64_t size = 1 + imageSize(root);
    if (size > INT32_MAX) return false;
    image.clear();
    image.reserve(size_t(size));
    image.push_back('F');
    putFolderBody(image, root);
    return true;
}

ArchiveDevice::ArchiveDevice(const char* name, bool memory) : VfsDevice(name), inMemory(memory) {
    if (memory) this->memory = newArchive(nullptr);
}

bool ArchiveDevice::deviceListDir(VfsDir& dir) {
    stringListRelease(dir.entries);
    ArchiveFolder* folder = locateFolder(*this, dir);
    if (!folder) return false;
    for (const ArchiveNode* child : folder->children)
        if (child) stringAssignText(*stringListPush(dir.entries), child->name.c_str(), int32_t(child->name.size()));
    return true;
}

bool ArchiveDevice::deviceOpen(VfsFile& file, bool, bool) {
    ArchiveBlob* blob = locateBlob(*this, file);
    if (!blob) return false;
    blob->position = 0;
    blob->openCount++;
    blob->archive->openBlobs++;
    file.handle = reinterpret_cast<intptr_t>(blob);
    return true;
}

bool ArchiveDevice::deviceClose(VfsFile& file) {
    if (ArchiveBlob* blob = blobOf(file)) {
        blob->openCount--;
        blob->archive->openBlobs--;
    }
    file.handle = 0;
    return true;
}

bool ArchiveDevice::deviceIsOpen(VfsFile& file) { return file.handle != 0; }

bool ArchiveDevice::deviceHasError(VfsFile& file) { return deviceAtEnd(file); }

bool ArchiveDevice::deviceAtEnd(VfsFile& file) {
    ArchiveBlob* blob = blobOf(file);
    if (!blob || !blob->archive->file || !vfsFileIsOpen(blob->archive->file)) return false;
    VfsFile* archiveFile = blob->archive->file;
    return archiveFile->device->deviceAtEnd(*archiveFile);
}

bool ArchiveDevice::deviceWrite(VfsFile& file, const void* bytes, int32_t count) {
    ArchiveBlob* blob = blobOf(file);
    if (!blob || count < 0) return false;
    int64_t end = int64_t(blob->position) + count;
    if (end > INT32_MAX || !loadBlob(blob)) return false;
    if (end > blob->size) resizeBlob(blob, int32_t(end));
    if (count > 0) memcpy(blob->data.data() + blob->position, bytes, size_t(count));
    blob->position = int32_t(end);
    blob->archive->changed = true;
    return true;
}

bool ArchiveDevice::deviceRead(VfsFile& file, void* buffer, int32_t count) {
    ArchiveBlob* blob = blobOf(file);
    if (!blob || count < 0) return false;
    int64_t end = int64_t(blob->position) + count;
    if (end > blob->size) return false;
    if (count > 0) {
        if (blob->loaded) {
            memcpy(buffer, blob->data.data() + blob->position, size_t(count));
        } else {
            Archive* archive = blob->archive;
            int64_t at = int64_t(blob->fileOffset) + blob->position;
            if (!ensureFileOpen(archive) || !vfsFileSeek(archive->file, int32_t(at)) ||
                !vfsFileRead(archive->file, buffer, count))
                return false;
        }
    }
    blob->position = int32_t(end);
    return true;
}

bool ArchiveDevice::deviceSetSize(VfsFile& file) {
    ArchiveBlob* blob = blobOf(file);
    if (!blob || !loadBlob(blob)) return false;
    resizeBlob(blob, blob->position);
    return true;
}

int32_t ArchiveDevice::deviceTell(VfsFile& file) {
    ArchiveBlob* blob = blobOf(file);
    return blob ? blob->position : 0;
}

bool ArchiveDevice::deviceSeek(VfsFile& file, int32_t offset) {
    ArchiveBlob* blob = blobOf(file);
    if (!blob || offset < 0) return false;
    blob->position = offset;
    return true;
}

int32_t ArchiveDevice::deviceSize(VfsFile& file) {
    if (ArchiveBlob* blob = blobOf(file)) return blob->size;
    ArchiveBlob* blob = locateBlob(*this, file);
    return blob ? blob->size : 0;
}

bool ArchiveDevice::deviceCreateFile(VfsFile& file) {
    ArchiveSpot spot;
    const char* name = stringChars(file.name);
    if (!*name || !locate(*this, file, spot)) return false;
    ArchiveBlob* blob;
    if (!spot.child) {
        blob = newBlob(spot.archive, name);
        addChild(spot.folder, blob);
    } else if ((*spot.child)->tag == archiveTagBlob) {
        blob = static_cast<ArchiveBlob*>(*spot.child);
    } else {
        return false;
    }
    blob->loaded = true;
    blob->data.clear();
    blob->size = 0;
    blob->position = 0;
    spot.archive->changed = true;
    return true;
}

bool ArchiveDevice::deviceCreateDir(VfsDir& dir) {
    ArchiveSpot spot;
    const char* name = stringChars(dir.name);
    if (!*name || !locate(*this, dir, spot) || spot.child) return false;
    // Deeper folders could not be read back.
    if (spot.depth + 1 > kMaxFolderDepth) return false;
    addChild(spot.folder, newFolder(spot.archive, name));
    spot.archive->changed = true;
    return true;
}

bool ArchiveDevice::deviceDeleteFile(VfsFile& file) {
    ArchiveSpot spot;
    if (!locate(*this, file, spot) || !spot.child || (*spot.child)->tag != archiveTagBlob) return false;
    if (anyOpenBelow(*spot.child)) return false;
    freeNode(*spot.child);
    *spot.child = nullptr;
    spot.archive->changed = true;
    return true;
}

bool ArchiveDevice::deviceDeleteDir(VfsDir& dir) {
    ArchiveSpot spot;
    if (!locate(*this, dir, spot) || !spot.child || (*spot.child)->tag != archiveTagFolder) return false;
    if (anyOpenBelow(*spot.child)) return false;
    freeNode(*spot.child);
    *spot.child = nullptr;
    spot.archive->changed = true;
    return true;
}

bool ArchiveDevice::deviceFileExists(const VfsPath& path) { return locateBlob(*this, path) != nullptr; }

bool ArchiveDevice::deviceDirExists(const VfsPath& path) { return locateFolder(*this, path) != nullptr; }

bool ArchiveDevice::deviceCommitAll() {
    if (inMemory) return true;
    bool all = true;
    Archive* archive = archives;
    while (archive) {
        Archive* next = archive->next;
        if (!archiveCommit(archive))
            all = false;
        else if (archive->openBlobs == 0)
            closeArchive(*this, archive);
        archive = next;
    }
    return all;
}

bool ArchiveDevice::deviceCommitOne(const char* archiveText) {
    if (inMemory) return true;
    Archive* archive = archiveGet(*this, archiveForPath(*this, archiveText));
    if (!archive || !archiveCommit(archive)) return false;
    if (archive->openBlobs == 0) closeArchive(*this, archive);
    return true;
}

bool ArchiveDevice::deviceChangeDir() { return true; }

VfsDevice* archiveDeviceCreate(const char* name, bool inMemory) { return new ArchiveDevice(name, inMemory); }
