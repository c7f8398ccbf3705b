#pragma once
// The disk device: the host's file system through POSIX and stdio. It heads
// the device chain and serves every path without a device name.
//
// The host has no drives, so the native name of a path is its folder and its
// name; the drive text is kept in the records but not handed to the host.
// Listings come in a fixed order (ASCII case-insensitive, then byte order),
// and a path that does not exist exactly is matched case-insensitively one
// component at a time, as game data made on a case-insensitive host expects.
#include "data/vfs.h"

// A new disk device; the caller heads the device chain with it.
VfsDevice* diskDeviceCreate();
