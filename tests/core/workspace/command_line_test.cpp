/*
 * Checks how start-up arguments split into a start kind, a document path and an entry title. It
 * also checks how the window class name and instance socket name are derived, and how a title is
 * handed over and read back.
 */
#include "workspace/command_line.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(CommandLine, SplitsDocumentPathAndEntryTitle) {
    struct Case {
        std::string arguments;
        StartKind kind;
        std::string path;
        std::string title;
    };
    // The cases expect a path ending in .tdk, in any letter case, to mark a document, with the
    // rest trimmed into the title. Other paths, and tvdkexefile.tdk, start the plain editor.
    const Case cases[] = {
        {"", StartKind::Editor, "", ""},
        {"/home/u/notes.txt", StartKind::Editor, "", ""},
        {"  /home/u/书.tdk ", StartKind::Document, "/home/u/书.tdk", ""},
        {"/home/u/My Doc.TDK  第一章 引言 ", StartKind::Document, "/home/u/My Doc.TDK", "第一章 引言"},
        {"/opt/tavlo/tvdkexefile.tdk", StartKind::Editor, "", ""},
        {"/opt/tavlo/Tavlo文书帮助.tdk 目录", StartKind::HelpDocument, "/opt/tavlo/Tavlo文书帮助.tdk", "目录"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandLine line = splitCommandLine(c.arguments);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.documentPath, c.path);
        EXPECT_EQ(line.entryTitle, c.title);
    }
    // Separate arguments are one text: an unquoted path with blanks survives.
    const CommandLine joined = splitCommandLine(std::vector<std::string>{"/a/my", "doc.tdk", "Part", "2"});
    EXPECT_EQ(joined.documentPath, "/a/my doc.tdk");
    EXPECT_EQ(joined.entryTitle, "Part 2");
}

TEST(CommandLine, ClassNameRule) {
    const std::string program = "/usr/bin/tavlo";  // 14 characters
    EXPECT_EQ(windowClassName(program, ""), "");
    EXPECT_EQ(windowClassName(program, "abcd"), "");  // 5 more than the program path: unused
    EXPECT_EQ(windowClassName(program, "a.tdk"), "/usr/bin/tavlo a.tdk");
    // The name is the program, a blank and the lower-cased document path. The title is dropped, so
    // a document gives one name with or without a title and in either case.
    EXPECT_EQ(windowClassName(program, "/D/X.TDK chapter"), "/usr/bin/tavlo /d/x.tdk");
    EXPECT_EQ(windowClassName(program, "/D/X.TDK"), windowClassName(program, "/d/x.tdk"));

    // 80 characters ending in ".tdk": the 63 characters just before ".tdk".
    const std::string document = "/" + std::string(80 - 15 - 1 - 4, 'p') + ".tdk";
    const std::string line = program + " " + document;
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(windowClassName(program, document), line.substr(80 - 4 - 63, 63));
    // 64 characters with ".tdk" starting before position 64: the first 63.
    const std::string shortDocument = "/" + std::string(64 - 3 - 1 - 4, 'q') + ".tdk";
    EXPECT_EQ(windowClassName("/b", shortDocument), ("/b " + shortDocument).substr(0, 63));
    // Without ".tdk" the last 63.
    const std::string other(100, 'z');
    // The line is 15 + 103 = 118 characters, and its last 63 are 60 z's and the lower-cased END.
    EXPECT_EQ(windowClassName(program, other + "END"), std::string(60, 'z') + "end");
}

TEST(CommandLine, SocketNamesAndHandOver) {
    const std::string a = instanceSocketName("/usr/bin/tavlo /d/x.tdk");
    EXPECT_EQ(a, instanceSocketName("/usr/bin/tavlo /d/x.tdk"));
    EXPECT_NE(a, instanceSocketName("/usr/bin/tavlo /d/y.tdk"));
    EXPECT_EQ(a.size(), 22u);
    EXPECT_EQ(a.find('/'), std::string::npos);

    EXPECT_EQ(entryTitleFromHandOver(handOverText(" 第二章 ")), std::optional<std::string>("第二章"));
    EXPECT_EQ(entryTitleFromHandOver("!!!tdk!!!index"), std::nullopt);
    EXPECT_EQ(entryTitleFromHandOver("  !!!tdk!!!index"), std::nullopt);
    EXPECT_EQ(entryTitleFromHandOver("plain clipboard text"), std::nullopt);
}

}  // namespace
}  // namespace tavlo
