#pragma once
// Taking content out of a document: the text export ("导成文本文件"), the
// catalogue export ("导出目录"), a sub-tree saved as a document of its own
// ("目录另存为文书"), and the copy and paste of a sub-tree through the paste
// buffer file "copytvfile.da".
//
// Output files are written beside their target and moved into place when
// complete, so a failed export never leaves half a file under the name.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/error.h"

namespace tavlo {

namespace fs = std::filesystem;

class Catalogue;
class DocumentSession;

// An export refused with one of the system's messages (UTF-8).
class ExportRefused : public TavloError {
public:
    using TavloError::TavloError;
};

// The name of the paste buffer in the temporary workspace.
inline constexpr const char* kPasteBufferName = "copytvfile.da";

// Every rich-text page in catalogue order, each headed by its entry name
// (name and CR LF cut to 50 bytes), as GBK plain text. Refuses an empty
// catalogue ("没数据可导出!") and a read-only document
// ("当前文件要处于可修改模式下才可导出文件!").
void exportText(const DocumentSession& session, const fs::path& out);

// The catalogue as tree text: one tab per depth level, CR LF, GBK.
void exportTree(const Catalogue& catalogue, const fs::path& out);

// The entry at index with its descendants as a new document file (the
// document's passwords kept).
void saveSubtree(DocumentSession& session, size_t index, const fs::path& out);

// "复制目录": the entry at index with its descendants into the paste buffer.
void copySubtree(DocumentSession& session, size_t index, const fs::path& buffer);

// "粘贴目录": merges the paste buffer and moves its first entry before the
// entry at `before` (nothing: left at the end). Returns the pasted entry's
// index. The caller deletes the buffer once the paste is kept. Throws
// TavloError when there is no buffer (the program then does nothing).
size_t pasteSubtree(DocumentSession& session, std::optional<size_t> before, const fs::path& buffer);

}  // namespace tavlo
