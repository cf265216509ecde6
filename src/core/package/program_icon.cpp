/*
 * Reads the first icon out of an ELF or PE program as a one-image 766-byte icon file and can write
 * a copy of the program with that icon's 640 bitmap bytes replaced by those of another icon file.
 * firstIcon picks the reader by format: elfIcon walks PT_NOTE segments, and peIcon walks the
 * resource tree through PeResources. converticon checks the new icon, finds the old bitmaps (at
 * the reported pixelOffset when they match there, else by findIconBitmaps' chunk search) and hands
 * the position to writeReplaced. writeReplaced builds the output in a scratch file and commits it
 * in one step.
 */
#include "package/program_icon.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

#include "common/error.h"
#include "common/file_io.h"
#include "package/program_reader.h"

namespace tavlo {

namespace {

// Icons larger than this are not 32x32 images of any colour depth we render.
constexpr uint32_t kMaxIconData = 1 << 20;
// Chunks k = 1..63 of 10 bytes each compare image bytes 136 to 765, so 630 of the 640 bitmap
// bytes; bytes 126..135 are never compared.
constexpr uint32_t kChunk = 10;
constexpr uint32_t kChunks = 63;

// Rounds v up to a multiple of a, e.g. roundUp(6, 4) = 8 and roundUp(8, 4) = 8; a must be nonzero.
uint64_t roundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Accepts only little-endian files (ident[5] == 1) and reads 64-bit header offsets when ident[4]
// == 2, else 32-bit ones; any unreadable field means no icon.
std::optional<ProgramIcon> elfIcon(const ProgramReader& r) {
    uint8_t ident[6];
    if (!r.read(0, ident, 6) || ident[5] != 1) return std::nullopt;
    const bool is64 = ident[4] == 2;
    const auto phoff = r.word(is64, 0x20, 0x1C);
    const auto phentsize = r.u16(is64 ? 0x36 : 0x2A);
    const auto phnum = r.u16(is64 ? 0x38 : 0x2C);
    if (!phoff || !phentsize || !phnum) return std::nullopt;
    // Our note is among a program's first few; a damaged table (many headers
    // over one long note segment) must not turn the look-up into a long walk.
    size_t notesLeft = 4096;
    for (uint16_t i = 0; i < *phnum; ++i) {
        const uint64_t ph = *phoff + uint64_t{i} * *phentsize;
        auto type = r.u32(ph);
        if (!type || *type != 4 /*PT_NOTE*/) continue;
        auto offset = r.word(is64, ph + 8, ph + 4);
        auto filesz = r.word(is64, ph + 32, ph + 16);
        auto align = r.word(is64, ph + 48, ph + 28);
        if (!offset || !filesz || !align || *offset > r.size()) continue;
        // Note fields are padded to 8 bytes only when the segment says so; every other alignment
        // is treated as 4.
        const uint64_t a = *align == 8 ? 8 : 4;
        // The segment end is clamped to the file size, so a file-size field that runs past the
        // file still lets the notes that are present be read.
        const uint64_t end = *offset + std::min<uint64_t>(*filesz, r.size() - *offset);
        uint64_t pos = *offset;
        // The budget is shared by all note segments, so at most 4096 notes are examined per file
        // in total.
        while (pos + 12 <= end && notesLeft-- > 0) {
            auto nameSize = r.u32(pos);
            auto descSize = r.u32(pos + 4);
            auto noteType = r.u32(pos + 8);
            if (!nameSize || !descSize || !noteType) break;
            // Each note is 12 header bytes, then the name padded to a, then the descriptor padded
            // to a. With a = 4 and a 6-byte name, the descriptor starts at pos + 12 + 8.
            const uint64_t descPos = pos + 12 + roundUp(*nameSize, a);
            const uint64_t next = descPos + roundUp(*descSize, a);
            // The padding of the last note may be missing.
            if (descPos + *descSize > end) break;
            char name[6];
            // The name is compared over 6 bytes, so it must be "Tavlo" with its terminating zero.
            if (*noteType == kIconNoteType && *nameSize == 6 && r.read(pos + 12, name, 6) &&
                std::memcmp(name, "Tavlo", 6) == 0 && *descSize <= kMaxIconData) {
                ProgramIcon icon;
                icon.image = r.readUpTo(descPos, *descSize);
                // The note descriptor is the icon file image itself, so its byte 126 lies at
                // descPos + 126 in the program.
                if (icon.image.size() > kIconPixelOffset) icon.pixelOffset = descPos + kIconPixelOffset;
                return icon;
            }
            pos = next;
        }
    }
    return std::nullopt;
}

// Resource directory walk of a PE file.
class PeResources {
public:
    explicit PeResources(const ProgramReader& r) : m_r(r) {}

    // Follows the PE header to the optional header, checks that the data directory has at least
    // three entries and lies inside the optional header, and takes the third entry (resources). It
    // then maps that RVA to a file offset with room for the 16-byte directory header. Section
    // headers start right after the optional header.
    bool init() {
        auto pe = m_r.u32(0x3C);
        if (!pe) return false;
        auto count = m_r.u16(*pe + 6);
        auto optSize = m_r.u16(*pe + 20);
        const uint64_t opt = uint64_t{*pe} + 24;
        auto magic = m_r.u16(opt);
        if (!count || !optSize || !magic) return false;
        uint64_t dirs = 0;
        if (*magic == 0x10B)
            dirs = opt + 92;
        else if (*magic == 0x20B)
            dirs = opt + 108;
        else
            return false;
        auto dirCount = m_r.u32(dirs);
        if (!dirCount || *dirCount < 3 || dirs + 4 + 8 * 3 > opt + *optSize) return false;
        auto rva = m_r.u32(dirs + 4 + 16);
        if (!rva || *rva == 0) return false;
        m_sections = opt + *optSize;
        m_sectionCount = *count;
        auto base = rvaToOffset(*rva, 16);
        if (!base) return false;
        m_base = *base;
        return true;
    }

    // The subdirectory (or data entry) offset, relative to the resource base,
    // of the entry with the given id, or of the first entry when id is absent.
    std::optional<uint32_t> entry(uint32_t dirRel, std::optional<uint16_t> id, bool wantDirectory) const {
        // A directory holds a 16-byte header, with its named and id entry counts at 12 and 14,
        // followed by 8-byte entries.
        const uint64_t dir = m_base + dirRel;
        auto named = m_r.u16(dir + 12);
        auto ids = m_r.u16(dir + 14);
        if (!named || !ids) return std::nullopt;
        const uint32_t total = uint32_t{*named} + *ids;
        for (uint32_t i = 0; i < total; ++i) {
            auto nameOrId = m_r.u32(dir + 16 + 8ull * i);
            auto target = m_r.u32(dir + 16 + 8ull * i + 4);
            if (!nameOrId || !target) return std::nullopt;
            // When an id is asked for, named entries (high bit set) and other ids are skipped;
            // with no id the very first entry, named or not, is taken.
            if (id && ((*nameOrId & 0x80000000u) != 0 || *nameOrId != *id)) continue;
            const bool isDirectory = (*target & 0x80000000u) != 0;
            // The first matching entry decides: if it is of the wrong kind (directory versus
            // data), the look-up fails rather than trying later entries.
            if (isDirectory != wantDirectory) return std::nullopt;
            return *target & 0x7FFFFFFFu;
        }
        return std::nullopt;
    }

    // File offset and size of the data of resource type/id (first language).
    std::optional<std::pair<uint64_t, uint32_t>> data(uint16_t type, std::optional<uint16_t> id) const {
        // Three levels: type, then name or id, then the first language, whose leaf gives the data
        // RVA and size (capped at kMaxIconData).
        auto byType = entry(0, type, true);
        if (!byType) return std::nullopt;
        auto byName = entry(*byType, id, true);
        if (!byName) return std::nullopt;
        auto leaf = entry(*byName, std::nullopt, false);
        if (!leaf) return std::nullopt;
        auto rva = m_r.u32(m_base + *leaf);
        auto size = m_r.u32(m_base + *leaf + 4);
        if (!rva || !size || *size > kMaxIconData) return std::nullopt;
        auto offset = rvaToOffset(*rva, *size);
        if (!offset) return std::nullopt;
        return std::make_pair(*offset, *size);
    }

private:
    // Section headers are 40 bytes each. A section covers rva when it lies within the larger of
    // its virtual and raw sizes, but the whole length must still fit in its raw data and in the
    // file. Any unreadable header ends the search.
    std::optional<uint64_t> rvaToOffset(uint32_t rva, uint32_t length) const {
        for (uint16_t i = 0; i < m_sectionCount; ++i) {
            const uint64_t s = m_sections + 40ull * i;
            auto virtualSize = m_r.u32(s + 8);
            auto virtualAddress = m_r.u32(s + 12);
            auto rawSize = m_r.u32(s + 16);
            auto rawPointer = m_r.u32(s + 20);
            if (!virtualSize || !virtualAddress || !rawSize || !rawPointer) return std::nullopt;
            const uint64_t span = std::max(*virtualSize, *rawSize);
            if (rva < *virtualAddress || rva - *virtualAddress >= span) continue;
            const uint64_t delta = rva - *virtualAddress;
            if (delta + length > *rawSize) return std::nullopt;
            const uint64_t offset = *rawPointer + delta;
            if (offset + length > m_r.size()) return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }

    const ProgramReader& m_r;
    uint64_t m_base = 0;
    uint64_t m_sections = 0;
    uint16_t m_sectionCount = 0;
};

// The group directory has a 6-byte header whose count is at 4, followed by 14-byte entries; the
// count is capped at the entries that actually fit in the data read.
std::optional<ProgramIcon> peIcon(const ProgramReader& r) {
    PeResources res(r);
    if (!res.init()) return std::nullopt;
    auto group = res.data(14 /*RT_GROUP_ICON*/, std::nullopt);
    if (!group || group->second < 6) return std::nullopt;
    Bytes dir = r.readUpTo(group->first, group->second);
    const uint16_t count = static_cast<uint16_t>(dir[4] | (dir[5] << 8));
    const size_t usable = std::min<size_t>(count, (dir.size() - 6) / 14);
    if (usable == 0) return std::nullopt;
    // The system hands out the 32x32 image of the group, preferring 16 colours.
    size_t chosen = 0;
    int best = -1;
    for (size_t i = 0; i < usable; ++i) {
        const uint8_t* e = dir.data() + 6 + 14 * i;
        const uint16_t bitCount = static_cast<uint16_t>(e[6] | (e[7] << 8));
        // Scores: 0 for other sizes, 1 for 32x32, 2 for 32x32 with 16 colours or 4 bits per pixel.
        // Only a strictly higher score replaces the choice, so ties keep the earliest entry, and
        // with no 32x32 entry the first is used.
        int score = (e[0] == 32 && e[1] == 32) ? 1 : 0;
        if (score && (e[2] == 16 || bitCount == 4)) score = 2;
        if (score > best) {
            best = score;
            chosen = i;
        }
    }
    const uint8_t* e = dir.data() + 6 + 14 * chosen;
    const uint16_t id = static_cast<uint16_t>(e[12] | (e[13] << 8));
    auto image = res.data(3 /*RT_ICON*/, id);
    if (!image) return std::nullopt;

    ProgramIcon icon;
    Bytes& out = icon.image;
    // Builds a one-image icon file: a 6-byte header with type 1 and count 1, then the group
    // entry's first 8 bytes, the image size, and data offset 22, so the image data begins at byte
    // 22.
    out = {0, 0, 1, 0, 1, 0};
    out.insert(out.end(), e, e + 8);  // width, height, colours, reserved, planes, bit count
    appendI32(out, static_cast<int32_t>(image->second));
    appendI32(out, 22);
    Bytes data = r.readUpTo(image->first, image->second);
    appendBytes(out, data);
    // Byte 126 of the built image is byte 104 of the resource data, which lies verbatim in the
    // file.
    if (out.size() > kIconPixelOffset) icon.pixelOffset = image->first + (kIconPixelOffset - 22);
    return icon;
}

// IoError from reading a damaged or truncated file counts as no icon; other exceptions pass
// through.
std::optional<ProgramIcon> firstIcon(const ProgramReader& r) {
    try {
        switch (programFormat(r)) {
            case ProgramFormat::Elf:
                return elfIcon(r);
            case ProgramFormat::Pe:
                return peIcon(r);
            case ProgramFormat::Unknown:
                break;
        }
    } catch (const IoError&) {
    }
    return std::nullopt;
}

// Each chunk is compared byte by byte and stops after a matching zero byte, so bytes after the
// first zero in a chunk of the image are not checked. Positions past the end of data fail the
// match.
bool chunksMatchAt(ByteView data, ByteView image, uint64_t p) {
    for (uint32_t k = 1; k <= kChunks; ++k) {
        const uint8_t* want = image.data() + kIconPixelOffset + kChunk * k;
        for (uint32_t i = 0; i < kChunk; ++i) {
            const uint64_t at = p + kChunk * k + i;
            if (at >= data.size() || data[at] != want[i]) return false;
            if (want[i] == 0) break;  // texts end at their first zero byte
        }
    }
    return true;
}

// Copies the executable with the 640 bytes at p replaced, through a scratch
// file beside the output, so the output is either complete or untouched.
void writeReplaced(const fs::path& executable, uint64_t p, ByteView pixels, const fs::path& output) {
    std::ifstream in(executable, std::ios::binary);
    if (!in) throw IoError("cannot open " + pathToUtf8(executable));
    fs::path tmp = output;
    // A random suffix from 0 to 99999 keeps the scratch name apart from the output; the scratch
    // file is removed on any failure.
    tmp += ".part" + std::to_string(std::random_device{}() % 100000);
    try {
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            if (!out) throw IoError("cannot create " + pathToUtf8(tmp));
            std::vector<char> buf(1 << 16);
            auto copy = [&](uint64_t count) {
                while (count > 0) {
                    const auto n = static_cast<std::streamsize>(std::min<uint64_t>(count, buf.size()));
                    if (!in.read(buf.data(), n)) throw IoError("cannot read " + pathToUtf8(executable));
                    out.write(buf.data(), n);
                    count -= static_cast<uint64_t>(n);
                }
            };
            const uint64_t size = fileSize(executable);
            copy(p);
            out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
            // When pixels reach or pass the end of the executable, nothing after them is copied.
            if (p + pixels.size() < size) {
                in.seekg(static_cast<std::streamoff>(p + pixels.size()));
                copy(size - p - pixels.size());
            }
            out.flush();
            if (!out) throw IoError("cannot write " + pathToUtf8(tmp));
        }
        std::error_code ec;
        // Permission copying is best-effort: its error is ignored.
        fs::permissions(tmp, fs::status(executable).permissions(), ec);
        commitFile(tmp, output);
    } catch (...) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

}  // namespace

// Open failures are caught as well, so an unreadable path gives no icon.
std::optional<ProgramIcon> firstProgramIcon(const fs::path& program) {
    try {
        ProgramReader reader(program);
        return firstIcon(reader);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

std::optional<ProgramIcon> firstProgramIcon(ByteView program) {
    ProgramReader reader(program);
    return firstIcon(reader);
}

// Positions are tried from 0 upward, and the first match is returned, so an earlier look-alike
// region wins.
std::optional<uint64_t> findIconBitmaps(ByteView data, ByteView image, uint64_t limit) {
    if (image.size() < kIconImageSize) return std::nullopt;
    const uint64_t last = std::min<uint64_t>(limit, data.size());
    // This is image byte 136, the first byte chunksMatchAt compares, found at data p + 10.
    const uint8_t first = image[kIconPixelOffset + kChunk];
    for (uint64_t p = 0; p < last; ++p) {
        // Cheap filter on the first compared byte before the full test.
        const uint64_t at = p + kChunk;
        if (at >= data.size()) break;
        if (data[at] != first) continue;
        if (chunksMatchAt(data, image, p)) return p;
    }
    return std::nullopt;
}

// Written gives the path written, Error and IconRefused give "error", and every other status gives
// an empty string.
std::string ConvertIconResult::resultText() const {
    switch (status) {
        case ConvertIconStatus::Written:
            return pathToUtf8(written);
        case ConvertIconStatus::Error:
        case ConvertIconStatus::IconRefused:
            return "error";
        default:
            return "";
    }
}

// Checks the icon header (reserved 0, type 1, one image), image offset 22, a 40-byte bitmap
// header, width 32, height 64 (colour bitmap plus mask), and 4 bits per pixel.
bool isSixteenColourIcon(ByteView f) {
    if (f.size() != kIconImageSize) return false;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(f[at] | (f[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    return u16(0) == 0 && u16(2) == 1 && u16(4) == 1 && u32(18) == 22 && u32(22) == 40 && u32(26) == 32 &&
           u32(30) == 64 && u16(36) == 4;
}

ConvertIconResult converticon(const fs::path& iconFile, const fs::path& executable,
                              const fs::path& output) {
    ConvertIconResult result;
    try {
        // The new icon: only a 32x32 16-colour icon file has the 640 bytes
        // of bitmaps the program's icon holds; anything else would be
        // written as noise.
        std::ifstream iconIn(iconFile, std::ios::binary);
        if (!iconIn) return result;
        // One byte more than 766 is read, so a longer file shows up as 767 bytes and is refused by
        // the size check.
        Bytes newIcon(kIconImageSize + 1);
        iconIn.read(reinterpret_cast<char*>(newIcon.data()), static_cast<std::streamsize>(newIcon.size()));
        newIcon.resize(static_cast<size_t>(iconIn.gcount()));
        if (!isSixteenColourIcon(newIcon)) {
            result.status = ConvertIconStatus::IconRefused;
            result.message = kIconRefusedText;
            return result;
        }

        ProgramReader reader(executable);
        auto icon = firstIcon(reader);
        if (!icon) {
            result.status = ConvertIconStatus::NoIcon;
            result.message = "目的程序没有图标!";
            return result;
        }
        // The program's icon must also be exactly 766 bytes; otherwise its bitmaps are not the 640
        // bytes being swapped.
        if (icon->image.size() != kIconImageSize) {
            result.status = ConvertIconStatus::WrongIconSize;
            result.message = "目标程序图标大小出错!可能图标不是32*32 16色图标!";
            return result;
        }

        // The extra 640 bytes past the search limit let a candidate just below the limit be
        // compared to its end.
        const Bytes head = reader.readUpTo(0, kIconSearchLimit + kIconPixelSize);
        std::optional<uint64_t> p;
        // Where the icon really lies wins over an earlier look-alike region:
        // overwriting one would damage the program.
        if (icon->pixelOffset && *icon->pixelOffset < std::min<uint64_t>(kIconSearchLimit, reader.size()) &&
            chunksMatchAt(head, icon->image, *icon->pixelOffset))
            p = icon->pixelOffset;
        else
            p = findIconBitmaps(head, icon->image);
        if (!p) {
            result.status = ConvertIconStatus::NotFound;
            result.message =
                "该文件不是Tavlo格式的文件或是4.5版以下，图标不是32*32 16色图标!\n请用4.5版以上的Tavlo文书"
                "软件重新生成可执行文件，再更换图标!";
            return result;
        }

        const ByteView pixels(newIcon.data() + kIconPixelOffset, kIconPixelSize);
        fs::path written = output;
        // Only a TavloError falls back to "Resultfile.exe"; a failure there propagates to the
        // outer catch.
        try {
            writeReplaced(executable, *p, pixels, output);
        } catch (const TavloError&) {
            written = executable.parent_path() / "Resultfile.exe";
            writeReplaced(executable, *p, pixels, written);
        }
        result.status = ConvertIconStatus::Written;
        result.written = written;
        return result;
    } catch (const std::exception&) {
        // Any failure leaves a default result: status Error, no path and no message.
        result = ConvertIconResult{};
        return result;
    }
}

// Returns only the image bytes and drops the pixel offset.
std::optional<Bytes> readProgramIcon(const fs::path& program) {
    auto icon = firstProgramIcon(program);
    if (!icon) return std::nullopt;
    return std::move(icon->image);
}

}  // namespace tavlo
