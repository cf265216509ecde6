/*
 * Runs the LibreOffice converter found on the search path without a window, one blocking
 * conversion per call, using a profile folder that an OfficeProfile keeps under the workspace.
 * convert works out the expected output name from the source and the format, and clears any old
 * file of that name. It then starts soffice with that profile, waits up to the time limit, and
 * reports success only when the process exited normally and the expected file exists.
 */
#include "office_tool.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "office_profile.h"

namespace tavlo {

namespace {

// Two minutes. After that the process is killed, given two more seconds to end, and the conversion
// counts as not finished.
constexpr int kConversionTimeoutMs = 120000;

class LibreOfficeTool : public OfficeTool {
public:
    // An empty program path (soffice not on the search path) makes the tool unavailable. The
    // profile is the one named "editing" under the workspace root.
    explicit LibreOfficeTool(const fs::path& workspaceRoot)
        : m_program(QStandardPaths::findExecutable(QStringLiteral("soffice"))), m_profile(workspaceRoot, "editing") {}
    bool available() const override { return !m_program.isEmpty(); }
    QString convert(const QString& source, const QString& format, const QString& outputFolder,
                    QString* error) override {
        if (!available()) {
            if (error) *error = QStringLiteral("LibreOffice is not installed");
            return {};
        }
        // Only the part before the first colon names the extension. "txt:Text (encoded):GBK,CRLF"
        // gives "txt", and "html" stays "html".
        const QString extension = format.section(QLatin1Char(':'), 0, 0);
        // The converter names its output after the source's complete base name, so "a.b.doc"
        // converted with "rtf" is expected as "a.b.rtf" in outputFolder.
        const QString output =
            QDir(outputFolder).filePath(QFileInfo(source).completeBaseName() + QLatin1Char('.') + extension);
        // Removing a stale file first keeps the existence check below from taking an old output
        // for this run's.
        QFile::remove(output);
        const QString profile = m_profile.path();
        if (profile.isEmpty()) {
            if (error) *error = QStringLiteral("no folder for the LibreOffice profile");
            return {};
        }
        QProcess process;
        process.setProgram(m_program);
        process.setArguments(
            {QStringLiteral("--headless"),
             QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
             QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outputFolder, source});
        process.start();
        if (!process.waitForFinished(kConversionTimeoutMs)) {
            process.kill();
            process.waitForFinished(2000);
            if (error) *error = QStringLiteral("conversion did not finish");
            return {};
        }
        // A normal exit alone is not enough: the expected file must exist. Otherwise the
        // converter's stderr becomes the error text.
        if (process.exitStatus() != QProcess::NormalExit || !QFileInfo::exists(output)) {
            if (error) *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            return {};
        }
        return output;
    }

private:
    QString m_program;
    OfficeProfile m_profile;
};

}  // namespace

std::unique_ptr<OfficeTool> makeLibreOfficeTool(const fs::path& workspaceRoot) {
    return std::make_unique<LibreOfficeTool>(workspaceRoot);
}

}  // namespace tavlo
