#pragma once
// RTF reader: walks RTF bytes and reports content with its formatting to a
// sink. It reads what rich-edit controls, word processors and LibreOffice
// write; whatever it does not know it skips, and broken input yields as much
// content as can be recovered, never more memory than the input allows.

#include <string_view>

#include "richtext/rich_document.h"

namespace tavlo {

class RtfSink {
public:
    virtual ~RtfSink() = default;
    virtual void text(std::string_view utf8, const CharFormat& format) = 0;
    virtual void tab(const CharFormat& format) = 0;
    virtual void lineBreak(const CharFormat& format) = 0;
    virtual void picture(Picture&& picture, const CharFormat& format) = 0;
    // \par or \cell: the paragraph that holds the content since the last end.
    virtual void paragraphEnd(ParaEnd end, const ParaFormat& format) = 0;
    // \row: the row that the last \cell closed.
    virtual void rowEnd(const TableRow& row) = 0;
    // End of input; format is the paragraph format of the unterminated last
    // paragraph, if there is content after the last end.
    virtual void documentEnd(const ParaFormat& format) = 0;
};

void readRtf(std::string_view rtf, RtfSink& sink);

// Reads RTF into the rich document model.
RichDocument parseRtf(std::string_view rtf);

// Fills pixelWidth/pixelHeight from the picture's own header (DIB, PNG, JPEG,
// bitmap); leaves them 0 when the data is not a valid picture of its format.
void readPictureSize(Picture& picture);

}  // namespace tavlo
