#pragma once
// Archive devices: a tree of folders and files inside one archive. "PAK"
// keeps its archives in files of the PAK format, named by the path's drive
// (PAK>data.pak:/a/b.txt is b.txt in the folder a of data.pak, itself opened
// through the file system); "RAM" keeps one tree in memory for the run.
//
// The PAK file, little-endian: "F" and the root folder's body.
//   folder body: name, u32 child count, the children
//   child:       "B" and a blob body, or "F" and a folder body
//   blob body:   name, u32 size, the bytes
//   name:        u32 length, the bytes (no NUL)
#include "data/vfs.h"

// A new archive device named name: "PAK" (inMemory false) or "RAM".
VfsDevice* archiveDeviceCreate(const char* name, bool inMemory);
