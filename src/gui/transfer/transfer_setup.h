#pragma once
// Puts import and export into the main window: "批量导入文档(&P)",
// "批量导入文件夹(&U)", "合并导入文件(&T)", "导成文本文件(&D)",
// "导出为EPUB电子书", and the catalogue's "导出目录(&L)", "目录另存为文书",
// "整理全部文档(&Q)", "整理当前目录下文档(&P)" and "当前目录下文档->纯文本(&T)".

#include "platform_services.h"

namespace tavlo {

class WindowParts;
class BatchImportCommand;
class MergeCommand;
class ExportCommands;
class TidyCommand;

// Owned by the window.
struct Transfer {
    BatchImportCommand* import = nullptr;
    MergeCommand* merge = nullptr;
    ExportCommands* exports = nullptr;
    TidyCommand* tidy = nullptr;
};

Transfer installTransfer(WindowParts& window, UserPrompts& prompts);

}  // namespace tavlo
