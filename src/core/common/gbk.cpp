#include "common/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace tavlo {
namespace {

// One converter per direction and thread: iconv_t carries shift state.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts, calling onBad for each input byte sequence it cannot convert.
    template <typename OnBad>
    std::string run(std::string_view in, size_t badSkip, OnBad onBad) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (rc == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                // EILSEQ or EINVAL (truncated sequence at the end): skip and mark.
                size_t skip = std::min(badSkip, srcLeft);
                if (errno == EILSEQ) skip = onBad(src, srcLeft);
                out += badMarker;
                src += skip;
                srcLeft -= skip;
            }
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, dst - buf);
        return out;
    }
    std::string badMarker;

private:
    iconv_t m_cd;
};

size_t utf8SequenceLength(const char* p, size_t left) {
    auto c = static_cast<unsigned char>(p[0]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n > left) return left;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
    return n;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    thread_local Converter conv("UTF-8", "GBK");
    conv.badMarker = "\xEF\xBF\xBD";
    return conv.run(gbk, 1, [](const char* p, size_t left) {
        // A lead byte with a bad trail byte: drop the lead byte only, so the
        // trail byte (often ASCII) survives.
        (void)p;
        (void)left;
        return size_t{1};
    });
}

std::string utf8ToGbk(std::string_view utf8) {
    thread_local Converter conv("GBK", "UTF-8");
    conv.badMarker = "?";
    return conv.run(utf8, 1, [](const char* p, size_t left) { return utf8SequenceLength(p, left); });
}

size_t gbkCharCount(std::string_view gbk) {
    size_t count = 0;
    for (size_t i = 0; i < gbk.size(); ++i, ++count) {
        auto c = static_cast<unsigned char>(gbk[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ++i;
    }
    return count;
}

std::string gbkTruncate(std::string_view gbk, size_t maxBytes) {
    size_t i = 0;
    while (i < gbk.size()) {
        auto c = static_cast<unsigned char>(gbk[i]);
        size_t w = (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
        if (i + w > maxBytes) break;
        i += w;
    }
    return std::string(gbk.substr(0, i));
}

}  // namespace tavlo
