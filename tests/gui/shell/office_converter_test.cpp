// The LibreOffice converter run as a real process: a failed conversion gives
// the user a short Chinese reason and leaves LibreOffice's own words in the
// error log.

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "settings/line_file.h"

namespace tavlo {
namespace {

using test::waitUntil;

class OfficeConverterTest : public ::testing::Test {
protected:
    // The source holds a short RTF text under a .doc name; the file is closed when f goes out of
    // scope at the end of SetUp.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_log = m_root.filePath(QStringLiteral("tvdkerror.txt"));
        m_source = m_root.filePath(QStringLiteral("tmp1.doc"));
        QFile f(m_source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 text}");
    }
    // done tells a finished conversion apart from a wait that ran out.
    struct Result {
        bool done = false;
        QString output;
        QString error;
    };
    // r is captured by reference, so the wait must end before returning; after 60 s without a
    // callback done stays false and callers' ASSERT_TRUE(r.done) fails.
    Result convertWith(const QString& program) {
        auto converter = makeLibreOfficeConverter(&m_owner, program, m_log);
        Result r;
        converter->convert(m_source, m_root.path(), [&r](const QString& output, const QString& error) {
            r = {true, output, error};
        });
        waitUntil([&] { return r.done; }, 60000);
        return r;
    }
    // The log is written in GBK; this reads the line at the given index and converts it to UTF-8
    // for the checks.
    QString logLine(int index) {
        return QString::fromStdString(gbkToUtf8(readLine(pathFromUtf8(m_log.toStdString()), index).line));
    }

    QTemporaryDir m_root;
    QObject m_owner;
    QString m_log;
    QString m_source;
};

TEST_F(OfficeConverterTest, AFailedConversionIsToldInChineseAndLoggedInFull) {
    const QString program = m_root.filePath(QStringLiteral("soffice"));
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes a warning and then an error to stderr and exits with 1; the user sees only
    // the Chinese reason, while the log keeps both lines and the source path.
    f.write("#!/bin/sh\necho 'Warning: failed to launch javaldx - java may not function correctly' >&2\n"
            "echo 'Error: source file could not be loaded' >&2\nexit 1\n");
    f.close();
    // Execute permission lets the converter start the script as a program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const Result r = convertWith(program);
    ASSERT_TRUE(r.done);
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_EQ(r.error, QStringLiteral("LibreOffice不能转换该文档，文档可能已损坏或格式不受支持"));
    const QString logged = logLine(8);
    EXPECT_TRUE(logged.contains(m_source)) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("failed to launch javaldx"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("could not be loaded"))) << logged.toStdString();
}

TEST_F(OfficeConverterTest, AConverterThatCannotStartIsToldInChinese) {
    // No file exists at this path, so no process starts and the start failure is reported.
    const Result r = convertWith(m_root.filePath(QStringLiteral("missing/soffice")));
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.error, QStringLiteral("不能启动LibreOffice"));
    EXPECT_FALSE(logLine(8).isEmpty());
}

TEST_F(OfficeConverterTest, RealLibreOfficeWithAMissingSourceGivesNoOutputAndTheChineseReason) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    // The source is never created, so real LibreOffice has nothing to load.
    m_source = m_root.filePath(QStringLiteral("gone.doc"));
    const Result r = convertWith(soffice);
    ASSERT_TRUE(r.done);
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_FALSE(r.error.contains(QStringLiteral("Warning"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("LibreOffice不能转换该文档")));
    EXPECT_TRUE(logLine(8).contains(QStringLiteral("gone.doc")));
}

}  // namespace
}  // namespace tavlo
