#pragma once
// A text file (".txt") as the page a batch import stores. The file is read
// in its own encoding: a byte order mark (UTF-8, UTF-16LE, UTF-16BE), else
// UTF-8 when the bytes are valid UTF-8, else GBK. Text that GBK holds whole
// becomes a plain-text page in GBK (a GBK file keeps its bytes as they are);
// text with characters GBK cannot hold becomes a rich-text page, RTF with
// those characters as \uN, so none of them turns into '?'.

#include <string>

#include "common/bytes.h"
#include "common/gbk.h"
#include "richtext/page_format.h"

namespace tavlo {

struct ImportedText {
    TextEncoding encoding = TextEncoding::Gbk;
    bool richText = false;  // page is RTF
    Bytes page;             // GBK text, or RTF
    std::string utf8;       // the text as read
};

// `format` is the document's default page formatting, given to the text of a
// rich-text page.
ImportedText importTextFile(ByteView bytes, const DefaultPageFormat& format = {});

}  // namespace tavlo
