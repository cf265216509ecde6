/*
 * Checks the per-run workspace: how a run folder is named and filled with four empty scratch
 * files, and what endRun removes. It also covers keeping removal inside the workspace root, browse
 * mode moving the run under three random number folders in the cache, and when extracted files may
 * be deleted. Runs open with openRunDirectory and end with endRun against a Journal, whose line
 * for the run goes only when its files do.
 */
#include "workspace/workspace.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "workspace/journal.h"
#include "workspace/safe_remove.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;
using namespace std::chrono;

TEST(Workspace, RunDirectoryTagHasNoLeadingZeros) {
    // The tag joins the first, fourth, second, third and fifth fields in decimal with no padding,
    // so {31, 23, 59, 58, 999} gives 31, 58, 23, 59, 999.
    EXPECT_EQ(runDirectoryTag({5, 9, 3, 7, 45}), "579345");
    EXPECT_EQ(runDirectoryTag({1, 0, 0, 0, 0}), "10000");
    EXPECT_EQ(runDirectoryTag({31, 23, 59, 58, 999}), "31582359999");
}

TEST(Workspace, RunDirectoryHoldsFourEmptyScratchFilesAndTakenNamesGetANumber) {
    TempDir home;
    const auto paths = PlatformPaths::under(home.path());
    const RunTime time{5, 9, 3, 7, 45};

    // A kept run of an earlier month with the same tag must not be reused.
    fs::create_directories(paths.workspaceRoot() / "579345");
    writeFile(paths.workspaceRoot() / "579345" / "579345.tmp", asBytes("kept data"));

    Workspace first(paths);
    const RunDirectory run = first.openRunDirectory(time);
    // Because 579345 is taken, the first free name appends 1. The data file takes the run name,
    // and the link, music and attachment files put lk, mu and fj in front of it.
    EXPECT_EQ(run.name, "5793451");
    EXPECT_EQ(run.dir, paths.workspaceRoot() / "5793451");
    EXPECT_EQ(run.data, run.dir / "5793451.tmp");
    EXPECT_EQ(run.link, run.dir / "lk5793451.tmp");
    EXPECT_EQ(run.music, run.dir / "mu5793451.tmp");
    EXPECT_EQ(run.attachment, run.dir / "fj5793451.tmp");
    for (const auto& f : {run.data, run.link, run.music, run.attachment}) {
        ASSERT_TRUE(fs::is_regular_file(f)) << f;
        EXPECT_EQ(fs::file_size(f), 0u);
    }
    Workspace second(paths);  // another instance in the same millisecond
    // A second Workspace over the same paths sees 5793451 taken and gets 5793452, and the kept
    // run's data is left alone.
    EXPECT_EQ(second.openRunDirectory(time).name, "5793452");
    EXPECT_EQ(toString(readFile(paths.workspaceRoot() / "579345" / "579345.tmp")), "kept data");
}

TEST(Workspace, ExitRemovesRunFilesUnlessAnErrorWasRecorded) {
    TempDir home;
    const auto paths = PlatformPaths::under(home.path());
    Journal journal(paths.journalFile());
    for (bool error : {false, true}) {
        SCOPED_TRACE(error);
        Workspace ws(paths);
        const RunDirectory run = ws.openRunDirectory(RunTime::now());
        // A run whose name begins with this one's keeps its journal line.
        const fs::path neighbour = fs::path(run.dir.string() + "9");
        fs::create_directory(neighbour);
        journal.append(run.dir, ::getpid(), 1, localToday());
        journal.append(neighbour, ::getpid(), 1, localToday());
        writeFile(ws.viewerRichTextScratch(), asBytes("x"));
        writeFile(ws.pictureList(), asBytes("\r\n/pic.jpg\r\n"));
        // markError is expected to keep the data file and the run's journal line. The viewer
        // scratch goes and the picture list stays either way.
        if (error) ws.markError();

        ws.endRun(journal);
        EXPECT_FALSE(fs::exists(ws.viewerRichTextScratch()));
        EXPECT_TRUE(fs::exists(ws.pictureList()));
        EXPECT_EQ(fs::exists(run.data), error);
        const auto lines = LineFile::read(journal.file());
        EXPECT_EQ(lines.size(), error ? 2u : 1u);
        // The neighbour's line must survive, so the run's journal line is removed by exact folder,
        // not by prefix.
        EXPECT_EQ(lines.back().rfind(pathToUtf8(neighbour) + ",,,,", 0), 0u);
        fs::remove_all(neighbour);
        // Removing the neighbour and the journal lets the next pass start from nothing.
        fs::remove(journal.file());
    }
}

TEST(Workspace, RemovalStaysInsideTheWorkspace) {
    TempDir home;
    const auto paths = PlatformPaths::under(home.path());
    Workspace ws(paths);
    ws.create();
    const fs::path outside = home / "precious";
    fs::create_directories(outside / "inner");
    writeFile(outside / "inner" / "keep.txt", asBytes("keep"));
    fs::create_directory_symlink(outside, ws.root() / "link");
    fs::create_directories(ws.root() / "run" / "sub");
    writeFile(ws.root() / "run" / "sub" / "f", asBytes("f"));

    // Refused paths cover the root itself with or without a trailing slash, names that normalize
    // to it or above it, and the outside folder both directly and through the link. They also
    // cover a relative name, the file-system root and the empty path.
    const fs::path refused[] = {
        ws.root(),
        ws.root() / "",
        ws.root() / "run" / "..",
        ws.root() / ".." / "precious",
        outside,
        ws.root() / "link" / "inner",  // escapes through the link
        "relative-name",
        "/",
        "",
    };
    for (const auto& p : refused) EXPECT_FALSE(ws.removeDirectory(p, false)) << p;
    EXPECT_TRUE(fs::exists(outside / "inner" / "keep.txt"));
    EXPECT_TRUE(fs::exists(ws.root() / "run" / "sub" / "f"));

    // A link inside is removed itself, never followed.
    EXPECT_TRUE(ws.removeFolder(ws.root() / "link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(ws.root() / "link")));
    EXPECT_TRUE(fs::exists(outside / "inner" / "keep.txt"));

    // Emptying a folder keeps the folder.
    EXPECT_TRUE(ws.removeDirectory(ws.root() / "run" / "", true));
    EXPECT_TRUE(fs::is_directory(ws.root() / "run"));
    EXPECT_TRUE(fs::is_empty(ws.root() / "run"));
}

TEST(Workspace, BrowseModeMovesTheRunBelowRandomFolders) {
    TempDir home;
    const auto paths = PlatformPaths::under(home.path());
    Journal journal(paths.journalFile());
    Workspace ws(paths);
    const RunDirectory first = ws.openRunDirectory(RunTime::now());
    std::mt19937 random(7);
    const Relocation moved = ws.relocateForBrowsing(RunTime::now(), random);
    journal.append(moved.journalDir, ::getpid(), 3, localToday());

    EXPECT_FALSE(fs::exists(first.dir));
    ASSERT_EQ(moved.journalDir.parent_path(), paths.tempDir);
    const int top = std::stoi(moved.journalDir.filename().string());
    // Each of the three levels is a number from a range 10000 wide. Only the top level goes into
    // the journal, so ending the run removes the whole chain and leaves no line.
    EXPECT_GE(top, 11234);
    EXPECT_LE(top, 21233);
    const fs::path rel = moved.run.dir.lexically_relative(moved.journalDir);
    auto it = rel.begin();
    const int second = std::stoi((it++)->string());
    const int third = std::stoi((it++)->string());
    EXPECT_TRUE(second >= 3421 && second <= 12420) << rel;
    EXPECT_TRUE(third >= 7865 && third <= 16864) << rel;
    EXPECT_EQ(*it, moved.run.name);
    EXPECT_TRUE(fs::exists(moved.run.data));
    EXPECT_EQ(ws.viewerRichTextScratch().parent_path(), moved.run.dir.parent_path());

    ws.endRun(journal);
    EXPECT_FALSE(fs::exists(moved.journalDir));
    EXPECT_TRUE(LineFile::read(journal.file()).empty());
}

TEST(Workspace, ExtractedFilesAreDeletedOnlyWhenNoOneShowsThem) {
    TempDir home;
    const fs::path root = home / "ws";
    fs::create_directories(root);
    writeFile(home / "outside.doc", asBytes("o"));
    ExtractedFiles files;
    for (const char* name : {"a.doc", "b.doc", "c.doc"}) writeFile(root / name, asBytes("x"));
    files.add("a.doc", 0);
    files.add("b.doc", 100);  // still shown
    files.add("c.doc", 200);  // its viewer is gone
    files.add("../outside.doc", 0);
    // Owner 0 and owners that are no longer alive release their files, but a name that leaves the
    // root is never deleted.
    files.removeUnused(root, [](int64_t owner) { return owner == 100; });
    EXPECT_FALSE(fs::exists(root / "a.doc"));
    EXPECT_TRUE(fs::exists(root / "b.doc"));
    EXPECT_FALSE(fs::exists(root / "c.doc"));
    EXPECT_TRUE(fs::exists(home / "outside.doc"));

    ExtractedFiles full;
    for (size_t i = 0; i < ExtractedFiles::kSlots; ++i) ASSERT_TRUE(full.add("f" + std::to_string(i), 0));
    // The list has kSlots places, and add reports false once all of them are used.
    EXPECT_FALSE(full.add("one-more", 0));
}

}  // namespace
}  // namespace tavlo
