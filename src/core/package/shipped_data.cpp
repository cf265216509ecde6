/*
 * Builds and reads the data a program carries after its own image. buildSkinPack lays out a count,
 * a fixed 20-entry index and the skins. appendShippedTail appends the compressed Word and Excel
 * documents, the skin pack and an optional help document, then records them in the header slot
 * table. getpfpicture and extractShippedBlob read them back through the slot table with a
 * ProgramReader, checking each range against the file before unpacking or expanding it.
 */
#include "package/shipped_data.h"

#include <random>

#include "blocks/compressed_block.h"
#include "common/error.h"
#include "common/file_io.h"
#include "package/program_reader.h"
#include "package/slot_table.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

void putI32(Bytes& b, size_t at, int32_t v) { writeI32(&b[at], v); }

// Slot and index fields are signed 32-bit, so any value past INT32_MAX throws FormatError.
int32_t checkedI32(uint64_t v, const char* what) {
    if (v > static_cast<uint64_t>(INT32_MAX)) throw FormatError(std::string(what) + " lies beyond 2 GiB");
    return static_cast<int32_t>(v);
}

// A blob range from the slot table, checked against the file.
std::pair<uint64_t, uint64_t> blobRange(const ProgramReader& reader, uint32_t slotOffset, const char* what) {
    const auto offset = reader.u32(slotOffset);
    const auto length = reader.u32(slotOffset + 4);
    // The fields are read as signed, so zero or a value with the top bit set counts as absent, and
    // so does a slot lying beyond the file.
    if (!offset || !length || static_cast<int32_t>(*offset) <= 0 || static_cast<int32_t>(*length) <= 0)
        throw TavloError(std::string("the program carries no ") + what);
    if (static_cast<uint64_t>(*offset) + *length > reader.size())
        throw FormatError(std::string("the slot table points past the end of the program for the ") + what);
    return {*offset, *length};
}

}  // namespace

Bytes buildSkinPack(const std::vector<Bytes>& packedSkins) {
    if (packedSkins.size() > static_cast<size_t>(kSkinPackEntries)) throw TavloError("too many skins for the pack");
    // A 4-byte count plus 20 entries of 32 bytes puts 644 zero bytes before the skin data.
    Bytes pack(4 + kSkinPackEntries * kSkinIndexEntrySize, 0);
    putI32(pack, 0, kSkinPackEntries);
    uint64_t offset = 0;
    for (size_t k = 0; k < static_cast<size_t>(kSkinPackEntries); ++k) {
        const size_t at = 4 + k * kSkinIndexEntrySize;
        const size_t length = k < packedSkins.size() ? packedSkins[k].size() : 0;
        // Offsets count from the end of the index. Skins of 100 and 50 bytes give entries (0,100)
        // and (100,50), then (150,0) for the rest. The third field of each entry is 1 and the
        // remaining bytes stay zero.
        putI32(pack, at, checkedI32(offset, "a skin"));
        putI32(pack, at + 4, checkedI32(length, "a skin"));
        putI32(pack, at + 8, 1);
        offset += length;
    }
    for (const auto& skin : packedSkins) appendBytes(pack, skin);
    return pack;
}

fs::path getpfpicture(const fs::path& program, int number, const fs::path& runDirectory) {
    if (number < 1 || number > kSkinPackEntries) throw TavloError("no such skin");
    ProgramReader reader(program);
    const auto [packStart, packLength] = blobRange(reader, kSkinPackSlot, "skin pack");
    const auto count = reader.u32(packStart);
    // The 10000 cap bounds the index size that dataStart is computed from.
    if (!count || static_cast<int32_t>(*count) < number || *count > 10000) throw TavloError("no such skin");
    const uint64_t dataStart = packStart + 4 + static_cast<uint64_t>(*count) * kSkinIndexEntrySize;
    const uint64_t entry = packStart + 4 + static_cast<uint64_t>(number - 1) * kSkinIndexEntrySize;
    const auto offset = reader.u32(entry);
    const auto length = reader.u32(entry + 4);
    if (!offset || !length || static_cast<int32_t>(*length) <= 0) throw TavloError("no such skin");
    // The entry offset counts from the end of the index, whose length follows the count stored in
    // the pack, not kSkinPackEntries.
    const uint64_t begin = dataStart + *offset;
    if (begin + *length > packStart + packLength || begin + *length > reader.size())
        throw FormatError("the skin lies outside the skin pack");
    // The pack holds the folder named by the number, so it unpacks to runDirectory/<number>.
    unpackFolderFile(program, begin, *length, runDirectory);
    return runDirectory / std::to_string(number);
}

void extractShippedBlob(const fs::path& program, uint32_t slotOffset, const fs::path& target) {
    ProgramReader reader(program);
    const auto [offset, length] =
        blobRange(reader, slotOffset, slotOffset == kWordBlobSlot ? "blank Word document" : "blank Excel workbook");
    fs::path tmp = target;
    // The temporary name gets a random suffix. On any failure it is removed and the exception
    // rethrown, so commitFile replaces target only after a full expansion.
    tmp += ".part" + std::to_string(std::random_device{}() % 100000);
    try {
        expandItemToFile(program, offset, length, tmp);
        commitFile(tmp, target);
    } catch (...) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

void appendShippedTail(const fs::path& program, const ShippedTail& tail) {
    Bytes image = readFile(program);
    {
        // The reader borrows image, so it lives only in this block, ending before image is
        // resized.
        ProgramReader reader{ByteView(image)};
        // Bytes 940 to 1008 must be unused header padding.
        if (!programHasFreeRange(reader, kMainDocumentSlot, kSlotTableEnd))
            throw FormatError(pathToUtf8(program) + " has no room for the slot table in its header");
    }
    // A program that already carries a tail gets a fresh one.
    const SlotTable old = readSlotTable(image);
    // The Word blob is appended first, so its offset marks where an old tail begins. An offset
    // inside the header or past the file is not used to cut.
    if (old.word.offset > static_cast<int32_t>(kSlotTableEnd) && static_cast<uint64_t>(old.word.offset) <= image.size())
        image.resize(static_cast<size_t>(old.word.offset));
    // Rounding up to 512 makes the Word offset a multiple of 256, as writeSlotTable requires; a
    // 70,000-byte image is padded to 70,144.
    image.resize((image.size() + kShippedDataAlignment - 1) / kShippedDataAlignment * kShippedDataAlignment, 0);

    SlotTable table;
    const auto appendBlob = [&](ByteView data, const char* what) {
        const uint64_t at = image.size();
        appendBytes(image, data);
        // Each blob starts at the current end, so the slots record absolute file offsets.
        return BlobSlot{checkedI32(at, what), checkedI32(data.size(), what)};
    };
    table.word = appendBlob(compressItem(tail.wordDocument), "the Word blob");
    table.excel = appendBlob(compressItem(tail.excelDocument), "the Excel blob");
    table.skinPack = appendBlob(tail.skinPack, "the skin pack");
    if (!tail.helpDocument.empty()) {
        const BlobSlot help = appendBlob(tail.helpDocument, "the help document");
        // Marker 0 makes writeSlotTable draw a random marker, so the help slot counts as present.
        table.help = DocumentSlot{0, help.offset, 0, help.length};
    }
    table.main = DocumentSlot{};
    // writeSlotTable gives the empty main slot a random marker too; the fill below zeroes it
    // again.
    writeSlotTable(image, table);
    // No main document yet: the main slot is all zero.
    std::fill(image.begin() + kMainDocumentSlot, image.begin() + kMainDocumentSlot + 16, 0);

    std::error_code ec;
    // The mode is read before the rewrite and put back after it; errors in either step are ignored
    // through ec.
    const auto perms = fs::status(program, ec).permissions();
    writeFileAtomic(program, image);
    fs::permissions(program, perms, ec);
}

}  // namespace tavlo
