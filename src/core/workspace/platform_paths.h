#pragma once
// Per-user folders that stand in for the system and temporary directories the
// program's files were kept in, and the names of those files.

#include <filesystem>
#include <functional>

namespace tavlo {

namespace fs = std::filesystem;

struct PlatformPaths {
    // Settings record and recent-files list (XDG_CONFIG_HOME/tavlo).
    fs::path settingsDir;
    // The program's own folder for lasting state: the temporary workspace,
    // the open-document journal, the help copy and the error log
    // (XDG_DATA_HOME/tavlo).
    fs::path systemDir;
    // Scratch space for workspaces moved away for browse-mode documents
    // (XDG_CACHE_HOME/tavlo). Must belong to this program alone: leftover
    // directories listed in the journal are removed from it.
    fs::path tempDir;
    // Local sockets of the instance hand-over (XDG_RUNTIME_DIR, or tempDir
    // when that is not set).
    fs::path runtimeDir;

    // From the XDG variables with their usual defaults under $HOME; a relative
    // value counts as unset. getenv is replaceable for tests.
    static PlatformPaths fromEnvironment(
        const std::function<const char*(const char*)>& getenv = nullptr);
    // Every folder below one root; for tests and portable runs.
    static PlatformPaths under(const fs::path& root);

    fs::path settingsFile() const { return settingsDir / "tvdkini1.ini"; }
    fs::path recentFilesFile() const { return settingsDir / "reopenf1.re"; }
    fs::path journalFile() const { return systemDir / "opfilejlA"; }
    fs::path helpDocumentCopy() const { return systemDir / "tvhelp.tdk"; }
    fs::path errorLogFile() const { return systemDir / "tvdkerror.txt"; }
    fs::path workspaceRoot() const { return systemDir / "tvtmp1"; }
};

// kind 1: the system folder, kind 2: the temporary folder. Paths keep their
// letter case (lower-casing would name another folder here).
fs::path getmypath(const PlatformPaths& paths, int kind);

}  // namespace tavlo
