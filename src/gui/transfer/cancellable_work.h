#pragma once
// Long work off the GUI thread that the user may stop: the window takes no
// input (disabled) while a progress box names the step and offers
// "取消". The work reads the cancel flag between its steps and returns what
// it has done so far; whatever it throws is rethrown on the GUI thread.

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <exception>
#include <functional>

namespace tavlo {

// Called on the worker: moves the box to step `value` with its label.
using WorkProgress = std::function<void(size_t value, const QString& label)>;

template <typename T>
T runCancellable(
    QWidget& window, const QString& title, const QString& firstLabel, size_t steps,
    const std::function<T(const std::atomic<bool>& cancel, const WorkProgress& progress)>& work) {
    QProgressDialog box(firstLabel, QStringLiteral("取消"), 0, static_cast<int>(steps), &window);
    box.setObjectName(QStringLiteral("workProgress"));
    box.setWindowTitle(title);
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(400);
    box.setAutoClose(false);
    box.setAutoReset(false);
    std::atomic<bool> cancel{false};
    QObject::connect(&box, &QProgressDialog::canceled, &box, [&cancel] { cancel = true; });

    const bool wasEnabled = window.isEnabled();
    QPointer<QWidget> focus = QApplication::focusWidget();
    window.setEnabled(false);
    // A window of its own: its cancel button stays usable.
    box.setEnabled(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    QPointer<QProgressDialog> guard(&box);
    const WorkProgress progress = [guard](size_t value, const QString& label) {
        QMetaObject::invokeMethod(
            guard,
            [guard, value, label] {
                if (!guard) return;
                guard->setLabelText(label);
                guard->setValue(static_cast<int>(value));
            },
            Qt::QueuedConnection);
    };
    T value{};
    std::exception_ptr error;
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        try {
            value = work(cancel, progress);
        } catch (...) {
            error = std::current_exception();
        }
    }));
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();

    QApplication::restoreOverrideCursor();
    box.hide();
    if (wasEnabled) window.setEnabled(true);
    if (focus) focus->setFocus();
    if (error) std::rethrow_exception(error);
    return value;
}

}  // namespace tavlo
