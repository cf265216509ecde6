// Fuzz target: the page model and both plain texts are sinks of one RTF
// interpreter, so for any input they must give the same text: the model's text
// equals the UTF-8 plain text, and the GBK plain text is that text in GBK.
// Nothing may grow beyond a fixed multiple of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "richtext/rtf_plain_text.h"
#include "richtext/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    const tavlo::RichDocument doc = tavlo::parseRtf(rtf);
    const std::string utf8 = tavlo::rtfPlainTextUtf8(rtf);
    if (doc.plainText() != utf8) __builtin_trap();
    const std::string gbk = tavlo::rtfPlainText(rtf);
    if (gbk != tavlo::utf8ToPlainTextGbk(tavlo::rtfPlainTextUtf8(rtf, "\r\n"))) __builtin_trap();

    // One input byte gives at most three UTF-8 bytes (a Latin byte) and at
    // most eight GBK bytes (the reference "&#NNNNN;" for it).
    if (utf8.size() > 3 * size || gbk.size() > 8 * size) __builtin_trap();
    // Every paragraph and inline takes input bytes of its own; picture data
    // is at most the bytes it was written in.
    size_t items = doc.paragraphs.size(), pictureBytes = 0;
    for (const auto& p : doc.paragraphs) {
        items += p.inlines.size();
        for (const auto& in : p.inlines)
            if (in.picture) pictureBytes += in.picture->data.size();
    }
    if (items > size || pictureBytes > size) __builtin_trap();
    return 0;
}
