/*
 * Checks how the virtual file system keeps one record per path: which texts share a record, what a
 * commit may drop, and which calls the open state forbids. An open takes a hold on the record and
 * a release gives it back; vfsCommitAll(false) then drops records that are neither held nor open,
 * while vfsCommitAll(true) also closes open ones first. The tests run mostly on the NUL device,
 * where no file has to be created beforehand. The later cases cover vfsReadAll, with a small
 * device that fails on purpose, and the texts that vfsCommit takes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/vfs.h"
#include "tests/data/vfs_test_support.h"

namespace {

// Only its address is used, never its value.
int marker;  // a user word that tells an old record from a new one

// Both slashes separate folders, so the first two texts meet in one record. A bare ">" or a
// trailing slash names a folder, which is why the file opens give null while the folder open of
// ">" gives a root with an empty name.
TEST(VfsCache, OnePathOneRecord) {
    VfsFile* a = vfsOpenFile(nullptr, "NUL>same/one.txt");
    VfsFile* b = vfsOpenFile(nullptr, "NUL>same\\one.txt");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, vfsOpenFile(nullptr, "NUL>same/One.txt"));  // case counts
    EXPECT_EQ(vfsOpenFile(nullptr, ">"), nullptr);
    EXPECT_EQ(vfsOpenFile(nullptr, "NUL>dir/"), nullptr);
    VfsDir* root = vfsOpenDir(nullptr, ">");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, vfsOpenDir(nullptr, ">"));
    EXPECT_STREQ(stringChars(root->name), "");
    vfsCommitAll(true);
}

TEST(VfsCache, ReleasedRecordIsDroppedByAPartialCommit) {
    VfsFile* f = vfsOpenFile(nullptr, "NUL>drop/me.txt");
    vfsFileSetUserWord(f, &marker);
    vfsReleaseFile(f);
    EXPECT_TRUE(vfsFileReleasable(f));
    vfsCommitAll(false);
    // The user word decides, not the pointer: the new record may be allocated at the address of
    // the dropped one, so comparing with f would prove nothing.
    VfsFile* again = vfsOpenFile(nullptr, "NUL>drop/me.txt");
    EXPECT_EQ(vfsFileUserWord(again), nullptr);
    vfsReleaseFile(again);
    vfsCommitAll(false);
}

// One holder's release must not pull the record from under another holder.
TEST(VfsCache, HeldRecordSurvivesAnotherHoldersRelease) {
    // Two opens of one path give one record with two holds, so a single release must leave it in
    // place.
    VfsFile* mine = vfsOpenFile(nullptr, "NUL>held.txt");
    VfsFile* theirs = vfsOpenFile(nullptr, "NUL>held.txt");
    vfsFileSetUserWord(mine, &marker);
    vfsReleaseFile(theirs);
    EXPECT_FALSE(vfsFileReleasable(mine));
    vfsCommitAll(false);
    VfsFile* again = vfsOpenFile(nullptr, "NUL>held.txt");
    EXPECT_EQ(vfsFileUserWord(again), &marker);
    // The reopen above took a hold of its own, so two releases are due here.
    vfsReleaseFile(again);
    vfsReleaseFile(mine);
    vfsCommitAll(false);
}

// Being open protects a record even when nobody holds it.
TEST(VfsCache, OpenRecordIsNotDroppedByAPartialCommit) {
    VfsFile* f = vfsOpenFile(nullptr, "NUL>open.txt");
    ASSERT_TRUE(vfsFileOpen(f, true));
    vfsFileSetUserWord(f, &marker);
    vfsReleaseFile(f);
    vfsCommitAll(false);
    // This open takes a new hold, given back two lines below, so that drop-all meets a record that
    // is open but not held.
    EXPECT_EQ(vfsOpenFile(nullptr, "NUL>open.txt"), f);
    EXPECT_TRUE(vfsFileIsOpen(f));
    vfsReleaseFile(f);
    // Drop-all closes it, and then nothing holds it.
    vfsCommitAll(true);
    VfsFile* again = vfsOpenFile(nullptr, "NUL>open.txt");
    EXPECT_EQ(vfsFileUserWord(again), nullptr);
    vfsReleaseFile(again);
    vfsCommitAll(false);
}

TEST(VfsCache, DropAllClosesButKeepsHeldRecords) {
    VfsFile* f = vfsOpenFile(nullptr, "NUL>kept.txt");
    VfsDir* d = vfsOpenDir(nullptr, "NUL>kept/");
    ASSERT_TRUE(vfsFileOpen(f, false));
    vfsCommitAll(true);
    EXPECT_EQ(f->openFlags, 0);
    EXPECT_EQ(vfsOpenFile(nullptr, "NUL>kept.txt"), f);
    EXPECT_EQ(vfsOpenDir(nullptr, "NUL>kept/"), d);
    // Each record was opened twice, once at the top and once inside the checks, so it needs two
    // releases before the last commit can drop it.
    for (int i = 0; i < 2; i++) {
        vfsReleaseFile(f);
        vfsReleaseDir(d);
    }
    vfsCommitAll(true);
}

// While closed, reading and closing fail and the position reads as 0. While open for reading,
// writing, resizing, creating and deleting are refused too.
TEST(VfsCache, FileOperationsNeedTheRightOpenState) {
    VfsFile* f = vfsOpenFile(nullptr, "NUL>state.txt");
    char buffer[4];
    EXPECT_FALSE(vfsFileRead(f, buffer, 4));
    EXPECT_FALSE(vfsFileClose(f));
    EXPECT_EQ(vfsFileTell(f), 0);
    ASSERT_TRUE(vfsFileOpen(f, false));
    EXPECT_FALSE(vfsFileOpen(f, false));  // open already, by anyone
    EXPECT_TRUE(vfsFileReadable(f));
    EXPECT_FALSE(vfsFileWritable(f));
    EXPECT_FALSE(vfsFileWrite(f, "x", 1));
    EXPECT_FALSE(vfsFileSetSize(f));
    EXPECT_FALSE(vfsFileCreate(f));
    EXPECT_FALSE(vfsFileDelete(f));
    EXPECT_TRUE(vfsFileClose(f));
    vfsReleaseFile(f);
    vfsCommitAll(false);
}

TEST(VfsNul, EverythingExistsAndVanishes) {
    VfsFile* f = vfsOpenFile(nullptr, "NUL>a/b.txt");
    VfsDir* d = vfsOpenDir(nullptr, "NUL>a");
    EXPECT_TRUE(vfsFileExists(nullptr, "NUL>any/thing"));
    EXPECT_TRUE(vfsDirExists(nullptr, "NUL>any"));
    ASSERT_TRUE(vfsFileOpen(f, true));
    EXPECT_TRUE(vfsFileWrite(f, "hello", 5));
    EXPECT_EQ(vfsFileSize(f), 5);
    EXPECT_EQ(vfsFileTell(f), 5);
    // Filled beforehand to show that a successful read on NUL leaves the buffer untouched.
    char buffer[3] = {'x', 'y', 'z'};
    EXPECT_TRUE(vfsFileRead(f, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    EXPECT_TRUE(vfsFileSkip(f, 2));
    // 5 written, 3 read and 2 skipped make 10.
    EXPECT_EQ(vfsFileTell(f), 10);
    EXPECT_TRUE(vfsFileSeek(f, INT32_MAX - 1));
    EXPECT_FALSE(vfsFileWrite(f, "ab", 2));  // the position stays within 32 bits
    EXPECT_TRUE(vfsFileClose(f));
    EXPECT_TRUE(vfsDirList(d));
    EXPECT_EQ(vfsDirEntryCount(d), 0);
    EXPECT_TRUE(vfsDirCreate(d));
    SharedString all = vfsReadAll(f);
    // The size counts the terminator: an empty text has size 1, while a failed read has size 0.
    EXPECT_EQ(all.size, 1);
    EXPECT_STREQ(stringChars(all), "");
    arrayRelease(all);
    vfsReleaseFile(f);
    vfsReleaseDir(d);
    vfsCommitAll(false);
}

// A device whose files claim more bytes than they deliver.
class ShortDevice : public VfsDevice {
public:
    ShortDevice() : VfsDevice("SHORT") {}
    int32_t deviceSize(VfsFile&) override { return 10; }
    // Half the bytes arrive before the failure, so a caller that ignored the result would hand out
    // partial text.
    bool deviceRead(VfsFile&, void* buffer, int32_t count) override {
        memset(buffer, 'x', size_t(count / 2));
        return false;
    }
};

TEST(VfsReadAll, ShortReadGivesNoText) {
    ShortDevice device;
    VfsPath path;
    // Parsed as a NUL path and then pointed at the local device, so the open has to go by path
    // instead of by text.
    pathParse(path, "NUL>short.txt", nullptr);
    path.device = &device;
    VfsFile* f = vfsOpenFilePath(path);
    SharedString all = vfsReadAll(f);
    EXPECT_EQ(all.size, 0);
    EXPECT_EQ(f->openFlags, 0);
    arrayRelease(all);
    vfsReleaseFile(f);
    vfsPathRelease(path);
    // Drops the record while the device it refers to still exists; the device ends with this
    // scope.
    vfsCommitAll(false);
}

// The refusal must not close a file that somebody else opened.
TEST(VfsReadAll, OpenFileGivesNoTextAndStaysOpen) {
    VfsFile* f = vfsOpenFile(nullptr, "NUL>busy.txt");
    ASSERT_TRUE(vfsFileOpen(f, false));
    SharedString all = vfsReadAll(f);
    EXPECT_EQ(all.size, 0);
    EXPECT_TRUE(vfsFileIsOpen(f));
    vfsFileClose(f);
    vfsReleaseFile(f);
    vfsCommitAll(false);
}

// Blanks around a device name are ignored, an empty text is accepted, and an unknown device fails.
TEST(VfsCommit, ByText) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"", true}, {"PAK", true}, {" RAM ", true}, {"NUL", true}, {"XYZ", false},
                          {"RAM>", true}, {"NUL>x:", true}};
    for (const Case& c : cases) EXPECT_EQ(vfsCommit(c.text), c.ok) << c.text;
}

}  // namespace
