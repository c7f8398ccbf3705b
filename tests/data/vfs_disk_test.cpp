#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/disk_device.h"
#include "data/vfs.h"
#include "tests/data/vfs_test_support.h"

namespace {

std::vector<std::string> listed(VfsDir* dir) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) names.push_back(vfsDirEntryName(dir, i));
    return names;
}

std::string readText(const std::string& path) { return take(readWholeFile(path.c_str())); }

TEST(VfsDisk, CreateWriteReadDelete) {
    TempFolder tmp;
    std::string path = tmp / "a.txt";
    VfsFile* f = vfsOpenFile(nullptr, path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(vfsFileExists(nullptr, path.c_str()));
    EXPECT_FALSE(vfsFileOpen(f, true));  // writing needs an existing file
    EXPECT_EQ(vfsFileSize(f), 0);
    ASSERT_TRUE(vfsFileCreate(f));
    ASSERT_TRUE(vfsFileOpen(f, true));
    EXPECT_TRUE(vfsFileWrite(f, "hello world", 11));
    EXPECT_EQ(vfsFileSize(f), 11);
    EXPECT_TRUE(vfsFileSeek(f, 6));
    char buffer[8] = {};
    EXPECT_TRUE(vfsFileRead(f, buffer, 5));  // a read straight after a write
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_FALSE(vfsFileRead(f, buffer, 1));  // short read
    EXPECT_TRUE(vfsFileSeek(f, 100));         // past the end is a position
    EXPECT_FALSE(vfsFileSeek(f, -1));
    EXPECT_FALSE(vfsFileSetSize(f));
    EXPECT_TRUE(vfsFileClose(f));
    EXPECT_EQ(vfsFileSize(f), 11);
    EXPECT_EQ(readText(path), "hello world");
    EXPECT_TRUE(vfsFileDelete(f));
    EXPECT_FALSE(hostExists(path));
    vfsReleaseFile(f);
    vfsCommitAll(false);
}

TEST(VfsDisk, ListingsComeInAFixedCaseInsensitiveOrder) {
    TempFolder tmp;
    for (const char* name : {"b", "B2", "a", "_x", "A", "Zeta", "sub/inner"}) hostWrite(tmp / name, "x");
    VfsDir* dir = vfsOpenDir(nullptr, tmp.path.c_str());
    ASSERT_TRUE(vfsDirList(dir));
    EXPECT_EQ(listed(dir), (std::vector<std::string>{"_x", "A", "a", "b", "B2", "sub", "Zeta"}));

    VfsDir* notAFolder = vfsOpenDir(nullptr, (tmp / "a").c_str());
    EXPECT_FALSE(vfsDirList(notAFolder));
    EXPECT_EQ(vfsDirEntryCount(notAFolder), 0);

    VfsFile* first = vfsOpenFileAt(dir, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(stringChars(first->name), "_x");
    EXPECT_EQ(vfsOpenFileAt(dir, 5), nullptr);  // "sub" is a folder
    VfsDir* sub = vfsOpenDirAt(dir, 5);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(vfsDirList(sub));
    EXPECT_EQ(listed(sub), std::vector<std::string>{"inner"});
    EXPECT_EQ(vfsOpenDirAt(dir, 0), nullptr);
    EXPECT_EQ(vfsOpenFileAt(dir, 7), nullptr);
    vfsReleaseFile(first);
    vfsReleaseDir(sub);
    vfsReleaseDir(dir);
    vfsReleaseDir(notAFolder);
    vfsCommitAll(false);
}

TEST(VfsDisk, MissingPathsMatchCaseInsensitively) {
    TempFolder tmp;
    hostWrite(tmp / "Data/Sub/File.TXT", "found");
    hostWrite(tmp / "Data/exact.txt", "lower");
    hostWrite(tmp / "Data/EXACT.txt", "upper");
    struct Case {
        std::string text;
        std::string contents;
    };
    const Case cases[] = {
        {tmp / "data/sub/file.txt", "found"},
        {tmp / "DATA/SUB/FILE.txt", "found"},
        {tmp / "Data/exact.txt", "lower"},  // an exact name wins
        {tmp / "Data/EXACT.txt", "upper"},
        {tmp / "data/missing.txt", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(readText(c.text), c.contents) << c.text;
    EXPECT_TRUE(vfsDirExists(nullptr, (tmp / "data/SUB").c_str()));

    // A new file goes into the folder that matched.
    VfsFile* created = vfsOpenFile(nullptr, (tmp / "data/sub/New.txt").c_str());
    ASSERT_TRUE(vfsFileCreate(created));
    EXPECT_TRUE(hostExists(tmp / "Data/Sub/New.txt"));
    vfsReleaseFile(created);
    vfsCommitAll(false);
}

// fopen takes folders on this host; remove deletes empty ones.
TEST(VfsDisk, FolderIsNeverAFile) {
    TempFolder tmp;
    std::filesystem::create_directory(tmp / "empty");
    std::string path = tmp / "empty";
    VfsFile* f = vfsOpenFile(nullptr, path.c_str());
    EXPECT_FALSE(vfsFileExists(nullptr, path.c_str()));
    EXPECT_FALSE(vfsFileOpen(f, false));
    EXPECT_EQ(vfsFileSize(f), 0);
    EXPECT_EQ(vfsReadAll(f).size, 0);
    EXPECT_FALSE(vfsFileDelete(f));
    EXPECT_TRUE(hostExists(path));
    EXPECT_FALSE(vfsFileReplace(f, "x", 1));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    VfsDir* d = vfsOpenDir(nullptr, path.c_str());
    EXPECT_FALSE(vfsDirCreate(d));
    EXPECT_FALSE(vfsDirDelete(d));
    vfsReleaseFile(f);
    vfsReleaseDir(d);
    vfsCommitAll(false);
}

TEST(VfsDisk, ReplaceGoesThroughATemporaryFile) {
    TempFolder tmp;
    std::string path = tmp / "save.dat";
    hostWrite(path, "old contents");
    VfsFile* f = vfsOpenFile(nullptr, path.c_str());
    ASSERT_TRUE(vfsFileReplace(f, "new", 3));
    EXPECT_EQ(hostRead(path), "new");
    ASSERT_TRUE(vfsFileOpen(f, true));
    EXPECT_FALSE(vfsFileReplace(f, "x", 1));  // not while open for writing
    vfsFileClose(f);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"save.dat"});

    std::filesystem::create_symlink(path, tmp / "link.dat");
    VfsFile* link = vfsOpenFile(nullptr, (tmp / "link.dat").c_str());
    ASSERT_TRUE(vfsFileReplace(link, "via link", 8));
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.dat"));
    EXPECT_EQ(hostRead(path), "via link");
    vfsReleaseFile(link);
    vfsReleaseFile(f);
    vfsCommitAll(false);
}

// Listed names are names: ">", ":" and "\" in them address nothing else.
TEST(VfsDisk, ListedNamesAreNotReparsed) {
    TempFolder tmp;
    for (const char* name : {"NUL>x", "c:y", "a\\b"}) hostWrite(tmp / name, name);
    VfsDir* dir = vfsOpenDir(nullptr, tmp.path.c_str());
    ASSERT_TRUE(vfsDirList(dir));
    ASSERT_EQ(vfsDirEntryCount(dir), 3);
    for (int32_t i = 0; i < 3; i++) {
        VfsFile* f = vfsOpenFileAt(dir, i);
        ASSERT_NE(f, nullptr) << i;
        EXPECT_EQ(f->device, vfsDiskDevice());
        EXPECT_EQ(take(vfsReadAll(f)), vfsDirEntryName(dir, i));
        vfsReleaseFile(f);
    }
    EXPECT_TRUE(vfsDirDeleteAllFiles(dir));
    EXPECT_TRUE(vfsDirList(dir));
    EXPECT_EQ(vfsDirEntryCount(dir), 0);
    vfsReleaseDir(dir);
    vfsCommitAll(false);
}

TEST(VfsDisk, CopyFileAndTree) {
    TempFolder tmp;
    hostWrite(tmp / "from/a.txt", std::string(200000, 'a'));
    hostWrite(tmp / "from/empty.txt", "");
    hostWrite(tmp / "from/sub/b.txt", "bee");
    hostWrite(tmp / "to/sub/old.txt", "old");
    hostWrite(tmp / "to/a.txt", "keep");
    VfsDir* from = vfsOpenDir(nullptr, (tmp / "from").c_str());
    VfsDir* to = vfsOpenDir(nullptr, (tmp / "to").c_str());
    ASSERT_TRUE(vfsDirList(from));
    // Without overwrite the existing a.txt counts as a failure but the rest is copied.
    EXPECT_FALSE(vfsCopyTree(to, from, vfsCopyRecurse));
    EXPECT_EQ(hostRead(tmp / "to/a.txt"), "keep");
    EXPECT_EQ(hostRead(tmp / "to/sub/b.txt"), "bee");
    EXPECT_TRUE(hostExists(tmp / "to/empty.txt"));
    EXPECT_TRUE(vfsCopyTree(to, from, vfsCopyRecurse | vfsCopyOverwrite));
    EXPECT_EQ(hostRead(tmp / "to/a.txt"), std::string(200000, 'a'));

    // A source open for writing is copied whole and keeps its position.
    VfsFile* source = vfsOpenFile(nullptr, (tmp / "from/sub/b.txt").c_str());
    VfsFile* target = vfsOpenFile(nullptr, (tmp / "copy.txt").c_str());
    ASSERT_TRUE(vfsFileOpen(source, true));
    vfsFileSeek(source, 2);
    EXPECT_TRUE(vfsCopyFile(source, target));
    EXPECT_EQ(vfsFileTell(source), 2);
    EXPECT_EQ(hostRead(tmp / "copy.txt"), "bee");
    vfsFileClose(source);
    ASSERT_TRUE(vfsFileOpen(target, false));
    EXPECT_FALSE(vfsCopyFile(source, target));  // the target must be closed
    vfsFileClose(target);
    vfsReleaseFile(source);
    vfsReleaseFile(target);
    vfsReleaseDir(from);
    vfsReleaseDir(to);
    vfsCommitAll(false);
}

TEST(VfsDisk, CurrentFolderChangeIsChecked) {
    TempFolder tmp;
    std::filesystem::create_directory(tmp / "Game");
    std::string before = std::filesystem::current_path().string();
    VfsDevice* disk = vfsDiskDevice();
    std::string folderBefore = stringChars(disk->currentFolder);

    EXPECT_FALSE(vfsSetCurrentDir((tmp / "missing").c_str()));
    EXPECT_EQ(stringChars(disk->currentFolder), folderBefore);
    EXPECT_EQ(std::filesystem::current_path().string(), before);

    EXPECT_TRUE(vfsSetCurrentDir((tmp / "game/").c_str()));
    EXPECT_EQ(std::filesystem::current_path().string(), std::filesystem::canonical(tmp / "Game").string());
    EXPECT_EQ(stringChars(disk->currentFolder), tmp / "game");
    hostWrite(tmp / "Game/here.txt", "here");
    EXPECT_EQ(readText("here.txt"), "here");

    ASSERT_TRUE(vfsSetCurrentDir(folderBefore.c_str()));
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    vfsCommitAll(false);
}

TEST(VfsDisk, CurrentFolderHasNoLengthLimit) {
    TempFolder tmp;
    std::string deep = tmp.path;
    for (int i = 0; i < 8; i++) deep += "/" + std::string(60, char('a' + i));
    std::filesystem::create_directories(deep);
    std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(deep.c_str()), 0);
    VfsDevice* device = diskDeviceCreate();
    std::string seen = stringChars(device->currentFolder);
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_GT(seen.size(), 500u);
    EXPECT_EQ(seen, std::filesystem::canonical(deep).string());
    device->deviceDestroy(true);
}

}  // namespace

namespace {

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool replaceText(const std::string& path, const std::string& text) {
    VfsFile* f = vfsOpenFile(nullptr, path.c_str());
    bool ok = vfsFileReplace(f, text.data(), int64_t(text.size()));
    vfsReleaseFile(f);
    return ok;
}

}  // namespace

// A reader keeps the file it opened, and a delete asked while it reads
// takes that file alone: what is written under the name before the close
// stays, and a file written under the name since the open goes at once.
TEST(VfsDisk, WritesAndDeletesUnderAReader) {
    TempFolder tmp;
    std::string path = tmp / "slot.tms";
    VfsFile* f = vfsOpenFile(nullptr, path.c_str());
    auto readAll = [&]() {
        char text[32] = {};
        EXPECT_TRUE(vfsFileRead(f, text, 3));
        EXPECT_TRUE(vfsFileRead(f, text + 3, vfsFileSize(f) - 3));
        return std::string(text);
    };
    struct Case {
        const char* steps;  // d: delete, w: write, r: read all, c: close
        const char* read;
        const char* left;  // the file at the name at the end; "-" none
    } cases[] = {
        {"drc", "first", "-"},         // the plain delete waits for the close
        {"dwrc", "first", "second"},   // deleted, then written again
        {"wrc", "first", "second"},    // written while read
        {"wdrc", "first", "-"},        // what was written meanwhile goes at once
        {"dwdrc", "first", "-"},
        {"dwcd", "", "-"},
    };
    for (const Case& c : cases) {
        hostWrite(path, "first");
        ASSERT_TRUE(vfsFileOpen(f, false));
        std::string read;
        for (const char* step = c.steps; *step; step++) {
            switch (*step) {
            case 'd': vfsFileDeleteWhenClosed(f); break;
            case 'w': EXPECT_TRUE(vfsFileReplace(f, "second", 6)) << c.steps; break;
            case 'r': read = readAll(); break;
            case 'c': EXPECT_TRUE(vfsFileClose(f)) << c.steps; break;
            }
        }
        EXPECT_EQ(read, c.read) << c.steps;
        EXPECT_EQ(hostExists(path) ? hostRead(path) : "-", c.left) << c.steps;
        EXPECT_EQ(folderNames(tmp.path).size(), hostExists(path) ? 1u : 0u) << c.steps;
        std::filesystem::remove(path);
    }
    vfsReleaseFile(f);
    vfsCommitAll(false);
}

// A write killed before its rename leaves its hidden temporary beside the
// target; the next write of that target takes it away. Files a user named,
// however much they look like a temporary, and the temporary of a writer that
// is still at work stay.
TEST(VfsDisk, ReplaceTakesAwayOnlyAbandonedTemporaries) {
    TempFolder tmp;
    const char* userFiles[] = {"slot.tms.241224",        "slot.tms.Backup",         "slot.tms.OLD001",
                               "slot.tms.a1B2c3",        "slot.tms.backup",         "game.tmi.Orig01",
                               "slot.tms.tolmi-write0",  ".slot.tms.tolmi-write",   ".slot.tms.tolmi-write0.bak",
                               ".slot.tms.tolmi-write99", ".other.tms.tolmi-write0", "slot.tmsXXXXXX"};
    const char* abandoned[] = {".slot.tms.tolmi-write0", ".slot.tms.tolmi-write3", ".slot.tms.tolmi-write7",
                               ".game.tmi.tolmi-write0"};
    for (const char* name : userFiles) hostWrite(tmp / name, "mine");
    for (const char* name : abandoned) hostWrite(tmp / name, "half");
    std::filesystem::create_directory(tmp / ".slot.tms.tolmi-write1");  // not a file: never touched
    // A writer at work holds its temporary locked.
    std::string busy = tmp / ".slot.tms.tolmi-write2";
    hostWrite(busy, "busy");
    int held = open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_TRUE(replaceText(tmp / "slot.tms", "new"));
    EXPECT_TRUE(replaceText(tmp / "game.tmi", "config"));
    vfsCommitAll(false);
    for (const char* name : userFiles) EXPECT_EQ(hostRead(tmp / name), "mine") << name;
    for (const char* name : abandoned) EXPECT_FALSE(hostExists(tmp / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(tmp / ".slot.tms.tolmi-write1"));
    EXPECT_EQ(hostRead(busy), "busy");
    EXPECT_EQ(hostRead(tmp / "slot.tms"), "new");
    EXPECT_EQ(hostRead(tmp / "game.tmi"), "config");
    close(held);
    EXPECT_TRUE(replaceText(tmp / "slot.tms", "again"));  // its writer gone, it goes too
    EXPECT_FALSE(hostExists(busy));

    // A name at the length limit still gets a temporary of its own.
    std::string longName(255, 'n');
    EXPECT_TRUE(replaceText(tmp / longName, "long"));
    EXPECT_EQ(hostRead(tmp / longName), "long");
    std::vector<std::string> left = folderNames(tmp.path);
    EXPECT_EQ(left.size(), std::size(userFiles) + 4) << "the targets, the folder and nothing else";
    vfsCommitAll(false);
}

// A file of another user at a temporary's name is never taken away, locked
// or not, whatever its mode: the write takes the next slot, and with every
// slot taken it is refused and named.
TEST(VfsDisk, ReplaceLeavesAnotherUsersFilesAtTemporaryNames) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempFolder tmp;
    diagReset();
    std::string target = tmp / "slot.tms";
    hostWrite(target, "old");
    auto theirs = [&](int slot) {
        std::string path = tmp / (".slot.tms.tolmi-write" + std::to_string(slot));
        hostWrite(path, "theirs");
        EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_EQ(chmod(path.c_str(), 0600), 0);
        return path;
    };
    std::vector<std::string> planted = {theirs(0), theirs(2)};
    EXPECT_TRUE(replaceText(target, "new"));
    EXPECT_EQ(hostRead(target), "new");
    for (const std::string& path : planted) EXPECT_EQ(hostRead(path), "theirs") << path;
    EXPECT_EQ(folderNames(tmp.path).size(), 3u) << "the target and the two planted files";

    for (int slot = 0; slot < 8; slot++) theirs(slot);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(replaceText(target, "lost"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, target + ": warning: not written: all 8 temporaries beside it (.slot.tms.tolmi-write0 to 7) "
                            "are taken by writers at work or by files of another user\n");
    EXPECT_EQ(hostRead(target), "new");
    EXPECT_EQ(folderNames(tmp.path).size(), 9u);
    vfsCommitAll(false);
    diagReset();
}

// Two copies of a game saving into one folder, the same save and saves of
// their own: every write of each lands whole, and no temporary is left.
TEST(VfsDisk, TwoProcessesReplaceInOneFolder) {
    TempFolder tmp;
    constexpr int kRounds = 300;
    auto writes = [&](const char* who) {
        int failed = 0;
        std::string own = std::string(who) + ".tms";
        for (int i = 0; i < kRounds; i++) {
            std::string text = std::string(who) + std::to_string(i) + std::string(size_t(i % 7) * 500, 'x');
            failed += !replaceText(tmp / "shared.tms", text);
            failed += !replaceText(tmp / own, text);
        }
        return failed;
    };
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(writes("b") == 0 ? 0 : 1);
    EXPECT_EQ(writes("a"), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy's writes failed";
    EXPECT_EQ(folderNames(tmp.path), (std::vector<std::string>{"a.tms", "b.tms", "shared.tms"}));
    std::string last = hostRead(tmp / "shared.tms");
    EXPECT_TRUE(last.rfind("a299", 0) == 0 || last.rfind("b299", 0) == 0) << last.substr(0, 8);
    vfsCommitAll(false);
}

// A failed write changes nothing and says which file and why.
TEST(VfsDisk, AFailedReplaceNamesTheFileAndTheReason) {
    TempFolder tmp;
    diagReset();
    std::string path = tmp / "gone/save.dat";
    VfsFile* f = vfsOpenFile(nullptr, path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vfsFileReplace(f, "new", 3));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, path + ": warning: not written: No such file or directory\n");
    vfsReleaseFile(f);
    vfsCommitAll(false);
    diagReset();
}
