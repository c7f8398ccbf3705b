#pragma once
// Paths: device name, ">", drive, folder, name, as in PAK>data.pak:/a/b.txt,
// NUL>anything, >Users or Texture/font.tmg. Texts are shared SharedStrings;
// every text a function returns is the caller's.
#include <cstdint>

#include "core/atoms.h"
#include "core/shared_string.h"

class VfsDevice;
struct VfsDir;

struct VfsPath {
    VfsDevice* device = nullptr;
    SharedString drive;   // with its final ":", or the device's default drive
    SharedString folder;  // from the device's root, always ending in "/"
    SharedString name;    // the last component; may be empty
    SharedString prefix;  // device name, ">" and drive; the disk's is the drive
};

// Splits the text against the base folder (null: the device's defaults).
// Only the path syntax is interpreted: "." and ".." stay literal names.
VfsPath& pathParse(VfsPath& out, const char* text, const VfsDir* base);

// The text after the last "." anywhere; "" without one.
SharedString pathExtension(const char* text);
// Up to and including the last "/"; "" without one.
SharedString pathDirectory(const char* text);
// The text after the last "/", cut before its last ".".
SharedString pathBaseName(const char* text);
// The base name interned: the key of a file in its folder.
Atom pathBaseNameAtom(const char* text);
// folder, "/" unless it ends in one, name, "." and the extension when given.
// An empty name gives the folder alone.
SharedString pathJoin(const char* folder, const char* name, const char* extension);
// A name that stays inside the folder it is joined to: not empty, no "/",
// "\", ">", ":" or NUL, and not starting with "..". Names that come from
// scripts or data files are checked with it before they become paths. A
// length below 0 reads up to the NUL.
bool pathIsPlainName(const char* text, int32_t length = -1);
// Plain names joined by "/", none of them ".": a file in the folder it is
// joined to or in one of its sub-folders, never above it. No leading,
// trailing or doubled "/".
bool pathIsInsideName(const char* text);
