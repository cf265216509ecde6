#pragma once
// A private LibreOffice profile of this process ("office" + process id +
// "-" + its user's name, in the workspace; each user has its own since
// LibreOffice refuses a profile in use). It is made when the first conversion needs it, removed
// when its owner goes, and a later start removes the profiles of processes
// that ended without removing theirs (removeStaleProcessFolders).

#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tavlo {

namespace fs = std::filesystem;

class OfficeProfile {
public:
    OfficeProfile(const fs::path& workspaceRoot, const std::string& user);
    ~OfficeProfile();
    OfficeProfile(const OfficeProfile&) = delete;
    OfficeProfile& operator=(const OfficeProfile&) = delete;

    // The profile folder, made now when missing; empty when it cannot be made.
    QString path();
    // Where this process's profile goes (whether it exists or not).
    static fs::path folderFor(const fs::path& workspaceRoot, int64_t pid, const std::string& user);

private:
    fs::path m_folder;
    bool m_made = false;
};

}  // namespace tavlo
