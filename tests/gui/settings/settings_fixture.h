#pragma once
// The real main window (editing and the settings installed, with its shell)
// on a scratch home folder; restart() builds it again from the same
// settings files, as the next run of the program would.

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <memory>

#include "app_shell.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "program_settings_dialog.h"
#include "settings_setup.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo::test {

class SettingsPrompts : public FakePrompts {
public:
    QStringList folders;  // the folder every file dialog started in
    QString openFileName(const QString& title, const QString& filter, const QString& folder) override {
        folders << folder;
        return FakePrompts::openFileName(title, filter, folder);
    }
};

inline QString qpath(const fs::path& p) {
    return QString::fromStdString(pathToUtf8(p));
}

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_dir = pathFromUtf8(m_root.path().toStdString());
        start();
    }
    void TearDown() override { stop(); }

    void start() {
        m_floating = std::make_unique<FloatingWindow>();
        m_window = std::make_unique<TForm1>(PlatformPaths::under(m_dir / "home"),
                                            TForm1::Services{&m_prompts, &m_shell, &m_office, &m_media});
        installEditing(*m_window, m_prompts, m_shell);
        installProgramSettings(*m_window, m_prompts);
        m_appShell = new AppShell(*m_window, *m_floating, qpath(m_dir / "tavlo"));
        m_appShell->start(ShellStart::Editor);
        m_window->resize(1000, 700);
        m_window->show();
    }
    void stop() {
        if (!m_window) return;
        if (m_window->controller().hasDocument()) m_window->controller().setPageDirty(false);
        m_window->hide();
        m_window.reset();
        m_floating.reset();
    }
    // The next run of the program on the same settings files.
    void restart() {
        stop();
        start();
    }

    ProgramSettingsDialog* openDialog() {
        QAction* a = m_window->actions().action(act::SettingsProgram);
        if (!a || !a->isEnabled()) return nullptr;
        a->trigger();
        return m_window->findChild<ProgramSettingsDialog*>();
    }
    // "确定"; true when the dialog closed.
    bool confirm(ProgramSettingsDialog* dialog) {
        QPointer<ProgramSettingsDialog> alive(dialog);
        dialog->confirm();
        waitUntil([&] { return !alive || !alive->isVisible(); }, 2000);
        const bool closed = !alive || !alive->isVisible();
        settle(50);
        return closed;
    }
    template <class W>
    W* field(QWidget* dialog, const char* name) {
        return dialog->findChild<W*>(QString::fromLatin1(name));
    }
    fs::path workspace() const { return m_window->workspace().root(); }

    QTemporaryDir m_root;
    fs::path m_dir;
    SettingsPrompts m_prompts;
    FakeShell m_shell;
    FakeOffice m_office;
    FakeMedia m_media;
    std::unique_ptr<FloatingWindow> m_floating;
    std::unique_ptr<TForm1> m_window;
    AppShell* m_appShell = nullptr;
};

}  // namespace tavlo::test
