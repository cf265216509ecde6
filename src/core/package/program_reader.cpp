/*
 * Gives bounds-checked reads over either an open file (through pread) or a borrowed byte range,
 * and uses them to recognise ELF and PE programs and to test whether a byte range in the header is
 * unused. The descriptor, view and size are fixed at construction. Every typed read goes through
 * read, which refuses any range past m_size, so the getters return nothing instead of reading
 * outside. programHasFreeRange dispatches on programFormat to a per-format walk of the header
 * tables. That walk rejects the range as soon as a recorded region overlaps it or a field cannot
 * be read.
 */
#include "package/program_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

ProgramReader::ProgramReader(const fs::path& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // O_CLOEXEC keeps the descriptor out of child processes started by exec.
    if (m_fd < 0) throw IoError("cannot open " + pathToUtf8(path));
    struct stat st {};
    // Directories and devices are refused because the size comes from st_size. The constructor
    // closes the descriptor itself, since no destructor runs after a constructor throws.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw IoError("not a regular file: " + pathToUtf8(path));
    }
    m_size = static_cast<uint64_t>(st.st_size);
}

// m_fd stays -1, which routes read to memcpy from the view.
ProgramReader::ProgramReader(ByteView bytes) : m_bytes(bytes), m_size(bytes.size()) {}

ProgramReader::~ProgramReader() {
    if (m_fd >= 0) ::close(m_fd);
}

bool ProgramReader::read(uint64_t offset, void* out, size_t n) const {
    // Written as n > m_size - offset so offset + n cannot wrap. With m_size 100, offset 90 allows
    // n up to 10, and offset 100 allows only n 0.
    if (offset > m_size || n > m_size - offset) return false;
    // Returning early keeps memcpy and pread away from a zero-length request.
    if (n == 0) return true;
    if (m_fd < 0) {
        std::memcpy(out, m_bytes.data() + offset, n);
        return true;
    }
    auto* p = static_cast<uint8_t*>(out);
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop resumes at the next offset. It moves no
    // shared file position, so const reads do not disturb each other.
    while (done < n) {
        ssize_t got = ::pread(m_fd, p + done, n - done, static_cast<off_t>(offset + done));
        // Zero (the file got shorter) or an error fails the read; out may then hold part of the
        // data.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

std::optional<uint16_t> ProgramReader::u16(uint64_t offset) const {
    uint8_t b[2];
    if (!read(offset, b, 2)) return std::nullopt;
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

std::optional<uint32_t> ProgramReader::u32(uint64_t offset) const {
    uint8_t b[4];
    if (!read(offset, b, 4)) return std::nullopt;
    return readU32(b);
}

std::optional<uint64_t> ProgramReader::u64(uint64_t offset) const {
    uint8_t b[8];
    if (!read(offset, b, 8)) return std::nullopt;
    // The first four bytes form the low half, the next four the high half.
    return static_cast<uint64_t>(readU32(b)) | (static_cast<uint64_t>(readU32(b + 4)) << 32);
}

Bytes ProgramReader::readUpTo(uint64_t offset, uint64_t n) const {
    if (offset >= m_size) return {};
    // Clamped to what remains: size 100, offset 90, n 50 gives 10 bytes.
    Bytes out(static_cast<size_t>(std::min(n, m_size - offset)));
    // The range is already in bounds, so failure here means the file itself could not be read.
    if (!read(offset, out.data(), out.size())) throw IoError("cannot read the program file");
    return out;
}

ProgramFormat programFormat(const ProgramReader& reader) {
    uint8_t head[4];
    if (!reader.read(0, head, 4)) return ProgramFormat::Unknown;
    if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return ProgramFormat::Elf;
    if (head[0] == 'M' && head[1] == 'Z') {
        // The four bytes at 0x3C give the offset of the PE signature; an MZ file without that
        // signature stays Unknown.
        auto peOffset = reader.u32(0x3C);
        uint8_t sig[4];
        if (peOffset && reader.read(*peOffset, sig, 4) && std::memcmp(sig, "PE\0\0", 4) == 0)
            return ProgramFormat::Pe;
    }
    return ProgramFormat::Unknown;
}

namespace {

bool overlaps(uint64_t offset, uint64_t size, uint64_t begin, uint64_t end) {
    // Saturates at UINT64_MAX rather than wrapping. Ranges are half-open, so offset 900 size 50
    // (ending at 950) overlaps 940..1009, while size 40 (ending at 940) does not.
    const uint64_t stop = size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
    return size > 0 && offset < end && begin < stop;
}

bool elfRangeFree(const ProgramReader& r, uint64_t begin, uint64_t end) {
    uint8_t ident[6];
    if (!r.read(0, ident, 6) || ident[5] != 1) return false;  // little-endian only
    // Byte 4 of e_ident is the class: 2 marks 64-bit, and anything else is read with the 32-bit
    // layout.
    const bool is64 = ident[4] == 2;
    const auto phoff = r.word(is64, 0x20, 0x1C);
    const auto shoff = r.word(is64, 0x28, 0x20);
    const auto phentsize = r.u16(is64 ? 0x36 : 0x2A);
    const auto phnum = r.u16(is64 ? 0x38 : 0x2C);
    const auto shentsize = r.u16(is64 ? 0x3A : 0x2E);
    const auto shnum = r.u16(is64 ? 0x3C : 0x30);
    // The ! on an optional tests presence, not zero, so a zero count is accepted. A field beyond
    // the file makes the range count as used.
    if (!phoff || !shoff || !phentsize || !phnum || !shentsize || !shnum) return false;
    const uint64_t headerSize = is64 ? 64 : 52;
    if (overlaps(0, headerSize, begin, end)) return false;
    // The table extent is computed in 64 bits, so entry size times count cannot overflow.
    if (overlaps(*phoff, uint64_t{*phentsize} * *phnum, begin, end)) return false;
    if (*shnum > 0 && overlaps(*shoff, uint64_t{*shentsize} * *shnum, begin, end)) return false;

    // In each program header the type is at 0, the file offset at 8 or 4, and the file size at 32
    // or 16, for 64-bit or 32-bit files.
    for (uint16_t i = 0; i < *phnum; ++i) {
        const uint64_t ph = *phoff + uint64_t{i} * *phentsize;
        auto type = r.u32(ph);
        auto offset = r.word(is64, ph + 8, ph + 4);
        auto filesz = r.word(is64, ph + 32, ph + 16);
        if (!type || !offset || !filesz) return false;
        // Load segments starting at 0 and the header segment map the header
        // area itself; the padding inside them is unused.
        if (*type == 1 /*PT_LOAD*/ && *offset == 0) continue;
        if (*type == 6 /*PT_PHDR*/) continue;
        if (overlaps(*offset, *filesz, begin, end)) return false;
    }
    for (uint16_t i = 0; i < *shnum; ++i) {
        const uint64_t sh = *shoff + uint64_t{i} * *shentsize;
        auto type = r.u32(sh + 4);
        auto offset = r.word(is64, sh + 24, sh + 16);
        auto size = r.word(is64, sh + 32, sh + 20);
        if (!type || !offset || !size) return false;
        // Null sections and NOBITS sections have no file bytes, so they cannot occupy the range.
        if (*type == 0 /*SHT_NULL*/ || *type == 8 /*SHT_NOBITS*/) continue;
        if (overlaps(*offset, *size, begin, end)) return false;
    }
    return true;
}

bool peRangeFree(const ProgramReader& r, uint64_t begin, uint64_t end) {
    const auto pe = r.u32(0x3C);
    if (!pe) return false;
    const auto count = r.u16(*pe + 6);
    const auto optSize = r.u16(*pe + 20);
    if (!count || !optSize) return false;
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header of optSize bytes.
    const uint64_t table = uint64_t{*pe} + 24 + *optSize;
    // The whole table, at 40 bytes per section, must end at or before begin.
    if (table + 40ull * *count > begin) return false;
    for (uint16_t i = 0; i < *count; ++i) {
        const uint64_t s = table + 40ull * i;
        auto rawSize = r.u32(s + 16);
        auto rawPointer = r.u32(s + 20);
        if (!rawSize || !rawPointer) return false;
        // A zero raw pointer means the section has no file data.
        if (*rawPointer != 0 && overlaps(*rawPointer, *rawSize, begin, end)) return false;
    }
    return true;
}

}  // namespace

bool programHasFreeRange(const ProgramReader& reader, uint64_t begin, uint64_t end) {
    switch (programFormat(reader)) {
        case ProgramFormat::Elf:
            return elfRangeFree(reader, begin, end);
        case ProgramFormat::Pe:
            return peRangeFree(reader, begin, end);
        case ProgramFormat::Unknown:
            // An unknown format has no header to protect.
            return true;
    }
    // Reached only for a value outside the enum.
    return true;
}

}  // namespace tavlo
