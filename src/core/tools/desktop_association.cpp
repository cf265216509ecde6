/*
 * Registers the program as the desktop's opener for its document type. It writes a
 * shared-mime-info XML file and a desktop entry under the given data home, then calls the
 * desktop's own tools. installDocumentAssociation writes both files before it runs
 * update-mime-database and xdg-mime, so the tools find them. documentAssociationIsDefault asks
 * xdg-mime for the current default and compares the answer with the entry name.
 * refreshDocumentAssociation rewrites only an entry that already exists, and only when its text no
 * longer matches the current program path.
 */
#include "tools/desktop_association.h"

#include <cstdlib>
#include <unistd.h>

#include "common/child_process.h"
#include "common/file_io.h"

namespace tavlo {

namespace {

using namespace std::chrono_literals;

fs::path desktopEntryPath(const fs::path& dataHome) {
    return dataHome / "applications" / kDesktopEntryName;
}
fs::path mimeTypePath(const fs::path& dataHome) {
    return dataHome / "mime" / "packages" / "tavlo.xml";
}

// Missing parent folders are created first, since the data home may lack applications or
// mime/packages. Any exception from either step becomes false, so callers turn failure into a
// result code instead of catching.
bool writeText(const fs::path& file, const std::string& text) {
    try {
        fs::create_directories(file.parent_path());
        writeFileAtomic(file, Bytes(text.begin(), text.end()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Backslash-escapes the characters the desktop entry Exec rules reserve inside double quotes, and
// doubles % so it is not read as a field code. For example, /opt/a$b%c gives "/opt/a\$b%%c".
std::string quotedExecArgument(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + '"';
}

std::string desktopEntryText(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavlo文书\n"
           "Comment=制作和阅读中文电子文书\n"
           "Exec=" +
           quotedExecArgument(pathToUtf8(program)) +
           " %f\n"
           "MimeType=" +
           std::string(kDocumentMimeType) +
           ";\n"
           "Terminal=false\n"
           "Categories=Office;Viewer;\n";
}

std::string mimeTypeXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           std::string(kDocumentMimeType) +
           "\">\n"
           "    <comment>Tavlo文书</comment>\n"
           "    <glob pattern=\"*.tdk\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

AssociationResult installDocumentAssociation(const fs::path& dataHome, const fs::path& program) {
    if (!writeText(mimeTypePath(dataHome), mimeTypeXml()) ||
        !writeText(desktopEntryPath(dataHome), desktopEntryText(program)))
        return AssociationResult::CannotWrite;
    // The MIME database must be rebuilt before xdg-mime can resolve the new type, so a failure
    // here ends the install before any default is set.
    if (!runChild({"update-mime-database", pathToUtf8(dataHome / "mime")}, 60s).succeeded())
        return AssociationResult::MimeDatabaseFailed;
    // Optional: the desktop's cache of entries by type (absent on some systems).
    runChild({"update-desktop-database", pathToUtf8(dataHome / "applications")}, 60s);
    if (!runChild({"xdg-mime", "default", kDesktopEntryName, kDocumentMimeType}, 60s).succeeded())
        return AssociationResult::DefaultNotSet;
    return AssociationResult::Done;
}

bool documentAssociationIsDefault() {
    // mkstemp fills in the XXXXXX tail in place and creates the file, so pattern then names the
    // file that runChild writes the query's output into. The descriptor is closed at once because
    // only the path is passed on.
    char pattern[] = "/tmp/tavlo-xdg-mime-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) return false;
    ::close(fd);
    const fs::path out(pattern);
    const bool ran = runChild({"xdg-mime", "query", "default", kDocumentMimeType}, 30s, out).succeeded();
    std::string answer;
    try {
        const Bytes bytes = readFile(out);
        answer.assign(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
    }
    std::error_code ec;
    fs::remove(out, ec);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
    return ran && answer == kDesktopEntryName;
}

bool refreshDocumentAssociation(const fs::path& dataHome, const fs::path& program) {
    const fs::path entry = desktopEntryPath(dataHome);
    std::error_code ec;
    // An entry that was never installed stays absent. A read failure below falls through to
    // rewriting the entry.
    if (!fs::exists(entry, ec)) return false;
    const std::string wanted = desktopEntryText(program);
    try {
        const Bytes now = readFile(entry);
        if (std::string(now.begin(), now.end()) == wanted) return false;
    } catch (const std::exception&) {
    }
    return writeText(entry, wanted);
}

}  // namespace tavlo
