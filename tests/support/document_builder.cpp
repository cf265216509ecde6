/*
 * Encodes a DocumentSpec into the byte layout of a document file for tests, with helpers for
 * rich-edit RTF, packed folder records, checksums and fake executables that carry documents.
 * buildDocument first encodes each entry's page, links, music and attachments into separate
 * growing sections, storing their offsets and lengths in one record per entry. It then builds the
 * catalogue text, the header and the extension block, and joins everything in a fixed order.
 * Offsets that depend on the final size are patched into the extension block during assembly, and
 * resealHeader runs last because its sums cover the finished bytes. The version string decides the
 * record width, the catalogue encoding and which trailing sections are present.
 */
#include "support/document_builder.h"

#include <algorithm>
#include <stdexcept>

#include "blocks/compressed_block.h"
#include "blocks/item_scrambling.h"
#include "common/gbk.h"

namespace tavlo::test {

namespace {

Bytes compressOne(ByteView data) { return compressBlock(data); }

// Writes a length-prefixed string: slot[0] holds the byte count and the text follows it, so the
// slot needs capacity + 1 bytes. Longer text is cut to capacity; for example, 25 bytes with a
// capacity of 20 store 20 and the first 20 bytes.
void putShortString(uint8_t* slot, size_t capacity, const std::string& gbkText) {
    const size_t n = std::min(gbkText.size(), capacity);
    slot[0] = static_cast<uint8_t>(n);
    std::copy_n(gbkText.begin(), n, slot + 1);
}

// c is taken from header offsets 56, 200 and 204, so those fields must be written before this is
// called. Thirteen password bytes are stored from slot[r - 1]: the first is shifted by k and the
// rest by k - 7, and missing characters store the bare shift. With r = 4 and k = 33, a first
// character of 97 becomes 130 in slot[3]. slot[2] copies whichever encoded byte lands at slot[14].
// slot[19] holds the sum of slots 0 to 18 modulo 254.
void encodePassword(uint8_t* header, uint8_t* slot, const std::string& password, uint8_t r, uint8_t k) {
    const int32_t c = (readI32(header + 56) + readI32(header + 200) + readI32(header + 204)) % 233;
    for (int i = 0; i < 13; ++i) {
        const int base = i == 0 ? k : k - 7;
        const int ch = i < static_cast<int>(password.size()) ? static_cast<uint8_t>(password[i]) : 0;
        slot[r - 1 + i] = static_cast<uint8_t>(ch + base);
    }
    slot[0] = static_cast<uint8_t>(c);
    slot[1] = static_cast<uint8_t>(c + r);
    slot[2] = slot[14];
    slot[18] = k;
    unsigned sum = 0;
    for (int i = 0; i < 19; ++i) sum += slot[i];
    slot[19] = static_cast<uint8_t>(sum % 254);
}

struct Appender {
    Bytes bytes;
    // Appends an item with its prefix; returns the stored offset (prefix position + 1).
    int32_t item(int32_t prefix, ByteView body) {
        // Offsets are 1-based. In an empty appender the first item returns 1, and if its body is
        // 10 bytes the next item returns 1 + 4 + 10 = 15.
        const auto offset = static_cast<int32_t>(bytes.size()) + 1;
        appendI32(bytes, prefix);
        appendBytes(bytes, body);
        return offset;
    }
};

// Both compare version strings by the byte-wise rule of compareVersionText, not by numeric parts.
bool older(const std::string& v, const char* than) { return compareVersionText(v, than) < 0; }
bool newer(const std::string& v, const char* than) { return compareVersionText(v, than) > 0; }

}  // namespace

// Bytes are compared as unsigned values up to the shorter length. If they all match, the shorter
// string sorts first. For example, "5.0" against "5.0.5" gives -1, and "5.1.9" against "5.2.0"
// gives -1 at the third byte.
int compareVersionText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<uint8_t>(a[i]) < static_cast<uint8_t>(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string gbkText(const std::string& utf8) { return utf8ToGbk(utf8); }

// Bytes at or above 0x80 become \'hh escapes. A line feed becomes \par plus CRLF, and carriage
// returns are dropped, so "a\r\nb" and "a\nb" both give "a\par\r\nb". Backslashes and braces are
// escaped. The body sits inside a fixed header with one GBK font and a closing \par.
std::string richEditRtf(const std::string& gbkPlainText) {
    std::string body;
    for (unsigned char ch : gbkPlainText) {
        if (ch >= 0x80) {
            static const char* hex = "0123456789abcdef";
            body += "\\'";
            body += hex[ch >> 4];
            body += hex[ch & 15];
        } else if (ch == '\n') {
            body += "\\par\r\n";
        } else if (ch != '\r') {
            if (ch == '\\' || ch == '{' || ch == '}') body += '\\';
            body += static_cast<char>(ch);
        }
    }
    return "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
           "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
           "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 " +
           body + "\\par\r\n}\r\n";
}

// The last byte of each window is left unscrambled.
void scrambleWindow(Bytes& bytes, uint8_t key) { scrambleWindows(bytes, key, WindowEnd::KeepLastByte); }

// Each record is a type byte (1 for a folder, 2 for a file), nine zero bytes, and the name length
// and name. A file also carries its compressed block, preceded by the block's length. The list
// ends with type byte 100 and nine zero bytes.
Bytes packRecords(const std::vector<PackRecord>& records) {
    Bytes out;
    for (const auto& r : records) {
        out.push_back(r.directory ? 1 : 2);
        out.insert(out.end(), 9, 0);
        appendI32(out, static_cast<int32_t>(r.name.size()));
        appendBytes(out, r.name);
        if (!r.directory) {
            const Bytes block = compressOne(r.data);
            appendI32(out, static_cast<int32_t>(block.size()));
            appendBytes(out, block);
        }
    }
    out.push_back(100);
    out.insert(out.end(), 9, 0);
    return out;
}

// The checksum field is zeroed first so that the sum does not include its own old value. The sum
// covers whole 4096-byte pages from base: size / 4096 of them below 2052096 bytes, otherwise 500,
// and at least one. For example, 10000 bytes sum the first 8192. The stored value is the total
// minus 123 in unsigned 32-bit arithmetic.
void stampChecksum(Bytes& file, size_t base) {
    writeI32(&file[base + 228], 0);
    const size_t s = file.size() - base;
    size_t n = s < 2052096 ? s / 4096 : 500;
    if (n == 0) n = 1;
    const size_t end = std::min(file.size(), base + n * 4096);
    uint32_t t = 0;
    for (size_t i = base; i < end; ++i) t += file[i];
    writeI32(&file[base + 228], static_cast<int32_t>(t - 123));
}

// Byte 227 must be set before the checksum is stamped, because the checksum's range includes it.
void resealHeader(Bytes& file, size_t base) {
    unsigned sum = 0;
    for (size_t i = 0; i < 227; ++i) sum += file[base + i];
    file[base + 227] = static_cast<uint8_t>(sum % 187);
    stampChecksum(file, base);
}

Bytes buildDocument(const DocumentSpec& spec) {
    const std::string& v = spec.version;
    // Versions before "5.0" get 20-byte entry records, and versions up to "5.0.5" get a shifted
    // plain catalogue instead of a compressed one.
    const bool oldRecords = older(v, "5.0");
    const bool plainCatalogue = !newer(v, "5.0.5");
    const uint8_t key = spec.descriptionKey;

    // Page and link sections, music, attachments.
    Appender pages, links;
    Bytes music, attachmentRecords, attachmentData;
    std::vector<Bytes> records;
    for (const auto& e : spec.entries) {
        uint8_t rec[56] = {};
        int32_t pageOffset = 0, pageLength = 0, searchLength = 0, linkOffset = 0, linkLength = 0;
        // An entry with neither page bytes nor a name block gets a zero page offset and length.
        if (!e.page.empty() || !e.nameBlock.empty()) {
            Bytes body;
            // Page kinds 4 to 6 start with a 30-byte name block that holds up to 15 bytes of
            // nameBlock. For storage 0 or 3, all 30 bytes, zero padding included, are shifted by
            // prefixKey + 1.
            if (e.pageKind >= 4 && e.pageKind <= 6) {
                uint8_t nameBlock[30] = {};
                std::copy_n(e.nameBlock.begin(), std::min<size_t>(15, e.nameBlock.size()), nameBlock);
                const bool stored = e.storage == 0 || e.storage == 3;
                for (auto& b : nameBlock)
                    if (stored) b = static_cast<uint8_t>(b + e.prefixKey + 1);
                body.insert(body.end(), nameBlock, nameBlock + 30);
            }
            Bytes main;
            // Kind 10 is stored as given. Storage 1 or 4 is compressed, and any other storage is
            // scrambled with the entry's prefixKey.
            if (e.pageKind == 10) {
                main = e.page;
            } else if (e.storage == 1 || e.storage == 4) {
                main = compressItem(e.page);
            } else {
                main = e.page;
                scrambleWindow(main, e.prefixKey);
            }
            appendBytes(body, main);
            // Search text follows the page as a zero int32 and its compressed block. Its length is
            // also stored in the record, at offset 36.
            if (e.searchText) {
                const Bytes search = compressItem(asBytes(*e.searchText));
                appendI32(body, 0);
                appendBytes(body, search);
                searchLength = static_cast<int32_t>(search.size());
            }
            // A compressed page's length leaves out its name block.
            const bool compressedNamed = e.pageKind >= 4 && e.pageKind <= 6 && (e.storage == 1 || e.storage == 4);
            // For example, a kind-5 compressed page with a 100-byte main part has a 130-byte body
            // and a stored length of 100.
            pageLength = static_cast<int32_t>(body.size()) - (compressedNamed ? 30 : 0);
            pageOffset = pages.item(e.prefixKey, body);
        }
        if (e.links) {
            const Bytes block = compressItem(*e.links);
            linkOffset = links.item(0, block);
            linkLength = static_cast<int32_t>(block.size());
        }
        // This comes after the link block is written, so a plain-text entry's record shows -1 even
        // if it also has links.
        if (e.plainText) linkOffset = -1;
        int32_t musicOffset = 0, musicLength = 0;
        if (!e.music.empty()) {
            // Music is compressed only for storage 3 or 4. Its offset is 1-based, like the
            // Appender offsets.
            const Bytes block = (e.storage == 3 || e.storage == 4) ? compressItem(e.music) : e.music;
            musicOffset = static_cast<int32_t>(music.size()) + 1;
            musicLength = static_cast<int32_t>(block.size());
            appendBytes(music, block);
        }
        // This offset counts bytes of attachment records and starts at 0. Each attachment adds one
        // 120-byte record whose first field points at its 30-byte prefix in the data section. The
        // size in kilobytes rounds up, so 1025 bytes give 2.
        const auto attachmentOffset = static_cast<int32_t>(attachmentRecords.size());
        for (const auto& a : e.attachments) {
            const Bytes block = compressItem(a.data);
            uint8_t r[120] = {};
            writeI32(r, static_cast<int32_t>(attachmentData.size()));
            writeI32(r + 4, static_cast<int32_t>(block.size()));
            writeI32(r + 8, static_cast<int32_t>((a.data.size() + 1023) / 1024));
            putShortString(r + 33, 64, utf8ToGbk(a.name));
            attachmentRecords.insert(attachmentRecords.end(), r, r + 120);
            // The prefix starts 255, 0, 17, and each later byte adds 2 * (k + 1)^2 to the one
            // before it, wrapping at 256. For example, prefix[3] = 32 + 17 = 49.
            uint8_t prefix[30] = {255, 0};
            prefix[2] = 17;
            for (int k = 3; k < 30; ++k) prefix[k] = static_cast<uint8_t>(2 * (k + 1) * (k + 1) + prefix[k - 1]);
            attachmentData.insert(attachmentData.end(), prefix, prefix + 30);
            appendBytes(attachmentData, block);
        }
        writeI32(rec, pageOffset);
        writeI32(rec + 4, linkOffset);
        writeI32(rec + 8, linkLength);
        rec[12] = e.bookmarked;
        rec[14] = e.pageKind;
        rec[15] = e.source;
        writeI32(rec + 16, pageLength);
        rec[20] = e.iconIndex;
        writeI32(rec + 24, musicOffset);
        writeI32(rec + 28, musicLength);
        rec[32] = e.musicKind;
        rec[33] = e.displayFlags;
        writeI32(rec + 36, searchLength);
        rec[40] = e.storage;
        rec[41] = e.noCopy;
        writeI32(rec + 44, static_cast<int32_t>(e.attachments.size()));
        writeI32(rec + 48, attachmentOffset);
        rec[52] = e.attachmentsChanged;
        // Older records keep only their first 20 bytes, so every field from offset 20 on, the icon
        // index included, is dropped.
        records.emplace_back(rec, rec + (oldRecords ? 20 : 56));
    }

    // Catalogue text.
    std::string tree;
    // Without explicit catalogue text, there is one CRLF-ended GBK line per entry, indented by one
    // tab per depth level.
    if (spec.catalogueText) {
        tree = *spec.catalogueText;
    } else {
        for (const auto& e : spec.entries) tree += std::string(e.depth, '\t') + utf8ToGbk(e.name) + "\r\n";
    }
    Bytes catalogue;
    // Each catalogue byte is shifted by the description key, wrapping at 256.
    if (plainCatalogue) {
        for (unsigned char ch : tree) catalogue.push_back(static_cast<uint8_t>(ch + key));
    } else {
        catalogue = compressOne(asBytes(tree));
    }

    // Header.
    Bytes header(256, 0);
    putShortString(&header[0], 20, utf8ToGbk("欢迎使用Tavlo文书"));
    putShortString(&header[21], 10, v);
    writeI32(&header[56], static_cast<int32_t>(spec.entries.size()));
    putShortString(&header[60], 15, utf8ToGbk("未知者"));
    putShortString(&header[76], 15, "2026-12-13");
    header[108] = 100;
    header[109] = 77;
    // (100 + 77) % 234 = 177, raised to 188 when copying is forbidden.
    header[110] = static_cast<uint8_t>((100 + 77) % 234 + (spec.copyForbidden ? 11 : 0));
    header[113] = 40;
    header[114] = 50;
    header[115] = 60;
    const int modeAdd[] = {0, 0, 12, 15};
    // (40 + 50 + 60) % 222 = 150, plus the opening mode's addition; mode 2 gives 162. openingMode
    // indexes modeAdd, so it must be 0 to 3.
    header[116] = static_cast<uint8_t>((40 + 50 + 60) % 222 + modeAdd[spec.openingMode]);
    writeI32(&header[120], 0xFFFFFF);
    writeI32(&header[124], 0xF0F0F0);
    header[129] = key;
    writeI32(&header[196], static_cast<int32_t>(catalogue.size()));
    writeI32(&header[200], static_cast<int32_t>(pages.bytes.size()));
    size_t recordBytes = 0;
    for (const auto& r : records) recordBytes += r.size();
    writeI32(&header[204], static_cast<int32_t>(recordBytes));
    writeI32(&header[208], static_cast<int32_t>(spec.description.size()));
    writeI32(&header[212], static_cast<int32_t>(links.bytes.size()));
    header[216] = spec.caption.empty() ? 0 : 1;
    putShortString(&header[238], 15, spec.marker);
    // Both calls read header offsets 56, 200 and 204, so they must stay after those writes.
    encodePassword(header.data(), &header[130], spec.openPassword, 4, 33);
    encodePassword(header.data(), &header[150], spec.modifyPassword, 5, 44);

    // Extension block.
    Bytes ext(656, 0);
    putShortString(&ext[0], 128, utf8ToGbk(spec.caption));
    putShortString(&ext[129], 20, utf8ToGbk(spec.title));
    const uint8_t b = 31;
    ext[150] = b;
    struct Perm {
        int offset, m, c;
    };
    // Each permission byte is 31 times its multiplier, plus its extra value when the menu code is
    // hidden. For example, code 1 stores 62 when shown and 67 when hidden.
    const Perm perms[17] = {{151, 2, 5},  {152, 3, 6},  {153, 4, 7},  {154, 2, 8},  {155, 3, 9},  {156, 4, 10},
                            {157, 2, 11}, {158, 3, 12}, {170, 4, 13}, {171, 2, 14}, {172, 3, 15}, {173, 4, 16},
                            {174, 2, 17}, {175, 3, 18}, {176, 4, 19}, {290, 4, 20}, {289, 4, 21}};
    for (int code = 1; code <= 17; ++code) {
        const Perm& p = perms[code - 1];
        const bool hidden = std::find(spec.hiddenMenuCodes.begin(), spec.hiddenMenuCodes.end(), code) !=
                            spec.hiddenMenuCodes.end();
        ext[p.offset] = static_cast<uint8_t>(b * p.m + (hidden ? p.c : 0));
    }
    // Absent pictures and notes stay empty, and their size fields read 0. Notes follow the
    // catalogue's rule: stored as they are when the catalogue is plain, compressed otherwise.
    Bytes cover = spec.cover.empty() ? Bytes{} : compressOne(spec.cover);
    Bytes notes;
    if (!spec.notes.empty()) notes = plainCatalogue ? toBytes(spec.notes) : compressOne(asBytes(spec.notes));
    Bytes titleBar = spec.titleBarPicture.empty() ? Bytes{} : compressOne(spec.titleBarPicture);
    Bytes background = spec.backgroundPicture.empty() ? Bytes{} : compressOne(spec.backgroundPicture);
    writeI32(&ext[220], static_cast<int32_t>(cover.size()));
    writeI32(&ext[224], 1);
    writeI32(&ext[228], 3);
    writeI32(&ext[232], static_cast<int32_t>(notes.size()));
    putShortString(&ext[268], 20, spec.identity);
    writeI32(&ext[292], static_cast<int32_t>(titleBar.size()));
    writeI32(&ext[296], static_cast<int32_t>(music.size()));
    writeI32(&ext[300], static_cast<int32_t>(cover.size() + notes.size() + titleBar.size()));
    // The marker is 20 without an upgrade password and 90 with one. Up to 15 password bytes are
    // each shifted by the marker.
    ext[305] = spec.upgradePassword.empty() ? 20 : 90;
    ext[306] = static_cast<uint8_t>(spec.upgradePassword.size());
    for (size_t i = 0; i < spec.upgradePassword.size() && i < 15; ++i)
        ext[307 + i] = static_cast<uint8_t>(spec.upgradePassword[i] + ext[305]);
    ext[304] = spec.musicOnByDefault ? 1 : 0;
    ext[324] = static_cast<uint8_t>(spec.openingMode);
    writeI32(&ext[328], static_cast<int32_t>(background.size()));
    ext[332] = spec.backgroundFormat;
    ext[340] = spec.coverType;
    ext[341] = spec.coverFormat;
    writeI32(&ext[348], static_cast<int32_t>(spec.linkAddressList.size()));
    ext[358] = 25;
    ext[374] = spec.titleBarFormat;
    Bytes webFolder;
    // The packed folder is prefixed with its own length, so the size written at extension offset
    // 368 includes those 4 bytes.
    if (!spec.webFolder.empty()) {
        webFolder = packRecords(spec.webFolder);
        Bytes withLength;
        appendI32(withLength, static_cast<int32_t>(webFolder.size()));
        appendBytes(withLength, webFolder);
        webFolder = std::move(withLength);
    }
    writeI32(&ext[368], static_cast<int32_t>(webFolder.size()));

    // Assemble.
    Bytes file = header;
    // Description bytes are shifted by the same key as a plain catalogue.
    for (unsigned char ch : spec.description) file.push_back(static_cast<uint8_t>(ch + key));
    for (const auto& r : records) appendBytes(file, r);
    appendBytes(file, catalogue);
    appendBytes(file, pages.bytes);
    appendBytes(file, links.bytes);
    const size_t extAt = file.size();
    file.insert(file.end(), ext.begin(), ext.end());
    appendBytes(file, cover);
    appendBytes(file, notes);
    appendBytes(file, titleBar);
    appendBytes(file, music);
    appendBytes(file, background);
    // From version "5.2.0" on, the link address list follows, with each byte raised by 100.
    if (!older(v, "5.2.0"))
        for (unsigned char ch : spec.linkAddressList) file.push_back(static_cast<uint8_t>(ch + 100));
    if (newer(v, "5.1.9")) {
        // The formatting block is always 396 bytes: zeros when absent, otherwise padded or cut to
        // that size.
        Bytes formatting = spec.defaultFormatting.value_or(Bytes(396, 0));
        formatting.resize(396);
        appendBytes(file, formatting);
    }
    if (newer(v, "5.2.5.9")) appendBytes(file, webFolder);
    // Offsets 400 and 388 receive the file size at the points where the attachment records and the
    // attachment data begin, so both writes must come after everything appended before them.
    writeI32(&file[extAt + 400], static_cast<int32_t>(file.size()));
    appendBytes(file, attachmentRecords);
    writeI32(&file[extAt + 388], static_cast<int32_t>(file.size()));
    appendBytes(file, attachmentData);
    // Must come last, because the header and checksum sums cover the assembled bytes.
    resealHeader(file);
    return file;
}

// At least 1024 bytes: the first 8 carry the ELF identification, the rest up to 1024 are zero, and
// the remainder is filled with i * 7 modulo 256.
Bytes fakeElfProgram(size_t size) {
    Bytes program(std::max<size_t>(size, 1024), 0);
    const uint8_t magic[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    std::copy(std::begin(magic), std::end(magic), program.begin());
    for (size_t i = 1024; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 7);
    return program;
}

// Puts "MZ" first, the offset 0x80 at 0x3C, and "PE\0\0" at 0x80, then fills from 1024 on with i *
// 13 modulo 256.
Bytes fakePeProgram(size_t size) {
    Bytes program(std::max<size_t>(size, 1024), 0);
    program[0] = 'M';
    program[1] = 'Z';
    writeI32(&program[0x3C], 0x80);
    const char pe[] = "PE\0\0";
    std::copy(pe, pe + 4, program.begin() + 0x80);
    for (size_t i = 1024; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 13);
    return program;
}

// Each slot is 16 bytes: a marker, the start offset, a zero and the length. The help document is
// appended first, so the main document starts after it. For example, a 1024-byte program with 300
// bytes of help puts the help at 1024 and the main document at 1324. The program must be at least
// 986 bytes long.
Bytes buildExecutable(Bytes program, const std::optional<Bytes>& mainDocument,
                      const std::optional<Bytes>& helpDocument) {
    auto putSlot = [&](size_t at, int32_t marker, int32_t start, int32_t length) {
        writeI32(&program[at], marker);
        writeI32(&program[at + 4], start);
        writeI32(&program[at + 8], 0);
        writeI32(&program[at + 12], length);
    };
    if (helpDocument) {
        putSlot(970, 300, static_cast<int32_t>(program.size()), static_cast<int32_t>(helpDocument->size()));
        program[985] = 0;
        appendBytes(program, *helpDocument);
    }
    if (mainDocument) {
        putSlot(940, 500, static_cast<int32_t>(program.size()), static_cast<int32_t>(mainDocument->size()));
        appendBytes(program, *mainDocument);
    }
    return program;
}

}  // namespace tavlo::test
