/*
 * Covers the bookmark side file and the in-memory bookmark list. The side file's name is derived
 * from the program path. Its contents are a 32-bit count followed by that many 32-bit indices,
 * built here with ints(). Bookmarks read from it are applied to a Catalogue, written back only
 * when flagged as changed, and the file is removed when none remain. BookmarkList keeps its own
 * order of additions until rebuild() re-reads the catalogue's flags.
 */
#include "bookmarks/bookmarks.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// Builds a flat catalogue of count top-level entries named e0, e1 and so on, with one default
// record per node.
Catalogue catalogueOf(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "e" + std::to_string(i) + "\r\n";
    return Catalogue(CatalogueTree::fromTreeText(text), std::vector<CatalogueEntry>(count));
}

Bytes ints(std::initializer_list<int32_t> values) {
    Bytes b;
    for (int32_t v : values) appendI32(b, v);
    return b;
}

TEST(Bookmarks, SideFileSitsBesideTheProgram) {
    // Only the last extension is dropped, and the file stem is lower-cased ("Book" becomes
    // "book"), while directory names keep their case.
    const std::pair<const char*, const char*> cases[] = {
        {"/books/Book.EXE", "/books/book书签.ysq"},
        {"/books/reader", "/books/reader书签.ysq"},
        {"/Mixed/Case/读本.exe", "/Mixed/Case/读本书签.ysq"},
        {"/a/b.c.exe", "/a/b.c书签.ysq"},
    };
    for (const auto& [program, side] : cases)
        EXPECT_EQ(bookmarkSideFilePath(pathFromUtf8(program)), pathFromUtf8(side)) << program;
}

TEST(Bookmarks, SideFileReadsUpToItsCount) {
    TempDir dir;
    const fs::path file = dir / "book书签.ysq";
    struct Case {
        Bytes bytes;
        std::vector<int32_t> indices;
    };
    // The raw-byte case shows the count is read little-endian: 2,0,0,0 is a count of 2. A negative
    // count, or fewer than four bytes, yields no indices.
    const Case cases[] = {
        {ints({0}), {}},
        {ints({2, 3, 7, 99, 5}), {3, 7}},  // bytes after the last index are ignored
        {ints({5, 1, 2}), {1, 2}},         // a count larger than the file holds
        {ints({-4, 1}), {}},
        {Bytes{1, 0}, {}},                                       // too short for a count
        {Bytes{2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9}, {1, 2}},  // a stray byte
    };
    for (const auto& c : cases) {
        writeFile(file, c.bytes);
        EXPECT_EQ(readBookmarkSideFile(file), c.indices);
    }
    // A file that does not exist reads as an empty list rather than failing.
    EXPECT_TRUE(readBookmarkSideFile(dir / "missing").empty());

    // Writing stores the count first, so three indices give 3, 0, 4, 10.
    const size_t written[] = {0, 4, 10};
    writeBookmarkSideFile(file, written);
    EXPECT_EQ(readFile(file), ints({3, 0, 4, 10}));
}

TEST(Bookmarks, ReaderBookmarksAreWrittenOnChangeAndDeletedWhenNoneAreLeft) {
    TempDir dir;
    const fs::path file = dir / "book书签.ysq";
    Catalogue catalogue = catalogueOf(6);
    const int32_t listed[] = {1, 4, 17, -1};  // indices the document does not have are ignored
    // Of the four listed values, only 1 and 4 fall within the six entries, so two bookmarks are
    // applied.
    EXPECT_EQ(applyBookmarks(catalogue, listed), 2u);
    EXPECT_EQ(catalogue.bookmarkedIndices(), (std::vector<size_t>{1, 4}));

    const auto marked = catalogue.bookmarkedIndices();
    // The third argument says whether the set changed. With false, the call reports success
    // without touching the disk.
    EXPECT_TRUE(storeReaderBookmarks(file, marked, false));
    EXPECT_FALSE(fs::exists(file));  // nothing changed: nothing written
    EXPECT_TRUE(storeReaderBookmarks(file, marked, true));
    EXPECT_EQ(readFile(file), ints({2, 1, 4}));
    // An empty set with the change flag removes the side file instead of writing a zero count.
    EXPECT_TRUE(storeReaderBookmarks(file, {}, true));
    EXPECT_FALSE(fs::exists(file));
    // When the file cannot be created, the call returns false.
    EXPECT_FALSE(storeReaderBookmarks(dir / "no" / "folder" / "x.ysq", marked, true));
}

TEST(Bookmarks, ListFollowsAddsAndDeletes) {
    Catalogue catalogue = catalogueOf(5);
    BookmarkList list;
    EXPECT_TRUE(list.add(catalogue, 3));
    EXPECT_TRUE(list.add(catalogue, 1));
    // Adding an index that is already listed returns false and does not duplicate it.
    EXPECT_FALSE(list.add(catalogue, 3));
    EXPECT_EQ(list.indices(), (std::vector<size_t>{3, 1}));  // in the order added
    EXPECT_TRUE(list.changed());
    // flag() marks only the catalogue. The list picks up entry 4 after rebuild(), which also
    // reorders it by catalogue index.
    list.flag(catalogue, 4);
    EXPECT_EQ(list.indices().size(), 2u);
    list.rebuild(catalogue);
    EXPECT_EQ(list.indices(), (std::vector<size_t>{1, 3, 4}));

    list.clearChanged();
    // remove takes a position in the list, not a catalogue index, and clears that entry's bookmark
    // flag. Removing position 0 of {1, 3, 4} leaves {3, 4}.
    EXPECT_EQ(list.remove(catalogue, 0), 0u);  // the next one moves up and is selected
    EXPECT_TRUE(list.changed());
    EXPECT_FALSE(catalogue.entry(1).bookmarked);
    EXPECT_EQ(list.remove(catalogue, 1), 0u);  // the last: the one before it
    EXPECT_EQ(list.indices(), (std::vector<size_t>{3}));
    // Removing the only bookmark leaves nothing to select. A further remove on the empty list
    // throws out_of_range.
    EXPECT_EQ(list.remove(catalogue, 0), std::nullopt);
    EXPECT_THROW(list.remove(catalogue, 0), std::out_of_range);
    EXPECT_TRUE(catalogue.bookmarkedIndices().empty());
}

}  // namespace
}  // namespace tavlo
