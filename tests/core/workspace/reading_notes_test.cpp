// Reading notes files: named by the document identity inside the user's
// "读书笔记" folder and never outside it; written whole or not at all.

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/test_support.h"
#include "workspace/reading_notes.h"

namespace tavlo {
namespace {

TEST(ReadingNotes, FileIsNamedByTheIdentityInsideTheFolder) {
    const PlatformPaths paths = PlatformPaths::under("/home/reader");
    struct Case {
        std::string identity;  // GBK
        const char* expected;  // file name, UTF-8; nullptr: refused
    };
    const Case cases[] = {
        {"12031530.bj", "12031530.bj"},
        {utf8ToGbk("文书.bj"), "文书.bj"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"../x.bj", nullptr},
        {"a\\b.bj", nullptr},
        {"a/b", nullptr},
        {std::string("a\0b", 3), nullptr},
        {"a\nb", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        const auto file = readingNotesFile(paths, c.identity);
        ASSERT_EQ(file.has_value(), c.expected != nullptr);
        if (!file) continue;
        EXPECT_EQ(file->parent_path(), readingNotesFolder(paths));
        EXPECT_EQ(pathToUtf8(file->filename()), c.expected);
    }
    EXPECT_EQ(pathToUtf8(readingNotesFolder(paths).filename()), "读书笔记");
}

TEST(ReadingNotes, WritesCrLfAndReadsBack) {
    test::TempDir dir;
    const PlatformPaths paths = PlatformPaths::under(dir.path());
    const fs::path file = *readingNotesFile(paths, "01020304.bj");
    EXPECT_EQ(readReadingNotes(file), std::nullopt);  // none yet: the folder is made on writing
    const std::string text = utf8ToGbk("第一行\n第二行\r\n第三行\r");
    writeReadingNotes(file, text);
    EXPECT_EQ(readReadingNotes(file), utf8ToGbk("第一行\r\n第二行\r\n第三行\r\n"));
    writeReadingNotes(file, "new");
    EXPECT_EQ(readReadingNotes(file), "new");
    // Only the notes file is left in the folder (nothing written beside it stays).
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(readingNotesFolder(paths))) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(ReadingNotes, FolderThatCannotBeMadeIsAnError) {
    test::TempDir dir;
    // A file where the folder should be.
    PlatformPaths paths = PlatformPaths::under(dir.path());
    fs::create_directories(paths.systemDir);
    writeFile(readingNotesFolder(paths), asBytes(std::string("x")));
    EXPECT_THROW(writeReadingNotes(*readingNotesFile(paths, "a.bj"), "text"), IoError);
    EXPECT_EQ(readFile(readingNotesFolder(paths)).size(), 1u);
}

}  // namespace
}  // namespace tavlo
