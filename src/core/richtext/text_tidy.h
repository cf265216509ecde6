#pragma once
// Plain-text measures and clean-up of text pages (GBK bytes).

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlo {

// Removes hard line breaks and blanks that split Chinese sentences (`datazl`):
// a blank (CR LF, space, full-width space) is dropped after a double-byte
// character, a line break or a blank, except after a sentence end
// (。？；： and "!"), and the heading line keeps its line break.
std::string datazl(std::string_view gbk);

// Editor positions a GBK text occupies (`strsinglelen`): a double-byte
// character and a CR LF pair count one each.
size_t strsinglelen(std::string_view gbk);

// The editor position of a byte offset, and the byte offset where an editor
// position starts (never inside a character or a CR LF pair).
size_t editorPositionOfOffset(std::string_view gbk, size_t byteOffset);
size_t offsetOfEditorPosition(std::string_view gbk, size_t position);

}  // namespace tavlo
