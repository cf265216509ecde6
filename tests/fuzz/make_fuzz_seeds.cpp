// Writes the seed inputs of the fuzz targets whose inputs are structured
// (link list, settings, bookmarks, attachments, program reader and icon) into
// <corpus>/<target>/. Each seed follows the input layout its target reads, so
// the fuzzer starts from inputs that reach the deep paths.
//   cmake --build build --target make_fuzz_seeds && build/bin/make_fuzz_seeds tests/fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "attachments/attachment_store.h"
#include "common/bytes.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "core/package/program_images.h"
#include "richtext/link_list.h"
#include "settings/settings_record.h"

namespace fs = std::filesystem;
using namespace tavlo;

namespace {

fs::path g_corpus;

void seed(const std::string& target, const std::string& name, std::string_view bytes) {
    const fs::path dir = g_corpus / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian pieces of an input.
std::string u8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
std::string u16(uint16_t v) { return u8(static_cast<uint8_t>(v)) + u8(static_cast<uint8_t>(v >> 8)); }
std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v)) + u16(static_cast<uint16_t>(v >> 16)); }
std::string shortString(std::string_view s) { return u8(static_cast<uint8_t>(s.size())) + std::string(s); }

void linkListSeeds() {
    const std::string list = *makeLinkRecord(gbk("第二章"), "chapter-2") + *makeLinkRecord("home", "http://x/?a=1");
    // Raw list: anchor, target (u16 length), list.
    seed("link_list", "raw", u8(0) + shortString(gbk("第二章")) + u16(5) + "intro" + list);
    seed("link_list", "raw_damaged", u8(0) + shortString("a") + u16(0) + "??link!!a!@9x1abc!!end??" + "??link!!b!@00");
    // Well-formed records: count, then anchor and target (length byte x 4) each, then the stored link.
    std::string records = u8(0x31) + u8(3);
    records += shortString(gbk(" 前一页 ")) + u8(2) + "prev" + std::string(4, ' ');
    records += shortString("site") + u8(5) + "http://a.b/?q=1!!end";
    records += shortString(gbk("注释")) + u8(1) + "zs-1";
    seed("link_list", "records", records + shortString("site") + u8(2) + "http://c.d/x");
    seed("link_list", "records_remove", records + shortString("site") + u8(0));
    // Anchor run: caret, colour, then character and kind pairs.
    std::string run = u8(2) + u16(3) + u8(1);
    for (char c : std::string("see chapter two\nnext")) run += std::string(1, c) + u8(c == ' ' ? 0 : 1);
    seed("link_list", "anchor_run", run);
}

void settingsSeeds() {
    SettingsRecord record;
    record.setVersion("5.1.0");
    record.setFloatingWindowText(gbk("悬浮"));
    const Bytes image = record.fileImage();
    seed("settings", "record", u8(0) + u8(1) + shortString(gbk("黑体")) + std::string(asChars(image)));
    seed("settings", "record_short", u8(0) + u8(5) + shortString("5.6") + std::string(asChars(image)).substr(0, 1300));
    // Line file: start text (u16 length), then op, index, escape byte, text.
    const std::string lines = "bk.bmp\r\ntb.jpg\nml.gif\r\r\n";
    seed("settings", "lines", u8(1) + u16(static_cast<uint16_t>(lines.size())) + lines + u8(1) + u8(11) + u8(0) +
                                  shortString("frontpage.exe") + u8(3) + u8(0xFF) + u8(0) + shortString("gif") +
                                  u8(4) + u8(2) + u8(0) + shortString(""));
    // Recent files: count, then flag and path each, then the file.
    seed("settings", "recent", u8(2) + u8(3) + u8(1) + shortString("/docs/A.tdk") + u8(1) + shortString("/docs/a.TDK ") +
                                   u8(0) + shortString("/x/b.tdk") + "/x/b.tdk\r\n/y/c.tdk\r\n\r\n /z/d.tdk \r\n");
}

void bookmarkSeeds() {
    std::string side = u32(3) + u32(0) + u32(2) + u32(7);
    seed("bookmarks", "side", u8(8) + u8(1) + shortString("Book.EXE") + u16(static_cast<uint16_t>(side.size())) + side +
                                  u8(0) + u8(3) + u8(2) + u8(1) + u8(1) + u8(5) + u8(3) + u8(0));
    std::string wild = u32(0x7FFFFFFF) + u32(0xFFFFFFFF) + u32(1);
    seed("bookmarks", "wild_count", u8(2) + u8(0) + shortString("reader") + u16(static_cast<uint16_t>(wild.size())) + wild);
}

void attachmentSeeds() {
    // A scratch file with two stored attachments and their header block.
    const fs::path dir = fs::temp_directory_path() / "tavlo-fuzz-seeds";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path scratch = dir / "fj.tmp";
    writeFile(dir / "a.txt", asBytes("hello attachment"));
    writeFile(dir / "b.bin", asBytes(std::string(300, 'b')));
    struct One : Random {
        int between(int lo, int) override { return lo; }
    } random;
    std::vector<AttachmentRecord> records = {savefjdata(scratch, dir / "a.txt", "a.txt", random),
                                             savefjdata(scratch, dir / "b.bin", gbk("附件很长的名字") + std::string(60, 'x') + ".bin", random)};
    CatalogueEntry entry;
    writefjhead(scratch, entry, records);
    const std::string scratchBytes = toString(readFile(scratch));
    fs::remove_all(dir);
    // count, offset flag, offset (u16), changed, record table, data section, remove flag,
    // stored name, stored content (u16 length), scratch bytes (u16 length), document.
    auto input = [&](uint8_t changed, const std::string& document) {
        return u8(static_cast<uint8_t>(entry.attachmentCount)) + u8(0) + u16(static_cast<uint16_t>(entry.attachmentOffset)) +
               u8(changed) + u16(0) + u16(0) + u8(1) + shortString("../up/x.txt") + u16(5) + "hello" +
               u16(static_cast<uint16_t>(scratchBytes.size())) + scratchBytes + document;
    };
    seed("attachments", "scratch", input(1, ""));
    seed("attachments", "document", input(0, scratchBytes));
}

void programSeeds() {
    const Bytes ico = test::iconImage(7);
    const Bytes elf = test::elfWithIcon(ico, 256, 16);
    const Bytes pe = test::peWithIcon(ico);
    // The last 40 bytes steer the reads: four reads (place, offset, length), then a range.
    std::string tail = u8(0) + u32(0x3C) + u8(4) + u8(1) + u32(8) + u8(8) + u8(0) + u32(64) + u8(2) + u8(3) +
                       u32(0) + u8(16) + u8(0) + u32(0x200) + u16(0x100);
    tail.resize(40, '\0');
    seed("program_reader", "elf", std::string(asChars(elf)) + tail);
    seed("program_reader", "pe", std::string(asChars(pe)) + tail);
    seed("program_reader", "tiny", "MZ" + tail);
    seed("program_icon", "elf", u8(1) + std::string(asChars(elf)));
    seed("program_icon", "pe", u8(3) + std::string(asChars(pe)));
    seed("program_icon", "pe_search", u8(0xFE) + std::string(asChars(pe)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    g_corpus = argv[1];
    linkListSeeds();
    settingsSeeds();
    bookmarkSeeds();
    attachmentSeeds();
    programSeeds();
    return 0;
}
