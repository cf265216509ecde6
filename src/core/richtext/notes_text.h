#pragma once
// The document's notes text: one note per block of lines
//   ".." + title
//   body lines
//   "...."
// with CR LF line ends, GBK.

#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// Adds a note, first removing a note with the same title (its ".." line
// through its "...." line). Title and body must not be empty (the caller
// shows "注释标题和内容都不能为空!"); nullopt then.
std::optional<std::string> addNote(std::string_view notes, std::string_view title, std::string_view body);

// The body of the note with this title: the text between the end of its
// ".." + title line and its "...." line, without the last line end.
std::optional<std::string> findNote(std::string_view notes, std::string_view title);

}  // namespace tavlo
