/*
 * Builds each transfer GUI test on the real main window. SetUp writes the document that spec()
 * describes into a fresh temporary folder, creates the window with fake prompt, shell, office and
 * media services, installs editing and transfer, and opens the file before any test body runs.
 * TransferPrompts answers file and folder dialogs from queues that a test fills before triggering
 * an action, and it records every file-dialog filter. Subclasses override spec() to supply their
 * own entries, and trigger() fires a menu action by id.
 */
#pragma once
// The real main window with editing and transfer installed, on a small
// document in a scratch folder; file and folder dialogs answer from lists.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "transfer_setup.h"
#include "window_harness.h"

namespace tavlo::test {

// Each dialog call takes one queued answer, oldest first. Once a queue is empty, the dialog
// returns an empty result, the same as a cancelled dialog.
class TransferPrompts : public FakePrompts {
public:
    std::deque<QStringList> fileLists;
    std::deque<QString> folders;
    QStringList filters;  // the filter of every file dialog, in order

    // The filter is recorded before the queue is checked, so a test can see which file dialogs
    // were shown even when it queued no answer for them.
    QStringList openFileNames(const QString&, const QString& filter, const QString&) override {
        filters << filter;
        if (fileLists.empty()) return {};
        QStringList list = fileLists.front();
        fileLists.pop_front();
        return list;
    }
    QString existingFolder(const QString&, const QString&) override {
        if (folders.empty()) return {};
        QString f = folders.front();
        folders.pop_front();
        return f;
    }
};

// Copies the string's bytes without any encoding conversion, so callers must pass text that is
// already GBK or raw bytes.
inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
inline QString qpath(const fs::path& p) {
    return QString::fromStdString(pathToUtf8(p));
}

// The UTF-8 text is converted to GBK before it is wrapped in rich-edit RTF, so the page bytes are
// stored in the document's own encoding. The default depth 0 makes a top-level entry.
inline EntrySpec richEntry(const std::string& name, const std::string& text, int depth = 0) {
    EntrySpec e;
    e.name = name;
    e.depth = depth;
    e.page = bytesOf(richEditRtf(utf8ToGbk(text)));
    return e;
}

// "第一章" with its child "第一节", then "第二章".
inline DocumentSpec threeEntries() {
    DocumentSpec spec;
    spec.entries = {richEntry("第一章", "第一章的正文"), richEntry("第一节", "第一节的正文", 1),
                    richEntry("第二章", "第二章的正文")};
    return spec;
}

class TransferWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_dir = pathFromUtf8(m_root.path().toStdString());
        m_docPath = m_dir / "文书.tdk";
        // The file must exist before the window opens it below. Because spec() is virtual, a
        // subclass's entries are used here instead of threeEntries().
        writeFile(m_docPath, buildDocument(spec()));
        m_window = std::make_unique<TForm1>(PlatformPaths::under(m_dir / "home"),
                                            TForm1::Services{&m_prompts, &m_shell, &m_office, &m_media});
        installEditing(*m_window, m_prompts, m_shell);
        // The returned handle is kept so that tests can reach the installed commands, for example
        // to set a hook on the tidy command.
        m_transfer = installTransfer(*m_window, m_prompts);
        // No LibreOffice run for the Word files of a test.
        m_window->settings().setImportedWordWithoutSearch(true);
        m_window->show();
        ASSERT_TRUE(openAndWait(*m_window, qpath(m_docPath)));
    }
    void TearDown() override {
        // Clears the dirty flag on the current page before the window is destroyed, so an edit
        // made by a test is not treated as pending when the window goes. The null check covers a
        // SetUp that failed before the window was created.
        if (m_window) m_window->controller().setPageDirty(false);
        m_window.reset();
    }
    virtual DocumentSpec spec() const { return threeEntries(); }

    // ASSERT_* only returns from this helper, but it still marks the test as failed. A missing or
    // disabled action therefore fails the test instead of being triggered to no effect.
    void trigger(ActionId id) {
        QAction* a = m_window->actions().action(id);
        ASSERT_NE(a, nullptr) << id.name;
        ASSERT_TRUE(a->isEnabled()) << id.name;
        a->trigger();
    }
    // Entry names in catalogue order, with one "-" per depth level.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        const DocumentController& d = m_window->controller();
        for (size_t i = 0; i < d.entryCount(); ++i)
            out.push_back(std::string(d.catalogue().tree().depth(i), '-') +
                          gbkToUtf8(d.catalogue().tree().name(i)));
        return out;
    }

    QTemporaryDir m_root;
    fs::path m_dir;
    fs::path m_docPath;
    TransferPrompts m_prompts;
    FakeShell m_shell;
    FakeOffice m_office;
    FakeMedia m_media;
    std::unique_ptr<TForm1> m_window;
    Transfer m_transfer;
};

}  // namespace tavlo::test
