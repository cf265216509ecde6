#pragma once
// GBK (code page 936) is the text encoding of everything stored; UTF-8 is what
// the command line and the Qt layer speak. Text files and file names arrive
// in either, or in UTF-16. Conversions go through iconv.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tavlo {

// GBK bytes to UTF-8. Bytes that are not valid GBK become U+FFFD, so no input
// can make the conversion fail.
std::string gbkToUtf8(std::string_view gbk);

// UTF-8 to GBK bytes, lossy: characters GBK cannot hold become '?', invalid
// UTF-8 sequences too. Only for text that is not kept (search keys, passwords
// being compared); text that is stored goes through utf8ToGbkChecked or
// utf8ToGbkWithReferences.
std::string utf8ToGbk(std::string_view utf8);

// A character GBK cannot hold, or bytes that are not UTF-8, met by a checked
// conversion. The message names the character in Chinese (UTF-8); what() is
// messageFor("文字").
class GbkUnrepresentable : public TavloError {
public:
    GbkUnrepresentable(char32_t codePoint, size_t offset);
    // Invalid UTF-8 at offset (codePoint() is then kInvalidUtf8).
    explicit GbkUnrepresentable(size_t offset);

    static constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;
    char32_t codePoint() const { return m_codePoint; }
    bool invalidUtf8() const { return m_codePoint == kInvalidUtf8; }
    // The character as UTF-8 (empty for invalid UTF-8).
    std::string character() const;
    // Byte offset of the character in the converted text.
    size_t offset() const { return m_offset; }
    // The refusal of a text named by `subject` (UTF-8), e.g. for "目录名称":
    // "目录名称中的字符“😀”(U+1F600)不能用GBK编码保存，请换用其他字符。"
    std::string messageFor(std::string_view subject) const;

private:
    char32_t m_codePoint;
    size_t m_offset;
};

// UTF-8 to GBK bytes; GbkUnrepresentable for the first character GBK cannot
// hold or the first invalid UTF-8 sequence. Nothing is replaced.
std::string utf8ToGbkChecked(std::string_view utf8);

// UTF-8 to GBK with each character GBK cannot hold (an invalid UTF-8 sequence
// counts as U+FFFD) written as what `replace` returns for it (GBK bytes).
std::string utf8ToGbkReplacing(std::string_view utf8, const std::function<std::string(char32_t)>& replace);

// UTF-8 HTML or text to GBK for a web page: a character GBK cannot hold is
// written as a numeric character reference "&#x1F600;", which a browser shows
// as the character (not inside <script> or <style>, where references are not
// read). Invalid UTF-8 bytes become "&#xFFFD;".
std::string utf8ToGbkWithReferences(std::string_view utf8);

// Appends a code point (at most U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);
// Every byte sequence is a GBK character (as iconv's GBK reads it).
bool isValidGbk(std::string_view bytes);

// How a text file's bytes were read.
enum class TextEncoding { Utf8WithBom, Utf16Le, Utf16Be, Utf8, Gbk };

struct DecodedText {
    TextEncoding encoding = TextEncoding::Gbk;
    std::string utf8;
};

// A text file's bytes as UTF-8: a byte order mark decides (UTF-8, UTF-16LE,
// UTF-16BE; the mark is dropped), else bytes that are valid UTF-8 are UTF-8,
// else GBK. Undecodable bytes become U+FFFD.
DecodedText decodeText(std::string_view bytes);

// A name given as bytes in an unknown encoding (a file name): valid UTF-8 is
// taken as UTF-8, else valid GBK as GBK; GbkUnrepresentable (invalid UTF-8,
// at the first byte that is not) when it is neither.
std::string nameBytesToUtf8(std::string_view bytes);
// The same for a message: never fails (bytes neither reads become U+FFFD).
std::string nameBytesShown(std::string_view bytes);
// The same name as GBK: UTF-8 is converted checked, GBK bytes are kept;
// GbkUnrepresentable when it is UTF-8 with a character GBK cannot hold, or
// neither UTF-8 nor GBK.
std::string nameBytesToGbk(std::string_view bytes);

// Number of characters in GBK bytes: a lead byte 0x81..0xFE followed by another
// byte counts as one character.
size_t gbkCharCount(std::string_view gbk);

// Cuts GBK text to at most maxBytes without splitting a double-byte character.
std::string gbkTruncate(std::string_view gbk, size_t maxBytes);

// Literal helper: source files hold UTF-8; stored texts must be GBK.
inline std::string gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

}  // namespace tavlo
