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
    for (int i = 1; i <= 10; ++i) recent.put("/docs/d" + std::to_string(i) + ".tdk", true);
    EXPECT_EQ(recent.slots().front(), "/docs/d10.tdk");
    EXPECT_EQ(recent.slots().back(), "/docs/d2.tdk");  // d1 fell off

    recent.put("  /DOCS/D5.TDK \r\n", true);  // same document, other case and blanks
    EXPECT_EQ(recent.slots()[0], "/DOCS/D5.TDK");
    EXPECT_EQ(recent.slots()[1], "/docs/d10.tdk");
    EXPECT_EQ(std::count_if(recent.slots().begin(), recent.slots().end(),
                            [](const std::string& s) { return asciiLower(s) == "/docs/d5.tdk"; }),
              1);
    EXPECT_EQ(recent.slots().back(), "/docs/d2.tdk");

    recent.remove("/docs/d10.tdk");
    EXPECT_EQ(recent.slots()[1], "/docs/d9.tdk");
    EXPECT_EQ(recent.slots().back(), "");

    recent.put("/apps/Book.EXE", true);  // program files are not listed
    EXPECT_EQ(recent.slots()[0], "/DOCS/D5.TDK");
    recent.put("/docs/two\nlines.tdk", true);  // one line per path: it could not be kept
    EXPECT_EQ(recent.slots()[0], "/DOCS/D5.TDK");
}

TEST(RecentFiles, MenuListsExistingFilesInOrder) {
    RecentFiles recent;
    for (const char* p : {"/a.tdk", "/gone.tdk", "/b.tdk"}) recent.put(p, true);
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
    EXPECT_EQ(toString(readFile(file)), "/y.tdk\r\n/x/文书.tdk\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(RecentFiles::load(file).slots(), recent.slots());

    writeFile(file, asBytes("a\n b \n\n\n\n\n\n\ni\nj\n"));  // extra lines are ignored
    const auto loaded = RecentFiles::load(file);
    EXPECT_EQ(loaded.slots()[1], "b");
    EXPECT_EQ(loaded.slots()[8], "i");
    EXPECT_EQ(RecentFiles::load(dir / "missing").slots()[0], "");

    // A damaged file listing a path twice: putting it keeps one slot.
    writeFile(file, asBytes("/a.tdk\r\n/b.tdk\r\n/A.TDK\r\n"));
    auto twice = RecentFiles::load(file);
    twice.put("/a.tdk", true);
    EXPECT_EQ(twice.slots()[0], "/a.tdk");
    EXPECT_EQ(twice.slots()[1], "/b.tdk");
    EXPECT_EQ(twice.slots()[2], "");
}

}  // namespace
}  // namespace tavlo
