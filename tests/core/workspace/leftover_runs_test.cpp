#include "workspace/leftover_runs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/file_io.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;
using namespace std::chrono;

// The start-up walk with the real clock and real processes: a finished
// browse-mode run goes, a run of a live process stays whatever its age.
TEST(LeftoverRuns, RemovesFinishedRunsAndKeepsLiveOnes) {
    TempDir home;
    const PlatformPaths paths = PlatformPaths::under(home.path());
    Workspace workspace(paths);
    workspace.create();
    const fs::path finished = workspace.root() / "finished";
    const fs::path live = workspace.root() / "live";
    const fs::path recent = workspace.root() / "recent";
    for (const auto& d : {finished, live, recent}) fs::create_directories(d / "sub");
    writeFile(finished / "sub" / "page.tmp", asBytes("x"));

    // A process id that no longer runs: a child that has already been reaped.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);

    const auto today = localToday();
    const auto old = year_month_day{sys_days(today) - days{30}};
    Journal journal(paths.journalFile());
    journal.append(finished, child, 3, today);
    journal.append(live, getpid(), 1, old);
    journal.append(recent, child, 1, today);

    const auto result = deleteerrordata(journal, workspace);
    EXPECT_EQ(result.code, MessageCode::None);
    EXPECT_EQ(result.directoriesRemoved, 1);
    EXPECT_FALSE(fs::exists(finished));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_EQ(LineFile::read(journal.file()),
              (std::vector<std::string>{Journal::formatLine(live, getpid(), 1, old),
                                        Journal::formatLine(recent, child, 1, today)}));
}

}  // namespace
}  // namespace tavlo
