#pragma once
// The temporary workspace: a lasting folder under the system folder holding
// the program-level lists and, per opened document, a run directory with the
// document's scratch files. Nothing is ever removed outside the workspace
// roots.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "workspace/platform_paths.h"

namespace tavlo {

namespace fs = std::filesystem;

class Journal;

// The moment a run directory is named after (local time).
struct RunTime {
    int day = 1;  // of the month
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    static RunTime now();
};

// The "dshnz" tag: day, seconds, hours, minutes, milliseconds, each without
// leading zeros, no separators.
std::string runDirectoryTag(const RunTime& time);

struct RunDirectory {
    std::string name;  // empty while no document is open
    fs::path dir;
    fs::path data;        // name + ".tmp": page data
    fs::path link;        // "lk" + name + ".tmp"
    fs::path music;       // "mu" + name + ".tmp"
    fs::path attachment;  // "fj" + name + ".tmp"
};

// Where a browse-mode document's workspace went: the new run directory and
// the folder the journal must list so that a later start removes all of it.
struct Relocation {
    fs::path journalDir;
    RunDirectory run;
};

class Workspace {
public:
    // The standing workspace "tvtmp1" in the system folder.
    explicit Workspace(const PlatformPaths& paths);

    // Creates the workspace folder; throws IoError when it cannot.
    void create();

    const fs::path& root() const { return m_root; }
    const RunDirectory& run() const { return m_run; }
    // Folders below which removal is allowed: the standing workspace and the
    // scratch space of browse-mode workspaces.
    std::vector<fs::path> removalRoots() const;

    // inifilename: names a run directory after time, claims it (a name that
    // is taken, by another instance or a kept run, gets the number 1, 2, ...
    // appended) and creates its four scratch files empty. Throws IoError when
    // no directory can be made.
    const RunDirectory& openRunDirectory(const RunTime& time);

    // Browse mode: removes the current run directory, moves the workspace to
    // scratch folders with random names and opens a new run directory there.
    Relocation relocateForBrowsing(const RunTime& time, std::mt19937& random);

    // The error-since-start-up flag: once set, the run directory is kept at
    // exit for the recovery tool.
    void markError() { m_errorSinceStartup = true; }
    bool errorSinceStartup() const { return m_errorSinceStartup; }

    // deleteallfile1 with how 1: removes the viewer scratch files and, unless
    // an error was recorded, the run directory.
    void removeRunFiles();
    // deleteallfile1 with another how: removes the folder dir (confined to the
    // workspace roots). Returns false when refused or incomplete.
    bool removeFolder(const fs::path& dir) const;
    // MYRemoveDir: removes dir, and with recreate set makes it again empty.
    bool removeDirectory(const fs::path& dir, bool recreate) const;

    // Program exit: removes the run files and, when the run directory is
    // gone, its journal lines.
    void endRun(Journal& journal);

    // Fixed names in the workspace.
    fs::path viewerRichTextScratch() const { return m_root / "rtf.tmp"; }
    fs::path viewerWebScratch() const { return m_root / "htmtmp.mht"; }
    fs::path tailCheckScratch() const { return m_root / "openinif.tdk"; }
    fs::path pictureList() const { return m_root / "tdkinid"; }
    fs::path pictureFolder() const { return m_root / "tdkinid.files"; }
    fs::path pageOptionsList() const { return m_root / "tdkinipz"; }
    fs::path iconScratch() const { return m_root / "exesofticon.ico"; }
    fs::path notesScratch() const { return m_run.dir / "yadviser.tmp"; }

private:
    fs::path m_root;
    fs::path m_standingRoot;
    fs::path m_tempDir;
    fs::path m_relocatedTop;  // set once a browse-mode document moved the workspace
    RunDirectory m_run;
    bool m_errorSinceStartup = false;
};

// Files handed to outside programs: up to 300 names relative to the
// workspace, each with the owner that still shows it (0 for none).
class ExtractedFiles {
public:
    static constexpr size_t kSlots = 300;
    // False when the table is full.
    bool add(const std::string& name, int64_t owner);
    size_t size() const { return m_items.size(); }
    // At exit: deletes each listed file inside root whose owner is 0 or gone.
    void removeUnused(const fs::path& root, const std::function<bool(int64_t)>& ownerAlive) const;

private:
    std::vector<std::pair<std::string, int64_t>> m_items;
};

// True while the process with this id runs (the owner of a run or a file).
bool processAlive(int64_t pid);

}  // namespace tavlo
