/*
 * Decodes a text file and stores it as GBK plain text when it can. A GBK file keeps its own bytes,
 * other encodings are converted, and text GBK cannot hold becomes an RTF page in the default
 * format.
 */
#include "import/text_import.h"

#include "richtext/rtf_writer.h"

namespace tavlo {

ImportedText importTextFile(ByteView bytes, const DefaultPageFormat& format) {
    DecodedText decoded = decodeText(asChars(bytes));
    ImportedText text;
    text.encoding = decoded.encoding;
    text.utf8 = std::move(decoded.utf8);
    // The original bytes are stored, never round-tripped through UTF-8.
    if (text.encoding == TextEncoding::Gbk) {
        text.page.assign(bytes.begin(), bytes.end());
        return text;
    }
    try {
        text.page = toBytes(utf8ToGbkChecked(text.utf8));
    } catch (const GbkUnrepresentable&) {
        text.richText = true;
        text.page = toBytes(writeRtf(plainTextPageFromUtf8(text.utf8, format)));
    }
    return text;
}

}  // namespace tavlo
