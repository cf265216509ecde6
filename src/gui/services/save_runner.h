#pragma once
// The one way the window writes its document: "保存(&S)", "另存为(&A)",
// closing, the recent menu, packaging and the upgrade page all come here.
// The GUI thread prepares the save (the controller stores the edited page
// and takes a snapshot), the writer runs off the GUI thread while the window
// takes no input (disabled, with a progress box after a short delay), and
// the result is committed back on the GUI thread.

#include <QString>
#include <QWidget>
#include <functional>

#include "background_work.h"
#include "controller/document_controller.h"
#include "pending_messages.h"
#include "platform_services.h"
#include "store/save_job.h"

namespace tavlo {

class SaveRunner {
public:
    SaveRunner(DocumentController& document, QWidget& window, UserPrompts& prompts, PendingMessages& messages)
        : m_document(document), m_window(window), m_prompts(prompts), m_messages(messages) {}

    // Writes and returns the committed result; tells the user of a refusal
    // (the system's text for its reason) or a failure (the numbered error
    // report, the details in the error log).
    SaveResult save(SaveRequest request);

    // Writer work that needs the whole session (an e-book payload, an
    // upgrade file), off the GUI thread with the window disabled; what it
    // throws is rethrown here.
    template <typename T>
    T writeExclusively(const QString& label, const std::function<T(DocumentSession&)>& work) {
        DocumentSession& session = m_document.beginExclusiveWrite();
        struct End {
            DocumentController& d;
            ~End() { d.endExclusiveWrite(); }
        } end{m_document};
        return runInBackground<T>(&m_window, label, [&] { return work(session); });
    }

    // The notice of a refused or failed result (nothing for a success).
    void report(const SaveResult& result);

private:
    DocumentController& m_document;
    QWidget& m_window;
    UserPrompts& m_prompts;
    PendingMessages& m_messages;
};

}  // namespace tavlo
