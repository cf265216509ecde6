#pragma once
// Office files converted by a word processor run without a window: a Word
// page to rich text, to a web page and to plain text; blank Word and Excel
// files. One conversion at a time, waited for.

#include <QString>
#include <filesystem>
#include <memory>

namespace tavlo {

class OfficeTool {
public:
    virtual ~OfficeTool() = default;
    virtual bool available() const = 0;
    // Converts source into outputFolder. format is the converter's target
    // ("rtf", "html", "txt:Text (encoded):GBK,CRLF", ...); the result is
    // named after the source with the format's extension. Returns the
    // written file, or empty with *error set.
    virtual QString convert(const QString& source, const QString& format, const QString& outputFolder,
                            QString* error) = 0;
};

// LibreOffice headless with a profile of its own in the workspace (the
// user's is never touched).
std::unique_ptr<OfficeTool> makeLibreOfficeTool(const std::filesystem::path& workspaceRoot);

}  // namespace tavlo
