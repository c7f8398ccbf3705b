/*
 * Tests archives on the PAK device and folders on the RAM device, from exact file bytes up to
 * archives nested in one another. A path such as "PAK>file:/a/b" names an entry inside an archive,
 * where the part before the colon is itself a path that the file system resolves. Writes change
 * the archive in memory, and a commit puts it into its file, so tests commit before they look at
 * the bytes on the host. Damaged input is built by hand with a small byte builder, while the other
 * helpers go through the public calls and give back their holds, which lets the next commit drop
 * the records.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/limits.h"
#include "data/disk_device.h"
#include "data/pak_device.h"
#include "data/vfs.h"
#include "tests/data/vfs_test_support.h"

namespace {

// PAK bytes written by hand.
struct Pak {
    // A folder is 'F', its name, a count of entries and then the entries; a file is 'B', its name,
    // its length and its contents. The builder checks nothing, so counts and lengths may disagree
    // with what follows, and the tests for damaged archives rely on that.
    std::string bytes;
    Pak& u32(uint32_t v) {
        // Lowest byte first: 1 becomes the bytes 1, 0, 0, 0.
        for (int i = 0; i < 4; i++) bytes += char(v >> (8 * i));
        return *this;
    }
    Pak& tag(char c) {
        bytes += c;
        return *this;
    }
    Pak& name(const std::string& n) {
        // The length goes first and no terminator follows, so the empty name of the root is just
        // four zero bytes.
        u32(uint32_t(n.size()));
        bytes += n;
        return *this;
    }
    Pak& blob(const std::string& n, const std::string& contents) {
        tag('B').name(n).u32(uint32_t(contents.size()));
        bytes += contents;
        return *this;
    }
};

// Writes a whole file through the file system; false when any step fails.
bool writeFile(const std::string& text, const std::string& contents) {
    VfsFile* f = vfsOpenFile(nullptr, text.c_str());
    bool ok = vfsFileCreate(f) && vfsFileOpen(f, true) &&
              vfsFileWrite(f, contents.data(), int32_t(contents.size()));
    // The close stands before ok so that it runs even after a failed write; otherwise the file
    // would stay open and its record could not be dropped.
    ok = vfsFileClose(f) && ok;
    vfsReleaseFile(f);
    return ok;
}

// An empty result may mean an empty file or one that could not be read, so absence needs a
// separate check.
std::string readFile(const std::string& text) { return take(readWholeFile(text.c_str())); }

std::vector<std::string> listing(const std::string& text) {
    std::vector<std::string> names;
    VfsDir* dir = vfsOpenDir(nullptr, text.c_str());
    // A folder that cannot be listed gives an empty list, the same as an empty folder.
    if (vfsDirList(dir))
        for (int32_t i = 0; i < vfsDirEntryCount(dir); i++) names.push_back(vfsDirEntryName(dir, i));
    vfsReleaseDir(dir);
    return names;
}

// False as well when the folder exists already.
bool makeDir(const std::string& text) {
    VfsDir* dir = vfsOpenDir(nullptr, text.c_str());
    bool ok = vfsDirCreate(dir);
    vfsReleaseDir(dir);
    return ok;
}

struct PakTest : ::testing::Test {
    TempFolder tmp;
    // Ends with the colon, so callers append "/name" for an entry or "/" for the root folder.
    std::string pak(const std::string& file) { return "PAK>" + (tmp / file) + ":"; }
    // Runs before the fixture's members are destroyed, so archives still waiting to be written
    // find the temporary folder in place.
    void TearDown() override { vfsCommitAll(false); }
};

TEST_F(PakTest, OneFileArchiveLayout) {
    ASSERT_TRUE(writeFile(pak("t.pak") + "/a.txt", "abc"));
    ASSERT_TRUE(vfsCommit(pak("t.pak").c_str()));
    std::string expected = Pak().tag('F').name("").u32(1).blob("a.txt", "abc").bytes;
    // The root takes 1 + 4 + 0 + 4 = 9 bytes and the file 1 + 4 + 5 + 4 + 3 = 17.
    EXPECT_EQ(expected.size(), 26u);
    EXPECT_EQ(hostRead(tmp / "t.pak"), expected);
}

TEST_F(PakTest, RamFoldersMustExistFirst) {
    // Creating a file does not create the folders on its path.
    EXPECT_FALSE(writeFile("RAM>x/y.txt", "why"));
    ASSERT_TRUE(makeDir("RAM>x"));
    EXPECT_FALSE(makeDir("RAM>x"));  // exists already
    ASSERT_TRUE(writeFile("RAM>x/y.txt", "why"));
    EXPECT_TRUE(vfsFileExists(nullptr, "RAM>x/y.txt"));
    EXPECT_TRUE(vfsDirExists(nullptr, "RAM>x"));
    // A name is either a file or a folder, and each query answers only for its own kind.
    EXPECT_FALSE(vfsDirExists(nullptr, "RAM>x/y.txt"));
    EXPECT_FALSE(vfsFileExists(nullptr, "RAM>x"));
    EXPECT_EQ(listing("RAM>x"), std::vector<std::string>{"y.txt"});
    EXPECT_EQ(readFile("RAM>x/y.txt"), "why");
    EXPECT_EQ(readFile("RAM>other:/x/y.txt"), "why");  // the drive is not looked at
    // Removes the folder together with the file in it.
    EXPECT_TRUE(vfsDirDeleteSubdir(nullptr, "RAM>x"));
    EXPECT_FALSE(vfsFileExists(nullptr, "RAM>x/y.txt"));
}

TEST_F(PakTest, FolderHelpersByNameAndIndex) {
    VfsDir* top = vfsDirCreateSubdir(nullptr, "RAM>helpers");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(vfsDirCreateSubdir(nullptr, "RAM>helpers"), nullptr);  // exists already
    VfsDir* sub = vfsDirCreateSubdir(top, "sub");
    VfsFile* file = vfsDirCreateFile(top, "lines.txt");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(vfsDirCreateFile(top, "sub"), nullptr);  // a folder is there
    // Written by its full path, yet it is the same entry that file refers to. Both "\r\n" and "\n"
    // end a line and the blank line counts, which gives the four lines one, two, an empty one and
    // three.
    ASSERT_TRUE(writeFile("RAM>helpers/lines.txt", "one\r\ntwo\n\nthree"));

    StringList lines;
    EXPECT_TRUE(readWholeFileLines("RAM>helpers/lines.txt", lines));
    ASSERT_EQ(lines.count, 4);
    EXPECT_STREQ(stringChars(lines.items[3]), "three");
    stringListRelease(lines);
    EXPECT_FALSE(readWholeFileLines("RAM>helpers/none.txt", lines));

    // Opening by name inside a folder returns the same records as the create calls and takes
    // another hold on each. A missing name or the wrong kind gives null.
    EXPECT_EQ(vfsOpenFileIn(top, "lines.txt"), file);
    EXPECT_EQ(vfsOpenFileIn(top, "none.txt"), nullptr);
    EXPECT_EQ(vfsOpenDirIn(top, "sub"), sub);
    EXPECT_EQ(vfsOpenDirIn(top, "lines.txt"), nullptr);

    // The calls by index below count in this listing, where sub is 0 and lines.txt is 1.
    ASSERT_TRUE(vfsDirList(top));
    EXPECT_EQ(listing("RAM>helpers"), (std::vector<std::string>{"sub", "lines.txt"}));
    ASSERT_TRUE(vfsFileOpen(file, false));
    EXPECT_FALSE(vfsDirDeleteFileAt(top, 1));  // open
    vfsFileClose(file);
    EXPECT_FALSE(vfsDirDeleteFileAt(top, 0));  // a folder
    // The higher index goes first, so index 0 still means sub afterwards.
    EXPECT_TRUE(vfsDirDeleteFileAt(top, 1));
    EXPECT_TRUE(vfsDirDeleteSubdirAt(top, 0));
    EXPECT_EQ(listing("RAM>helpers"), std::vector<std::string>{});
    EXPECT_TRUE(vfsDirDeleteSubdir(nullptr, "RAM>helpers"));
    // The create call and the open by name each took a hold on file and on sub; top was opened
    // once.
    for (int i = 0; i < 2; i++) {
        vfsReleaseFile(file);
        vfsReleaseDir(sub);
    }
    vfsReleaseDir(top);
}

// Changes to an archive read from a file are written back, again and again.
TEST_F(PakTest, NestedRoundTripReopenedAndChanged) {
    std::string a = pak("round.pak");
    ASSERT_TRUE(makeDir(a + "/a"));
    ASSERT_TRUE(makeDir(a + "/a/b"));
    ASSERT_TRUE(writeFile(a + "/a/b/c.txt", "deep"));
    // The explicit length keeps the zero byte at the front, where a plain literal would end at
    // once.
    ASSERT_TRUE(writeFile(a + "/a/d.bin", std::string("\0\1\2", 3)));
    ASSERT_TRUE(writeFile(a + "/e.txt", "top"));
    ASSERT_TRUE(vfsCommitAll(false));

    EXPECT_EQ(listing(a + "/"), (std::vector<std::string>{"a", "e.txt"}));
    EXPECT_EQ(listing(a + "/a"), (std::vector<std::string>{"b", "d.bin"}));
    EXPECT_EQ(readFile(a + "/a/b/c.txt"), "deep");
    EXPECT_EQ(readFile(a + "/a/d.bin"), std::string("\0\1\2", 3));

    // The second round changes, deletes and adds entries next to c.txt, which is not touched. The
    // rewritten archive must carry c.txt over from the old file.
    ASSERT_TRUE(writeFile(a + "/a/d.bin", "changed"));
    ASSERT_TRUE(vfsDirDeleteFile(nullptr, (a + "/e.txt").c_str()));
    ASSERT_TRUE(writeFile(a + "/f.txt", "new"));
    ASSERT_TRUE(vfsCommitAll(false));

    EXPECT_EQ(listing(a + "/"), (std::vector<std::string>{"a", "f.txt"}));
    EXPECT_EQ(readFile(a + "/a/d.bin"), "changed");
    EXPECT_EQ(readFile(a + "/a/b/c.txt"), "deep");
    EXPECT_EQ(readFile(a + "/f.txt"), "new");
    EXPECT_FALSE(vfsFileExists(nullptr, (a + "/e.txt").c_str()));
    ASSERT_TRUE(vfsCommitAll(false));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"round.pak"});  // no temporary file left
}

TEST_F(PakTest, DeletedSlotIsReused) {
    std::string a = pak("slots.pak");
    ASSERT_TRUE(writeFile(a + "/x", "1"));
    ASSERT_TRUE(writeFile(a + "/y", "2"));
    // Deleted before the first commit, so x must leave no trace in the written bytes and the root
    // must count one entry.
    ASSERT_TRUE(vfsDirDeleteFile(nullptr, (a + "/x").c_str()));
    ASSERT_TRUE(vfsCommitAll(false));
    EXPECT_EQ(hostRead(tmp / "slots.pak"), Pak().tag('F').name("").u32(1).blob("y", "2").bytes);
    ASSERT_TRUE(writeFile(a + "/z", "3"));
    EXPECT_EQ(listing(a), (std::vector<std::string>{"y", "z"}));
    // Frees the first slot, which w then takes. The listing is therefore w, z; appending would
    // have given z, w.
    ASSERT_TRUE(vfsDirDeleteFile(nullptr, (a + "/y").c_str()));
    ASSERT_TRUE(writeFile(a + "/w", "4"));
    EXPECT_EQ(listing(a), (std::vector<std::string>{"w", "z"}));
}

TEST_F(PakTest, PositionsPastTheEnd) {
    std::string path = pak("pos.pak") + "/f";
    ASSERT_TRUE(writeFile(path, "abc"));
    VfsFile* f = vfsOpenFile(nullptr, path.c_str());
    ASSERT_TRUE(vfsFileOpen(f, true));
    char buffer[4];
    EXPECT_FALSE(vfsFileSeek(f, -1));
    // The file has 3 bytes, so reading at 5 fails, while writing there fills bytes 3 and 4 with
    // zeros and makes the size 6.
    ASSERT_TRUE(vfsFileSeek(f, 5));
    EXPECT_FALSE(vfsFileRead(f, buffer, 1));
    EXPECT_TRUE(vfsFileWrite(f, "Z", 1));
    EXPECT_EQ(vfsFileSize(f), 6);
    ASSERT_TRUE(vfsFileSeek(f, INT32_MAX - 1));
    EXPECT_FALSE(vfsFileWrite(f, "xy", 2));  // would pass the 32-bit size
    EXPECT_FALSE(vfsFileRead(f, buffer, 4));
    // Position plus count is twice INT32_MAX here, so a bounds check that added them in 32 bits
    // would overflow. The size must still be 6 after the refused calls.
    ASSERT_TRUE(vfsFileSeek(f, INT32_MAX));
    EXPECT_FALSE(vfsFileRead(f, buffer, INT32_MAX));
    EXPECT_EQ(vfsFileSize(f), 6);
    vfsFileClose(f);
    vfsReleaseFile(f);
    EXPECT_EQ(readFile(path), std::string("abc\0\0Z", 6));
}

// A size change of a blob still in the archive file is kept at commit.
TEST_F(PakTest, SetSizeLoadsAndIsWrittenBack) {
    // Written straight to the host, so the blobs come from the file and have not been loaded by an
    // earlier write.
    hostWrite(tmp / "size.pak",
              Pak().tag('F').name("").u32(2).blob("cut", "0123456789").blob("grow", "ab").bytes);
    std::string a = pak("size.pak");
    struct Case {
        const char* name;
        int32_t position;
        std::string after;
    };
    const Case cases[] = {{"/cut", 4, "0123"}, {"/grow", 5, std::string("ab\0\0\0", 5)}};
    for (const Case& c : cases) {
        VfsFile* f = vfsOpenFile(nullptr, (a + c.name).c_str());
        ASSERT_TRUE(vfsFileOpen(f, true));
        ASSERT_TRUE(vfsFileSeek(f, c.position));
        // The current position becomes the size: position 4 cuts ten digits to "0123", and
        // position 5 extends "ab" with three zero bytes.
        EXPECT_TRUE(vfsFileSetSize(f));
        EXPECT_EQ(vfsFileSize(f), c.position);
        vfsFileClose(f);
        vfsReleaseFile(f);
    }
    ASSERT_TRUE(vfsCommitAll(false));
    for (const Case& c : cases) EXPECT_EQ(readFile(a + c.name), c.after) << c.name;
}

// Nests depth folders named "d" below the root, each holding the next and the last one empty.
// Depth 2 gives a root with count 1, a "d" with count 1 and a "d" with count 0.
std::string deepArchive(int32_t depth) {
    Pak p;
    p.tag('F').name("").u32(1);
    for (int32_t i = 0; i < depth; i++) p.tag('F').name("d").u32(i + 1 < depth ? 1 : 0);
    return p.bytes;
}

TEST_F(PakTest, CorruptArchivesAreRefused) {
    // A sound archive with a file, a subfolder and an empty file, used both as the source of
    // damaged copies and as the control at the end.
    std::string valid = Pak().tag('F').name("").u32(2).blob("a", "xyz").tag('F').name("s").u32(1).blob("b", "").bytes;
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"not F", "G" + valid.substr(1)},
        {"bad tag", Pak().tag('F').name("").u32(1).tag('Q').name("a").u32(0).bytes},
        {"huge count", Pak().tag('F').name("").u32(0xffffffffu).bytes},
        {"count past end", Pak().tag('F').name("").u32(3).blob("a", "").bytes},
        {"huge name", Pak().tag('F').u32(0x7fffffffu).bytes},
        {"huge blob", Pak().tag('F').name("").u32(1).tag('B').name("a").u32(0xfffffff0u).bytes},
        {"too deep", deepArchive(kMaxFolderDepth + 1)},
        {"unnamed folder", Pak().tag('F').name("").u32(1).tag('F').name("").u32(0).bytes},
        {"unnamed file", Pak().tag('F').name("").u32(1).blob("", "a").bytes},
    };
    // Cuts the 42 bytes at each length from 1 to 41. Even the last cut, inside the zero length of
    // "b", must be noticed.
    for (size_t n = 1; n < valid.size(); n++) cases.push_back({"truncated", valid.substr(0, n)});
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.bytes.size()));
        std::string file = "bad" + std::to_string(i++) + ".pak";
        hostWrite(tmp / file, c.bytes);
        EXPECT_FALSE(vfsDirExists(nullptr, (pak(file) + "/").c_str()));
        EXPECT_FALSE(vfsFileExists(nullptr, (pak(file) + "/a").c_str()));
        // A refused archive must not be taken for a new, empty one, or this write and the commit
        // after it would replace the user's file. The commit itself succeeds because nothing is
        // waiting to be written.
        EXPECT_FALSE(writeFile(pak(file) + "/new", "x"));
        EXPECT_TRUE(vfsCommitAll(false));
        EXPECT_EQ(hostRead(tmp / file), c.bytes);  // left as it was
    }
    // Exactly at the limit and accepted, while one level more is refused above.
    hostWrite(tmp / "deep.pak", deepArchive(kMaxFolderDepth));
    EXPECT_TRUE(vfsDirExists(nullptr, (pak("deep.pak") + "/d/d").c_str()));
    hostWrite(tmp / "good.pak", valid);
    EXPECT_EQ(listing(pak("good.pak") + "/s"), std::vector<std::string>{"b"});
    EXPECT_EQ(readFile(pak("good.pak") + "/a"), "xyz");
}

TEST_F(PakTest, LookupCreatesNoFile) {
    std::string a = pak("missing.pak");
    // Looking into an archive that does not exist finds nothing, and it must not mark the archive
    // as changed either, or the commit would create its file.
    EXPECT_FALSE(vfsFileExists(nullptr, (a + "/x").c_str()));
    EXPECT_EQ(readFile(a + "/x"), "");
    EXPECT_EQ(listing(a), std::vector<std::string>{});
    ASSERT_TRUE(vfsCommitAll(false));
    EXPECT_FALSE(hostExists(tmp / "missing.pak"));
    // A file created and deleted again leaves no archive behind either.
    ASSERT_TRUE(writeFile(a + "/x", "x"));
    ASSERT_TRUE(vfsDirDeleteFile(nullptr, (a + "/x").c_str()));
    ASSERT_TRUE(vfsCommitAll(false));
    EXPECT_FALSE(hostExists(tmp / "missing.pak"));
}

TEST_F(PakTest, EmptiedArchiveFileIsDeleted) {
    hostWrite(tmp / "e.pak", Pak().tag('F').name("").u32(1).blob("only", "1").bytes);
    // Removing the last entry removes the host file at the commit, so no archive with a bare root
    // stays behind.
    ASSERT_TRUE(vfsDirDeleteFile(nullptr, (pak("e.pak") + "/only").c_str()));
    ASSERT_TRUE(vfsCommitAll(false));
    EXPECT_FALSE(hostExists(tmp / "e.pak"));
}

// Files open on an archive keep it alive across commits and rewrites.
TEST_F(PakTest, OpenFilesKeepTheArchive) {
    hostWrite(tmp / "live.pak",
              Pak().tag('F').name("").u32(2).blob("r", "read me").tag('F').name("s").u32(1).blob("t", "t").bytes);
    std::string a = pak("live.pak");
    VfsFile* r = vfsOpenFile(nullptr, (a + "/r").c_str());
    ASSERT_TRUE(vfsFileOpen(r, false));
    // An open file cannot be deleted, and neither can a folder with an open file inside it, as the
    // next refusal shows.
    EXPECT_FALSE(vfsDirDeleteFile(nullptr, (a + "/r").c_str()));
    VfsFile* t = vfsOpenFile(nullptr, (a + "/s/t").c_str());
    ASSERT_TRUE(vfsFileOpen(t, false));
    EXPECT_FALSE(vfsDirDeleteSubdir(nullptr, (a + "/s").c_str()));
    vfsFileClose(t);
    vfsReleaseFile(t);

    ASSERT_TRUE(vfsCommitAll(false));
    char buffer[4];
    // Reads four of the seven bytes and leaves the position at 4, so the read after the rewrite
    // must go on with " me".
    ASSERT_TRUE(vfsFileRead(r, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "read");

    ASSERT_TRUE(writeFile(a + "/w", "written"));
    ASSERT_TRUE(vfsCommitAll(false));  // rewritten while r is open
    ASSERT_TRUE(vfsFileRead(r, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), " me");
    vfsFileClose(r);
    vfsReleaseFile(r);
    ASSERT_TRUE(vfsCommitAll(false));
    EXPECT_EQ(readFile(a + "/w"), "written");
    EXPECT_EQ(readFile(a + "/r"), "read me");
}

TEST_F(PakTest, FailedCommitKeepsTheArchiveAndCommitsTheOthers) {
    // The folder is missing on the host. Writing still succeeds because it only changes the
    // archive in memory; the failure comes at the commit.
    std::string bad = "PAK>" + (tmp / "no/such/folder.pak") + ":";
    ASSERT_TRUE(writeFile(bad + "/x", "kept"));
    ASSERT_TRUE(writeFile(pak("fine.pak") + "/y", "fine"));
    // A released record with a user word, there to show whether the failing commit still gets as
    // far as dropping records.
    VfsFile* released = vfsOpenFile(nullptr, "NUL>released");
    vfsFileSetUserWord(released, &bad);
    vfsReleaseFile(released);

    EXPECT_FALSE(vfsCommitAll(false));
    EXPECT_TRUE(hostExists(tmp / "fine.pak"));
    VfsFile* again = vfsOpenFile(nullptr, "NUL>released");
    EXPECT_EQ(vfsFileUserWord(again), nullptr);  // records were still dropped
    vfsReleaseFile(again);
    EXPECT_FALSE(vfsCommitAll(false));  // still changed, tried again
    EXPECT_EQ(readFile(bad + "/x"), "kept");

    // With the folder in place the same pending change can be written, which shows that the failed
    // commits did not discard it.
    std::filesystem::create_directories(tmp / "no/such");
    EXPECT_TRUE(vfsCommitAll(false));
    EXPECT_EQ(readFile(bad + "/x"), "kept");
}

TEST_F(PakTest, CommitOneArchive) {
    ASSERT_TRUE(writeFile(pak("one.pak") + "/x", "1"));
    ASSERT_TRUE(writeFile(pak("two.pak") + "/x", "2"));
    // The text of one archive commits that archive alone; the bare device name further down
    // commits the ones still waiting.
    ASSERT_TRUE(vfsCommit(pak("one.pak").c_str()));
    EXPECT_TRUE(hostExists(tmp / "one.pak"));
    EXPECT_FALSE(hostExists(tmp / "two.pak"));
    ASSERT_TRUE(vfsCommit("PAK"));
    EXPECT_TRUE(hostExists(tmp / "two.pak"));
}

TEST_F(PakTest, EndlessNestingIsRefused) {
    std::string text;
    // The text is well formed, with 20000 prefixes matched by 19999 times ":/x" and one ":/f", so
    // the depth alone is the reason to refuse it. Two levels, as used below, must still work.
    for (int i = 0; i < 20000; i++) text += "PAK>";
    text += tmp / "n.pak";
    for (int i = 1; i < 20000; i++) text += ":/x";
    text += ":/f";
    EXPECT_FALSE(vfsFileExists(nullptr, text.c_str()));
    EXPECT_FALSE(writeFile(text, "x"));
    ASSERT_TRUE(writeFile("PAK>PAK>" + (tmp / "outer.pak") + ":/inner.pak:/f", "two deep"));
    ASSERT_TRUE(vfsCommitAll(false));
    EXPECT_EQ(readFile("PAK>PAK>" + (tmp / "outer.pak") + ":/inner.pak:/f"), "two deep");
}

// An archive can live in any file of the file system, another archive's too.
TEST_F(PakTest, ArchiveInsideRam) {
    ASSERT_TRUE(writeFile("PAK>RAM>inner.pak:/x.txt", "inside"));
    ASSERT_TRUE(vfsCommitAll(false));
    // The commit has put the archive into the RAM file, which now starts with the tag of the root
    // folder.
    EXPECT_EQ(readFile("RAM>inner.pak").substr(0, 1), "F");
    EXPECT_EQ(readFile("PAK>RAM>inner.pak:/x.txt"), "inside");
    EXPECT_FALSE(vfsDirDeleteFile(nullptr, "RAM>inner.pak"));  // open while its archive is
    // Reading x.txt opened the archive again, and that keeps inner.pak open. With nothing using
    // the archive, this commit lets go of it and the delete can succeed.
    ASSERT_TRUE(vfsCommitAll(false));
    ASSERT_TRUE(vfsDirDeleteFile(nullptr, "RAM>inner.pak"));
}

}  // namespace
