#pragma once
// Long file work off the GUI thread: the window is disabled, so it takes no
// input, and keeps painting; a progress box shows after 400 ms. Whatever the
// work throws is rethrown on the GUI thread. runInBackground is work the
// user waits for; runCancellable is work the user may stop with "取消".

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

namespace detail {

// Runs work on a worker thread with `window` disabled and the busy cursor
// shown, running the event loop meanwhile; the focus comes back afterwards.
inline void runWithWindowDisabled(QWidget* window, QProgressDialog& box, const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool wasEnabled = window && window->isEnabled();
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (window) window->setEnabled(false);
    // A window of its own: its cancel button stays usable.
    box.setEnabled(true);
    std::exception_ptr error;
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();
    QApplication::restoreOverrideCursor();
    box.hide();
    if (window && wasEnabled) window->setEnabled(true);
    if (focus) focus->setFocus();
    if (error) std::rethrow_exception(error);
}

}  // namespace detail

template <typename T>
T runInBackground(QWidget* parent, const QString& label, const std::function<T()>& work) {
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setObjectName(QStringLiteral("workProgress"));
    progress.setWindowTitle(QStringLiteral("提示"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(400);
    T value{};
    detail::runWithWindowDisabled(parent ? parent->window() : nullptr, progress, [&] { value = work(); });
    return value;
}

// Called on the worker: moves the box to step `value` with its label.
using WorkProgress = std::function<void(size_t value, const QString& label)>;

// The work reads the cancel flag between its steps and returns what it has
// done so far.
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
    detail::runWithWindowDisabled(&window, box, [&] { value = work(cancel, progress); });
    return value;
}

}  // namespace tavlo
