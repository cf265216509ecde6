/*
 * Runs search::runSearch on the Qt thread pool and relays its callbacks to the GUI thread as
 * signals. Each start() creates a new Run that holds the stop source and the future. Every queued
 * report carries the Run it came from and is delivered only while that Run is still m_run, so
 * after a restart the old run's late reports are dropped. m_running is set by start() and cleared
 * only when a finish report is delivered.
 */
#include "search_job.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tavlo {

// What the worker and the GUI share for one search.
struct SearchJob::Run {
    std::stop_source stop;
    QFuture<void> future;
};

SearchJob::SearchJob(QObject* parent) : QObject(parent) {
    // Registration lets these types travel as arguments of queued signals.
    qRegisterMetaType<search::SearchHit>("tavlo::search::SearchHit");
    qRegisterMetaType<search::SearchOutcome>("tavlo::search::SearchOutcome");
}

SearchJob::~SearchJob() {
    // The worker is stopped and waited for so that it does not outlive the job.
    cancel();
    wait();
}

void SearchJob::start(search::SearchSnapshot snapshot, search::SearchRequest request,
                      std::shared_ptr<search::PageTextCache> cache) {
    // The previous worker is only asked to stop, not waited for; it may still be running, with the
    // same cache, while the new one starts.
    cancel();
    auto run = std::make_shared<Run>();
    m_run = run;
    m_running = true;
    QPointer<SearchJob> self(this);
    // Reports reach the GUI thread queued; one from a replaced run is dropped.
    auto post = [self, run](auto deliver) {
        QMetaObject::invokeMethod(
            self.data() ? static_cast<QObject*>(self.data()) : qApp,
            [self, run, deliver] {
                if (self && self->m_run == run) deliver(*self);
            },
            Qt::QueuedConnection);
    };
    run->future = QtConcurrent::run([snapshot = std::move(snapshot), request = std::move(request), cache,
                                     stop = run->stop.get_token(), post] {
        search::SearchCallbacks callbacks;
        callbacks.stop = stop;
        callbacks.hit = [&](const search::SearchHit& hit) {
            post([hit](SearchJob& job) { Q_EMIT job.hitFound(hit); });
        };
        callbacks.progress = [&](size_t done, size_t total) {
            post([done, total](SearchJob& job) { Q_EMIT job.progress(done, total); });
        };
        search::SearchOutcome outcome;
        try {
            // An exception from the search still produces an outcome, so finished is emitted and
            // m_running is cleared.
            outcome = search::runSearch(snapshot, request, callbacks, cache.get());
        } catch (const std::exception&) {
            // A document that cannot be read at all: nothing found.
            outcome.status = search::SearchStatus::NotFound;
        }
        post([outcome = std::move(outcome)](SearchJob& job) {
            // Cleared on the GUI thread, so running() stays true until the end of the current run
            // has been delivered.
            job.m_running = false;
            Q_EMIT job.finished(outcome);
        });
    });
}

void SearchJob::cancel() {
    if (!m_run) return;
    // Only requests a stop; running() stays true until the finish report arrives.
    m_run->stop.request_stop();
}

void SearchJob::wait() {
    // Waits only for the latest run, not for a worker it replaced.
    if (m_run) m_run->future.waitForFinished();
}

}  // namespace tavlo
