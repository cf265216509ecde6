/*
 * Reads and writes the open-document journal, a line file in which each run directory is recorded
 * as four fields joined by the separator. append and removeRun act on single runs. cleanUp walks
 * the lines from the top and, for each line, either keeps the run, removes its directory through
 * the safe-removal functions, or drops the line. It writes the file back only when lines were
 * removed. Dates are local calendar days compared as whole days.
 */
#include "workspace/journal.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

#include "common/file_io.h"
#include "workspace/safe_remove.h"

namespace tavlo {

namespace {

std::string dateText(std::chrono::year_month_day date) {
    // "yyyy-mm-dd" plus the terminating zero fits easily in 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Succeeds only when from_chars consumes the whole text, so "12x" or " 12" fail; an empty field is
// refused before parsing.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Requires exactly ten characters in the yyyy-mm-dd layout; date.ok() then also refuses a day past
// the end of its month.
bool parseDate(std::string_view text, std::chrono::year_month_day& date) {
    int y = 0;
    unsigned m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    if (!parseNumber(text.substr(0, 4), y) || !parseNumber(text.substr(5, 2), m) ||
        !parseNumber(text.substr(8, 2), d))
        return false;
    date = std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    return date.ok();
}

struct Line {
    std::string dir;
    std::string owner;
    int64_t ownerId = 0;
    std::string mode;
    std::chrono::year_month_day date{};
};

// A directory that itself contains the separator splits into more than four parts, so its line is
// refused. The owner must parse as a number, while the mode stays text and is later compared with
// "1".
bool parseLine(const std::string& text, Line& line) {
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (;;) {
        // With no separator left, substr(0, npos) yields the whole rest, which becomes the last
        // part before the loop ends.
        const size_t at = rest.find(Journal::kSeparator);
        parts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + Journal::kSeparator.size());
    }
    if (parts.size() != 4 || parts[0].empty()) return false;
    line.dir = std::string(parts[0]);
    line.owner = std::string(parts[1]);
    line.mode = std::string(parts[2]);
    return parseNumber(parts[1], line.ownerId) && parseDate(parts[3], line.date);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::chrono::year_month_day localToday() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::string Journal::formatLine(const fs::path& dir, int64_t owner, int mode,
                                std::chrono::year_month_day date) {
    // The directory is stored as UTF-8 so that cleanUp can read it back with pathFromUtf8 and
    // removeRun can match the same prefix.
    std::string line = pathToUtf8(dir);
    line += kSeparator;
    line += std::to_string(owner);
    line += kSeparator;
    line += std::to_string(mode);
    line += kSeparator;
    line += dateText(date);
    return line;
}

LineFileResult Journal::append(const fs::path& dir, int64_t owner, int mode,
                               std::chrono::year_month_day date) {
    return appendLine(m_file, formatLine(dir, owner, mode, date));
}

LineFileResult Journal::removeRun(const fs::path& dir) {
    // Matching the directory plus the separator means removing "/w/12" leaves the lines of
    // "/w/123" alone.
    const std::string prefix = pathToUtf8(dir) + std::string(kSeparator);
    LineFileResult result;
    try {
        auto lines = LineFile::read(m_file);
        const size_t before = lines.size();
        std::erase_if(lines, [&](const std::string& l) { return startsWith(l, prefix); });
        // The file is rewritten only when at least one line went.
        if (lines.size() != before) LineFile::write(m_file, lines);
    } catch (const std::exception&) {
        result.code = MessageCode::LineFileError;
    }
    return result;
}

Journal::CleanupResult Journal::cleanUp(std::chrono::year_month_day today,
                                        const std::function<bool(int64_t)>& ownerAlive,
                                        std::span<const fs::path> removalRoots) const {
    CleanupResult result;
    try {
        auto lines = LineFile::read(m_file);
        const size_t before = lines.size();
        size_t i = 0;
        // Every iteration counts as a step, including those that erase a line, so one start
        // examines at most kMaxCleanupSteps lines and later lines wait for a later start.
        for (int step = 0; step < kMaxCleanupSteps && i < lines.size(); ++step) {
            const std::string& text = lines[i];
            // The walk ends at the first empty or separator-less line; lines after it are never
            // examined.
            if (text.empty() || text.find(kSeparator) == std::string::npos) break;
            Line line;
            // An unreadable line is erased in place; i stays put, so the next line slides into the
            // current position.
            if (!parseLine(text, line)) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // Example: a run dated 3 days before today gives 3 and one dated 2 days ahead gives
            // -2, both kept with kKeepDays 5. A mode other than "1" is never kept by its date.
            const auto days = (std::chrono::sys_days(today) - std::chrono::sys_days(line.date)).count();
            if (line.mode == "1" && days >= -kKeepDays && days <= kKeepDays) {
                ++i;
                continue;
            }
            if (ownerAlive(line.ownerId)) {
                ++i;
                continue;
            }
            const fs::path dir = pathFromUtf8(line.dir);
            bool ours = false;
            // Only a directory strictly inside a removal root is touched; any other directory is
            // left as it is, and its lines fall through to be dropped below.
            for (const auto& root : removalRoots) ours = ours || isStrictlyInside(dir, root);
            if (ours) {
                std::error_code ec;
                // Existence is checked before removal so that only directories that were really
                // there are counted; symlink_status looks at a link itself, not its target.
                const bool hadDir = fs::exists(fs::symlink_status(dir, ec));
                if (removeTreeInside(dir, removalRoots) && hadDir) ++result.directoriesRemoved;
                // When something is still left at the path, the line stays so that a later start
                // retries.
                if (fs::exists(fs::symlink_status(dir, ec))) {
                    ++i;
                    continue;
                }
            }
            // The prefix covers directory and owner as written, so every line of this run with
            // this owner goes, wherever it stands in the file and whatever its mode or date.
            const std::string prefix =
                line.dir + std::string(kSeparator) + line.owner + std::string(kSeparator);
            // Compacts in place, moving kept lines forward. keptBeforeI counts the survivors ahead
            // of i so that i lands on the first unexamined line. Example: lines A, B, C with i = 1
            // and only B matching leave A, C and i = 1, now at C.
            size_t kept = 0, keptBeforeI = 0;
            for (size_t k = 0; k < lines.size(); ++k) {
                if (startsWith(lines[k], prefix)) continue;
                if (k < i) ++keptBeforeI;
                if (kept != k) lines[kept] = std::move(lines[k]);
                ++kept;
            }
            lines.resize(kept);
            i = keptBeforeI;
        }
        // This count includes both unreadable lines and the lines of removed runs.
        result.linesRemoved = static_cast<int>(before - lines.size());
        if (result.linesRemoved > 0) LineFile::write(m_file, lines);
    } catch (const std::exception&) {
        result.code = MessageCode::LineFileError;
    }
    return result;
}

}  // namespace tavlo
