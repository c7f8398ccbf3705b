#pragma once
// Limits on sizes that come from scripts or files. Counts are computed in
// 64 bits and compared with these before anything is allocated: past a limit
// the operation yields its empty result instead of a wrapped size or a huge
// allocation.
#include <cstdint>

// Most elements one script array may be asked to hold (ranges, repeats,
// slices, sequences, resizes, counts read from streams).
constexpr int64_t kMaxScriptElements = int64_t(1) << 24;

// Deepest folder nesting a walk of a source or resource tree follows.
constexpr int32_t kMaxFolderDepth = 64;

// Deepest nesting of script branch runs; past it a call yields none.
constexpr int32_t kMaxCallDepth = 4000;

inline bool countWithinLimit(int64_t count) { return count >= 0 && count <= kMaxScriptElements; }

// Records of recordBytes each, counted as the 32-bit values they hold: a
// count a script asks for stays within what one script array may hold.
constexpr int64_t recordCountLimit(int64_t recordBytes) { return kMaxScriptElements * 4 / recordBytes; }
constexpr bool recordCountWithinLimit(int64_t count, int64_t recordBytes) {
    return count >= 0 && count <= recordCountLimit(recordBytes);
}
