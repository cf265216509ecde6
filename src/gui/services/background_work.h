#pragma once
// Long file work off the GUI thread: the window is disabled, so it takes no
// input, and keeps painting; a busy box shows after 400 ms. Whatever the
// work throws is rethrown on the GUI thread. The one helper for such work.

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <functional>

namespace tavlo {

template <typename T>
T runInBackground(QWidget* parent, const QString& label, const std::function<T()>& work) {
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setObjectName(QStringLiteral("workProgress"));
    progress.setWindowTitle(QStringLiteral("提示"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(400);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QWidget* window = parent ? parent->window() : nullptr;
    const bool wasEnabled = window && window->isEnabled();
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (window) window->setEnabled(false);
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
    if (window && wasEnabled) window->setEnabled(true);
    if (focus) focus->setFocus();
    if (error) std::rethrow_exception(error);
    return value;
}

}  // namespace tavlo
