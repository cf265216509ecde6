/*
 * Exercises the line-list file helpers. LineFile splits on CR LF, LF or a lone CR, and joins with
 * CR LF after each line. replaceLine, readLine, appendLine, deleteLine, deleteLinesContaining and
 * putsoftinidata work on a file by zero-based line index. The tests check that indexed writes past
 * the end pad with empty lines, that reads leave the file untouched, and that failures report
 * MessageCode::LineFileError; each test uses its own TempDir.
 */
#include "settings/line_file.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

std::string contents(const fs::path& file) {
    return toString(readFile(file));
}

TEST(LineFile, SplitsEveryLineEndAndWritesCrLf) {
    EXPECT_EQ(LineFile::split("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A trailing line end does not add an empty last line: "a\r\n\r\n" has two lines, "a" and "".
    EXPECT_EQ(LineFile::split("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(LineFile::split("").empty());
    EXPECT_EQ(LineFile::join({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(LineFile, ReplacingPastTheEndPadsWithEmptyLines) {
    TempDir dir;
    const auto file = dir / "tdkinipz";
    writeFile(file, asBytes("one\r\ntwo\r\nthree\r\n"));
    ASSERT_TRUE(replaceLine(file, 11, "editor").ok());
    const auto lines = LineFile::read(file);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], "three");
    for (size_t i = 3; i < 11; ++i) EXPECT_EQ(lines[i], "") << i;
    EXPECT_EQ(lines[11], "editor");
    EXPECT_EQ(readLine(file, 11).line, "editor");

    // Replacing inside the list leaves its length alone.
    ASSERT_TRUE(putsoftinidata(file, "TWO", LineOp::Replace2, 1).ok());
    EXPECT_EQ(LineFile::read(file).size(), 12u);
    EXPECT_EQ(readLine(file, 1).line, "TWO");
}

TEST(LineFile, ReadingNeverWrites) {
    TempDir dir;
    const auto missing = dir / "missing";
    // A missing file reads as an empty line and is not created by the read.
    EXPECT_EQ(readLine(missing, 3).line, "");
    EXPECT_FALSE(fs::exists(missing));

    const auto file = dir / "list";
    writeFile(file, asBytes("a\nb"));
    EXPECT_EQ(readLine(file, 1).line, "b");
    EXPECT_EQ(readLine(file, 9).line, "");
    // The file keeps its bare LF and its missing final line end; the reads did not rewrite it with
    // CR LF.
    EXPECT_EQ(contents(file), "a\nb");
}

TEST(LineFile, AppendsAndDeletes) {
    TempDir dir;
    const auto file = dir / "opfilejlA";
    ASSERT_TRUE(appendLine(file, "run1,,,,1").ok());
    ASSERT_TRUE(appendLine(file, "run2,,,,2").ok());
    ASSERT_TRUE(appendLine(file, "run12,,,,3").ok());
    EXPECT_EQ(contents(file), "run1,,,,1\r\nrun2,,,,2\r\nrun12,,,,3\r\n");

    // Every line that contains the text anywhere is removed, so "run12,,,,3" goes along with
    // "run1,,,,1".
    ASSERT_TRUE(deleteLinesContaining(file, "run1").ok());
    EXPECT_EQ(contents(file), "run2,,,,2\r\n");
    ASSERT_TRUE(deleteLinesContaining(file, "").ok());  // no text: nothing goes
    EXPECT_EQ(contents(file), "run2,,,,2\r\n");
    ASSERT_TRUE(deleteLine(file, 0).ok());
    EXPECT_EQ(contents(file), "");

    // Deleting past the end pads first, like every indexed op: the padding
    // up to the deleted line stays.
    writeFile(file, asBytes("a\r\n"));
    ASSERT_TRUE(deleteLine(file, 3).ok());
    EXPECT_EQ(contents(file), "a\r\n\r\n\r\n");
}

TEST(LineFile, FailuresGiveTheLineFileCode) {
    TempDir dir;
    const auto file = dir / "list";
    writeFile(file, asBytes("a\r\n"));
    // Negative indexes and an index of 1 << 30 fail instead of padding, and the file stays as it
    // was.
    EXPECT_EQ(replaceLine(file, -1, "x").code, MessageCode::LineFileError);
    EXPECT_EQ(readLine(file, -2).code, MessageCode::LineFileError);
    EXPECT_EQ(replaceLine(file, 1 << 30, "x").code, MessageCode::LineFileError);
    // Any operation that pads (one by a stored number this program does not use too) has the bound.
    EXPECT_EQ(putsoftinidata(file, "x", static_cast<LineOp>(7), 1 << 30).code, MessageCode::LineFileError);
    EXPECT_EQ(contents(file), "a\r\n");

    fs::create_directory(dir / "folder");
    // A folder in place of the file fails with the same code, and so does a list under missing
    // folders: appendLine does not create parent folders.
    EXPECT_EQ(readLine(dir / "folder", 0).code, MessageCode::LineFileError);
    EXPECT_EQ(appendLine(dir / "no" / "such" / "list", "x").code, MessageCode::LineFileError);
}

}  // namespace
}  // namespace tavlo
