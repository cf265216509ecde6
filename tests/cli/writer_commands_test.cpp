// tdk new, set, passwd and music: each changes a document through the same
// session and writer the program uses, or leaves it untouched with a message.
#include <gtest/gtest.h>

#include "cli_fixtures.h"
#include "store/document_reader.h"
#include "store/item_reader.h"

using namespace tavlo;
using namespace tavlo::test;
using nlohmann::json;

namespace {

// Runs "info DOC --json" plus any extra arguments and parses stdout. Empty output parses as {}, so
// a failed run makes the caller's field checks fail instead of throwing a parse error.
json info(const std::string& doc, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"info", doc, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = tdk(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out.empty() ? "{}" : r.out);
}

}  // namespace

TEST(WriterCommands, NewMakesAnEmptyDocumentThatChecks) {
    TempDir dir;
    const std::string out = (dir / "新文书.tdk").string();
    RunResult r = tdk({"new", out, "--title", "我的文书"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // check prints "ok" for a document that passes its checks.
    EXPECT_EQ(tdk({"check", out}).out, "ok\n");
    const json i = info(out);
    EXPECT_EQ(i["title"], "我的文书");
    EXPECT_EQ(i["entryCount"], 0);
    EXPECT_EQ(i["version"], "5.5.1");
    // An existing file is not overwritten.
    const Bytes before = readFile(out);
    // A second "new" on the same path exits 1 and leaves the file byte for byte the same.
    EXPECT_EQ(tdk({"new", out}).exitCode, 1);
    EXPECT_EQ(readFile(out), before);
}

TEST(WriterCommands, SetChangesOptionsAndKeepsEveryItem) {
    TempDir dir;
    const std::string doc = writeDocument(dir, buildDocument(inspectorSpec()));
    // The page of item 0 is captured before the edit, so the test can show that set rewrites
    // options without touching entry content.
    const auto itemsBefore = tdk({"cat", doc, "0"});
    // --hide-menu takes several menu numbers in one option.
    RunResult r = tdk({"set", doc, "--title", "新标题", "--mode", "readonly", "--copy", "forbidden",
                       "--hide-menu", "3", "12"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json i = info(doc);
    EXPECT_EQ(i["title"], "新标题");
    // The mode given as "readonly" is reported as "read-only".
    EXPECT_EQ(i["openingMode"], "read-only");
    EXPECT_EQ(i["copyForbidden"], true);
    EXPECT_EQ(i["hiddenMenus"], json::array({3, 12}));
    EXPECT_EQ(tdk({"check", doc}).out, "ok\n");
    EXPECT_EQ(tdk({"cat", doc, "0"}).out, itemsBefore.out);

    // Another edit keeps the author's opening mode; menus can be shown again.
    ASSERT_EQ(tdk({"set", doc, "--hide-menu", "0"}).exitCode, 0);
    i = info(doc);
    EXPECT_EQ(i["openingMode"], "read-only");
    EXPECT_EQ(i["hiddenMenus"], json::array());

    // A bad value is refused and the document stays as it is.
    const Bytes before = readFile(doc);
    // An unknown mode is refused with exit 1 before anything is written.
    r = tdk({"set", doc, "--mode", "sideways"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readFile(doc), before);
}

TEST(WriterCommands, SetStoresReaderOptionsByNameAtTheirBytes) {
    TempDir dir;
    const std::string doc = writeDocument(dir, buildDocument(inspectorSpec()));
    // Switch options accept on/off as well as numbers: music-on=on is stored as 1 and
    // double-click-scroll=off as 0.
    RunResult r = tdk({"set", doc, "--option", "music-on=on", "--option", "scroll-speed=120", "--option",
                       "hide-settings=1", "--option", "startup-skin=3", "--option", "cover-width=640", "--option",
                       "hide-previous=1", "--option", "double-click-scroll=off", "--option", "hide-merge=1",
                       "--caption", "窗口标题", "--status-line", "欢迎阅读"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json i = info(doc);
    const json& o = i["options"];
    EXPECT_EQ(o["music-on"], 1);
    EXPECT_EQ(o["scroll-speed"], 120);
    EXPECT_EQ(o["hide-settings"], 1);
    EXPECT_EQ(o["startup-skin"], 3);
    EXPECT_EQ(o["cover-width"], 640);
    EXPECT_EQ(o["hide-previous"], 1);
    EXPECT_EQ(o["double-click-scroll"], 0);
    EXPECT_EQ(o["hide-merge"], 1);
    // An option that is not named keeps its value of 0.
    EXPECT_EQ(o["hide-icon-bar"], 0);
    EXPECT_EQ(i["hiddenMenus"], json::array({2, 13, 16}));  // 2 and 16 were hidden before
    // The stored caption is the window title, then "!end!", then the status line. info also
    // reports the status line on its own.
    EXPECT_EQ(i["caption"], "窗口标题!end!欢迎阅读");
    EXPECT_EQ(i["statusLine"], "欢迎阅读");
    EXPECT_EQ(tdk({"check", doc}).out, "ok\n");

    // The bytes themselves, read back by the core.
    const Document d = loadDocument(doc);
    EXPECT_EQ(d.extension.data()[304], 1);
    EXPECT_EQ(d.extension.data()[358], 120);
    EXPECT_EQ(d.extension.data()[372], 1);
    EXPECT_EQ(d.extension.data()[355], 1);
    EXPECT_EQ(d.extension.data()[357], 1);
    EXPECT_EQ(readI32(d.extension.data() + 380), 640);
    EXPECT_EQ(d.header.data()[219], 3);
    EXPECT_TRUE(d.header.hasCustomCaption());

    // An empty status line leaves the title alone in the caption.
    ASSERT_EQ(tdk({"set", doc, "--status-line", ""}).exitCode, 0);
    EXPECT_EQ(info(doc)["caption"], "窗口标题");

    // Unknown names and values out of range change nothing.
    const Bytes before = readFile(doc);
    // Bad options are an unknown name, a skin number out of range, a switch value other than
    // 0/1/on/off, a non-numeric number, and a name with no "=value". Each must exit 1 with a
    // message and leave the file unchanged.
    for (const char* bad : {"no-such=1", "startup-skin=6", "music-on=2", "scroll-speed=fast", "music-on"}) {
        SCOPED_TRACE(bad);
        r = tdk({"set", doc, "--option", bad});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(readFile(doc), before);
    }
}

TEST(WriterCommands, PasswdRewritesTheHeaderOrSavesAs) {
    TempDir dir;
    const std::string doc = writeDocument(dir, buildDocument(inspectorSpec()));
    const Bytes original = readFile(doc);

    // --as leaves DOC alone.
    const std::string copy = (dir / "copy.tdk").string();
    // --as writes the password-protected copy elsewhere. check on the copy reports a wrong
    // password until it gets "abc".
    ASSERT_EQ(tdk({"passwd", doc, "--open", "abc", "--as", copy}).exitCode, 0);
    EXPECT_EQ(readFile(doc), original);
    EXPECT_EQ(tdk({"check", copy}).out, "输入密码错误!!!\n");
    EXPECT_EQ(tdk({"check", copy, "--password", "abc"}).out, "ok\n");

    // In place: only the header changes.
    ASSERT_EQ(tdk({"passwd", doc, "--modify", "改密码"}).exitCode, 0);
    const Bytes changed = readFile(doc);
    ASSERT_EQ(changed.size(), original.size());
    // Equal sizes and equal bytes from offset 256 on mean the change stays within the first 256
    // bytes.
    EXPECT_TRUE(std::equal(original.begin() + 256, original.end(), changed.begin() + 256));
    EXPECT_EQ(info(doc)["modifyPassword"], true);

    // Edits now need the modify password; a wrong old one is refused.
    EXPECT_EQ(tdk({"set", doc, "--title", "x"}).exitCode, 1);
    // A wrong --old is refused with the wrong-password message and the file stays byte-identical.
    RunResult r = tdk({"passwd", doc, "--modify", "", "--old", "错的"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("输入打开文档密码错误!"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(doc), changed);
    // The right old password together with an empty --modify removes the modify password.
    ASSERT_EQ(tdk({"passwd", doc, "--modify", "", "--old", "改密码"}).exitCode, 0);
    EXPECT_EQ(info(doc)["modifyPassword"], false);
}

TEST(WriterCommands, PasswdRefusesWhatTheDocumentCannotKeep) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;  // after DOC
        bool readOnlyFile;
        std::string message;  // empty: accepted
    };
    // Limit worked through: 12 GBK bytes, where a Chinese character takes 2. There is also a
    // separate limit of 10 characters.
    const std::string tooLong = "密码最多能保存12个字节（GBK编码，一个汉字占2个字节），即最多6个汉字";
    const std::string readOnly = "该文件的属性是只读或不可写！请另存一文件!";
    // Seven Chinese characters make 14 bytes and "a" plus six make 13, so both are refused. Eleven
    // ASCII letters break the 10-character limit. Six Chinese characters (12 bytes) and ten
    // letters are accepted.
    const Case cases[] = {
        {{"--open", "七个汉字的密码"}, false, tooLong},  // 14 GBK bytes
        {{"--modify", "七个汉字的密码"}, false, tooLong},
        {{"--open", "a六个汉字密码"}, false, tooLong},  // 13 bytes
        {{"--open", "abcdefghijk"}, false, "密码最多10个字符"},
        {{"--open", "六个汉字密码"}, false, ""},  // exactly 12 bytes
        {{"--open", "abcdefghij"}, false, ""},
        {{"--open", "abc"}, true, readOnly},
        {{"--modify", "abc"}, true, readOnly},
        {{"--open", "abc", "--as", (dir / "copy.tdk").string()}, true, ""},  // DOC is only read
    };
    // Each case writes its own numbered file, so permissions or writes from one case cannot affect
    // the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.readOnlyFile ? " (read-only file)" : ""));
        const std::string doc =
            writeDocument(dir, buildDocument(inspectorSpec()), std::to_string(++n) + ".tdk");
        // Removing all write bits makes the document read-only for the in-place cases.
        if (c.readOnlyFile) fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read);
        const Bytes before = readFile(doc);
        std::vector<std::string> args = {"passwd", doc};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = tdk(args);
        // Refused cases must exit 1, include the expected message, and leave the file unchanged.
        if (!c.message.empty()) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(readFile(doc), before);
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The whole password opens the document.
        const std::string written = c.args.size() > 2 ? c.args[3] : doc;
        EXPECT_EQ(tdk({"check", written, "--password", c.args[1]}).out, "ok\n");
    }

    // Every in-place change of a read-only file gets the same refusal.
    const std::string doc = writeDocument(dir, buildDocument(inspectorSpec()), "read-only.tdk");
    fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read);
    const Bytes before = readFile(doc);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"passwd", doc, "--open", "abc"}, {"bookmark", doc, "2", "on"}, {"rename", doc, "0", "新名"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = tdk(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, readOnly + "\n");
        EXPECT_EQ(readFile(doc), before);
    }
}

TEST(WriterCommands, MusicAttachesByExtension) {
    TempDir dir;
    const std::string doc = writeDocument(dir, buildDocument(inspectorSpec()));
    // 20000 patterned bytes saved under a .wma extension, which is the extension that selects the
    // music kind.
    const Bytes song = patternBytes(20000, 4);
    writeFile(dir / "song.wma", song);
    ASSERT_EQ(tdk({"music", doc, "4", (dir / "song.wma").string()}).exitCode, 0);
    const Document d = openDocument(doc);
    ItemReader reader(d);
    // The .wma file is recorded as music kind 12 on entry 4. The music from inspectorSpec on entry
    // 0 is left as it was.
    EXPECT_EQ(d.entries[4].musicKind, 12);
    EXPECT_EQ(reader.readMusic(4), song);
    EXPECT_EQ(reader.readMusic(0), toBytes("MThd-music"));
    EXPECT_EQ(tdk({"check", doc}).out, "ok\n");

    const Bytes before = readFile(doc);
    writeFile(dir / "notes.doc", toBytes("x"));
    // A .doc extension and an entry index past the end are both refused without changing the file.
    EXPECT_EQ(tdk({"music", doc, "1", (dir / "notes.doc").string()}).exitCode, 1);
    EXPECT_EQ(tdk({"music", doc, "99", (dir / "song.wma").string()}).exitCode, 1);
    EXPECT_EQ(readFile(doc), before);
}
