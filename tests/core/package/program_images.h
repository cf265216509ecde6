#pragma once
// Small hand-built program images for the packaging tests: a minimal ELF with
// the icon note, a minimal Windows PE with one icon resource, and a stand-in
// document that carries the format marker.

#include <cstring>
#include <string>

#include "common/bytes.h"
#include "package/program_icon.h"

namespace tavlo::test {

inline void putU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(Bytes& b, size_t at, uint32_t v) { writeI32(&b[at], static_cast<int32_t>(v)); }
inline void putU64(Bytes& b, size_t at, uint64_t v) {
    putU32(b, at, static_cast<uint32_t>(v));
    putU32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// A 766-byte 32x32 16-colour icon file image whose bitmaps are filled from
// `seed` (no zero bytes, so chunks compare over their full 10 bytes).
inline Bytes iconImage(uint8_t seed) {
    Bytes ico(kIconImageSize, 0);
    const uint8_t head[] = {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0};
    std::memcpy(ico.data(), head, sizeof head);
    putU32(ico, 14, 744);
    putU32(ico, 18, 22);
    putU32(ico, 22, 40);
    putU32(ico, 26, 32);
    putU32(ico, 30, 64);
    putU16(ico, 34, 1);
    putU16(ico, 36, 4);
    putU32(ico, 42, 640);
    for (size_t i = 0; i < 64; ++i) ico[62 + i] = static_cast<uint8_t>(i * 4 + 1);
    for (size_t i = 0; i < kIconPixelSize; ++i)
        ico[kIconPixelOffset + i] = static_cast<uint8_t>((seed + i * 7) % 255 + 1);
    return ico;
}

// ELF64 header, one PT_NOTE program header, padding, then the icon note at
// `noteOffset` (the file ends right after the icon bytes when `trailing` is 0).
inline Bytes elfWithIcon(ByteView ico, size_t noteOffset = 1024, size_t trailing = 512) {
    const size_t noteSize = 12 + 8 + ico.size();
    Bytes b(noteOffset + noteSize + trailing, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(b.data(), ident, sizeof ident);
    putU16(b, 16, 3);   // ET_DYN
    putU16(b, 18, 62);  // x86-64
    putU32(b, 20, 1);
    putU64(b, 0x20, 64);  // program headers
    putU16(b, 0x34, 64);
    putU16(b, 0x36, 56);
    putU16(b, 0x38, 1);
    putU16(b, 0x3A, 64);
    const size_t ph = 64;
    putU32(b, ph, 4);  // PT_NOTE
    putU64(b, ph + 8, noteOffset);
    putU64(b, ph + 32, noteSize);
    putU64(b, ph + 40, noteSize);
    putU64(b, ph + 48, 4);
    putU32(b, noteOffset, 6);
    putU32(b, noteOffset + 4, static_cast<uint32_t>(ico.size()));
    putU32(b, noteOffset + 8, kIconNoteType);
    std::memcpy(&b[noteOffset + 12], "Tavlo", 6);
    std::memcpy(&b[noteOffset + 20], ico.data(), ico.size());
    for (size_t i = noteOffset + noteSize; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + 5);
    return b;
}

// Offset of the icon's bitmaps in elfWithIcon().
inline size_t elfIconPixels(size_t noteOffset = 1024) { return noteOffset + 20 + kIconPixelOffset; }

// A 32-bit PE with a single .rsrc section at file offset 1024 holding one
// icon group whose one image is `ico` without its 22-byte file header.
inline Bytes peWithIcon(ByteView ico) {
    const uint32_t iconData = static_cast<uint32_t>(ico.size() - 22);
    const size_t raw = 1024, rva = 0x1000;
    const uint32_t sectionSize = (184 + iconData + 511) / 512 * 512;
    Bytes b(raw + sectionSize + 256, 0);
    b[0] = 'M';
    b[1] = 'Z';
    const size_t pe = 0x80;
    putU32(b, 0x3C, pe);
    std::memcpy(&b[pe], "PE\0\0", 4);
    putU16(b, pe + 4, 0x14C);
    putU16(b, pe + 6, 1);     // one section
    putU16(b, pe + 20, 224);  // optional header size
    const size_t opt = pe + 24;
    putU16(b, opt, 0x10B);
    putU32(b, opt + 92, 16);
    putU32(b, opt + 96 + 16, rva);  // resource directory
    putU32(b, opt + 96 + 20, sectionSize);
    const size_t sec = opt + 224;
    std::memcpy(&b[sec], ".rsrc", 5);
    putU32(b, sec + 8, sectionSize);
    putU32(b, sec + 12, rva);
    putU32(b, sec + 16, sectionSize);
    putU32(b, sec + 20, raw);
    auto dir = [&](size_t at, uint16_t id, uint32_t target) {
        putU16(b, raw + at + 14, 1);
        putU32(b, raw + at + 16, id);
        putU32(b, raw + at + 20, target);
    };
    // root: RT_ICON (3) -> 32, RT_GROUP_ICON (14) -> 80
    putU16(b, raw + 14, 2);
    putU32(b, raw + 16, 3);
    putU32(b, raw + 20, 0x80000000u | 32);
    putU32(b, raw + 24, 14);
    putU32(b, raw + 28, 0x80000000u | 80);
    dir(32, 1, 0x80000000u | 56);  // icon id 1
    dir(56, 0x409, 128);           // language -> data entry
    dir(80, 1, 0x80000000u | 104);  // group id 1
    dir(104, 0x409, 144);
    putU32(b, raw + 128, rva + 184);  // icon data
    putU32(b, raw + 132, iconData);
    putU32(b, raw + 144, rva + 160);  // group data
    putU32(b, raw + 148, 20);
    const uint8_t group[] = {0, 0, 1, 0, 1, 0, ico[6], ico[7], ico[8], 0, 1, 0, ico[12], ico[13]};
    std::memcpy(&b[raw + 160], group, sizeof group);
    putU32(b, raw + 174, iconData);
    putU16(b, raw + 178, 1);
    std::memcpy(&b[raw + 184], ico.data() + 22, iconData);
    return b;
}
inline size_t peIconPixels() { return 1024 + 184 + (kIconPixelOffset - 22); }

// Enough of a document for packaging: the format marker at byte 238.
inline Bytes fakeDocument(size_t size, uint8_t seed) {
    Bytes d(size);
    for (size_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(seed + i * 13);
    d[238] = 14;
    std::memcpy(&d[239], "!!!tdkchina!!!", 14);
    return d;
}

}  // namespace tavlo::test
