/*
 * Manages one profile folder per process. Its name is fixed at construction, path() creates it on
 * first use and marks it made, and the destructor deletes it only when path() succeeded.
 */
#include "office_profile.h"

#include <QCoreApplication>
#include <system_error>

#include "common/file_io.h"

namespace tavlo {

OfficeProfile::OfficeProfile(const fs::path& workspaceRoot, const std::string& user)
    : m_folder(folderFor(workspaceRoot, QCoreApplication::applicationPid(), user)) {}

OfficeProfile::~OfficeProfile() {
    if (!m_made) return;
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

fs::path OfficeProfile::folderFor(const fs::path& workspaceRoot, int64_t pid, const std::string& user) {
    // Pid 1234 and user "ann" give <root>/office1234-ann.
    return workspaceRoot / ("office" + std::to_string(pid) + "-" + user);
}

QString OfficeProfile::path() {
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    if (!fs::is_directory(m_folder, ec)) return {};
    m_made = true;
    return QString::fromStdString(pathToUtf8(m_folder));
}

}  // namespace tavlo
