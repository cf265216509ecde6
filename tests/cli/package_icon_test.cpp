#include <gtest/gtest.h>

#include "package/program_icon.h"
#include "package_cli_support.h"

namespace tavlo::test {
namespace {

std::string str(const fs::path& p) { return p.string(); }

// A 32x32 16-colour icon file whose bitmaps come from `seed`.
Bytes icon(uint8_t seed) {
    Bytes ico(embeddedProgramIcon().begin(), embeddedProgramIcon().end());
    for (size_t i = kIconPixelOffset; i < kIconImageSize; ++i) ico[i] = static_cast<uint8_t>((seed + i * 13) % 251 + 1);
    return ico;
}

TEST(IconCommand, ReplacesTheIconOfAnEbookInANewFile) {
    TempDir dir;
    const fs::path program = programCopy(dir);
    const fs::path doc = writeSample(dir, "book.tdk");
    ASSERT_EQ(tdk({"pack", str(doc), str(dir / "book"), "--program", str(program)}).exitCode, 0);
    writeFile(dir / "new.ico", icon(9));
    const Bytes before = readFile(dir / "book");

    auto r = tdk({"icon", str(dir / "book"), str(dir / "new.ico"), str(dir / "Result")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readProgramIcon(dir / "Result"), icon(9));
    EXPECT_EQ(readFile(dir / "book"), before);  // the e-book itself is never changed
    const Bytes after = readFile(dir / "Result");
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_LE(changed, kIconPixelSize);
    // The document is still there and still opens.
    EXPECT_EQ(tdk({"info", str(dir / "Result")}).exitCode, 0);
}

TEST(IconCommand, FailuresWriteNothing) {
    TempDir dir;
    writeFile(dir / "new.ico", icon(3));
    writeFile(dir / "plain", Bytes(4000, 0x41));  // no icon anywhere
    auto r = tdk({"icon", str(dir / "plain"), str(dir / "new.ico"), str(dir / "out")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("目的程序没有图标!"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "Resultfile.exe"));
    // Only the two inputs are there: no result, no scratch copies.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tavlo::test
