#pragma once
// One search of the open document on a worker thread. Hits, progress and the
// end arrive as signals on the GUI thread while the search goes on; a job
// that is cancelled or replaced reports nothing more.

#include <QObject>
#include <memory>
#include <stop_token>

#include "search/document_search.h"

namespace tavlo {

class SearchJob : public QObject {
    Q_OBJECT
public:
    explicit SearchJob(QObject* parent = nullptr);
    ~SearchJob() override;

    // Starts a search of the snapshot; a running one is cancelled first.
    // The cache is shared with the worker and may be used by later jobs.
    void start(search::SearchSnapshot snapshot, search::SearchRequest request,
               std::shared_ptr<search::PageTextCache> cache);
    // Stops the running search; finished() still follows with Cancelled.
    void cancel();
    bool running() const { return m_running; }
    // Waits for the worker of the running search, if any (tests, shutdown).
    void wait();

Q_SIGNALS:
    void hitFound(const tavlo::search::SearchHit& hit);
    void progress(qulonglong done, qulonglong total);
    void finished(const tavlo::search::SearchOutcome& outcome);

private:
    struct Run;
    std::shared_ptr<Run> m_run;
    bool m_running = false;
};

}  // namespace tavlo
