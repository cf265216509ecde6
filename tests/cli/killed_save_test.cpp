// A real tdk save killed at every step of writing: the previous document
// always opens and checks, and the temporary file the killed save left beside
// it is removed by the next save to the same file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_fixtures.h"
#include "store/document_reader.h"

extern char** environ;

namespace tavlo::test {
namespace {

// Starts tdk with its output thrown away; returns its process id.
pid_t startTdk(const std::vector<std::string>& args) {
    std::vector<std::string> all{TDK_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, TDK_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits until tdk stopped itself at its pause step (true) or ended (false).
bool waitUntilPaused(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED) != pid) return false;
    return WIFSTOPPED(status);
}

void killAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::vector<std::string> leftoversBeside(const fs::path& doc) {
    std::vector<std::string> out;
    const std::string prefix = "." + doc.filename().string() + ".saving";
    for (const auto& e : fs::directory_iterator(doc.parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

std::string firstEntryName(const fs::path& doc) {
    return gbkToUtf8(openDocument(doc).entryName(0));
}

constexpr int kFirstStep = 20;
constexpr int kLastStep = 38;
constexpr int kPendingFileStep = 24;  // the temporary file exists from this step on

}  // namespace

TEST(KilledSave, ThePreviousFileSurvivesAKillAtEveryStepAndTheNextSaveCleansUp) {
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        SCOPED_TRACE(step);
        TempDir dir;
        const fs::path doc = writeDocument(dir, buildDocument(inspectorSpec()));
        const Bytes original = readFile(doc);

        const pid_t pid =
            startTdk({"rename", doc.string(), "0", "改名", "--pause-at-step", std::to_string(step)});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitUntilPaused(pid)) << "tdk never reached the step";
        killAndReap(pid);

        EXPECT_EQ(readFile(doc), original);
        EXPECT_EQ(tdk({"check", doc.string()}).out, "ok\n");
        EXPECT_EQ(leftoversBeside(doc).size(), step >= kPendingFileStep ? 1u : 0u);

        const RunResult again = tdk({"rename", doc.string(), "0", "改名"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_TRUE(leftoversBeside(doc).empty());
        EXPECT_EQ(tdk({"check", doc.string()}).out, "ok\n");
        EXPECT_EQ(firstEntryName(doc), "改名");
    }
}

TEST(KilledSave, ASaveStillRunningKeepsItsTemporaryFile) {
    TempDir dir;
    const fs::path doc = writeDocument(dir, buildDocument(inspectorSpec()));
    const pid_t paused = startTdk({"rename", doc.string(), "0", "先", "--pause-at-step", "30"});
    ASSERT_GT(paused, 0);
    ASSERT_TRUE(waitUntilPaused(paused));
    ASSERT_EQ(leftoversBeside(doc).size(), 1u);

    // Another save of the same file meanwhile must not take it.
    EXPECT_EQ(tdk({"rename", doc.string(), "1", "后"}).exitCode, 0);
    EXPECT_EQ(leftoversBeside(doc).size(), 1u);

    ::kill(paused, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(paused, &status, 0), paused);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // its file was still there to move into place
    EXPECT_TRUE(leftoversBeside(doc).empty());
    EXPECT_EQ(tdk({"check", doc.string()}).out, "ok\n");
    EXPECT_EQ(firstEntryName(doc), "先");
}

}  // namespace tavlo::test
