#pragma once
// How a new entry gets its name, and what any entry name is normalised to.
// All names are GBK bytes.

#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// The name given to an entry without one: "未命名" in GBK.
const std::string& unnamedEntryName();

// Trimmed (bytes up to and including space), line breaks inside turned into
// spaces (a tree text line cannot hold them), empty -> "未命名". Applied on
// rename and before saving.
std::string normaliseEntryName(std::string_view gbk);

// First line whose trimmed text is not empty; CR, LF and CR LF all end lines.
// Empty when there is none.
std::string firstNonBlankLine(std::string_view gbkText);

// A proposed name cut to an entry name: trimmed, at most 80 bytes without
// splitting a double-byte character, ended before the first line break or
// sentence mark (". ; ? !" and the full-width "。；？！"), trimmed again;
// empty -> "未命名". An imported file's name keeps its extension: with
// cutAtMarks off only line breaks end the name.
std::string shapeEntryName(std::string_view gbk, bool cutAtMarks = true);

// Where the name of a new entry comes from.
struct NewEntryNaming {
    bool webSurface = false;     // editor mode "COM": the web surface is shown
    bool blankNewEntry = false;  // "新建目录为空白": the editor is emptied first
    std::string editorText;      // plain text of the rich-text editor
    // Batch import: the file being imported.
    std::optional<std::string> importFileName;  // file name with extension
    bool titleFromFirstLine = false;            // "导入文本文档取第一行为标题"
    std::string importFileText;                 // content of a ".txt" import file
    bool currentPageIsHtm = false;              // the current page path contains ".htm"
    std::string webBodyText;                    // plain text of the loaded web page's body
};

// The shaped name of a new entry.
std::string proposeEntryName(const NewEntryNaming& naming);

}  // namespace tavlo
