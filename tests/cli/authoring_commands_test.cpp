// Building a document from a folder of mixed files with tdk add, reorganising
// it with the tree commands, and reading every page back with tdk ls / cat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "cli_fixtures.h"

namespace tavlo::test {
namespace {

using nlohmann::json;

// Each test starts from a fresh doc.tdk titled 测试 in its own temporary folder. expected collects,
// by entry name, the bytes each page must read back as.
class AuthoringCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The paste buffer lives in the temporary workspace under XDG_DATA_HOME.
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedDataHome = old;
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        doc = (dir / "doc.tdk").string();
        ASSERT_EQ(tdk({"new", doc, "--title", "测试"}).exitCode, 0);
    }

    // Writes a source file and remembers what its entry's page must read.
    std::string source(const std::string& folder, const std::string& name, const std::string& bytes) {
        // Entries take their file's name, so expected is keyed by file name alone. The folder
        // prefix in each stem keeps names from different folders apart.
        const fs::path p = dir / folder / name;
        fs::create_directories(p.parent_path());
        writeFile(p, asBytes(bytes));
        expected[name] = bytes;
        return p.string();
    }

    // A folder of n files cycling through text, RTF and embedded kinds.
    std::string mixedFolder(const std::string& folder, int n) {
        for (int i = 0; i < n; ++i) {
            const std::string stem = folder + "_" + std::to_string(i);
            // Kinds cycle with i % 6: 0 and 1 are GBK text, 2 and 3 RTF, and 4 JPEG bytes. Case 5
            // is an embedded file that alternates .pdf and .doc by i % 4: i = 5 gives .pdf, i = 11
            // gives .doc. Sizes grow with i, so no two embedded files match.
            switch (i % 6) {
                case 0:
                case 1:
                    source(folder, stem + ".txt", gbk("第" + std::to_string(i) + "行\r\n正文内容。\r\n"));
                    break;
                case 2:
                case 3:
                    source(folder, stem + ".rtf",
                           "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0 " + std::to_string(i) + "\\par}");
                    break;
                case 4:
                    source(folder, stem + ".jpg", toString(patternBytes(300 + i, i)));
                    break;
                default:
                    source(folder, stem + (i % 4 == 1 ? ".pdf" : ".doc"), toString(patternBytes(200 + i, i)));
                    break;
            }
        }
        return (dir / folder).string();
    }

    // Restores XDG_DATA_HOME as SetUp found it, removing it when it was unset, so later tests in
    // the process see the original.
    void TearDown() override {
        if (savedDataHome)
            setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    json list(const std::string& path) {
        const auto r = tdk({"ls", path, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return json::parse(r.out)["entries"];
    }

    // Every entry's page reads back as the file it was made from.
    void expectPagesIntact(const std::string& path) {
        // Any entry whose name is not in expected fails, so a test that renames an entry must add
        // the new name first.
        const json entries = list(path);
        ASSERT_FALSE(entries.empty());
        for (const auto& e : entries) {
            const std::string name = e["name"];
            const auto it = expected.find(name);
            ASSERT_NE(it, expected.end()) << name;
            const auto r = tdk({"cat", path, std::to_string(e["index"].get<size_t>())});
            ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
            EXPECT_EQ(r.out, it->second) << name;
        }
        const auto check = tdk({"check", path});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }

    std::vector<std::string> names(const json& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(std::string(e["depth"].get<size_t>(), '.') + e["name"].get<std::string>());
        return out;
    }

    TempDir dir;
    std::optional<std::string> savedDataHome;
    std::string doc;
    std::map<std::string, std::string> expected;  // entry name -> page bytes
};

TEST_F(AuthoringCli, BuildReorganiseAndReadBackEveryPage) {
    // 150 + 90 + 60 = 300 entries. mid goes under entry 0 (top_0.txt), so mid_0.txt is entry 1,
    // and low goes under mid_0.txt, filling entries 2 to 61 at depth 2.
    ASSERT_EQ(tdk({"add", doc, mixedFolder("top", 150)}).exitCode, 0);
    ASSERT_EQ(tdk({"add", doc, mixedFolder("mid", 90), "--at", "0", "--mode", "child"}).exitCode, 0);
    ASSERT_EQ(tdk({"add", doc, mixedFolder("low", 60), "--at", "1", "--mode", "child"}).exitCode, 0);
    json entries = list(doc);
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries[0]["name"], "top_0.txt");
    EXPECT_EQ(entries[1]["depth"], 1);
    EXPECT_EQ(entries[2]["depth"], 2);
    EXPECT_EQ(entries[2]["name"], "low_0.txt");
    expectPagesIntact(doc);

    // Reorganise: move a sub-tree, rename, sort, delete, copy and paste.
    ASSERT_EQ(tdk({"mv", doc, "1", "299", "--attach", "last-child"}).exitCode,
              0);  // "mid_0" with 60 below it
    // Moving entry 1 takes 61 entries out, so the target top_149.txt becomes entry 299 - 61 = 238.
    // mid_0.txt lands after it as entry 239, with its 60 children at 240 to 299.
    entries = list(doc);
    EXPECT_EQ(entries[1]["name"], "mid_1.txt");
    EXPECT_EQ(entries[239]["name"], "mid_0.txt");
    EXPECT_EQ(entries[239]["depth"], 1);
    EXPECT_EQ(entries[240]["depth"], 2);

    ASSERT_EQ(tdk({"rename", doc, "0", "第一个"}).exitCode, 0);
    expected["第一个"] = expected["top_0.txt"];
    // Names compare as text, not as numbers: in descending order "mid_9.rtf" comes before
    // "mid_89..." because '9' > '8'.
    ASSERT_EQ(tdk({"sort", doc, "1", "desc"}).exitCode, 0);
    entries = list(doc);
    EXPECT_EQ(entries[1]["name"], "mid_9.rtf");

    const size_t before = list(doc).size();
    // Entry 239 is still mid_0.txt after the sort, as the first pasted entry below shows.
    ASSERT_EQ(tdk({"copy", doc, "239"}).exitCode, 0);  // mid_0.txt and its 60 children
    // Pasting at 0 puts the 61 copies ahead of 第一个, which moves to entry 61.
    ASSERT_EQ(tdk({"paste", doc, "0"}).exitCode, 0);
    entries = list(doc);
    EXPECT_EQ(entries.size(), before + 61);
    EXPECT_EQ(entries[0]["name"], "mid_0.txt");
    EXPECT_EQ(entries[1]["depth"], 1);
    EXPECT_EQ(entries[61]["name"], "第一个");
    EXPECT_NE(tdk({"paste", doc, "0"}).exitCode, 0);  // the buffer is used once

    // Removing entry 0 takes its 60 children too, which brings the count back to what it was
    // before the paste. The originals stay and still match expected.
    ASSERT_EQ(tdk({"rm", doc, "0"}).exitCode, 0);
    EXPECT_EQ(list(doc).size(), before);
    expectPagesIntact(doc);
}

TEST_F(AuthoringCli, RefusalsLeaveTheDocumentUntouched) {
    ASSERT_EQ(tdk({"add", doc, mixedFolder("a", 6)}).exitCode, 0);
    const Bytes original = readFile(doc);
    // The document has six entries, 0 to 5. rm 6 and mv to 9 name entries that do not exist,
    // rename -1 is out of range, a .docx source is refused, and merge is given a text file instead
    // of a document.
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"add", doc, source("x", "odd.docx", "x")}},
        {{"add", doc, (dir / "missing.txt").string()}},
        {{"rm", doc, "6"}},
        {{"mv", doc, "0", "9"}},
        {{"rename", doc, "-1", "x"}},
        {{"merge", doc, (dir / "a" / "a_0.txt").string()}},
    };
    for (const auto& c : cases) {
        const auto r = tdk(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0] << " " << r.err;
        EXPECT_EQ(readFile(doc), original) << c.args[0];
    }
}

// Characters GBK cannot hold never become '?': a name or title holding one
// is refused with the character named; a text page keeps it.
TEST_F(AuthoringCli, CharactersGbkCannotHoldAreRefusedInNamesAndKeptInText) {
    ASSERT_EQ(tdk({"add", doc, source("a", "a.txt", "x")}).exitCode, 0);
    const Bytes original = readFile(doc);
    // Every message ends with this text, which names the character and its code point; the prefix
    // tells which field held it.
    const std::string named = "中的字符“😀”(U+1F600)不能用GBK编码保存";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"rename", doc, "0", "表😀"}, "目录名称" + named},
        {{"set", doc, "--title", "书😀"}, "文书标题" + named},
        {{"passwd", doc, "--open", "密😀"}, "新密码" + named},
        {{"add", doc, source("e", "表😀.txt", "x")}, "不能导入“表😀.txt”：目录名称" + named},
        {{"add", doc, "--first-line-title", source("e", "b.txt", "标题😀\r\n")}, "：目录名称" + named},
        {{"attach", doc, "0", source("e", "附😀.txt", "x")}, "附件“附😀.txt”的文件名" + named},
        {{"new", (dir / "new.tdk").string(), "--title", "书😀"}, "文书标题" + named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const auto r = tdk(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Even the new command, the last case, must not touch doc.tdk; its own target is checked
        // after the loop.
        EXPECT_EQ(readFile(doc), original);
    }
    EXPECT_FALSE(fs::exists(dir / "new.tdk"));

    // A file whose name is GBK bytes is named properly; a UTF-8 text with an
    // emoji becomes a rich-text page that still holds it.
    const auto r = tdk({"add", doc, source("g", gbk("表格.txt"), "x"), source("g", "emoji.txt", "笑😀\r\n")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1\t表格.txt\n2\temoji.txt\n");
    const json entries = list(doc);
    EXPECT_EQ(entries[1]["name"], "表格.txt");
    const std::string rtf = tdk({"cat", doc, "2"}).out;
    EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos) << rtf;  // U+1F600 as UTF-16 units
}

TEST_F(AuthoringCli, MergeAppendsAnotherDocumentAndRefusesProtectedOnes) {
    ASSERT_EQ(tdk({"add", doc, mixedFolder("a", 8)}).exitCode, 0);
    const std::string other = (dir / "other.tdk").string();
    ASSERT_EQ(tdk({"new", other}).exitCode, 0);
    ASSERT_EQ(tdk({"add", other, mixedFolder("b", 5)}).exitCode, 0);
    ASSERT_EQ(tdk({"add", other, mixedFolder("c", 3), "--at", "0", "--mode", "child"}).exitCode, 0);
    // 8 + 5 + 3 = 16. other's entries are appended after doc's eight, so b_0.txt is entry 8, and
    // c_0.txt, a child of b_0.txt in other, follows at depth 1.
    ASSERT_EQ(tdk({"merge", doc, other}).exitCode, 0);
    const json entries = list(doc);
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(entries[8]["name"], "b_0.txt");
    EXPECT_EQ(entries[9]["depth"], 1);
    expectPagesIntact(doc);

    // A document with an open password is refused with the system's message.
    ASSERT_EQ(tdk({"passwd", other, "--open", "pw"}).exitCode, 0);
    const Bytes before = readFile(doc);
    const auto r = tdk({"merge", doc, other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("被添加的文件打开密码和修改密码必须为空!"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(doc), before);
}

TEST_F(AuthoringCli, ExportsAndSubtreeSave) {
    ASSERT_EQ(tdk({"add", doc, source("t", "甲.txt", gbk("第一段\r\n"))}).exitCode, 0);
    ASSERT_EQ(tdk({"add", doc, source("t", "乙.rtf", "{\\rtf1\\ansi\\ansicpg936 \\'d2\\'d2\\par}"), "--at",
                   "0", "--mode", "child"})
                  .exitCode,
              0);
    ASSERT_EQ(tdk({"add", doc, source("t", "丙.jpg", "JPEGDATA"), "--at", "1", "--mode", "child"}).exitCode,
              0);

    const std::string tree = (dir / "tree.txt").string();
    ASSERT_EQ(tdk({"export-tree", doc, tree}).exitCode, 0);
    // Tree export writes one GBK name per line with CRLF, indented one tab per depth.
    EXPECT_EQ(toString(readFile(tree)), gbk("甲.txt\r\n\t乙.rtf\r\n\t\t丙.jpg\r\n"));

    const std::string text = (dir / "text.txt").string();
    ASSERT_EQ(tdk({"export-text", doc, text}).exitCode, 0);
    // Text export writes each entry's name followed by its page text. The RTF page contributes its
    // plain text, and the image entry contributes nothing, not even its name.
    EXPECT_EQ(toString(readFile(text)), gbk("甲.txt\r\n第一段\r\n乙.rtf\r\n乙\r\n"));

    const std::string sub = (dir / "sub.tdk").string();
    // Saving from entry 1 keeps 乙.rtf and its child, lifted so that 乙.rtf is at depth 0.
    ASSERT_EQ(tdk({"save-subtree", doc, "1", sub}).exitCode, 0);
    const json entries = list(sub);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["name"], "乙.rtf");
    EXPECT_EQ(entries[0]["depth"], 0);
    EXPECT_EQ(entries[1]["depth"], 1);
    expectPagesIntact(sub);
}

}  // namespace
}  // namespace tavlo::test
