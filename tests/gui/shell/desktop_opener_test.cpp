// Compiled help and program pages handed to the desktop's opener, run as a
// real process: its exit status decides whether the user hears of a failure.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "common/file_io.h"
#include "gui_fakes.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// The values follow the entry order in openerSpec, so each one serves directly as the entry number
// passed to selectEntry.
enum Fixture : int { Text, Chm, Program };

// Copies the string's characters without its terminating zero.
Bytes bytesOf(const char* s) {
    return Bytes(s, s + std::char_traits<char>::length(s));
}

// Three entries: a rich-text page, then two pages that carry a file name in nameBlock. The tests
// expect the opened paths to end in helpfile.chm and program.exe.
test::DocumentSpec openerSpec() {
    test::DocumentSpec spec;
    auto entry = [&](const char* name, uint8_t kind, Bytes page, const char* fileName) {
        test::EntrySpec e;
        e.name = name;
        e.pageKind = kind;
        e.page = std::move(page);
        e.nameBlock = fileName;
        spec.entries.push_back(std::move(e));
    };
    entry("文本", 0, bytesOf(test::richEditRtf("text").c_str()), "");
    entry("帮助文件", 5, bytesOf("ITSF"), "helpfile");
    entry("程序", 6, bytesOf("MZ"), "program");
    return spec;
}

class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_docPath = m_root.filePath(QStringLiteral("外部.tdk"));
        writeFile(pathFromUtf8(m_docPath.toStdString()), test::buildDocument(openerSpec()));
        m_log = m_root.filePath(QStringLiteral("opened.txt"));
    }
    // Closes the window explicitly if a test created one; tests that never call startWindow leave
    // it null.
    void TearDown() override {
        if (!m_window) return;
        m_window->close();
        m_window.reset();
    }
    // An opener that notes its argument, takes a moment and exits with code.
    void startWindow(int exitCode) {
        const QString opener = m_root.filePath(QStringLiteral("opener.sh"));
        QFile f(opener);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nsleep 0.3\nexit %2\n").arg(m_log).arg(exitCode).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The window gets this shell among its services, so selecting the help or program entry
        // goes through the script.
        m_shell = makeDesktopShell(opener);
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            TForm1::Services{&m_prompts, m_shell.get(), &m_office, &m_media});
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath));
    }
    // Returns an empty list when the log does not exist yet, that is, before the opener has run.
    QStringList openedFiles() {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_root;
    QString m_docPath;
    QString m_log;
    test::FakePrompts m_prompts;
    test::FakeOffice m_office;
    test::FakeMedia m_media;
    std::unique_ptr<ShellService> m_shell;
    std::unique_ptr<TForm1> m_window;
};

TEST_F(DesktopOpenerTest, AnOpenerThatFailsIsReportedAfterItExits) {
    startWindow(3);  // xdg-open's "no method available"
    for (int entry : {Chm, Program}) {
        SCOPED_TRACE(entry);
        m_prompts.notices.clear();
        QElapsedTimer timer;
        timer.start();
        m_window->selectEntry(entry);
        // Selecting does not wait for the opener.
        EXPECT_LT(timer.elapsed(), 250);
        EXPECT_TRUE(m_prompts.notices.isEmpty());
        // The notice arrives only after the script exits, so the wait allows up to 5 s.
        ASSERT_TRUE(waitUntil([&] { return !m_prompts.notices.isEmpty(); }, 5000));
        EXPECT_EQ(m_prompts.notices, QStringList{QStringLiteral("可执行文件出现错误，不能打开!")});
    }
    const QStringList opened = openedFiles();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("helpfile.chm")));
    EXPECT_TRUE(opened[1].endsWith(QStringLiteral("program.exe")));
}

TEST_F(DesktopOpenerTest, AnOpenerThatSucceedsShowsNothing) {
    startWindow(0);
    m_window->selectEntry(Chm);
    // The log line shows the script has started. settle(600) then runs past its 0.3 s sleep and
    // exit, giving any notice time to arrive.
    ASSERT_TRUE(waitUntil([&] { return openedFiles().size() == 1; }, 5000));
    test::settle(600);
    EXPECT_TRUE(m_prompts.notices.isEmpty()) << m_prompts.notices.join('|').toStdString();
}

TEST_F(DesktopOpenerTest, AMissingOpenerIsAFailure) {
    auto shell = makeDesktopShell(m_root.filePath(QStringLiteral("no-such-opener")));
    // Stays empty until the callback runs, which lets waitUntil tell "no verdict yet" apart from a
    // failure.
    std::optional<bool> verdict;
    shell->openAndReport(m_docPath, [&](bool ok) { verdict = ok; });
    ASSERT_TRUE(waitUntil([&] { return verdict.has_value(); }, 5000));
    EXPECT_FALSE(*verdict);
}

}  // namespace
}  // namespace tavlo
