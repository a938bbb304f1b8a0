#pragma once

// The Intel HEX files of the TPZ functions: data records of 16 bytes, for the addresses 0 to 9999.

#include "device/tpz_result.h"

namespace tpz {

inline constexpr int hexAddressCount = 10000;

/// Copies `*count` bytes from address `start` on, and reduces `*count` when one is missing. With `readAll` it
/// copies those from address 0 up to the first gap, into room for `hexAddressCount`, and sets `*count`.
TpzResult readHex(const char* file, int start, int* count, int* values, bool readAll);

/// Writes `*count` bytes at the addresses from `start`. Unless `noMerge`, they are laid over every byte that
/// `readHex` takes from the file, and a file that is there but cannot be read is left as it is. Gaps below
/// the last byte get 0xFF.
TpzResult writeHex(const char* file, int start, const int* count, const int* values, bool noMerge);

}  // namespace tpz
