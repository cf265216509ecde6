#pragma once
// The document's notes text: one note per block of lines
//   ".." + title
//   body lines
//   "...."
// with CR LF line ends, GBK.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// A title is one anchor of a page: the pop-up finds it by the coloured run
// around the click, which is cut at a line break.
inline constexpr size_t kMaxNoteTitleBytes = 255;
// The whole notes text of a document.
inline constexpr size_t kMaxNotesTextBytes = 8u << 20;

// Why a note cannot be stored as typed (UTF-8 text for the user), or nothing
// when it can. gbkTitle and gbkBody are the GBK texts; a body line "...."
// would end the note early and a title with a line break could never be
// found again.
std::optional<std::string> noteRefusal(std::string_view notes, std::string_view gbkTitle,
                                       std::string_view gbkBody);

// Adds a note, first removing a note with the same title (its ".." line
// through its "...." line). Title and body must not be empty (the caller
// shows "注释标题和内容都不能为空!"); nullopt then.
std::optional<std::string> addNote(std::string_view notes, std::string_view title, std::string_view body);

// The body of the note with this title: the text between the end of its
// ".." + title line and its "...." line, without the last line end.
std::optional<std::string> findNote(std::string_view notes, std::string_view title);

}  // namespace tavlo
