/*
 * Checks the journal of run folders: the layout of one line, and cleanUp. cleanUp walks the lines
 * against a date, a liveness test and the allowed roots, dropping lines and deleting the folders
 * of runs no longer wanted.
 */
#include "workspace/journal.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;
using namespace std::chrono;

constexpr year_month_day kToday{year{2026}, month{12}, day{13}};

year_month_day daysAgo(int n) { return year_month_day{sys_days(kToday) - days{n}}; }

TEST(Journal, LineLayout) {
    // Fields are joined by four commas in the order folder, process id, mode, date, with the date
    // written as year-month-day.
    EXPECT_EQ(Journal::formatLine("/w/tvtmp1/579345", 4242, 1, year_month_day{year{2026}, month{3}, day{7}}),
              "/w/tvtmp1/579345,,,,4242,,,,1,,,,2026-03-07");
}

TEST(Journal, CleanupKeepsRunsThatMayStillBeWantedAndRemovesTheRest) {
    TempDir home;
    const fs::path ws = home / "tvtmp1";
    const fs::path scratch = home / "cache";
    const fs::path outside = home / "outside";
    for (const auto& d : {ws / "recent", ws / "old", ws / "live", ws / "browse", ws / "oldlive", scratch / "15000",
                          outside})
        fs::create_directories(d);
    constexpr int64_t kAlive = 77, kGone = 88;
    Journal journal(home / "opfilejlA");
    struct Entry {
        fs::path dir;
        int64_t owner;
        int mode;
        year_month_day date;
        bool lineKept;
        bool dirKept;
    };
    // The expectations give the rules. A mode-1 run of a gone process stays 5 days and goes at 6,
    // and a live process keeps its run at any age. A mode-3 run of a gone process goes at once,
    // and a folder outside the roots loses only its line.
    const Entry entries[] = {
        {ws / "recent", kGone, 1, daysAgo(5), true, true},     // normal run: 5 days for recovery
        {ws / "old", kGone, 1, daysAgo(6), false, false},
        {ws / "live", kAlive, 3, daysAgo(0), true, true},      // its run still goes on
        {ws / "oldlive", kAlive, 1, daysAgo(30), true, true},
        {scratch / "15000", kGone, 3, daysAgo(0), false, false},  // browse-mode workspace
        {outside, kGone, 3, daysAgo(0), false, true},          // not ours: line dropped, folder untouched
    };
    for (const auto& e : entries) ASSERT_TRUE(journal.append(e.dir, e.owner, e.mode, e.date).ok());
    appendLine(journal.file(), pathToUtf8(ws / "browse") + ",,,,notanumber,,,,3,,,,2026-12-13");
    // A line with no separator ends the walk: it and every later line are kept unchanged.
    appendLine(journal.file(), "no separator here");
    appendLine(journal.file(), Journal::formatLine(ws / "old", 99, 1, daysAgo(9)));  // after the stop

    const fs::path roots[] = {ws, scratch};
    // The lambda stands in for a process check, so only kAlive counts as running.
    const auto result = journal.cleanUp(kToday, [&](int64_t id) { return id == kAlive; }, roots);
    EXPECT_TRUE(result.code == MessageCode::None);

    std::vector<std::string> expected;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.dir);
        EXPECT_EQ(fs::exists(e.dir), e.dirKept);
        if (e.lineKept) expected.push_back(Journal::formatLine(e.dir, e.owner, e.mode, e.date));
    }
    EXPECT_TRUE(fs::exists(ws / "browse"));  // its line could not be read: only the line goes
    expected.push_back("no separator here");
    expected.push_back(Journal::formatLine(ws / "old", 99, 1, daysAgo(9)));
    EXPECT_EQ(LineFile::read(journal.file()), expected);
}

TEST(Journal, CleanupStopsAfter200Steps) {
    TempDir home;
    Journal journal(home / "opfilejlA");
    // Each line has an unreadable process id, so each counts as a removal. The walk stops after
    // 200 and leaves the last 50.
    std::vector<std::string> lines(250, "x,,,,bad,,,,3,,,,2026-12-13");
    LineFile::write(journal.file(), lines);
    const fs::path roots[] = {home.path()};
    const auto result = journal.cleanUp(kToday, [](int64_t) { return false; }, roots);
    EXPECT_EQ(result.linesRemoved, 200);
    EXPECT_EQ(LineFile::read(journal.file()).size(), 50u);
}

}  // namespace
}  // namespace tavlo
