/*
 * Checks where settings, data, cache and runtime files are placed from the XDG variables. It also
 * checks how the error log's fixed head of unpacking fields and its capped tail of reported
 * failures are written.
 */
#include "workspace/platform_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/file_io.h"
#include "common/gbk.h"
#include "workspace/error_log.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

TEST(PlatformPaths, FollowsXdgVariablesWithTheirDefaults) {
    std::map<std::string, std::string> env{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"},
                                           {"XDG_DATA_HOME", "relative/ignored"}};
    // The lookup returns nullptr for an unset name, the way getenv does, so fromEnvironment can be
    // fed a map.
    auto get = [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    PlatformPaths p = PlatformPaths::fromEnvironment(get);
    // Only the absolute XDG_CONFIG_HOME is used. The relative XDG_DATA_HOME is ignored in favour
    // of ~/.local/share, the cache defaults to ~/.cache, and the runtime folder falls back to the
    // cache folder.
    EXPECT_EQ(p.settingsDir, "/cfg/tavlo");
    EXPECT_EQ(p.systemDir, "/home/u/.local/share/tavlo");
    EXPECT_EQ(p.tempDir, "/home/u/.cache/tavlo");
    EXPECT_EQ(p.runtimeDir, p.tempDir);
    EXPECT_EQ(p.settingsFile(), "/cfg/tavlo/tvdkini1.ini");
    EXPECT_EQ(p.recentFilesFile(), "/cfg/tavlo/reopenf1.re");
    EXPECT_EQ(p.journalFile(), "/home/u/.local/share/tavlo/opfilejlA");
    EXPECT_EQ(p.workspaceRoot(), "/home/u/.local/share/tavlo/tvtmp1");
    EXPECT_EQ(getmypath(p, 1), p.systemDir);
    EXPECT_EQ(getmypath(p, 2), p.tempDir);

    env["XDG_CACHE_HOME"] = "/c";
    env["XDG_RUNTIME_DIR"] = "/run/user/1000";
    p = PlatformPaths::fromEnvironment(get);
    EXPECT_EQ(p.tempDir, "/c/tavlo");
    EXPECT_EQ(p.runtimeDir, "/run/user/1000");
}

TEST(ErrorLog, ReplacesLinesOneToSevenAndKeepsTheRest) {
    test::TempDir dir;
    const auto log = dir / "tvdkerror.txt";
    writeFile(log, asBytes("first\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nninth\r\n"));
    // The seven fields land in the log's second to eighth lines in this order, while its first
    // line and everything after the eighth are kept. A new log gets an empty first line.
    UnpackFailure f{"/in/page.pak", "/out/a.htm", 1024, 300, 1324, -3, 84};
    ASSERT_TRUE(writeUnpackErrorLog(log, f).ok());
    EXPECT_EQ(LineFile::read(log), (std::vector<std::string>{"first", "/in/page.pak", "/out/a.htm", "1024", "300",
                                                             "1324", "-3", "84", "ninth"}));
    const auto fresh = dir / "new.txt";
    ASSERT_TRUE(writeUnpackErrorLog(fresh, f).ok());
    EXPECT_EQ(LineFile::read(fresh).front(), "");
}

TEST(ErrorLog, ReportedFailuresAreAppendedAfterTheHeadAndTheOldestGo) {
    test::TempDir dir;
    const auto log = dir / "sub" / "tvdkerror.txt";
    // A missing log (and folder) is made; the head lines stay for the unpacking record.
    ASSERT_TRUE(appendErrorLog(log, {"2026-12-13 10:00:00", "保存", 25, "disk\tfull\nagain 😀"}).ok());
    auto lines = LineFile::read(log);
    ASSERT_EQ(lines.size(), kErrorLogHead + 1);
    // The fields are joined by tabs, tabs and newlines inside a field become blanks, and a
    // character GBK cannot hold is written as a \U escape.
    EXPECT_EQ(gbkToUtf8(lines.back()), "2026-12-13 10:00:00\t保存\t25\tdisk full again \\U0001F600");
    UnpackFailure f{"/in/page.pak", "/out/a.htm", 1, 2, 3, 4, 84};
    ASSERT_TRUE(writeUnpackErrorLog(log, f).ok());
    EXPECT_EQ(LineFile::read(log).back(), lines.back());

    // Counting the first failure, kErrorLogKept + 6 entries are appended. The oldest six go, so
    // the tail starts at number 5 while the head stays untouched.
    for (size_t i = 0; i < kErrorLogKept + 5; ++i)
        ASSERT_TRUE(appendErrorLog(log, {"t", "op", static_cast<int>(i), "d"}).ok());
    lines = LineFile::read(log);
    ASSERT_EQ(lines.size(), kErrorLogHead + kErrorLogKept);
    EXPECT_EQ(lines[1], "/in/page.pak");
    EXPECT_EQ(lines[kErrorLogHead], "t\top\t5\td");
    EXPECT_EQ(lines.back(), "t\top\t" + std::to_string(kErrorLogKept + 4) + "\td");

    // A log that cannot be written says so.
    EXPECT_FALSE(appendErrorLog(dir / "sub" / "tvdkerror.txt" / "x", {"t", "op", 0, "d"}).ok());
}

}  // namespace
}  // namespace tavlo
