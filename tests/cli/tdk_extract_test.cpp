// tdk extract: pages written as the viewer writes them, names from documents
// kept inside the target folder; and the sample document of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cli_fixtures.h"

using namespace tavlo;
using namespace tavlo::test;
using nlohmann::json;

namespace {

// Every file below `root`, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& root) {
    // Returns an empty list when root does not exist. It leaves directories out and sorts the
    // paths so they can be compared with a fixed list.
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out.push_back(e.path().lexically_relative(root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(TdkExtract, WritesEachKindTheWayTheViewerDoes) {
    const DocumentSpec spec = inspectorSpec();
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(spec));
    struct Case {
        int index;
        std::string mainFile;  // relative to the target folder
        std::vector<std::string> files;
    };
    // Each case names the file stdout must report and the full sorted set of files left in the
    // folder, so any stray extra file fails the case.
    const std::vector<Case> cases = {
        {0, "page0.rtf", {"page0.rtf"}},
        {1, "page1.rtf", {"page1.rtf"}},
        {2, "120000123261213.pdf", {"120000123261213.pdf"}},
        {3, "index.htm", {"index.files/a.gif", "index.htm"}},
        {4, "findhtmtmp4.htm", {"findhtmtmp4.htm", "pic14.jpg"}},
        {5, "page5.txt", {"page5.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const fs::path out = dir / ("out" + std::to_string(c.index));
        const RunResult r = tdk({"extract", path, std::to_string(c.index), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // stdout is the path of the main file followed by one newline.
        EXPECT_EQ(r.out, (out / c.mainFile).string() + "\n");
        EXPECT_EQ(filesBelow(out), c.files);
    }
    EXPECT_EQ(readFile(dir / "out0" / "page0.rtf"), spec.entries[0].page);
    EXPECT_EQ(readFile(dir / "out2" / "120000123261213.pdf"), spec.entries[2].page);
    EXPECT_EQ(toString(readFile(dir / "out3" / "index.htm")), "<html>page</html>");
    EXPECT_EQ(toString(readFile(dir / "out3" / "index.files" / "a.gif")), "GIF89a");
    EXPECT_EQ(toString(readFile(dir / "out4" / "pic14.jpg")), "JPEGDATA");

    // Index 6 is one past the six entries of the inspector document. It is refused and nothing is
    // written.
    const RunResult outOfRange = tdk({"extract", path, "6", (dir / "none").string()});
    EXPECT_EQ(outOfRange.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "none" / "page6.rtf"));
}

TEST(TdkExtract, NamesFromTheDocumentStayInsideTheTargetFolder) {
    struct Case {
        const char* what;
        EntrySpec entry;
        bool refused;  // the whole page is refused (packs); otherwise the name is made safe
    };
    // pack builds a kind-10 entry from records. The case names call the records whose flag is true
    // directories; those carry no data.
    auto pack = [](std::vector<PackRecord> records) {
        EntrySpec e;
        e.name = "网页";
        e.pageKind = 10;
        e.page = packRecords(records);
        return e;
    };
    // named builds a kind-4 entry whose file name comes from the name block, in the given storage
    // form with prefix key 7.
    auto named = [](const std::string& name, uint8_t storage) {
        EntrySpec e;
        e.name = "文件";
        e.pageKind = 4;
        e.page = toBytes("%PDF");
        e.nameBlock = name;
        e.storage = storage;
        e.prefixKey = 7;
        return e;
    };
    // Every pack case must be refused whole. Every name-block case must succeed, with the file
    // placed directly in the target.
    const std::vector<Case> cases = {
        {"pack directory with ..", pack({{false, "p.htm", toBytes("p")}, {true, "..\\..\\escape", {}},
                                         {false, "f.txt", toBytes("f")}}),
         true},
        {"pack directory with / and ..", pack({{false, "p.htm", toBytes("p")}, {true, "a/../../escape", {}},
                                               {false, "f.txt", toBytes("f")}}),
         true},
        {"pack absolute directory", pack({{false, "p.htm", toBytes("p")}, {true, "/tmp/escape", {}},
                                          {false, "f.txt", toBytes("f")}}),
         true},
        {"pack drive letter", pack({{false, "p.htm", toBytes("p")}, {true, "c:\\escape", {}},
                                    {false, "f.txt", toBytes("f")}}),
         true},
        {"pack file name with ..", pack({{false, "..\\escape.htm", toBytes("p")}}), true},
        {"pack file name with slash", pack({{false, "../escape.htm", toBytes("p")}}), true},
        {"pack file name ..", pack({{false, "p.htm", toBytes("p")}, {false, "..", toBytes("x")}}), true},
        {"name block with ..", named("../../escape", 1), false},
        {"name block absolute", named("/tmp/escape", 0), false},
        {"name block backslashes", named("..\\..\\escape", 3), false},
        {"name block dots only", named("..", 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentSpec spec;
        spec.entries = {c.entry};
        TempDir dir;
        const std::string path = writeDocument(dir, buildDocument(spec));
        // The target sits two folders down, so a name climbing out with ".." would land inside dir
        // and be caught by the scan of every file below.
        const fs::path target = dir / "a" / "b" / "target";
        const RunResult r = tdk({"extract", path, "0", target.string()});
        if (c.refused) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_FALSE(r.err.empty());
        } else {
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // stdout minus its trailing newline is the path that was written.
            const fs::path written = fs::path(r.out.substr(0, r.out.size() - 1));
            // The parent is exactly the target, so no directory part of the document's name
            // survived.
            EXPECT_EQ(written.parent_path(), target);
            EXPECT_EQ(toString(readFile(written)), "%PDF");
        }
        // Nothing was written anywhere but inside the target.
        for (const auto& f : filesBelow(dir.path()))
            EXPECT_TRUE(f == "doc.tdk" || f.rfind("a/b/target/", 0) == 0) << f;
        // Absolute names must not reach the real /tmp either.
        EXPECT_FALSE(fs::exists("/tmp/escape"));
    }
}

TEST(SampleDocument, OpensAndHoldsEveryPageKindItPromises) {
    TempDir dir;
    const fs::path sample = dir / "sample" / "sample.tdk";
    // The sample folder is not created beforehand, so the sample program must create it when
    // writing.
    const RunResult made = runProgram(MAKE_SAMPLE_BINARY, {sample.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const RunResult check = tdk({"check", sample.string()});
    EXPECT_EQ(check.out, "ok\n") << check.err;

    const json list = json::parse(tdk({"ls", sample.string(), "--json"}).out);
    std::set<int> kinds, depths;
    int attachments = 0, music = 0;
    bool plainText = false;
    for (const auto& e : list["entries"]) {
        kinds.insert(e["pageKind"].get<int>());
        depths.insert(e["depth"].get<int>());
        attachments += static_cast<int>(e["attachments"].size());
        music += e["musicKind"].get<int>() != 0;
    }
    // The sample must hold exactly page kinds 0, 4, 10 and 11 and depths 0 to 2.
    EXPECT_EQ(kinds, (std::set<int>{0, 4, 10, 11}));
    EXPECT_EQ(depths, (std::set<int>{0, 1, 2}));
    EXPECT_GE(attachments, 2);
    EXPECT_GE(music, 1);
    for (size_t i = 0; i < list["entries"].size(); ++i) {
        const RunResult r = tdk({"extract", sample.string(), std::to_string(i), (dir / "x" / std::to_string(i)).string()});
        EXPECT_EQ(r.exitCode, 0) << i << r.err;
        // A main file ending in .txt shows that at least one page is extracted as plain text.
        plainText = plainText || r.out.find(".txt\n") != std::string::npos;
    }
    EXPECT_TRUE(plainText);
    // at(0) throws on an empty file, so a missing picture fails the test instead of reading past
    // the end.
    EXPECT_EQ(readFile(dir / "x" / "4" / "pic14.jpg").at(0), 0xFF) << "the picture is a JPEG";
}
