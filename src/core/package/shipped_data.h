#pragma once
// The data the shipped program carries behind its own image: the blank Word
// and Excel documents (compressed blocks), the skin pack and the help
// document, located by the slot table. A build step appends them once; the
// program only reads them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

// Index entries in the skin pack (skins 1 to 5 are used).
inline constexpr int32_t kSkinPackEntries = 20;
inline constexpr size_t kSkinIndexEntrySize = 32;
// The blobs start on this boundary, which keeps byte 985 of the slot table
// (shared by the help length and the Word blob offset) zero.
inline constexpr uint64_t kShippedDataAlignment = 512;

// A skin pack: the count, the index and the packed folders of the skins in
// order (skin k + 1 = packedSkins[k]); entries past the given skins are unused.
Bytes buildSkinPack(const std::vector<Bytes>& packedSkins);

// `getpfpicture`: unpacks skin `number` (1 to 20) of the program's skin pack
// into `runDirectory` and returns the folder it made (named by the number).
// Throws TavloError when the program has no such skin or the pack is damaged.
fs::path getpfpicture(const fs::path& program, int number, const fs::path& runDirectory);

// Expands the Word (985) or Excel (993) blob of the program into `target`
// ("neww.doc", "newe.xls"); written whole or not at all.
void extractShippedBlob(const fs::path& program, uint32_t slotOffset, const fs::path& target);

struct ShippedTail {
    Bytes wordDocument;   // the blank ".doc", plain
    Bytes excelDocument;  // the blank ".xls", plain
    Bytes skinPack;       // buildSkinPack()
    Bytes helpDocument;   // a complete document file
};

// The build step: appends the tail to a freshly linked program and fills the
// slot table (main document slot empty). A program that already carries a
// tail gets it replaced. Throws FormatError when the program has no free room
// for the table or the help document is 16 MiB or more.
void appendShippedTail(const fs::path& program, const ShippedTail& tail);

}  // namespace tavlo
