#include "package/program_icon.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "core/package/program_images.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

struct IconCase {
    const char* name;
    Bytes (*build)(ByteView);
    size_t pixels;
};

Bytes buildElf(ByteView ico) { return test::elfWithIcon(ico); }
Bytes buildPe(ByteView ico) { return test::peWithIcon(ico); }

const IconCase kFormats[] = {
    {"elf", buildElf, test::elfIconPixels()},
    {"pe", buildPe, test::peIconPixels()},
};

TEST(ProgramIcon, FindsAndReplacesTheFirstIconOfElfAndPe) {
    const Bytes oldIcon = test::iconImage(3);
    const Bytes newIcon = test::iconImage(90);
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes program = c.build(oldIcon);
        writeFile(dir / "book.exe", program);
        writeFile(dir / "new.ico", newIcon);

        auto icon = firstProgramIcon(dir / "book.exe");
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->image, oldIcon);
        EXPECT_EQ(icon->pixelOffset, c.pixels);

        auto result = converticon(dir / "new.ico", dir / "book.exe", dir / "Result.exe");
        ASSERT_EQ(result.status, ConvertIconStatus::Written) << result.message;
        EXPECT_EQ(result.resultText(), (dir / "Result.exe").string());
        EXPECT_EQ(readFile(dir / "book.exe"), program);  // the source is never changed

        Bytes expected = program;
        std::copy(newIcon.begin() + kIconPixelOffset, newIcon.end(), expected.begin() + c.pixels);
        EXPECT_EQ(readFile(dir / "Result.exe"), expected);
        EXPECT_EQ(readProgramIcon(dir / "Result.exe"), newIcon);
    }
}

TEST(ProgramIcon, RefusalsAndErrors) {
    TempDir dir;
    writeFile(dir / "new.ico", test::iconImage(90));
    writeFile(dir / "short.ico", ByteView(test::iconImage(90)).first(700));

    // Not a program with an icon at all.
    writeFile(dir / "plain.exe", Bytes(5000, 7));
    auto none = converticon(dir / "new.ico", dir / "plain.exe", dir / "out.exe");
    EXPECT_EQ(none.status, ConvertIconStatus::NoIcon);
    EXPECT_EQ(none.message, "目的程序没有图标!");
    EXPECT_EQ(none.resultText(), "");

    // A 256-colour 32x32 image renders larger than 766 bytes.
    Bytes big(22 + 40 + 1024 + 1024 + 128, 1);
    std::copy_n(test::iconImage(1).begin(), 22, big.begin());
    big[8] = 0;
    big[12] = 8;
    test::putU32(big, 14, static_cast<uint32_t>(big.size() - 22));
    writeFile(dir / "big.exe", test::peWithIcon(big));
    auto wrong = converticon(dir / "new.ico", dir / "big.exe", dir / "out.exe");
    EXPECT_EQ(wrong.status, ConvertIconStatus::WrongIconSize);
    EXPECT_EQ(wrong.message, "目标程序图标大小出错!可能图标不是32*32 16色图标!");

    // The icon lies past the 2,000,000 candidate positions.
    writeFile(dir / "far.exe", test::elfWithIcon(test::iconImage(3), 2000000));
    auto far = converticon(dir / "new.ico", dir / "far.exe", dir / "out.exe");
    EXPECT_EQ(far.status, ConvertIconStatus::NotFound);
    EXPECT_NE(far.message.find("软件重新生成可执行文件，再更换图标!"), std::string::npos);

    // A new icon that is not a 32x32 16-colour icon file is refused with a
    // notice and nothing is written: too short, 256 colours, 48x48, too long.
    writeFile(dir / "ok.exe", test::elfWithIcon(test::iconImage(3)));
    Bytes colours256 = test::iconImage(90);
    colours256[36] = 8;
    Bytes wide = test::iconImage(90);
    wide[26] = 48;
    Bytes longer = test::iconImage(90);
    longer.push_back(0);
    writeFile(dir / "256.ico", colours256);
    writeFile(dir / "48.ico", wide);
    writeFile(dir / "long.ico", longer);
    for (const char* name : {"short.ico", "256.ico", "48.ico", "long.ico"}) {
        SCOPED_TRACE(name);
        auto refused = converticon(dir / name, dir / "ok.exe", dir / "out.exe");
        EXPECT_EQ(refused.status, ConvertIconStatus::IconRefused);
        EXPECT_EQ(refused.message, kIconRefusedText);
        EXPECT_EQ(refused.resultText(), "error");
        EXPECT_FALSE(fs::exists(dir / "out.exe"));
    }
}

TEST(ProgramIcon, IconAtTheVeryEndAndUnwritableOutput) {
    TempDir dir;
    const Bytes program = test::elfWithIcon(test::iconImage(3), 1024, 0);
    ASSERT_EQ(test::elfIconPixels() + kIconPixelSize, program.size());
    writeFile(dir / "end.exe", program);
    writeFile(dir / "new.ico", test::iconImage(90));

    // The output folder does not exist: the result goes beside the executable.
    auto result = converticon(dir / "new.ico", dir / "end.exe", dir / "missing" / "Result.exe");
    ASSERT_EQ(result.status, ConvertIconStatus::Written);
    EXPECT_EQ(result.written, dir / "Resultfile.exe");
    EXPECT_EQ(fileSize(dir / "Resultfile.exe"), program.size());
}

TEST(ProgramIcon, ChunksCompareUpToTheirFirstZeroByte) {
    Bytes ico = test::iconImage(3);
    // Every chunk of the icon holds a zero at its sixth byte.
    for (size_t k = 1; k <= 63; ++k) ico[kIconPixelOffset + 10 * k + 5] = 0;
    Bytes program = test::elfWithIcon(ico);
    // A look-alike that differs from the icon only behind those zeros, in front
    // of the real icon.
    const size_t fake = 200;
    for (size_t k = 1; k <= 63; ++k)
        for (size_t i = 0; i < 10; ++i)
            program[fake + 10 * k + i] = i <= 5 ? ico[kIconPixelOffset + 10 * k + i] : 0xEE;
    EXPECT_EQ(findIconBitmaps(program, ico), fake);
    // Chunks without a zero must match in all ten bytes.
    EXPECT_EQ(findIconBitmaps(program, test::iconImage(3)), std::nullopt);

    // Replacing writes over the real icon, never over the look-alike, which
    // would damage the program.
    TempDir dir;
    writeFile(dir / "a.exe", program);
    writeFile(dir / "new.ico", test::iconImage(90));
    auto result = converticon(dir / "new.ico", dir / "a.exe", dir / "b.exe");
    ASSERT_EQ(result.status, ConvertIconStatus::Written);
    const Bytes out = readFile(dir / "b.exe");
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + test::elfIconPixels(), program.begin()));
    EXPECT_EQ(readProgramIcon(dir / "b.exe"), test::iconImage(90));
}

TEST(ProgramIcon, OurProgramCarriesItsIconInANote) {
    const ByteView embedded = embeddedProgramIcon();
    const Bytes shipped = readFile(test::testDataDir() / ".." / ".." / "resources" / "icon" / "tavlo.ico");
    EXPECT_EQ(Bytes(embedded.begin(), embedded.end()), shipped);
    // 32x32, 16 colours, and no zero byte in the colour bitmap, so the search
    // cannot stop on zero padding.
    EXPECT_EQ(embedded[6], 32);
    EXPECT_EQ(embedded[7], 32);
    EXPECT_EQ(embedded[8], 16);
    for (size_t i = kIconPixelOffset; i < kIconPixelOffset + 512; ++i) ASSERT_NE(embedded[i], 0) << i;

    // This test program links the note, so it can be found in a real ELF file.
    auto own = readProgramIcon("/proc/self/exe");
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, shipped);
}

}  // namespace
}  // namespace tavlo
