#pragma once
// Long file work off the GUI thread: a modal busy box keeps the window
// painting and holds back every edit until the work is done. Whatever the
// work throws is rethrown on the GUI thread.

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>

namespace tavlo {

template <typename T>
T runInBackground(QWidget* parent, const QString& label, const std::function<T()>& work) {
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setObjectName(QStringLiteral("ebookProgress"));
    progress.setWindowTitle(QStringLiteral("提示"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(400);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    T value{};
    std::exception_ptr error;
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        try {
            value = work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();
    QApplication::restoreOverrideCursor();
    progress.reset();
    if (error) std::rethrow_exception(error);
    return value;
}

}  // namespace tavlo
