#pragma once
// Bounded random reads of a program file or an in-memory image, and the facts
// of its headers that packaging needs. Every read is checked against the size,
// so damaged headers can only make a lookup fail.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

class ProgramReader {
public:
    // Opens the file for reading; throws IoError when it cannot.
    explicit ProgramReader(const fs::path& path);
    // Reads from bytes that outlive the reader.
    explicit ProgramReader(ByteView bytes);
    ~ProgramReader();
    ProgramReader(const ProgramReader&) = delete;
    ProgramReader& operator=(const ProgramReader&) = delete;

    uint64_t size() const { return m_size; }
    // Reads exactly n bytes at offset; false when they are not all there.
    bool read(uint64_t offset, void* out, size_t n) const;
    std::optional<uint32_t> u32(uint64_t offset) const;
    std::optional<uint16_t> u16(uint64_t offset) const;
    std::optional<uint64_t> u64(uint64_t offset) const;
    // A 64-bit value at offset64 when wide, else a 32-bit one at offset32.
    std::optional<uint64_t> word(bool wide, uint64_t offset64, uint64_t offset32) const {
        if (wide) return u64(offset64);
        auto v = u32(offset32);
        if (!v) return std::nullopt;
        return *v;
    }
    // Up to n bytes from offset (fewer at the end of the data).
    Bytes readUpTo(uint64_t offset, uint64_t n) const;

private:
    int m_fd = -1;
    ByteView m_bytes;
    uint64_t m_size = 0;
};

enum class ProgramFormat { Unknown, Elf, Pe };
ProgramFormat programFormat(const ProgramReader& reader);

// Whether the bytes from `begin` to `end` (exclusive) lie in header padding
// that no part of the program uses: for ELF no program header, section or
// segment other than the whole-file load segments touches them; for PE they
// lie behind the section table and before the first section's data. Other
// files (test images, unknown formats) are taken as they are.
bool programHasFreeRange(const ProgramReader& reader, uint64_t begin, uint64_t end);

}  // namespace tavlo
