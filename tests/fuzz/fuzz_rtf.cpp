// Fuzz target: the RTF reader, the writer on what it read, the JPEG decoder
// and the fast plain-text extractor must survive any input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "richtext/picture_decode.h"
#include "richtext/rtf_plain_text.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    (void)tavlo::rtfPlainText(rtf);
    const tavlo::RichDocument doc = tavlo::parseRtf(rtf);
    // Pictures are decoded where the core can: a forged JPEG must fail cleanly.
    for (const auto& p : doc.paragraphs)
        for (const auto& in : p.inlines)
            if (in.picture && in.picture->format == tavlo::PictureFormat::Jpeg) {
                tavlo::RgbImage image;
                (void)tavlo::decodeJpeg(in.picture->data, image);
            }
    const std::string written = tavlo::writeRtf(doc);
    // What the writer produced must read back to the same model.
    if (!(tavlo::parseRtf(written) == doc)) __builtin_trap();
    return 0;
}
