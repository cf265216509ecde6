/*
 * Turns an ImportJobResult into the message shown at the end of a batch import. It gives the count
 * of stored files, then up to kListedFiles skipped files, each with its name and the reason from
 * skipReasonText, then a count of the rest.
 */
#include "import_report.h"

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

namespace {

// A long list is cut: the box must still fit on the screen.
constexpr size_t kListedFiles = 30;

QString shownName(const fs::path& file) {
    // Only the file name is shown, passed through nameBytesShown, not the full path.
    return QString::fromStdString(nameBytesShown(pathToUtf8(file.filename())));
}

}  // namespace

QString skipReasonText(const SkippedFile& skipped) {
    switch (skipped.reason) {
        case SkipReason::UnknownKind:
            return QStringLiteral("不支持的文件类型");
        case SkipReason::Unreadable:
            return QStringLiteral("文件不存在或不能读取");
        case SkipReason::TooLarge:
            return QStringLiteral("文件太大(超过2GB)");
        case SkipReason::Refused:
            // The refusal carries its own message, read as UTF-8.
            return QString::fromUtf8(skipped.message.c_str());
        case SkipReason::CatalogueFull:
            // The fixed catalogue limit is shown here, not the room the job was given.
            return QStringLiteral("已达到最大目录数%1").arg(Catalogue::kMaxEntries);
        case SkipReason::Failed:
            break;
    }
    return QStringLiteral("导入失败");
}

QString importReportText(const ImportJobResult& result) {
    // An empty QString means there is nothing to report.
    if (result.skipped.empty() && !result.cancelled) return {};
    QString text = result.cancelled ? QStringLiteral("导入已取消，已导入%1个文件。").arg(result.stored.size())
                                    : QStringLiteral("已导入%1个文件。").arg(result.stored.size());
    if (result.skipped.empty()) return text;
    text += QStringLiteral("\n以下%1个文件没有导入：").arg(result.skipped.size());
    for (size_t i = 0; i < result.skipped.size() && i < kListedFiles; ++i) {
        const SkippedFile& s = result.skipped[i];
        // A refusal's own text names the file already.
        text += QLatin1Char('\n') + (s.reason == SkipReason::Refused
                                         ? skipReasonText(s)
                                         : shownName(s.file) + QStringLiteral("：") + skipReasonText(s));
    }
    // With 45 skipped files, 30 are listed and the last line counts the other 15.
    if (result.skipped.size() > kListedFiles)
        text += QStringLiteral("\n……另有%1个文件").arg(result.skipped.size() - kListedFiles);
    return text;
}

}  // namespace tavlo
