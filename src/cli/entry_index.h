#pragma once
// The INDEX argument of the commands that act on one entry.

#include <cstddef>

namespace tdk {

// The index as a position in the catalogue; CommandFailed "no entry N (the
// document has M entries)" when it is negative or not below entryCount.
size_t checkedIndex(long long index, size_t entryCount);

}  // namespace tdk
