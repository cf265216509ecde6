/*
 * Turns GBK path strings stored in packs into UTF-8 components. Absolute paths, parent steps,
 * colons and NUL bytes are rejected, with checks both before and after the conversion to UTF-8.
 */
#include "webfolder/pack_names.h"

#include "common/error.h"
#include "common/gbk.h"

namespace tavlo {

namespace {

bool isLeadByte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

void checkComponent(const std::string& gbkPart) {
    if (gbkPart == "..") throw FormatError("name in pack climbs out of its folder");
    if (gbkPart.find(':') != std::string::npos) throw FormatError("name in pack holds a drive or stream");
    if (gbkPart.find('\0') != std::string::npos) throw FormatError("name in pack holds a NUL byte");
}

}  // namespace

std::vector<std::string> splitPackPath(std::string_view gbk) {
    if (!gbk.empty() && isSeparator(gbk.front())) throw FormatError("absolute name in pack");
    std::vector<std::string> parts;
    std::string current;
    // Each finished component is checked on its GBK bytes and again after conversion, since the
    // UTF-8 form could hold '/' or be ".." where the GBK bytes did not.
    auto flush = [&] {
        checkComponent(current);
        if (!current.empty() && current != ".") {
            std::string utf8 = gbkToUtf8(current);
            if (utf8.find('/') != std::string::npos || utf8 == "..")
                throw FormatError("name in pack is not a plain name");
            parts.push_back(std::move(utf8));
        }
        current.clear();
    };
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<uint8_t>(gbk[i]);
        // A lead byte in 0x81..0xFE takes the next byte with it. A lead byte in the last position
        // is kept alone as an ordinary byte.
        if (isLeadByte(b) && i + 1 < gbk.size()) {
            // The second byte of a double-byte character may be '\'.
            current += gbk[i];
            current += gbk[++i];
        } else if (isSeparator(gbk[i])) {
            flush();
        } else {
            current += gbk[i];
        }
    }
    flush();
    return parts;
}

std::string packFileName(std::string_view gbk) {
    // One component that survives splitting unchanged: no separators, not ".".
    auto parts = splitPackPath(gbk);
    // Comparing against the whole name's conversion rejects names that become a single part only
    // after "." or empty parts are dropped, such as "./a" or "a\".
    if (parts.size() != 1 || parts.front() != gbkToUtf8(gbk))
        throw FormatError("file name in pack is not a plain name");
    return std::move(parts.front());
}

}  // namespace tavlo
