/*
 * Splits path text into device, drive, folder and name, and offers small helpers that cut, join
 * and check path strings. The parser takes text off the front in a fixed order, device, then
 * drive, then folder, so each step sees only what the earlier ones left and the rest is the name.
 * Parts the text omits come from the base folder or the device's defaults. The helpers work on
 * characters alone and never consult a device.
 */
#include "data/path.h"

#include <cstring>
#include <string>

#include "core/atoms.h"
#include "data/vfs.h"

namespace {

SharedString textOf(const char* bytes, size_t length) {
    SharedString s;
    stringAssignText(s, bytes, int32_t(length));
    return s;
}

SharedString textOf(const std::string& text) { return textOf(text.data(), text.size()); }

void assignText(SharedString& target, const std::string& text) {
    stringAssignText(target, text.data(), int32_t(text.size()));
}

// Blanks trimmed at both ends and inner runs made one space.
std::string collapseSpaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!charIsBlank(c))
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    // Runs were already cut to one space, so at most one is left to drop: "  a   b " gives "a b".
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

VfsPath& pathParse(VfsPath& out, const char* text, const VfsDir* base) {
    vfsStartup();
    std::string w = text ? text : "";
    for (char& c : w)
        if (c == '\\') c = '/';

    // Built aside and assigned at the end: the text or the base may be out's.
    VfsPath p;
    p.device = base ? base->device : vfsDeviceChain();
    size_t gt = w.find('>');
    if (gt != std::string::npos) {
        p.device = vfsFindDevice(collapseSpaces(w.substr(0, gt)).c_str());
        // An unknown device name falls to the NUL device, not to the default one.
        if (!p.device) p.device = vfsNulDevice();
        w.erase(0, gt + 1);
    }

    if (base)
        arrayShareAssign(p.drive, base->drive);
    else if (p.device)
        arrayShareAssign(p.drive, p.device->root);
    // The last colon ends the drive, so slashes before it belong to the drive: "data.pak:/a/b.txt"
    // leaves "/a/b.txt".
    size_t colon = w.rfind(':');
    if (colon != std::string::npos) {
        assignText(p.drive, collapseSpaces(w.substr(0, colon + 1)));
        w.erase(0, colon + 1);
    }

    size_t slash = w.empty() ? std::string::npos : w.rfind('/');
    std::string folder;
    // A sole slash at the start means the root, so no starting folder is fetched. Without any
    // slash the test also holds, and a bare name lands in the starting folder.
    if (slash != 0) {
        if (base) {
            SharedString dirPath = vfsDirPath(*base);
            folder = stringChars(dirPath);
            arrayRelease(dirPath);
        } else if (p.device) {
            folder = stringChars(p.device->currentFolder);
        }
    }
    folder += '/';
    if (slash != std::string::npos && slash > 0) {
        // "/a/b.txt" replaces the starting folder with "/a/", while "a/b.txt" appends "a/" to it.
        if (w[0] == '/')
            folder = w.substr(0, slash + 1);
        else
            folder += w.substr(0, slash + 1);
    }
    if (slash != std::string::npos) w.erase(0, slash + 1);
    assignText(p.folder, folder);
    assignText(p.name, w);

    std::string prefix;
    if (!p.device)
        prefix = "NUL>";
    else if (p.device != vfsDeviceChain())
        prefix = std::string(atomName(p.device->nameAtom)) + ">";
    prefix += stringChars(p.drive);
    assignText(p.prefix, prefix);

    vfsPathAssign(out, p);
    vfsPathRelease(p);
    return out;
}

SharedString pathExtension(const char* text) {
    const char* dot = text ? strrchr(text, '.') : nullptr;
    return textOf(dot ? dot + 1 : "", dot ? strlen(dot + 1) : 0);
}

SharedString pathDirectory(const char* text) {
    const char* slash = text ? strrchr(text, '/') : nullptr;
    return textOf(text ? text : "", slash ? size_t(slash - text + 1) : 0);
}

SharedString pathBaseName(const char* text) {
    if (!text) text = "";
    const char* slash = strrchr(text, '/');
    const char* start = slash ? slash + 1 : text;
    const char* dot = strrchr(start, '.');
    return textOf(start, dot ? size_t(dot - start) : strlen(start));
}

Atom pathBaseNameAtom(const char* text) {
    SharedString base = pathBaseName(text);
    // Interned before the release, since the characters belong to base.
    Atom atom = atomIntern(stringChars(base));
    arrayRelease(base);
    return atom;
}

SharedString pathJoin(const char* folder, const char* name, const char* extension) {
    std::string out = folder ? folder : "";
    if (name && *name) {
        // An empty folder also gets the slash: "" and "x" give "/x".
        if (out.empty() || out.back() != '/') out += '/';
        out += name;
        if (extension && *extension) {
            out += '.';
            out += extension;
        }
    }
    return textOf(out);
}

bool pathIsPlainName(const char* text, int32_t length) {
    if (!text) return false;
    size_t n = length < 0 ? strlen(text) : size_t(length);
    // The length test comes first so that text[1] is read only when it exists. "." passes here,
    // "..x" does not.
    if (n == 0 || (n >= 2 && text[0] == '.' && text[1] == '.')) return false;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c == '/' || c == '\\' || c == '>' || c == ':' || c == '\0') return false;
    }
    return true;
}

bool pathIsInsideName(const char* text) {
    if (!text) return false;
    for (const char* part = text;;) {
        const char* end = strchr(part, '/');
        int32_t n = int32_t(end ? end - part : int32_t(strlen(part)));
        // The explicit length stops the check at the slash. An empty part, as in "a//b" or after
        // the slash of "a/", has length 0 and is refused.
        if (!pathIsPlainName(part, n) || (n == 1 && part[0] == '.')) return false;
        if (!end) return true;
        part = end + 1;
    }
}
