// tdk search: full text and names, exit codes, JSON.
#include <gtest/gtest.h>

#include "cli/cli_fixtures.h"
#include "common/file_io.h"
#include "common/child_process.h"
#include "import/word_text.h"

namespace tavlo::test {
namespace {

// The page is the rich-edit RTF of the text after it is passed through gbk. depth nests an entry
// under the closest shallower entry before it, which is how entry 2 gets the path "第一章 ->中国".
EntrySpec richPage(const std::string& name, const std::string& utf8Text, int depth = 0) {
    const std::string rtf = richEditRtf(gbk(utf8Text));
    return {.name = name, .depth = depth, .page = Bytes(rtf.begin(), rtf.end())};
}

// Index order is 0 第一章, 1 第一节 and 2 中国 under it, then 3, a second top-level 中国. The repeated name
// shows that title hits are told apart by their paths. A non-empty openPassword locks the whole
// document.
std::string searchDocument(const TempDir& dir, const std::string& openPassword = {}) {
    DocumentSpec spec;
    spec.openPassword = openPassword;
    spec.entries = {richPage("第一章", "春天的故事"), richPage("第一节", "夏天 Story", 1),
                    richPage("中国", "秋天的故事", 1), richPage("中国", "冬天")};
    return writeDocument(dir, buildDocument(spec));
}

TEST(TdkSearch, PrintsOneLinePerHitWithItsPath) {
    TempDir dir;
    const std::string doc = searchDocument(dir);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Worked cases: "故事" appears only in entries 0 and 2. "STORY" finds "Story", so ASCII matching
    // ignores case. "故事+秋天" needs both words, which only entry 2 has. "before:1" keeps entries 0
    // and 1, although entries 2 and 3 also contain "天". "zg" matches 中国 through its pinyin
    // initials.
    const Case cases[] = {
        {{"故事"}, "0\t第一章\n2\t第一章 ->中国\n"},
        {{"STORY"}, "1\t第一章 ->第一节\n"},
        {{"故事+秋天"}, "2\t第一章 ->中国\n"},
        {{"故事", "--scope", "subtree:2"}, "2\t第一章 ->中国\n"},
        {{"天", "--scope", "before:1"}, "0\t第一章\n1\t第一章 ->第一节\n"},
        {{"中国", "--titles"}, "2\t第一章 ->中国\n3\t中国\n"},
        {{"zg", "--titles", "--pinyin"}, "2\t第一章 ->中国\n3\t中国\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"search", doc};
        // Each case's own arguments follow the fixed "search DOC" prefix.
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Failures are labelled with the case's keyword.
        SCOPED_TRACE(c.args.front());
        const RunResult r = tdk(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(TdkSearch, JsonListsHitsInResultOrder) {
    TempDir dir;
    const RunResult r = tdk({"search", searchDocument(dir), "故事", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The JSON is parsed rather than compared as text, so spacing and key order are not checked.
    const auto json = nlohmann::json::parse(r.out);
    // The hits come in the same order as the text output. The snippet of entry 0 is its whole
    // short text.
    ASSERT_EQ(json["hits"].size(), 2u);
    EXPECT_EQ(json["hits"][0]["index"], 0);
    EXPECT_EQ(json["hits"][0]["name"], "第一章");
    EXPECT_EQ(json["hits"][0]["path"], "第一章");
    EXPECT_EQ(json["hits"][0]["snippet"], "春天的故事");
    EXPECT_EQ(json["hits"][1]["index"], 2);
    EXPECT_EQ(json["hits"][1]["path"], "第一章 ->中国");
}

// Exit code 1 means nothing was found and 2 means the keyword is empty. Full-text search and
// --titles print different no-hit messages. All messages go to stderr and stdout stays empty.
TEST(TdkSearch, NoHitEmptyKeywordAndPassword) {
    TempDir dir;
    const std::string doc = searchDocument(dir);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // A keyword of only spaces counts as empty, just like "".
    const Case cases[] = {
        {{"search", doc, "没有的词"}, 1, "没有找到记录!\n"},
        {{"search", doc, "没有的词", "--titles"}, 1, "找不到记录\n"},
        {{"search", doc, "  "}, 2, "查找的关键词不能为空!\n"},
        {{"search", doc, "", "--titles"}, 2, "查找的关键词不能为空!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const RunResult r = tdk(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // With --json, a search without hits still exits 1, but it prints an empty hits array to
    // stdout instead of the message.
    const RunResult none = tdk({"search", doc, "没有的词", "--json"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(none.out), nlohmann::json::parse(R"({"hits":[]})"));

    // Without --password the locked document fails. With the right password it gives the same hits
    // as the unlocked one.
    const std::string locked = searchDocument(dir, "mima");
    EXPECT_NE(tdk({"search", locked, "故事"}).exitCode, 0);
    const RunResult open = tdk({"search", locked, "故事", "--password", "mima"});
    EXPECT_EQ(open.exitCode, 0) << open.err;
    EXPECT_EQ(open.out, "0\t第一章\n2\t第一章 ->中国\n");
}

}  // namespace
}  // namespace tavlo::test

namespace tavlo::test {
namespace {

// A Word document made by LibreOffice from a text file, as `name` in `folder`.
bool makeWordDocument(const fs::path& folder, const std::string& text) {
    // Writes the text to a.txt, converts it with headless soffice, then removes the text file and
    // the profile folder, so only a.doc remains in folder.
    fs::create_directories(folder);
    writeFile(folder / "a.txt", Bytes(text.begin(), text.end()));
    // UserInstallation points LibreOffice at a fresh profile inside folder, so each run starts
    // from its own settings.
    const RunResult r = runProgram(findProgram("soffice").string(), {"--headless", "-env:UserInstallation=file://" + (folder / "profile").string(),
                                               "--convert-to", "doc:MS Word 97", "--outdir", folder.string(),
                                               (folder / "a.txt").string()});
    fs::remove_all(folder / "profile");
    fs::remove(folder / "a.txt");
    // True only when soffice exited with 0 and the converted file actually exists.
    return r.exitCode == 0 && fs::exists(folder / "a.doc");
}

// Imported Word documents keep their text for the search, through one real
// LibreOffice run for the whole import, even when two of them share a name.
TEST(TdkSearch, FindsTheTextOfImportedWordDocuments) {
    if (!libreOfficeInstalled()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    // Both files are named a.doc in different folders, so the two imported entries share the name
    // "a.doc".
    ASSERT_TRUE(makeWordDocument(dir / "one", "第一份文件讲麒麟。\n"));
    ASSERT_TRUE(makeWordDocument(dir / "two", "Second file about a Zebra.\n"));
    const std::string doc = (dir / "doc.tdk").string();
    ASSERT_EQ(tdk({"new", doc}).exitCode, 0);
    const RunResult added = tdk({"add", doc, (dir / "one" / "a.doc").string(), (dir / "two" / "a.doc").string()});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // Entry 0 holds the Chinese text and entry 1 the English one. The lowercase "zebra" still
    // finds "Zebra".
    EXPECT_EQ(tdk({"search", doc, "麒麟"}).out, "0\ta.doc\n");
    EXPECT_EQ(tdk({"search", doc, "zebra"}).out, "1\ta.doc\n");

    const std::string plain = (dir / "plain.tdk").string();
    ASSERT_EQ(tdk({"new", plain}).exitCode, 0);
    // With --no-word-text the Word text is not kept, so the same keyword finds nothing and the
    // search exits 1.
    ASSERT_EQ(tdk({"add", plain, "--no-word-text", (dir / "one" / "a.doc").string()}).exitCode, 0);
    EXPECT_EQ(tdk({"search", plain, "麒麟"}).exitCode, 1);
}

}  // namespace
}  // namespace tavlo::test
