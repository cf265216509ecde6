// The window's state objects that need no document: deferred notices, the
// instance hand-over, the history, and the size rules of the picture buttons.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include "gui_fakes.h"
#include "instance_channel.h"
#include "page_history.h"
#include "pending_messages.h"
#include "picture_zoom.h"
#include "common/file_io.h"
#include "import/import_refused.h"
#include "settings/line_file.h"
#include "store/document_session.h"
#include "workspace/error_log.h"

namespace tavlo {
namespace {

using test::FakePrompts;
using test::waitUntil;

// The two posts replace each other: only BadFormat, the last one, is shown. It appears no sooner
// than kDelayMs, less 50 ms of timer slack, and afterwards the pending code is back to 0.
TEST(PendingMessages, OnlyTheLastPostIsShownAfterTheDelay) {
    FakePrompts prompts;
    PendingMessages messages(prompts);
    QElapsedTimer clock;
    clock.start();
    messages.post(MessageCode::Tampered);
    messages.post(MessageCode::BadFormat);
    // Nothing is shown while the posting operation is still running.
    EXPECT_TRUE(prompts.notices.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !prompts.notices.isEmpty(); }, 3000));
    EXPECT_GE(clock.elapsed(), PendingMessages::kDelayMs - 50);
    EXPECT_EQ(prompts.notices, QStringList{QStringLiteral("文件格式错误！")});
    EXPECT_EQ(messages.pendingCode(), 0);
    // One-shot: no second notice follows.
    QTest::qWait(800);
    EXPECT_EQ(prompts.notices.size(), 1);
}

// Only WrongOpenPassword asks for the main window to close. Unknown code 99 shows the placeholder
// text, and the close count stays at 1.
TEST(PendingMessages, WrongOpenPasswordClosesTheWindowAndUnknownCodesShowPlaceholder) {
    FakePrompts prompts;
    PendingMessages messages(prompts);
    QSignalSpy close(&messages, &PendingMessages::closeMainWindowRequested);
    messages.post(MessageCode::WrongOpenPassword);
    ASSERT_TRUE(waitUntil([&] { return prompts.notices.size() == 1; }, 3000));
    EXPECT_EQ(prompts.notices[0], QStringLiteral("输入密码错误!!!"));
    EXPECT_EQ(close.count(), 1);

    messages.post(static_cast<uint8_t>(99));
    ASSERT_TRUE(waitUntil([&] { return prompts.notices.size() == 2; }, 3000));
    EXPECT_EQ(prompts.notices[1], QStringLiteral("wvty"));
    EXPECT_EQ(close.count(), 1);
}

// A nonzero code such as 72 puts "异常A72" in front of the contact text, while code 0 leaves the
// prefix out. Once a log path is set, the notice names the log instead of giving the detail. The
// log then holds kErrorLogHead + 1 lines.
TEST(PendingMessages, ErrorReportIsImmediateAndNumbered) {
    FakePrompts prompts;
    PendingMessages messages(prompts);
    messages.showError(72, QStringLiteral("解包"), "inflate returned -3", QStringLiteral("网页.htm"));
    ASSERT_EQ(prompts.notices.size(), 1);
    EXPECT_TRUE(prompts.notices[0].startsWith(QStringLiteral("异常A72，请与软件作者联系!E-mail:")));
    // No log: the notice ends with what it was told to show; the detail is not in it.
    EXPECT_TRUE(prompts.notices[0].endsWith(QStringLiteral("\r\n网页.htm")));

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tvdkerror.txt"));
    messages.setErrorLog(pathFromUtf8(log.toStdString()));
    messages.showError(0, QStringLiteral("保存"), "short write");
    EXPECT_TRUE(prompts.notices[1].startsWith(QStringLiteral("请与软件作者联系!E-mail:")));
    EXPECT_TRUE(prompts.notices[1].endsWith(QStringLiteral("详细情况已记入 ") + log));
    EXPECT_FALSE(prompts.notices[1].contains(QStringLiteral("short write")));
    ASSERT_EQ(LineFile::read(pathFromUtf8(log.toStdString())).size(), kErrorLogHead + 1);
}

// Each case throws and the catch compares failureText with the expected words. A case whose fail
// did not throw would check nothing.
TEST(PendingMessages, FailuresAreSaidInTheUsersWords) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString shown;
    } cases[] = {
        {"a refusal with its own text", [] { throw ImportRefused("不能导入“a.md”：不支持的文件类型"); },
         QStringLiteral("不能导入“a.md”：不支持的文件类型")},
        {"a message code", [] { throw FormatError("bad marker", MessageCode::BadFormat); },
         QStringLiteral("文件格式错误！")},
        {"a save refusal", [] { throw SaveRefused(SaveRefusal::TargetIsFolder); },
         QStringLiteral("保存的文件名是一个文件夹，请另选文件名!")},
        {"anything else", [] { throw std::runtime_error("vector::_M_range_check"); },
         QStringLiteral("导入文件失败!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fail();
        } catch (const std::exception& e) {
            EXPECT_EQ(PendingMessages::failureText(QStringLiteral("导入文件"), e), c.shown);
        }
    }
}

TEST(InstanceChannel, SecondStartHandsItsEntryTitleToTheFirst) {
    QTemporaryDir runtime;
    const QString socket = InstanceChannel::socketPath(runtime.path(), "/home/u/书/a.tdk");
    // Nobody listens yet: the second start goes on as the first.
    EXPECT_FALSE(InstanceChannel::handOver(socket, QStringLiteral("x"), 300));

    InstanceChannel first;
    ASSERT_TRUE(first.listen(socket));
    QStringList titles;
    QObject::connect(&first, &InstanceChannel::handedOver, [&](const QString& t) { titles << t; });

    // The hand-over blocks for the acknowledgement, so the listener runs in
    // its own thread here as it would in its own process.
    QThread thread;
    // The lambda runs in the new thread. Its result is posted back to qApp, so titles is only
    // appended to on the main thread. Two handed-over titles plus this marker make the three
    // entries the wait expects.
    InstanceChannel::connect(&thread, &QThread::started, [&] {
        const bool a = InstanceChannel::handOver(socket, QStringLiteral("第二章"));
        const bool b = InstanceChannel::handOver(socket, QString());
        QMetaObject::invokeMethod(qApp, [a, b, &titles] { titles << (a && b ? "both" : "failed"); });
    });
    thread.start();
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 3; }, 5000)) << titles.join(',').toStdString();
    thread.quit();
    thread.wait();
    EXPECT_EQ(titles[0], QStringLiteral("第二章"));
    EXPECT_EQ(titles[1], QString());  // no title: the window only comes forward
    EXPECT_EQ(titles[2], QStringLiteral("both"));
}

TEST(InstanceChannel, StaleSocketFileIsTakenOver) {
    QTemporaryDir runtime;
    const QString socket = InstanceChannel::socketPath(runtime.path(), "doc.tdk");
    // A plain file left at the socket path must not stop listen from succeeding.
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceChannel channel;
    EXPECT_TRUE(channel.listen(socket));
}

TEST(InstanceChannel, EverySpellingOfADocumentsPathNamesTheSameInstance) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("书/章"));
    const QString file = root.filePath(QStringLiteral("书/文书.tdk"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::link(file, root.filePath(QStringLiteral("链接.tdk"))));
    // Four spellings name one file: absolute, through "章/..", through a symbolic link, and
    // relative to the working directory set to 书 below.
    const QString spellings[] = {file, root.filePath(QStringLiteral("书/章/../文书.tdk")),
                                 root.filePath(QStringLiteral("链接.tdk")), QStringLiteral("文书.tdk")};
    const QString before = QDir::currentPath();
    QDir::setCurrent(root.filePath(QStringLiteral("书")));
    std::set<std::string> names;
    for (const QString& path : spellings) {
        SCOPED_TRACE(path.toStdString());
        const std::string args = path.toStdString() + " 第二章";
        const CommandLine command = splitCommandLine(args);
        ASSERT_EQ(command.kind, StartKind::Document);
        names.insert(windowClassName("/usr/bin/tavlo", instanceArguments(command, args)));
    }
    // The working directory is restored before the check, so later tests see the original one.
    QDir::setCurrent(before);
    EXPECT_EQ(names.size(), 1u);
    // Another document is another instance.
    const std::string other = root.filePath(QStringLiteral("另一个.tdk")).toStdString();
    // Because the file was never created, its path cannot be resolved and is returned unchanged.
    EXPECT_EQ(instanceArguments(splitCommandLine(other), other), other) << "a file that does not exist stays as given";
}

TEST(PageHistory, BackAndForwardStopAtTheEnds) {
    PageHistory h;
    // reset sets the starting page; at the start there is nothing to go back to.
    h.reset(0);
    EXPECT_EQ(h.back(), std::nullopt);
    h.push(3);
    h.push(5);
    EXPECT_EQ(h.forward(), std::nullopt);
    EXPECT_EQ(h.back(), 3);
    EXPECT_EQ(h.back(), 0);
    EXPECT_EQ(h.back(), std::nullopt);
    EXPECT_EQ(h.forward(), 3);
    // A new page drops the forward part.
    h.push(7);
    EXPECT_EQ(h.forward(), std::nullopt);
    EXPECT_EQ(h.back(), 3);
}

TEST(PageHistory, FullHistoryKeepsTheNewestPages) {
    PageHistory h;
    h.reset(0);
    // After 10010 pushes only kCapacity pages remain. One step back from the newest page, 10010,
    // gives 10009.
    for (int i = 1; i <= 10010; ++i) h.push(i);
    EXPECT_EQ(h.size(), PageHistory::kCapacity);
    EXPECT_EQ(h.back(), 10009);
}

TEST(PictureZoom, ButtonSizes) {
    // Enlarge and Reduce move by the same step: 101 changes by 20 and 50 by 10 either way. Fit
    // uses one whole percentage for both sides. For example, 3000x1000 in 800 gives 800/3000,
    // about 26.7 %, cut to 26 %, which yields 780x260.
    const QSize browser(840, 630);  // 800 x 600 available
    struct Case {
        PictureZoom zoom;
        QSize picture;
        QSize expected;
    } cases[] = {
        {PictureZoom::Enlarge, {101, 50}, {121, 60}},
        {PictureZoom::Reduce, {101, 50}, {81, 40}},
        {PictureZoom::Fit, {400, 300}, {400, 300}},     // fits already
        {PictureZoom::Fit, {1600, 600}, {800, 300}},    // width decides: 50 %
        {PictureZoom::Fit, {1000, 1200}, {500, 600}},   // height decides: 50 %
        {PictureZoom::Fit, {3000, 1000}, {780, 260}},   // truncated to 26 %
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoomedPictureSize(c.zoom, c.picture, browser), c.expected)
            << c.picture.width() << "x" << c.picture.height();
    }
}

}  // namespace
}  // namespace tavlo
