/*
 * Builds name-completion functions and runs the save dialog in a loop until the user cancels,
 * picks a name completion leaves unchanged or that is new, or agrees to overwrite an existing one.
 */
#include "save_target.h"

#include <QFileInfo>

namespace tavlo {

NameCompletion appendUnlessEndsWith(const QString& extension) {
    return [extension](const QString& typed) {
        // Case-insensitive, so "a.TDK" stays as typed while "a" becomes "a.tdk".
        return typed.endsWith(extension, Qt::CaseInsensitive) ? typed : typed + extension;
    };
}

NameCompletion appendWhenNoSuffix(const QString& extension) {
    return [extension](const QString& typed) {
        // Any suffix counts: "a.txt" stays as typed, "a" becomes "a.tdk".
        return QFileInfo(typed).suffix().isEmpty() ? typed + extension : typed;
    };
}

QString chooseSaveTarget(UserPrompts& prompts, const QString& title, const QString& filter,
                         const QString& folder, const NameCompletion& complete) {
    QString start = folder;
    for (;;) {
        const QString typed = prompts.saveFileName(title, filter, start);
        if (typed.isEmpty()) return {};
        const QString target = complete ? complete(typed) : typed;
        // The dialog asked about the typed name already.
        if (target == typed || !QFileInfo::exists(target)) return target;
        if (prompts.ask(QStringLiteral("提示"),
                        QStringLiteral("文件\"") + target + QStringLiteral("\"已存在，是否覆盖?"),
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            return target;
        // After "No", the dialog reopens in the completed name's folder.
        start = QFileInfo(target).absolutePath();
    }
}

}  // namespace tavlo
