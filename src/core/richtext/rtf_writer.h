#pragma once
// RTF writer: the rich document model as RTF that a Windows rich-edit control
// loads: \ansicpg936, GBK text as \'xx escapes (\uN for characters GBK cannot
// hold), fonts with their \fcharset, and a colour table holding every colour
// exactly, link colours included.

#include <string>

#include "richtext/rich_document.h"

namespace tavlo {

std::string writeRtf(const RichDocument& doc);

// Hex digits of a picture as the \pict data is written (upper case, no
// separators).
std::string hexUpper(ByteView bytes);

}  // namespace tavlo
