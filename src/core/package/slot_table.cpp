/*
 * Reads and writes the slot table kept at offsets 940 to 1008 of a program file. Readers take a
 * byte prefix (readPrefix loads up to the first 1009 bytes of the file) and decode fields with
 * readAt. Because readAt reads missing bytes as zero, a short or unreadable file yields empty
 * slots. Writers patch an in-memory image, and writeSlotTable orders its writes so the byte shared
 * by the help and Word slots stays consistent. locateEmbeddedDocument and iniopenfile both decide
 * presence through DocumentSlot::present.
 */
#include "package/slot_table.h"

#include <fstream>
#include <random>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

namespace {

// Bytes past the end read as zero: with a 942-byte prefix, reading at 940 takes bytes 940 and 941
// and two zeros.
int32_t readAt(ByteView bytes, uint32_t offset) {
    uint8_t b[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < 4; ++i)
        if (offset + i < bytes.size()) b[i] = bytes[offset + i];
    return readI32(b);
}

Bytes readPrefix(const fs::path& program) {
    std::ifstream in(program, std::ios::binary);
    // An unopenable file gives an empty prefix and so an all-zero table.
    if (!in) return {};
    Bytes bytes(kSlotTableEnd);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Shrinks to what was actually read when the file is shorter than the table.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

int32_t randomMarker() {
    static std::mt19937 generator{std::random_device{}()};
    // Every drawn marker lies above 256, so a written slot with a nonzero length counts as
    // present. The generator is seeded once per process.
    return std::uniform_int_distribution<int32_t>(345, 682)(generator);
}

}  // namespace

DocumentSlot readDocumentSlot(ByteView prefix, uint32_t slotOffset) {
    return {readAt(prefix, slotOffset), readAt(prefix, slotOffset + 4), readAt(prefix, slotOffset + 8),
            readAt(prefix, slotOffset + 12)};
}

SlotTable readSlotTable(ByteView prefix) {
    SlotTable table;
    table.main = readDocumentSlot(prefix, kMainDocumentSlot);
    table.help = readDocumentSlot(prefix, kHelpDocumentSlot);
    table.word = {readAt(prefix, kWordBlobSlot), readAt(prefix, kWordBlobSlot + 4)};
    table.excel = {readAt(prefix, kExcelBlobSlot), readAt(prefix, kExcelBlobSlot + 4)};
    table.skinPack = {readAt(prefix, kSkinPackSlot), readAt(prefix, kSkinPackSlot + 4)};
    return table;
}

SlotTable readSlotTable(const fs::path& program) { return readSlotTable(readPrefix(program)); }

void writeDocumentSlot(Bytes& program, uint32_t slotOffset, DocumentSlot slot) {
    if (program.size() < slotOffset + 16) throw FormatError("program image too short for the slot table");
    // A zero marker is replaced, so a caller never writes a slot that reads back as absent only
    // because of its marker.
    if (slot.marker == 0) slot.marker = randomMarker();
    writeI32(&program[slotOffset], slot.marker);
    writeI32(&program[slotOffset + 4], slot.start);
    writeI32(&program[slotOffset + 8], slot.reserved);
    writeI32(&program[slotOffset + 12], slot.length);
}

void writeSlotTable(Bytes& program, const SlotTable& table) {
    if (program.size() < kSlotTableEnd) throw FormatError("program image too short for the slot table");
    // The help length's top byte and the Word offset's low byte are the same byte.
    if ((static_cast<uint32_t>(table.help.length) >> 24) != 0)
        throw FormatError("help document too long for the slot table (16 MiB or more)");
    if ((static_cast<uint32_t>(table.word.offset) & 0xFF) != 0)
        throw FormatError("Word blob offset is not a multiple of 256");
    writeDocumentSlot(program, kMainDocumentSlot, table.main);
    // The help slot goes first so the Word offset written after it keeps byte 985 zero.
    writeDocumentSlot(program, kHelpDocumentSlot, table.help);
    writeI32(&program[kWordBlobSlot], table.word.offset);
    writeI32(&program[kWordBlobSlot + 4], table.word.length);
    writeI32(&program[kExcelBlobSlot], table.excel.offset);
    writeI32(&program[kExcelBlobSlot + 4], table.excel.length);
    writeI32(&program[kSkinPackSlot], table.skinPack.offset);
    writeI32(&program[kSkinPackSlot + 4], table.skinPack.length);
}

std::optional<EmbeddedDocument> locateEmbeddedDocument(const fs::path& program, uint32_t slotOffset) {
    const DocumentSlot slot = readDocumentSlot(readPrefix(program), slotOffset);
    if (!slot.present()) return std::nullopt;
    const uint64_t size = fileSize(program);
    // The start and length are checked as signed values, so a negative field throws instead of
    // wrapping.
    if (slot.start < 0 || slot.length < 0 ||
        static_cast<uint64_t>(slot.start) + static_cast<uint64_t>(slot.length) > size)
        throw FormatError("the slot table points outside the program file");
    return EmbeddedDocument{static_cast<uint64_t>(slot.start), static_cast<uint64_t>(slot.length)};
}

int iniopenfile(const fs::path& programPath, uint32_t slotOffset, int mode, ExecutableDocumentState& state) {
    const DocumentSlot slot = readDocumentSlot(readPrefix(programPath), slotOffset);
    if (!slot.present()) return 0;
    // Modes 0 and 1 behave the same.
    if (mode == 0 || mode == 1) {
        state.documentBase = slot.start;
        state.inExecutable = true;
        return 1;
    }
    // Mode 2 only reports the start; state is left untouched.
    if (mode == 2) return slot.start;
    return 0;
}

}  // namespace tavlo
