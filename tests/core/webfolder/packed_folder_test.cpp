/*
 * Tests packing a web page and its resource folder into one byte stream, and unpacking it again. A
 * pack is a run of records, each opened by a 10-byte head: a type byte and nine zero bytes. Type 1
 * carries a directory name, type 2 a file name plus a compressed data block, and type 100 ends the
 * pack. Names are stored in GBK, with backslashes between folder levels. packPage and packFolder
 * build packs in memory. appendPackedPage and appendPackedFolder append them to a scratch file and
 * return their length. unpackFolder and unpackFolderFile read them back within a byte limit.
 * PackBuilder forms odd or malformed packs by hand.
 */
#include "webfolder/packed_folder.h"

#include <gtest/gtest.h>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// Builds paths from UTF-8 text, so the Chinese names reach the filesystem as intended.
fs::path u8path(const std::string& s) { return pathFromUtf8(s); }

void put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    writeFile(path, asBytes(content));
}

std::string contentOf(const fs::path& path) { return toString(readFile(path)); }

struct Record {
    int type;
    std::string name;  // UTF-8
    // The defaulted comparison lets whole vectors of records be compared in one expectation.
    bool operator==(const Record&) const = default;
};

// Reads the records of a pack back, checking the framing on the way.
std::vector<Record> records(ByteView pack) {
    // For every type but 100: a 4-byte name length, then the GBK name. File records then add a
    // 4-byte block length and the block, which is skipped. For example, "z.css" takes 10 + 4 + 5 +
    // 4 + block bytes.
    std::vector<Record> out;
    size_t pos = 0;
    while (pos < pack.size()) {
        EXPECT_GE(pack.size() - pos, 10u);
        const int type = pack[pos];
        // The nine bytes after the type byte must all be zero.
        EXPECT_TRUE(std::all_of(pack.begin() + pos + 1, pack.begin() + pos + 10, [](uint8_t b) { return b == 0; }));
        pos += 10;
        if (type == 100) {
            out.push_back({type, ""});
            continue;
        }
        // Lengths are 4-byte signed values, read the same way appendI32 writes them below.
        const auto len = static_cast<size_t>(readI32(pack.data() + pos));
        out.push_back({type, gbkToUtf8(asChars(pack.subspan(pos + 4, len)))});
        pos += 4 + len;
        if (type == 2) pos += 4 + static_cast<size_t>(readI32(pack.data() + pos));
    }
    return out;
}

// Hand-made packs for hostile and odd input.
struct PackBuilder {
    Bytes bytes;
    PackBuilder& dir(const std::string& gbkName) {
        head(1);
        appendI32(bytes, static_cast<int32_t>(gbkName.size()));
        appendBytes(bytes, gbkName);
        return *this;
    }
    // The content goes through compressItem, as a real pack stores it, so unpacking has to expand
    // it.
    PackBuilder& file(const std::string& gbkName, const std::string& content) {
        head(2);
        appendI32(bytes, static_cast<int32_t>(gbkName.size()));
        appendBytes(bytes, gbkName);
        const Bytes block = compressItem(asBytes(content));
        appendI32(bytes, static_cast<int32_t>(block.size()));
        appendBytes(bytes, block);
        return *this;
    }
    PackBuilder& end() {
        head(100);
        return *this;
    }
    void head(uint8_t type) {
        bytes.push_back(type);
        bytes.insert(bytes.end(), 9, 0);
    }
};

// A page in a scratch copy and its folder with a sub-folder and Chinese names.
struct PageFixture {
    TempDir dir;
    fs::path page = dir / u8path("页面_tvtmpf3.htm");
    fs::path folder = dir / u8path("页面.files");
    PageFixture() {
        put(page, "<html>页面</html>");
        put(folder / "sub" / u8path("图.gif"), "GIF89a");
        put(folder / "z.css", "body{}");
        // Left empty so that the pack must still hold a record for it.
        fs::create_directories(folder / "empty");
    }
};

TEST(PackedFolder, PagePackHasTheDocumentedRecordOrder) {
    PageFixture f;
    const Bytes pack = packPage(f.page, f.folder);
    // The page comes first under its cleaned name. Directory records carry the full backslash path
    // from the folder's name; file records carry bare names. "empty" sorts before "sub", and the
    // outer folder is named again after the "sub" subtree so that z.css lands in the right place.
    const std::vector<Record> expected = {
        {2, "页面.htm"},
        {1, "页面.files"},
        {1, "页面.files\\empty"},
        {1, "页面.files\\sub"},
        {2, "图.gif"},
        {1, "页面.files"},  // repeated before a file of the outer folder
        {2, "z.css"},
        {100, ""},
    };
    EXPECT_EQ(records(pack), expected);
}

TEST(PackedFolder, PackAndUnpackRoundTrip) {
    PageFixture f;
    TempDir out;
    const Bytes pack = packPage(f.page, f.folder);
    // A limit equal to the pack size reads every record. files is 3: the page and the two folder
    // files.
    const UnpackResult r = unpackFolder(pack, out.path(), pack.size());
    EXPECT_EQ(r.pagePath, out / u8path("页面.htm"));
    EXPECT_EQ(contentOf(r.pagePath), "<html>页面</html>");
    EXPECT_EQ(contentOf(out / u8path("页面.files") / "sub" / u8path("图.gif")), "GIF89a");
    EXPECT_EQ(contentOf(out / u8path("页面.files") / "z.css"), "body{}");
    EXPECT_TRUE(fs::is_directory(out / u8path("页面.files") / "empty"));
    EXPECT_EQ(r.files, 3u);
    EXPECT_TRUE(r.sawEndRecord);
    EXPECT_EQ(r.consumed, pack.size());
}

TEST(PackedFolder, AppendingWritesPrefixAndMatchesTheInMemoryPack) {
    PageFixture f;
    const fs::path scratch = f.dir / "scratch.tmp";
    put(scratch, "earlier");
    // Worked layout: "earlier" is 7 bytes, so a zero 4-byte prefix sits at 7 and the pack starts
    // at 11. The returned length covers the pack alone, without the prefix.
    const uint64_t len = appendPackedPage(scratch, f.page, f.folder);
    const Bytes all = readFile(scratch);
    const Bytes pack = packPage(f.page, f.folder);
    ASSERT_EQ(all.size(), 7 + 4 + len);
    EXPECT_EQ(readI32(all.data() + 7), 0);
    EXPECT_EQ(Bytes(all.begin() + 11, all.end()), pack);

    TempDir out;
    const UnpackResult r = unpackFolderFile(scratch, 11, len, out.path());
    EXPECT_EQ(contentOf(r.pagePath), "<html>页面</html>");

    // The document's web folder: no prefix, no page record.
    const uint64_t folderLen = appendPackedFolder(scratch, f.folder);
    EXPECT_EQ(fileSize(scratch), all.size() + folderLen);
    // The folder pack opens with a directory record for the folder itself, where a page pack opens
    // with the page's file record.
    EXPECT_EQ(records(packFolder(f.folder)).front(), (Record{1, "页面.files"}));
}

TEST(PackedFolder, MissingFoldersGiveShortOrEmptyPacks) {
    PageFixture f;
    const fs::path gone = f.dir / "gone";
    // The page is still packed, followed straight by the end record.
    EXPECT_EQ(records(packPage(f.page, gone)), (std::vector<Record>{{2, "页面.htm"}, {100, ""}}));
    EXPECT_TRUE(packFolder(gone).empty());
    // With nothing to pack, no bytes are added and 0 is returned.
    EXPECT_EQ(appendPackedFolder(f.dir / "scratch", gone), 0u);
    EXPECT_EQ(fileSize(f.dir / "scratch"), 0u);
}

TEST(PackedFolder, DirectoryPathsOf256BytesAbandonThePack) {
    for (size_t inner : {247u, 248u}) {  // "a.files\" + inner bytes = 255 or 256
        TempDir dir;
        put(dir / "a.htm", "x");
        put(dir / "a.files" / std::string(inner, 'd') / "f.txt", "y");
        put(dir / "scratch", "old");
        // 255 bytes is accepted; only the 256-byte path is refused.
        if (inner == 247) {
            EXPECT_NO_THROW(packPage(dir / "a.htm", dir / "a.files"));
            continue;
        }
        try {
            appendPackedPage(dir / "scratch", dir / "a.htm", dir / "a.files");
            ADD_FAILURE() << "no error";
        } catch (const PathTooLongError& e) {
            EXPECT_EQ(std::string(e.what()), "a.files\\" + std::string(inner, 'd') + "目录名太长!");
        }
        // The refused pack leaves the scratch file as it was.
        EXPECT_EQ(contentOf(dir / "scratch"), "old");
    }
}

TEST(PackedFolder, NamesAreStoredAsGbkOrThePackIsRefused) {
    struct Case {
        const char* what;
        fs::path page;          // relative to the fixture folder
        fs::path extra;         // one more file, relative to the fixture folder
        const char* refused;    // the name the error names; nullptr = packed
        const char* packedAs;   // UTF-8 name of the extra file's record
    };
    const Case cases[] = {
        {"a name GBK holds", u8path("页.htm"), u8path("页.files") / u8path("图二.gif"), nullptr, "图二.gif"},
        // A name given in GBK bytes on disk is stored as it is.
        {"GBK bytes on disk", u8path("页.htm"), u8path("页.files") / fs::path(gbk("旧名.gif")), nullptr, "旧名.gif"},
        {"a file GBK cannot hold", u8path("页.htm"), u8path("页.files") / u8path("한국어.gif"), "한국어.gif", nullptr},
        {"a folder GBK cannot hold", u8path("页.htm"), u8path("页.files") / u8path("😀") / "a.gif", "😀", nullptr},
        {"the page itself", u8path("😀.htm"), u8path("页.files") / "a.gif", "😀.htm", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        put(dir / c.page, "<html>x</html>");
        put(dir / c.extra, "GIF89a");
        put(dir / "scratch", "old");
        if (!c.refused) {
            const std::vector<Record> got = records(packPage(dir / c.page, dir / u8path("页.files")));
            EXPECT_NE(std::find(got.begin(), got.end(), Record{2, c.packedAs}), got.end());
            continue;
        }
        try {
            appendPackedPage(dir / "scratch", dir / c.page, dir / u8path("页.files"));
            ADD_FAILURE() << "no error";
        } catch (const PackNameError& e) {
            // The error names only the component GBK cannot hold: the file, the folder, or the
            // page, not the whole path.
            EXPECT_EQ(e.name(), c.refused);
            EXPECT_NE(std::string(e.what()).find("不能用GBK编码保存"), std::string::npos) << e.what();
        }
        // Nothing was stored with a changed name.
        EXPECT_EQ(contentOf(dir / "scratch"), "old");
    }
}

TEST(PackedFolder, ScratchSuffixIsDroppedFromPageNames) {
    // An "_tvtmpf" suffix with digits is removed before the extension. A bare "_tvtmpf" ending
    // gets ".htm", and other names pass through unchanged.
    EXPECT_EQ(packedPageName("新闻_tvtmpf12.htm"), "新闻.htm");
    EXPECT_EQ(packedPageName("a_tvtmpf"), "a.htm");
    EXPECT_EQ(packedPageName("plain.html"), "plain.html");
}

TEST(Unpacking, NamesThatLeaveTheTargetAreRefused) {
    // Names that climb out with "..", are absolute with either separator, carry a drive letter, or
    // hold an embedded NUL.
    const std::string bad[] = {
        "..\\evil", "a\\..\\..\\evil", "\\abs", "/abs", "C:\\evil", "c:evil", "a/../../evil",
        std::string("a\0b", 3),
    };
    for (const auto& name : bad) {
        SCOPED_TRACE(name);
        // Each bad name is tried as a directory record and as a file record.
        for (bool asDirectory : {true, false}) {
            TempDir root;
            const fs::path target = root / "t";
            PackBuilder p;
            if (asDirectory)
                p.dir(name).file("x.txt", "data");
            else
                p.file(name, "data");
            p.end();
            EXPECT_THROW(unpackFolder(p.bytes, target), UnpackError);
            // Nothing but the (empty) target exists under the root.
            std::vector<fs::path> found;
            for (const auto& e : fs::recursive_directory_iterator(root.path())) found.push_back(e.path());
            // The target is created but stays empty, and nothing appears next to it.
            EXPECT_EQ(found, std::vector<fs::path>{target});
        }
    }
    // File names are plain names only.
    for (const std::string name : {"sub\\x.txt", "..", ".", ""}) {
        TempDir root;
        EXPECT_THROW(unpackFolder(PackBuilder().file(name, "d").end().bytes, root / "t"), UnpackError) << name;
    }
}

TEST(Unpacking, GbkSecondBytesAreNotSeparators) {
    TempDir out;
    const std::string name = "\x81\x5C" "dir";  // "乗" ends in the byte of '\'
    unpackFolder(PackBuilder().dir(name).file("f.txt", "1").end().bytes, out.path());
    // The 0x5C inside the GBK pair belongs to the character, so a single directory results instead
    // of a split.
    EXPECT_EQ(contentOf(out / u8path("乗dir") / "f.txt"), "1");
}

TEST(Unpacking, LinksInTheTargetAreNotFollowed) {
    TempDir root;
    const fs::path target = root / "t", outside = root / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    // A directory link and a file link inside the target both point outside it. Unpacking through
    // either must throw.
    fs::create_directory_symlink(outside, target / "link");
    fs::create_symlink(outside / "f.txt", target / "f.txt");
    EXPECT_THROW(unpackFolder(PackBuilder().dir("link").file("x", "1").end().bytes, target), UnpackError);
    EXPECT_THROW(unpackFolder(PackBuilder().file("f.txt", "1").end().bytes, target), UnpackError);
    // No byte reached the outside folder through the links.
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST(Unpacking, TheLimitAndUnknownTypesEndReading) {
    PackBuilder many;
    many.dir("d");
    // 150 files under one directory, so the read must pass many records before reaching the limit.
    for (int i = 0; i < 150; ++i) many.file("f" + std::to_string(i), "x");
    many.end();
    {
        // An exact limit reads every record of a pack of many small files.
        TempDir out;
        const auto r = unpackFolder(many.bytes, out.path(), many.bytes.size());
        EXPECT_EQ(r.files, 150u);
        EXPECT_TRUE(fs::exists(out / "d" / "f149"));
    }
    {
        // A limit at a record boundary stops there; inside a record it is an error.
        PackBuilder two;
        two.file("a", "1");
        // first is the exact size of record "a", a record boundary.
        const size_t first = two.bytes.size();
        two.file("b", "2").end();
        TempDir out;
        EXPECT_EQ(unpackFolder(two.bytes, out.path(), first).files, 1u);
        EXPECT_FALSE(fs::exists(out / "b"));
        // first + 16 lands inside record "b": its head, name length and one-byte name take 15
        // bytes, so byte 16 falls in the block length.
        EXPECT_THROW(unpackFolder(two.bytes, out.path(), first + 16), UnpackError);
    }
    {
        TempDir out;
        PackBuilder odd;
        // An unknown type (7) ends reading without an error. "b" is never written and no end
        // record is seen.
        odd.file("a", "1").head(7);
        odd.file("b", "2");
        const auto r = unpackFolder(odd.bytes, out.path());
        EXPECT_EQ(r.files, 1u);
        EXPECT_FALSE(r.sawEndRecord);
        EXPECT_FALSE(fs::exists(out / "b"));
    }
}

TEST(Unpacking, FailuresCarryTheErrorLogFacts) {
    TempDir dir;
    PackBuilder p;
    p.file("a.htm", "page");
    // b.css's block starts after its 10-byte head, the 4-byte name length, the 5-byte name and the
    // 4-byte block length.
    const size_t dataAt = p.bytes.size() + 10 + 4 + 5 + 4;
    p.file("b.css", "stylesheet");
    p.bytes[dataAt + 8] ^= 0x5A;  // damage b.css's stream
    Bytes file = toBytes("prefix");
    appendBytes(file, p.bytes);
    writeFile(dir / "src.tmp", file);
    try {
        unpackFolderFile(dir / "src.tmp", 6, 0, dir / "out");
        FAIL() << "no error";
    } catch (const UnpackError& e) {
        const UnpackProgress& g = e.progress();
        EXPECT_EQ(g.step, static_cast<int>(UnpackStep::Expand));
        EXPECT_EQ(g.targetFile, pathToUtf8(dir / "out" / "b.css"));
        // The data position counts from the file start, including the 6-byte "prefix". consumed
        // counts pack bytes only. packedSize is what remains of the pack, because b.css is its
        // last record.
        EXPECT_EQ(g.dataPosition, 6 + dataAt);
        EXPECT_EQ(g.packedSize, p.bytes.size() - dataAt);
        EXPECT_EQ(g.consumed, dataAt);
        // The result left from the last file written: a.htm's 4 bytes.
        EXPECT_EQ(g.lastResult, 4);  // "page"
        const auto lines = g.logLines();
        ASSERT_EQ(lines.size(), 7u);
        // The log's first line is the source file and its third is the data position.
        EXPECT_EQ(lines[0], pathToUtf8(dir / "src.tmp"));
        EXPECT_EQ(lines[2], std::to_string(6 + dataAt));
        EXPECT_EQ(lines[6], "86");
    }
    // Truncated data and a missing source fail cleanly too.
    EXPECT_THROW(unpackFolder(ByteView(p.bytes).first(p.bytes.size() - 3), dir / "o2"), UnpackError);
    EXPECT_THROW(unpackFolderFile(dir / "missing", 0, 0, dir / "o3"), UnpackError);
}

TEST(Unpacking, LargeFilesGoThroughChunkSequences) {
    TempDir dir;
    // Longer than one chunk, with a varying byte every 97 positions so the content is not a single
    // repeated byte.
    std::string big(kChunkSize + 1000, 'a');
    for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
    put(dir / "p.htm", "p");
    put(dir / "p.files" / "big.bin", big);
    const uint64_t len = appendPackedPage(dir / "scratch", dir / "p.htm", dir / "p.files", 1);
    // The scratch file was created by the append, so the pack starts right after the 4-byte
    // prefix. files is 2: p.htm and big.bin.
    const auto r = unpackFolderFile(dir / "scratch", 4, len, dir / "out");
    EXPECT_EQ(r.files, 2u);
    EXPECT_EQ(contentOf(dir / "out" / "p.files" / "big.bin"), big);
}

}  // namespace
}  // namespace tavlo
