#pragma once
// The open-document journal: one line per run directory,
// directory ",,,," owner ",,,," opening mode ",,,," yyyy-mm-dd.
// The owner is the process id of the run (the process stands for the window
// that owned the run). A later start removes the directories of runs that
// are over.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "settings/line_file.h"

namespace tavlo {

namespace fs = std::filesystem;

class Journal {
public:
    static constexpr std::string_view kSeparator = ",,,,";
    // Normal runs stay this many days after their date for the recovery tool.
    static constexpr int kKeepDays = 5;
    static constexpr int kMaxCleanupSteps = 200;

    explicit Journal(fs::path file) : m_file(std::move(file)) {}
    const fs::path& file() const { return m_file; }

    static std::string formatLine(const fs::path& dir, int64_t owner, int mode,
                                  std::chrono::year_month_day date);

    LineFileResult append(const fs::path& dir, int64_t owner, int mode, std::chrono::year_month_day date);
    // Removes the lines of this directory (the directory followed by the
    // separator, so a run whose name begins another's is left alone).
    LineFileResult removeRun(const fs::path& dir);

    struct CleanupResult {
        MessageCode code = MessageCode::None;
        int directoriesRemoved = 0;
        int linesRemoved = 0;
    };
    // deleteerrordata: walks the journal (at most 200 steps, up to the first
    // empty line or a line without the separator). A line is kept while its
    // run may still be wanted: a normal run (mode 1) dated at most 5 days from
    // today, or a run whose owner is alive. Otherwise its directory is
    // removed and, when it is gone, its lines. Lines that cannot be read, and
    // lines naming a directory outside removalRoots (never touched), are
    // dropped.
    CleanupResult cleanUp(std::chrono::year_month_day today, const std::function<bool(int64_t)>& ownerAlive,
                          std::span<const fs::path> removalRoots) const;

private:
    fs::path m_file;
};

// Today in local time.
std::chrono::year_month_day localToday();

}  // namespace tavlo
