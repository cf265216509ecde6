/*
 * Manages the per-run folder of temporary files. Workspace claims a fresh run directory under its
 * root and, for browse-mode documents, can move that root into the temporary folder. It removes
 * folders only through removeTreeInside, limited to the original root and the temporary folder.
 * endRun removes journal lines once their folders are gone. ExtractedFiles tracks up to kSlots
 * named files with their owners, which processAlive tests by process id.
 */
#include "workspace/workspace.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "common/error.h"
#include "common/file_io.h"
#include "workspace/journal.h"
#include "workspace/safe_remove.h"

namespace tavlo {

namespace {

// Bound on the free-name search; only a flood of kept runs in one
// millisecond could reach it.
constexpr int kMaxNameSuffix = 1000;

void createEmptyFile(const fs::path& file) {
    writeFile(file, ByteView{});
}

int randomIn(std::mt19937& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

}  // namespace

RunTime RunTime::now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    RunTime time;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    // The millisecond is the sub-second part of the same instant that supplied the other fields.
    time.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return time;
}

// The fields are joined without padding in the order day, second, hour, minute, millisecond.
// Example: day 5, second 7, hour 14, minute 3 and millisecond 42 give "5714342".
std::string runDirectoryTag(const RunTime& t) {
    return std::to_string(t.day) + std::to_string(t.second) + std::to_string(t.hour) +
           std::to_string(t.minute) + std::to_string(t.millisecond);
}

Workspace::Workspace(const PlatformPaths& paths)
    : m_root(paths.workspaceRoot()), m_standingRoot(paths.workspaceRoot()), m_tempDir(paths.tempDir) {}

void Workspace::create() {
    std::error_code ec;
    fs::create_directories(m_root, ec);
    if (!fs::is_directory(m_root, ec))
        throw IoError("cannot create the workspace " + pathToUtf8(m_root));
}

std::vector<fs::path> Workspace::removalRoots() const {
    std::vector<fs::path> roots{m_standingRoot};
    // An empty temporary folder is left out of the roots.
    if (!m_tempDir.empty()) roots.push_back(m_tempDir);
    return roots;
}

const RunDirectory& Workspace::openRunDirectory(const RunTime& time) {
    create();
    const std::string tag = runDirectoryTag(time);
    for (int k = 0; k < kMaxNameSuffix; ++k) {
        // Example: the names tried are "5714342", then "57143421", "57143422" and so on.
        const std::string name = k == 0 ? tag : tag + std::to_string(k);
        const fs::path dir = m_root / name;
        std::error_code ec;
        // Making the folder is the claim: it fails when another instance or a
        // kept run already owns the name.
        if (!fs::create_directory(dir, ec)) {
            // create_directory returns false without an error when the folder exists, so the loop
            // moves to the next name. A real error means no folder can be made there, and the
            // search stops.
            if (ec) throw IoError("cannot create the run directory " + pathToUtf8(dir));
            continue;
        }
        RunDirectory run;
        run.name = name;
        run.dir = dir;
        run.data = dir / (name + ".tmp");
        run.link = dir / ("lk" + name + ".tmp");
        run.music = dir / ("mu" + name + ".tmp");
        run.attachment = dir / ("fj" + name + ".tmp");
        // All four scratch files start empty inside the claimed folder.
        for (const auto* file : {&run.music, &run.data, &run.link, &run.attachment}) createEmptyFile(*file);
        // The returned reference points at the member, so it reflects the current run until the
        // next call.
        m_run = std::move(run);
        return m_run;
    }
    throw IoError("no free run directory name for " + tag);
}

Relocation Workspace::relocateForBrowsing(const RunTime& time, std::mt19937& random) {
    // The current run's files go first, before the root moves.
    removeRunFiles();
    // A browse-mode document opened before this one: its folders go too.
    if (!m_relocatedTop.empty() && !m_errorSinceStartup) removeFolder(m_relocatedTop);
    // Three random levels under the temporary folder. Only the top is remembered, so removing it
    // clears the whole chain.
    const fs::path top = m_tempDir / std::to_string(randomIn(random, 11234, 21233));
    m_root = top / std::to_string(randomIn(random, 3421, 12420)) /
             std::to_string(randomIn(random, 7865, 16864));
    m_relocatedTop = top;
    Relocation relocation;
    // The journal records the top folder, so a later clean-up that removes it removes every level
    // below.
    relocation.journalDir = top;
    relocation.run = openRunDirectory(time);
    return relocation;
}

void Workspace::removeRunFiles() {
    std::error_code ec;
    fs::remove(viewerRichTextScratch(), ec);
    fs::remove(viewerWebScratch(), ec);
    // After an error since startup, the run folder is kept rather than removed.
    if (!m_errorSinceStartup && !m_run.name.empty()) removeFolder(m_run.dir);
}

bool Workspace::removeFolder(const fs::path& dir) const {
    const auto roots = removalRoots();
    return removeTreeInside(dir, roots);
}

bool Workspace::removeDirectory(const fs::path& dir, bool recreate) const {
    const auto roots = removalRoots();
    return removeTreeInside(dir, roots, recreate);
}

void Workspace::endRun(Journal& journal) {
    removeRunFiles();
    std::error_code ec;
    // The journal line goes only once the folder is gone; if removal failed, the line stays for a
    // later clean-up.
    if (!m_run.name.empty() && !fs::exists(m_run.dir, ec)) journal.removeRun(m_run.dir);
    if (!m_relocatedTop.empty() && !m_errorSinceStartup) {
        // The relocated top folder is dropped from the journal only when its removal succeeded.
        if (removeFolder(m_relocatedTop)) journal.removeRun(m_relocatedTop);
    }
}

bool ExtractedFiles::add(const std::string& name, int64_t owner) {
    // Empty names are refused, and so are new names once kSlots entries are held.
    if (m_items.size() >= kSlots || name.empty()) return false;
    m_items.emplace_back(name, owner);
    return true;
}

void ExtractedFiles::removeUnused(const fs::path& root,
                                  const std::function<bool(int64_t)>& ownerAlive) const {
    for (const auto& [name, owner] : m_items) {
        const fs::path file = root / name;
        // Names such as "../x" would leave root, and are skipped.
        if (!isStrictlyInside(file, root)) continue;
        // Owner 0 counts as no owner, so that file is removed; a live owner keeps its file.
        if (owner != 0 && ownerAlive(owner)) continue;
        std::error_code ec;
        // Only regular files and links are removed, never folders; a link is removed itself, not
        // its target.
        if (fs::is_regular_file(fs::symlink_status(file, ec)) || fs::is_symlink(fs::symlink_status(file, ec)))
            fs::remove(*resolveForRemoval(file), ec);
    }
}

bool processAlive(int64_t pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 only tests for the process. EPERM means it exists under another user. Zero,
    // negative and out-of-range ids are refused first, because kill would read zero or a negative
    // id as a process group.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace tavlo
