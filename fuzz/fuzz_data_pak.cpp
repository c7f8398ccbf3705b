// The PAK reader on arbitrary bytes: the archive is put into the "RAM"
// device, walked (every folder listed, every file read), changed, written back
// and walked again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/vfs.h"

namespace {

// Reaches the same bytes by two paths: RAM>fuzz.pak replaces and deletes the raw file, while the
// PAK> prefix opens folders and entries inside it. The first walk meets the input as given. The
// second follows an attempt to add one entry and a commit.
const char* const kArchiveFile = "RAM>fuzz.pak";
const std::string kArchive = "PAK>RAM>fuzz.pak:";

int32_t walk(VfsDir* dir, int32_t depth) {
    // The depth limit ends the recursion however deeply the input nests its folders.
    if (!vfsDirList(dir) || depth > 80) return 0;
    int32_t seen = 0;
    for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) {
        // An entry is tried both as a file and as a folder, and whichever handle opens is released
        // here.
        if (VfsFile* file = vfsOpenFileAt(dir, i)) {
            SharedString all = vfsReadAll(file);
            seen += all.size;
            arrayRelease(all);
            vfsReleaseFile(file);
        }
        if (VfsDir* sub = vfsOpenDirAt(dir, i)) {
            seen += walk(sub, depth + 1);
            vfsReleaseDir(sub);
        }
    }
    return seen;
}

int32_t walkArchive() {
    VfsDir* root = vfsOpenDir(nullptr, (kArchive + "/").c_str());
    int32_t seen = walk(root, 0);
    vfsReleaseDir(root);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VfsFile* file = vfsOpenFile(nullptr, kArchiveFile);
    if (!vfsFileReplace(file, data, int64_t(size))) __builtin_trap();
    walkArchive();
    VfsFile* added = vfsOpenFile(nullptr, (kArchive + "/added").c_str());
    if (vfsFileCreate(added) && vfsFileOpen(added, true)) {
        vfsFileWrite(added, data, int32_t(size < 64 ? size : 64));
        // vfsFileSetSize takes no length, so the seek comes first; with under 3 input bytes,
        // position 3 lies past what was written.
        vfsFileSeek(added, 3);
        vfsFileSetSize(added);
        vfsFileClose(added);
    }
    vfsReleaseFile(added);
    vfsCommitAll(false);
    walkArchive();
    vfsCommitAll(false);
    vfsFileDelete(file);
    vfsReleaseFile(file);
    vfsCommitAll(false);
    return 0;
}
