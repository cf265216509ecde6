// tdk check, info, tree, ls, cat and attachment on documents, executable
// e-books and upgrade files, and their refusals.
#include <gtest/gtest.h>

#include <functional>

#include "cli_fixtures.h"

using namespace tavlo;
using namespace tavlo::test;
using nlohmann::json;

namespace {

// These are the program's own messages. check prints them on stdout, the other commands on stderr.
const std::string kTampered = "文件已被非法改法！";
const std::string kBadFormat = "文件格式错误！";
const std::string kWrongPassword = "输入密码错误!!!";

// Seals the header after a change, so only the change itself is judged.
std::function<void(Bytes&)> sealed(std::function<void(Bytes&)> f) {
    // The returned function applies f first and then reseals, so the seal always matches the
    // damaged bytes.
    return [f](Bytes& b) {
        f(b);
        resealHeader(b);
    };
}

}  // namespace

TEST(TdkCheck, AcceptsEveryKindOfFileAndRefusesDamageWithTheProgramsMessage) {
    const Bytes good = buildDocument(inspectorSpec());
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int exitCode;
        std::string out;  // whole standard output, or its start for "error:"
    };
    // Each damage function works on a fresh copy of good. Cases wrapped in sealed carry a matching
    // seal, so only the named check can catch them. A byte at 241 set to 'x' reads as bad format;
    // 0x40000000 written at 200 and -1 written at 56 each print an error. A file cut to 100 bytes
    // is refused with no resealing at all.
    const std::vector<Case> cases = {
        {"good document", [](Bytes&) {}, 0, "ok\n"},
        {"byte changed after sealing", [](Bytes& b) { b[300] ^= 1; }, 1, kTampered + "\n"},
        {"header edited, checksum restamped",
         [](Bytes& b) {
             // stampChecksum alone does not hide a header edit: the file is still reported as
             // tampered, unlike the cases that go through sealed.
             b[60] ^= 1;
             stampChecksum(b);
         },
         1, kTampered + "\n"},
        {"marker", sealed([](Bytes& b) { b[241] = 'x'; }), 1, kBadFormat + "\n"},
        {"page section past the end", sealed([](Bytes& b) { writeI32(&b[200], 0x40000000); }), 1, "error: "},
        {"negative entry count", sealed([](Bytes& b) { writeI32(&b[56], -1); }), 1, "error: "},
        {"catalogue block corrupt",
         sealed([](Bytes& b) {
             // The flipped bytes sit 6 and 7 bytes past 256 plus the header values at 208 and 204.
             // This case takes that position for the catalogue block.
             const size_t at = 256 + readI32(&b[208]) + readI32(&b[204]);
             b[at + 6] ^= 0x55;
             b[at + 7] ^= 0x55;
         }),
         1, "error: "},
        {"page block corrupt (found by decoding every item)",
         sealed([](Bytes& b) {
             // Adding the value at 196 moves on to the page block. Bytes 12 to 39 there are XORed
             // with 0xA5, damage that only decoding every item finds.
             const size_t at = 256 + readI32(&b[208]) + readI32(&b[204]) + readI32(&b[196]);
             for (size_t i = 12; i < 40; ++i) b[at + i] ^= 0xA5;
         }),
         1, "error: "},
        {"too short for a header", [](Bytes& b) { b.resize(100); }, 1, "error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Bytes bytes = good;
        c.damage(bytes);
        const RunResult r = tdk({"check", writeDocument(dir, bytes)});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        // For "error: " only the start of stdout is compared, and the rest of the message is free.
        if (c.out == "error: ") EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << r.out;
        else EXPECT_EQ(r.out, c.out) << r.err;
    }
    TempDir dir;
    const RunResult missing = tdk({"check", (dir / "nothing.tdk").string()});
    EXPECT_EQ(missing.exitCode, 1);
    // A missing file fails with "no such file" on stderr, not with one of the document messages.
    EXPECT_NE(missing.err.find("no such file"), std::string::npos);
}

TEST(TdkCheck, OpenPasswords) {
    DocumentSpec spec = inspectorSpec();
    spec.openPassword = gbk("密码12");
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(spec));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // The second password is a prefix of the right one and must still be refused.
    for (const Case& c : {Case{{"check", path}, 1, kWrongPassword + "\n"},
                          Case{{"check", path, "--password", "密码1"}, 1, kWrongPassword + "\n"},
                          Case{{"check", path, "--password", "密码12"}, 0, "ok\n"}}) {
        // The trace shows the argument count: 2 with no password, 4 with either password given.
        SCOPED_TRACE(c.args.size());
        const RunResult r = tdk(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out) << r.err;
    }
    // Every reading command refuses the same way, with the message on stderr.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info", path}, {"tree", path}, {"ls", path, "--json"}, {"cat", path, "0"},
             {"attachment", path, "0", "0"}, {"extract", path, "0", (dir / "x").string()}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = tdk(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kWrongPassword + "\n");
        // extract is listed last, so folder x is first made by its passworded run at the end of
        // the loop. This check therefore sees every refusal before that happens.
        EXPECT_FALSE(fs::exists(dir / "x")) << "nothing extracted without the password";
        std::vector<std::string> withPassword = args;
        withPassword.insert(withPassword.end(), {"--password", "密码12"});
        // The same command with the right password succeeds, so the refusal came from the password
        // alone.
        EXPECT_EQ(tdk(withPassword).exitCode, 0);
    }
}

TEST(TdkInfo, JsonAndTextReportTheDocument) {
    DocumentSpec spec = inspectorSpec();
    // Mode 3 is reported as browse; the default spec of the ls test below reports normal.
    spec.openingMode = 3;
    spec.copyForbidden = true;
    spec.modifyPassword = "m";
    spec.upgradePassword = "u";
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(spec));
    const RunResult r = tdk({"info", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json info = json::parse(r.out);
    EXPECT_EQ(info["version"], "5.5.1");
    EXPECT_EQ(info["title"], "测试文书");
    EXPECT_EQ(info["entryCount"], 6);
    EXPECT_EQ(info["openingMode"], "browse");
    EXPECT_EQ(info["copyForbidden"], true);
    EXPECT_EQ(info["hiddenMenus"], json::array({2, 16}));
    EXPECT_EQ(info["openPassword"], false);
    EXPECT_EQ(info["modifyPassword"], true);
    EXPECT_EQ(info["upgradePassword"], true);
    EXPECT_EQ(info["identity"], "13093015.bj");
    EXPECT_EQ(info["caption"], "标题!end!状态");
    EXPECT_EQ(info["attachments"], 2);
    const json& sections = info["sections"];
    for (const char* key : {"description", "entryRecords", "catalogueText", "pages", "links", "cover", "notesText",
                            "titleBarPicture", "music", "backgroundPicture", "linkAddressList", "defaultFormatting",
                            "webFolder"})
        EXPECT_TRUE(sections.contains(key)) << key;
    // Each of the 6 entries takes a 56-byte record, 336 bytes in all.
    EXPECT_EQ(sections["entryRecords"], 6 * 56);
    EXPECT_EQ(sections["defaultFormatting"], 396);
    EXPECT_EQ(sections["linkAddressList"], 16);

    const RunResult text = tdk({"info", path});
    ASSERT_EQ(text.exitCode, 0);
    // The text form carries the same facts as separate lines, and each line is searched for on its
    // own.
    for (const char* line : {"version: 5.5.1\n", "title: 测试文书\n", "entries: 6\n", "opening mode: browse\n",
                             "copying: forbidden\n", "hidden menus: [2,16]\n", "open password: no\n",
                             "modify password: yes\n", "identity: 13093015.bj\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
}

TEST(TdkTreeAndLs, CatalogueAndEntryRecords) {
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(inspectorSpec()));
    const RunResult tree = tdk({"tree", path});
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    // A depth-1 entry is indented by one tab under the depth-0 entry before it.
    EXPECT_EQ(tree.out, "第一章\n\t第一节\n\tPDF文件\n网页\n图片\n纯文本\n");

    const RunResult ls = tdk({"ls", path, "--json"});
    ASSERT_EQ(ls.exitCode, 0) << ls.err;
    const json list = json::parse(ls.out);
    EXPECT_EQ(list["version"], "5.5.1");
    EXPECT_EQ(list["title"], "测试文书");
    EXPECT_EQ(list["openingMode"], "normal");
    EXPECT_EQ(list["copyForbidden"], false);
    ASSERT_EQ(list["entries"].size(), 6u);
    const std::vector<std::string> keys = {"index",      "name",         "depth",        "pageKind",
                                           "pageLength", "storage",      "searchTextLength", "linkLength",
                                           "musicKind",  "musicLength",  "bookmarked",   "noCopy",
                                           "iconIndex",  "displayFlags", "attachments"};
    for (const auto& e : list["entries"]) {
        // Each entry must have exactly these 15 keys, no more and no fewer.
        EXPECT_EQ(e.size(), keys.size());
        for (const auto& k : keys) EXPECT_TRUE(e.contains(k)) << k;
    }
    const json& first = list["entries"][0];
    EXPECT_EQ(first["index"], 0);
    EXPECT_EQ(first["name"], "第一章");
    EXPECT_EQ(first["depth"], 0);
    EXPECT_EQ(first["pageKind"], 0);
    EXPECT_EQ(first["storage"], 4);
    EXPECT_GT(first["searchTextLength"].get<int>(), 0);
    EXPECT_GT(first["linkLength"].get<int>(), 0);
    EXPECT_EQ(first["musicKind"], 1);
    EXPECT_EQ(first["bookmarked"], true);
    EXPECT_EQ(first["iconIndex"], 5);
    EXPECT_EQ(first["displayFlags"], 10) << "normalised on reading";
    // Sizes are in KB. The 14-byte "attachment one" shows as 1 and the 5000-byte b.bin as 5, which
    // is consistent with rounding up.
    EXPECT_EQ(first["attachments"], json::parse(R"([{"name":"说明.txt","sizeKB":1},{"name":"b.bin","sizeKB":5}])"));
    EXPECT_EQ(list["entries"][1]["depth"], 1);
    EXPECT_EQ(list["entries"][1]["noCopy"], true);
    EXPECT_EQ(list["entries"][1]["pageLength"], 25000);
    EXPECT_EQ(list["entries"][2]["pageKind"], 4);
    EXPECT_EQ(list["entries"][3]["pageKind"], 10);
}

TEST(TdkCat, DecodedItemsOfEveryStorageForm) {
    const DocumentSpec spec = inspectorSpec();
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(spec));
    struct Case {
        std::vector<std::string> args;
        Bytes expected;
    };
    // The last two cases succeed with empty output: entry 1 has no links and entry 4 has no music.
    const std::vector<Case> cases = {
        {{"0"}, spec.entries[0].page},                          // compressed, search part not included
        {{"0", "--part", "page"}, spec.entries[0].page},
        {{"0", "--part", "search"}, toBytes(gbk("正文内容"))},
        {{"0", "--part", "links"}, toBytes("LINKS")},
        {{"0", "--part", "music"}, toBytes("MThd-music")},    // storage 4: compressed music
        {{"1"}, spec.entries[1].page},                          // stored, window-scrambled
        {{"2"}, spec.entries[2].page},                          // kind 4 without its name block
        {{"2", "--part", "music"}, toBytes("mp3 data")},
        {{"3"}, spec.entries[3].page},                          // kind 10: the pack as stored
        {{"3", "--part", "search"}, toBytes("page")},
        {{"4"}, toBytes("JPEGDATA")},
        {{"5"}, toBytes(gbk("纯文本内容\r\n"))},
        {{"1", "--part", "links"}, {}},
        {{"4", "--part", "music"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"cat", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Cases have one or three arguments, so args holds 3 or 5 items and args[4] is always the
        // part name.
        SCOPED_TRACE(args[2] + (args.size() > 3 ? " " + args[4] : ""));
        const RunResult r = tdk(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, toString(c.expected));
    }
    // Index 6 is past the end, -1 is negative, and cover is not a part cat gives. All three fail
    // with nothing on stdout.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"cat", path, "6"}, {"cat", path, "-1"}, {"cat", path, "0", "--part", "cover"}}) {
        SCOPED_TRACE(args[2]);
        const RunResult r = tdk(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
    }
}

TEST(TdkAttachment, WritesTheDecodedAttachment) {
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(inspectorSpec()));
    const RunResult out = tdk({"attachment", path, "0", "0"});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(out.out, "attachment one");
    const fs::path file = dir / "b.bin";
    // -o writes the attachment to the named file instead of to stdout.
    const RunResult written = tdk({"attachment", path, "0", "1", "-o", file.string()});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(readFile(file), patternBytes(5000));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"attachment", path, "0", "2"}, {"attachment", path, "1", "0"}, {"attachment", path, "9", "0"}}) {
        const RunResult r = tdk(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(TdkFiles, ExecutableBooksHelpDocumentsAndUpgradeFiles) {
    const Bytes main = buildDocument(inspectorSpec());
    DocumentSpec helpSpec;
    helpSpec.title = "帮助";
    helpSpec.entries = {EntrySpec{.name = "使用帮助", .page = toBytes("HELP PAGE")}};
    const Bytes help = buildDocument(helpSpec);
    // The same documents are tried behind both program formats.
    for (const bool pe : {false, true}) {
        SCOPED_TRACE(pe ? "PE" : "ELF");
        TempDir dir;
        const Bytes program = pe ? fakePeProgram(8192) : fakeElfProgram(8192);
        const std::string book = writeDocument(dir, buildExecutable(program, main, help), "book.exe");
        EXPECT_EQ(tdk({"check", book}).out, "ok\n");
        const json info = json::parse(tdk({"info", book, "--json"}).out);
        EXPECT_EQ(info["origin"], "executable e-book");
        // The main document is reported to start after the 8192 program bytes and the whole help
        // document, so a 1000-byte help document gives 9192.
        EXPECT_EQ(info["documentBase"], 8192 + help.size());
        EXPECT_EQ(info["entryCount"], 6);
        EXPECT_EQ(tdk({"attachment", book, "0", "0"}).out, "attachment one");
        EXPECT_EQ(tdk({"cat", book, "0", "--part", "music"}).out, "MThd-music");

        // --help-document switches each command to the help document stored in the same file.
        EXPECT_EQ(tdk({"check", book, "--help-document"}).out, "ok\n");
        EXPECT_EQ(tdk({"tree", book, "--help-document"}).out, "使用帮助\n");
        EXPECT_EQ(tdk({"cat", book, "0", "--help-document"}).out, "HELP PAGE");

        // Without a help document the help slot is refused with the program's words.
        const std::string bare = writeDocument(dir, buildExecutable(program, main), "bare.exe");
        const RunResult noHelp = tdk({"tree", bare, "--help-document"});
        EXPECT_EQ(noHelp.exitCode, 1);
        EXPECT_NE(noHelp.err.find("帮助文件已损坏!"), std::string::npos) << noHelp.err;

        // A changed byte of the appended document is caught.
        Bytes damaged = buildExecutable(program, main, help);
        // Byte 300 of the main document is flipped, the same place the plain-document tamper case
        // uses.
        damaged[8192 + help.size() + 300] ^= 1;
        EXPECT_EQ(tdk({"check", writeDocument(dir, damaged, "damaged.exe")}).out, kTampered + "\n");
    }

    TempDir dir;
    DocumentSpec upgradeSpec;
    // A different marker makes this document an upgrade file.
    upgradeSpec.marker = "!!!tdkchina!!!!";
    upgradeSpec.upgradePassword = "pw";
    upgradeSpec.entries = {EntrySpec{.name = "新增", .page = toBytes("NEW")}};
    // Its checksum follows the ordinary rule, as the original program stamps it.
    const Bytes upgrade = buildDocument(upgradeSpec);
    // It is named like the files the upgrade command writes, using the inspector identity
    // 13093015.
    const std::string upgradePath = writeDocument(dir, upgrade, "13093015-1.wsj");
    EXPECT_EQ(tdk({"check", upgradePath}).out, "ok\n");
    EXPECT_EQ(json::parse(tdk({"info", upgradePath, "--json"}).out)["origin"], "upgrade file");
    EXPECT_EQ(tdk({"cat", upgradePath, "0"}).out, "NEW");

    // A program without any document is not a document.
    const std::string empty = writeDocument(dir, buildExecutable(fakeElfProgram(), std::nullopt), "empty.exe");
    const RunResult r = tdk({"check", empty});
    EXPECT_EQ(r.exitCode, 1);
}

TEST(TdkOldVersions, TwentyByteRecordsPlainCatalogueAndScrambledItems) {
    struct Case {
        const char* version;
        uint8_t storage;
        uint8_t key;
    };
    // Each case combines a version, a storage form and a prefix key; only 5.1.0 uses storage 1.
    for (const Case& c : {Case{"4.9.2", 0, 0}, Case{"4.9.9", 0, 30}, Case{"5.0.5", 0, 70}, Case{"5.0.5.1", 0, 9},
                          Case{"5.1.0", 1, 0}}) {
        SCOPED_TRACE(c.version);
        DocumentSpec spec;
        spec.version = c.version;
        spec.descriptionKey = 99;
        EntrySpec a;
        a.name = "旧版目录";
        a.page = toBytes(richEditRtf(gbk("旧版正文")));
        a.storage = c.storage;
        a.prefixKey = c.key;
        EntrySpec b;
        b.name = "子目录";
        b.depth = 1;
        // 45000 pattern bytes seeded with the key, so each case stores different content.
        b.page = patternBytes(45000, c.key);
        b.storage = c.storage;
        b.prefixKey = c.key;
        spec.entries = {a, b};
        TempDir dir;
        const std::string path = writeDocument(dir, buildDocument(spec));
        EXPECT_EQ(tdk({"check", path}).out, "ok\n");
        EXPECT_EQ(tdk({"tree", path}).out, "旧版目录\n\t子目录\n");
        EXPECT_EQ(tdk({"cat", path, "0"}).out, toString(a.page));
        EXPECT_EQ(tdk({"cat", path, "1"}).out, toString(b.page));
        const json list = json::parse(tdk({"ls", path, "--json"}).out);
        EXPECT_EQ(list["version"], c.version);
        // The storage form of each version is reported exactly as it was written.
        EXPECT_EQ(list["entries"][1]["storage"], c.storage);
    }
}

TEST(TdkChunks, PagesAndMusicOverThreeMebibytes) {
    DocumentSpec spec;
    EntrySpec e;
    e.name = "大页面";
    e.pageKind = 2;
    // 3145728 bytes is 3 MiB. The page is 1000 bytes over, the music is two such blocks plus 5
    // bytes, and the attachment is one byte over, so each crosses at least one 3 MiB boundary.
    e.page = patternBytes(3145728 + 1000, 7);
    e.storage = 4;
    e.music = patternBytes(3145728 * 2 + 5, 8);
    e.musicKind = 5;
    e.attachments = {{"big.dat", patternBytes(3145728 + 1, 9)}};
    spec.entries = {e};
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(spec));
    EXPECT_EQ(tdk({"check", path}).out, "ok\n");
    // Each part must come back whole after decoding across those boundaries.
    EXPECT_EQ(tdk({"cat", path, "0"}).out, toString(e.page));
    EXPECT_EQ(tdk({"cat", path, "0", "--part", "music"}).out, toString(e.music));
    EXPECT_EQ(tdk({"attachment", path, "0", "0"}).out, toString(e.attachments[0].data));
}
