/*
 * Checks how a path text is split into device, drive, folder and name, and how paths and folder
 * records are turned back into text. Most tests walk a table whose rows pair an input with its
 * expected result; the parse table can also open a folder record first and resolve the text
 * against it. The tests rely on the device chain and the disk's current folder, which is read at
 * run time because it depends on where the program runs. Each test releases the paths and folder
 * records it fills.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/atoms.h"
#include "data/path.h"
#include "data/vfs.h"
#include "tests/data/vfs_test_support.h"

namespace {

// "$C" in an expected folder stands for the disk's current folder.
std::string expand(const std::string& text) {
    std::string current = stringChars(vfsDiskDevice()->currentFolder);
    std::string out = text;
    // Only the first mark is replaced; no expected text holds more than one.
    size_t at = out.find("$C");
    if (at != std::string::npos) out.replace(at, 2, current);
    return out;
}

// The disk device's own name is empty, so a missing device needs a different text to be told apart
// from it.
std::string deviceName(const VfsPath& p) { return p.device ? atomName(p.device->nameAtom) : "(none)"; }

// One input and the five parts expected from it. An empty device means the disk, and the prefix is
// device, ">" and drive joined, with no ">" for the disk.
struct ParseCase {
    const char* base;  // opened as a folder record first; null for none
    const char* text;
    const char* device;
    const char* drive;
    const char* folder;
    const char* name;
    const char* prefix;
};

TEST(VfsPath, ParsesDeviceDriveFolderAndName) {
    // The first ">" ends the device and the last ":" ends the drive, so
    // "PAK>PAK>a.pak:/b.pak:/c.txt" gives PAK, then "PAK>a.pak:/b.pak:". Device names are trimmed
    // but case-sensitive, and an unknown one becomes NUL. With a base, only the parts the text
    // gives are replaced: "q:s/x" changes the drive yet still appends "s/" to the base folder.
    const ParseCase cases[] = {
        {nullptr, "PAK>data.pak:/a/b.txt", "PAK", "data.pak:", "/a/", "b.txt", "PAK>data.pak:"},
        {nullptr, "PAK>data.pak:b.txt", "PAK", "data.pak:", "/", "b.txt", "PAK>data.pak:"},
        {nullptr, "c:\\games\\x.tmi", "", "c:", "/games/", "x.tmi", "c:"},
        {nullptr, "XYZ>save.dat", "NUL", "", "/", "save.dat", "NUL>"},
        {nullptr, "c:/a>b", "NUL", "", "/", "b", "NUL>"},
        {nullptr, "x>y", "NUL", "", "/", "y", "NUL>"},
        {nullptr, "pak>x", "NUL", "", "/", "x", "NUL>"},
        {nullptr, " PAK  >d.pak:x", "PAK", "d.pak:", "/", "x", "PAK>d.pak:"},
        {nullptr, "PAK>PAK>a.pak:/b.pak:/c.txt", "PAK", "PAK>a.pak:/b.pak:", "/", "c.txt",
         "PAK>PAK>a.pak:/b.pak:"},
        {nullptr, "RAM>x/y.txt", "RAM", "", "/x/", "y.txt", "RAM>"},
        {nullptr, ">", "", "", "$C/", "", ""},
        {nullptr, ">Users", "", "", "$C/", "Users", ""},
        {nullptr, "/name", "", "", "/", "name", ""},
        {nullptr, "a/", "", "", "$C/a/", "", ""},
        {nullptr, "a//b/c", "", "", "$C/a//b/", "c", ""},
        {nullptr, "../up.txt", "", "", "$C/../", "up.txt", ""},
        {nullptr, "", "", "", "$C/", "", ""},
        {"PAK>d.pak:/a/b", "c.txt", "PAK", "d.pak:", "/a/b/", "c.txt", "PAK>d.pak:"},
        {"PAK>d.pak:/a/b", "RAM>x", "RAM", "d.pak:", "/a/b/", "x", "RAM>d.pak:"},
        {"PAK>d.pak:/a/b", "/abs/x", "PAK", "d.pak:", "/abs/", "x", "PAK>d.pak:"},
        {"PAK>d.pak:/a/b", "q:s/x", "PAK", "q:", "/a/b/s/", "x", "PAK>q:"},
        {">", "x", "", "", "$C//", "x", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "-") + " | " + c.text);
        VfsDir* base = c.base ? vfsOpenDir(nullptr, c.base) : nullptr;
        VfsPath p;
        pathParse(p, c.text, base);
        EXPECT_EQ(deviceName(p), c.device);
        EXPECT_STREQ(stringChars(p.drive), c.drive);
        EXPECT_EQ(stringChars(p.folder), expand(c.folder));
        EXPECT_STREQ(stringChars(p.name), c.name);
        EXPECT_STREQ(stringChars(p.prefix), c.prefix);
        vfsPathRelease(p);
        vfsReleaseDir(base);
    }
    vfsCommitAll(false);
}

TEST(VfsPath, ParseIntoItsOwnTexts) {
    VfsPath p;
    pathParse(p, "RAM>a/b/c.txt", nullptr);
    // The text points into the very path being overwritten, so the parser must finish with it
    // before letting go of the old name. With no device in the text and no base, the device goes
    // from RAM back to the disk.
    pathParse(p, stringChars(p.name), nullptr);
    EXPECT_STREQ(stringChars(p.name), "c.txt");
    EXPECT_EQ(p.device, vfsDiskDevice());
    vfsPathRelease(p);
}

TEST(VfsPath, DeviceChainOrder) {
    std::string order;
    for (VfsDevice* d = vfsDeviceChain(); d; d = d->next) order += std::string("[") + atomName(d->nameAtom) + "]";
    EXPECT_EQ(order, "[][RAM][PAK][NUL]");
    EXPECT_EQ(vfsFindDevice(""), vfsDiskDevice());
    EXPECT_EQ(vfsFindDevice("NUL"), vfsNulDevice());
    // The lookup is exact and gives null for an unknown name; falling back to NUL happens in
    // parsing, not here.
    EXPECT_EQ(vfsFindDevice("Nul"), nullptr);
}

TEST(VfsPath, TextOperations) {
    struct Case {
        const char* what;
        std::string got;
        std::string expected;
    };
    VfsDir* sub = vfsOpenDir(nullptr, "/a/b");
    VfsDir* root = vfsOpenDir(nullptr, ">");
    VfsPath p;
    pathParse(p, "RAM>x/y.tar.gz", nullptr);
    // The texts are built here, while the folders and the path are still held. The extension is
    // whatever follows the last dot, slashes or not, so "a.b/c" gives "b/c". Joining adds a slash
    // unless the folder already ends in one, and an empty name drops the extension too.
    const Case cases[] = {
        {"ext a.b/c", take(pathExtension("a.b/c")), "b/c"},
        {"ext none", take(pathExtension("abc")), ""},
        {"ext last", take(pathExtension("x.tar.gz")), "gz"},
        {"dir a/b/c", take(pathDirectory("a/b/c")), "a/b/"},
        {"dir none", take(pathDirectory("c")), ""},
        {"base a/b.c.d", take(pathBaseName("a/b.c.d")), "b.c"},
        {"base no dot", take(pathBaseName("a/b")), "b"},
        {"base dot only", take(pathBaseName(".x")), ""},
        {"join empty folder", take(pathJoin("", "x", "txt")), "/x.txt"},
        {"join empty name", take(pathJoin("dir/", "", "txt")), "dir/"},
        {"join no ext", take(pathJoin("dir", "x", nullptr)), "dir/x"},
        {"join empty ext", take(pathJoin("dir/", "x", "")), "dir/x"},
        {"dir file path", take(vfsDirFilePath(*sub, "x", "txt")), "/a/b/x.txt"},
        {"root file path", take(vfsDirFilePath(*root, "x", nullptr)), expand("$C/x")},
        {"dir path", take(vfsDirPath(*sub)), "/a/b"},
        {"full path", take(vfsFullPath(p)), "/x/y.tar.gz"},
        {"canonical", take(vfsPathCanonical(p)), "RAM>/x/y.tar.gz"},
        {"path ext", take(vfsPathExtension(p)), "gz"},
        {"path base", take(vfsPathBaseName(p)), "y.tar"},
        {"path folder", take(vfsPathFolder(p)), "/x/"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    vfsPathRelease(p);
    vfsReleaseDir(sub);
    vfsReleaseDir(root);
    vfsCommitAll(false);
}

TEST(VfsPath, PlainNames) {
    struct Case {
        const char* text;
        int32_t length;
        bool plain;
    };
    // A length of -1 measures up to the terminator. The row of length 3 needs its explicit length:
    // measured, "a\0b" would be just "a" and pass. A leading dot is fine, but "..x" is refused as
    // well as "..".
    const Case cases[] = {
        {"save1", -1, true},     {"my save.tms", -1, true}, {".hidden", -1, true},
        {"", -1, false},         {"a/b", -1, false},        {"a\\b", -1, false},
        {"x>y", -1, false},      {"c:x", -1, false},        {"..", -1, false},
        {"..x", -1, false},      {"a\0b", 3, false},        {"ab", 2, true},
    };
    for (const Case& c : cases) EXPECT_EQ(pathIsPlainName(c.text, c.length), c.plain) << c.text;
    EXPECT_FALSE(pathIsPlainName(nullptr));
}

TEST(VfsPath, NamesInsideAFolder) {
    struct Case {
        const char* text;
        bool inside;
    };
    // Slashes are allowed here, but each piece between them must be non-empty and neither "." nor
    // "..", which rules out leading, trailing and doubled slashes.
    const Case cases[] = {
        {"log", true},         {"sub/inner", true},    {"a/b/c.d", true},    {".hidden/x", true},
        {"", false},           {"/abs", false},        {"sub/", false},      {"a//b", false},
        {"../up", false},      {"sub/../x", false},    {"sub/..", false},    {"./x", false},
        {"a/./b", false},      {"PAK>x", false},       {"c:/x", false},      {"a\\b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(pathIsInsideName(c.text), c.inside) << c.text;
    EXPECT_FALSE(pathIsInsideName(nullptr));
}

}  // namespace
