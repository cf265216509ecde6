/*
 * Tests the recent-documents list. RecentFiles keeps nine slots, newest first, with empty strings
 * for unused slots. put trims blanks and moves a path already in the list to the front instead of
 * adding it again, and remove shifts later entries up. menuItems builds numbered captions for the
 * paths a given predicate accepts. save writes the nine slots as CR LF lines, and load reads them
 * back, ignoring extra lines and giving empty slots for a missing file.
 */
#include "settings/recent_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/file_io.h"
#include "settings/line_file.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

TEST(RecentFiles, KeepsNineNewestFirstWithoutDuplicates) {
    RecentFiles recent;
    // Ten puts go into nine slots, so d10 ends up first and d1, the oldest, drops off the end.
    for (int i = 1; i <= 10; ++i) recent.put("/docs/d" + std::to_string(i) + ".tdk", true);
    EXPECT_EQ(recent.slots().front(), "/docs/d10.tdk");
    EXPECT_EQ(recent.slots().back(), "/docs/d2.tdk");  // d1 fell off

    // The path is trimmed before it is compared, so it matches the listed d5 and moves that entry
    // to the front. No entry is added, so d2 stays last.
    recent.put("  /docs/d5.tdk \r\n", true);  // same document, with blanks
    EXPECT_EQ(recent.slots()[0], "/docs/d5.tdk");
    EXPECT_EQ(recent.slots()[1], "/docs/d10.tdk");
    EXPECT_EQ(std::count(recent.slots().begin(), recent.slots().end(), "/docs/d5.tdk"), 1);
    EXPECT_EQ(recent.slots().back(), "/docs/d2.tdk");

    // Removing an entry shifts the later slots up one and leaves an empty last slot.
    recent.remove("/docs/d10.tdk");
    EXPECT_EQ(recent.slots()[1], "/docs/d9.tdk");
    EXPECT_EQ(recent.slots().back(), "");

    recent.put("/apps/Book.EXE", true);  // program files are not listed
    EXPECT_EQ(recent.slots()[0], "/docs/d5.tdk");
    recent.put("/docs/two\nlines.tdk", true);  // one line per path: it could not be kept
    EXPECT_EQ(recent.slots()[0], "/docs/d5.tdk");
}

// This file system tells letter case apart: two spellings are two documents.
TEST(RecentFiles, PathsDifferingInCaseAreTwoDocuments) {
    RecentFiles recent;
    recent.put("/docs/DocA.tdk", true);
    recent.put("/docs/docA.tdk", true);
    EXPECT_EQ(recent.slots()[0], "/docs/docA.tdk");
    EXPECT_EQ(recent.slots()[1], "/docs/DocA.tdk");

    recent.put("/docs/DocA.tdk", true);  // reopening one moves only that one
    EXPECT_EQ(recent.slots()[0], "/docs/DocA.tdk");
    EXPECT_EQ(recent.slots()[1], "/docs/docA.tdk");
    EXPECT_EQ(recent.slots()[2], "");

    recent.remove("/docs/DOCA.TDK");  // no such spelling: nothing goes
    EXPECT_EQ(recent.slots()[1], "/docs/docA.tdk");
    recent.remove("/docs/docA.tdk");
    EXPECT_EQ(recent.slots()[0], "/docs/DocA.tdk");
    EXPECT_EQ(recent.slots()[1], "");
}

TEST(RecentFiles, AFolderNeverEntersTheList) {
    TempDir dir;
    fs::create_directories(dir / "book.tdk");
    writeFile(dir / "real.tdk", asBytes("x"));
    RecentFiles recent;
    recent.put(pathToUtf8(dir / "real.tdk"), true);
    // A folder named like a document, and the temporary folder itself, are both refused; only the
    // real file takes a slot.
    recent.put(pathToUtf8(dir / "book.tdk"), true);
    recent.put(pathToUtf8(dir.path()), true);
    EXPECT_EQ(recent.slots()[0], pathToUtf8(dir / "real.tdk"));
    EXPECT_EQ(recent.slots()[1], "");
}

TEST(RecentFiles, AmpersandsAreDoubledInCaptionsAndReadBack) {
    struct Case {
        const char* path;
        const char* caption;
    };
    // Each '&' in a path is doubled so the menu shows it literally, and the first caption begins
    // with "&1 ". pathOfCaption undoes both, so "/a&&b" shows as "/a&&&&b" and reads back as
    // "/a&&b".
    const Case cases[] = {
        {"/docs/R&D.tdk", "&1 /docs/R&&D.tdk"},
        {"/a&&b/&x&.tdk", "&1 /a&&&&b/&&x&&.tdk"},
        {"/plain.tdk", "&1 /plain.tdk"},
        {"/末尾&", "&1 /末尾&&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecentFiles recent;
        recent.put(c.path, true);
        const auto items = recent.menuItems([](const std::string&) { return true; });
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].caption, c.caption);
        EXPECT_EQ(items[0].path, c.path);
        EXPECT_EQ(RecentFiles::pathOfCaption(items[0].caption), c.path);
    }
}

TEST(RecentFiles, MenuListsExistingFilesInOrder) {
    RecentFiles recent;
    for (const char* p : {"/a.tdk", "/gone.tdk", "/b.tdk"}) recent.put(p, true);
    // The predicate plays the part of a file-exists check. The gone entry is skipped, and the
    // remaining captions are still numbered 1 and 2 with no gap.
    const auto items = recent.menuItems([](const std::string& p) { return p != "/gone.tdk"; });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].caption, "&1 /b.tdk");
    EXPECT_EQ(items[1].caption, "&2 /a.tdk");
    EXPECT_EQ(RecentFiles::pathOfCaption(items[1].caption), "/a.tdk");
}

TEST(RecentFiles, FileHoldsNineLines) {
    TempDir dir;
    const auto file = dir / "cfg" / "reopenf1.re";
    RecentFiles recent;
    recent.put("/x/文书.tdk", true);
    recent.put("/y.tdk", true);
    recent.save(file);
    // Two used slots still give nine CR LF lines, with the unused slots written as empty lines.
    EXPECT_EQ(toString(readFile(file)), "/y.tdk\r\n/x/文书.tdk\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(RecentFiles::load(file).slots(), recent.slots());

    writeFile(file, asBytes("a\n b \n\n\n\n\n\n\ni\nj\n"));  // extra lines are ignored
    const auto loaded = RecentFiles::load(file);
    // Lines are trimmed on load, so " b " reads back as "b".
    EXPECT_EQ(loaded.slots()[1], "b");
    EXPECT_EQ(loaded.slots()[8], "i");
    EXPECT_EQ(RecentFiles::load(dir / "missing").slots()[0], "");

    // A damaged file listing a path twice: putting it keeps one slot.
    writeFile(file, asBytes("/a.tdk\r\n/b.tdk\r\n/a.tdk\r\n/A.TDK\r\n"));
    // load takes the slots as they stand, the duplicate included. The put then leaves one "/a.tdk"
    // at the front, and "/A.TDK" stays because it differs in case.
    auto twice = RecentFiles::load(file);
    twice.put("/a.tdk", true);
    EXPECT_EQ(twice.slots()[0], "/a.tdk");
    EXPECT_EQ(twice.slots()[1], "/b.tdk");
    EXPECT_EQ(twice.slots()[2], "/A.TDK");
    EXPECT_EQ(twice.slots()[3], "");
}

}  // namespace
}  // namespace tavlo
