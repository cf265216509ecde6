/*
 * Checks EntryAttachments, the per-entry list of attachment records, covering display rows,
 * imports with their skip counters and entry limit, GBK naming, a failed store, and load, remove,
 * commit and replace against a built document. Each test first gives AttachmentFiles an empty
 * scratch file, and adds the document path and section bases when data must come from the
 * document. Import takes a SeededRandom so runs repeat. The last test shows the order that
 * matters: load from an entry, edit the list, commit into the entry, then load again to see what
 * the entry now points at.
 */
#include "attachments/entry_attachments.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_reader.h"
#include "support/document_builder.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// Makes a file of exactly size bytes by writing one byte and resizing, so size 0 gives an empty
// file. Returning the path lets calls sit inline in an import list.
fs::path sizedFile(const fs::path& path, uint64_t size) {
    writeFile(path, asBytes("x"));
    fs::resize_file(path, size);  // zeros: quick to compress
    return path;
}

// Stand-ins for attachments already stored: only their lengths count.
std::vector<AttachmentRecord> storedRecords(size_t count, int32_t length) {
    std::vector<AttachmentRecord> records(count);
    // Location 1 matches what the last test expects for a record whose data came from import
    // rather than from the document; names stay empty.
    for (auto& r : records) {
        r.compressedLength = length;
        r.location = 1;
    }
    return records;
}

TEST(EntryAttachments, RowsAreNumberedFromOneWithLowerCaseNames) {
    const std::string up = gbk("丄");  // second byte 0x41, the letter A
    // This guards the premise: a per-byte lower-casing would turn this trailing byte into 'a' and
    // break the character, so the caption checks below prove rows() steps over two-byte
    // characters.
    ASSERT_EQ(up[1], 'A');
    std::vector<AttachmentRecord> records(3);
    records[0].name = "Report.DOC";
    records[1].name = up + "Memo.TXT";
    // sizeKB appears unchanged as sizeText; the other records keep the default.
    records[1].sizeKB = 12;
    records[2].name = "c.bin";
    // No files are set because this test reads no attachment data.
    EntryAttachments list(AttachmentFiles{}, records);
    auto rows = list.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].caption, "report.doc");
    EXPECT_EQ(rows[1].caption, up + "memo.txt");  // the character stays whole
    EXPECT_EQ(rows[1].sizeText, "12");

    // Deleting the first of three renumbers the others 1 and 2.
    list.remove(0);
    rows = list.rows();
    ASSERT_EQ(rows.size(), 2u);
    // Numbers follow position after removal, starting at one, so the old second row becomes 1.
    EXPECT_EQ(rows[0].number, 1u);
    EXPECT_EQ(rows[0].caption, up + "memo.txt");
    EXPECT_EQ(rows[1].number, 2u);

    // The checks match the extension without regard to case ("A.TXT"); a bare "txt" with no dot
    // does not open inside, and the second argument set to true turns opening inside off even for
    // .tif.
    EXPECT_TRUE(opensInsideProgram("A.TXT", false));
    EXPECT_TRUE(opensInsideProgram("pic.tif", false));
    EXPECT_FALSE(opensInsideProgram("pic.tif", true));  // "用外部程序打开" checked
    EXPECT_FALSE(opensInsideProgram("a.doc", false));
    EXPECT_FALSE(opensInsideProgram("a.html", false));
    EXPECT_FALSE(opensInsideProgram("txt", false));
}

TEST(EntryAttachments, ImportSkipsEmptyAndTooLargeFiles) {
    TempDir dir;
    AttachmentFiles files;
    files.scratch = dir / "fj.tmp";
    // The scratch file must exist before import; the failed-store test shows what happens when it
    // cannot be written.
    writeFile(files.scratch, {});
    EntryAttachments list(files, {});
    SeededRandom random(1);
    // One path for each outcome: exactly kMaxAttachmentFileSize is stored, one byte more is
    // tooLarge, zero bytes is empty, a path never created is missing, and the 10-byte file is
    // stored.
    const auto result =
        list.import({sizedFile(dir / "limit.bin", kMaxAttachmentFileSize),
                     sizedFile(dir / "over.bin", kMaxAttachmentFileSize + 1), sizedFile(dir / "empty.txt", 0),
                     dir / "missing.txt", sizedFile(dir / "b.txt", 10)},
                    random);
    EXPECT_EQ(result.stored, 2u);
    EXPECT_EQ(result.tooLarge, 1u);
    EXPECT_EQ(result.empty, 1u);
    EXPECT_EQ(result.missing, 1u);
    // Skipped files are only counted; they set no message code.
    EXPECT_EQ(result.code, MessageCode::None);
    // tooLargeNotice puts the tooLarge count, here 1, into the message.
    EXPECT_EQ(result.tooLargeNotice(), "有1个是大于6M的文件不能导入!");
    ASSERT_EQ(list.size(), 2u);
    // Stored records keep the input order, and skipped paths leave no gap.
    EXPECT_EQ(list.records()[0].name, "limit.bin");
    EXPECT_EQ(list.records()[1].name, "b.txt");
    // read returns the uncompressed bytes, so the limit-sized file comes back at full length.
    EXPECT_EQ(list.read(0).size(), kMaxAttachmentFileSize);
}

// The stored name is a GBK string: a file name given as GBK bytes is kept,
// UTF-8 is converted, and a name GBK cannot hold is skipped and reported,
// never stored with '?'.
TEST(EntryAttachments, NamesAreGbkOrTheFileIsSkippedWithItsCharacter) {
    struct Case {
        std::string fileName;  // bytes
        std::string stored;    // GBK; empty: skipped
    };
    // The first two cases expect the same GBK name whether the file name was UTF-8 or already GBK;
    // the last two cannot be stored as GBK and are expected to be skipped.
    const Case cases[] = {
        {"说明.txt", gbk("说明.txt")},
        {gbk("说明二.txt"), gbk("说明二.txt")},
        {"表😀.txt", ""},
        {"\xFF\xFE.bin", ""},
    };
    TempDir dir;
    AttachmentFiles files;
    files.scratch = dir / "fj.tmp";
    writeFile(files.scratch, {});
    EntryAttachments list(files, {});
    std::vector<fs::path> paths;
    // Every file is 10 bytes, so only the name decides whether it is stored.
    for (const Case& c : cases) paths.push_back(sizedFile(dir / c.fileName, 10));
    SeededRandom random(1);
    const auto result = list.import(paths, random);
    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (!c.stored.empty()) expected.push_back(c.stored);
    std::vector<std::string> names;
    for (const auto& r : list.records()) names.push_back(r.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(result.stored, expected.size());
    // Both skipped names count as unnamable, but the expected notice names only the emoji file,
    // with its character and code point.
    EXPECT_EQ(result.unnamable, 2u);
    EXPECT_EQ(result.unnamableNotice,
              "附件“表😀.txt”的文件名中的字符“😀”(U+1F600)不能用GBK编码保存，请换用其他字符。");
}

TEST(EntryAttachments, ImportStopsAtTheEntryLimit) {
    TempDir dir;
    AttachmentFiles files;
    files.scratch = dir / "fj.tmp";
    writeFile(files.scratch, {});
    const fs::path file = sizedFile(dir / "next.txt", 100);
    SeededRandom random(1);
    const int32_t quarter = static_cast<int32_t>(kAttachmentTotalLimit / 4);

    // 31 attachments over 7 MB: the first file already stops the loop.
    EntryAttachments full(files, storedRecords(31, quarter));
    // The same file is offered twice; with 31 records over the total, neither copy is stored.
    auto result = full.import({file, file}, random);
    EXPECT_EQ(result.code, MessageCode::AttachmentLimit);
    EXPECT_EQ(result.stored, 0u);
    EXPECT_EQ(full.size(), 31u);

    // 30 attachments over 7 MB: the count is not above 30, so one more goes
    // in; then the entry has 31 and the next file stops.
    EntryAttachments thirty(files, storedRecords(30, quarter));
    // Three copies are offered: with 30 records the first goes in, making 31, and the second stops
    // the import with AttachmentLimit.
    result = thirty.import({file, file, file}, random);
    EXPECT_EQ(result.stored, 1u);
    EXPECT_EQ(result.code, MessageCode::AttachmentLimit);
    EXPECT_EQ(thirty.size(), 31u);

    // Many small ones stay under 7 MB: no limit.
    EntryAttachments many(files, storedRecords(40, 1000));
    result = many.import({file}, random);
    EXPECT_EQ(result.stored, 1u);
    EXPECT_EQ(result.code, MessageCode::None);
}

TEST(EntryAttachments, FailedStoreIsReportedAndNotListed) {
    TempDir dir;
    AttachmentFiles files;
    // The folder is never created, so the scratch file cannot be written.
    files.scratch = dir / "no-such-folder" / "fj.tmp";
    EntryAttachments list(files, {});
    SeededRandom random(1);
    const auto result = list.import({sizedFile(dir / "a.txt", 10), sizedFile(dir / "b.txt", 10)}, random);
    // errorStep carries the step code the import reports for this failure, alongside a non-empty
    // error text.
    EXPECT_EQ(result.errorStep, 101);
    EXPECT_FALSE(result.error.empty());
    // Neither file is listed once storing fails.
    EXPECT_EQ(result.stored, 0u);
    EXPECT_EQ(list.size(), 0u);
}

// An entry whose attachments lie in the document file: deleting one appends a
// header block whose other headers still point into the document.
TEST(EntryAttachments, DeleteKeepsTheOthersReadableFromTheDocument) {
    TempDir dir;
    test::DocumentSpec spec;
    test::EntrySpec first;
    first.name = "第一";
    // The first entry holds only a one-character RTF page, so the attachments belong to the second
    // entry.
    const std::string rtf = test::richEditRtf(test::gbkText("一"));
    first.page = Bytes(rtf.begin(), rtf.end());
    test::EntrySpec second = first;
    second.name = "第二";
    for (const char* name : {"甲.txt", "乙.doc", "丙.bin"}) {
        const std::string data = std::string("data of ") + name;
        second.attachments.push_back({name, Bytes(data.begin(), data.end())});
    }
    spec.entries = {first, second};
    const fs::path path = dir / "doc.tdk";
    writeFile(path, test::buildDocument(spec));
    Document doc = openDocument(path);

    // load needs the document path and the record-table and data-section bases read from the
    // opened document to find attachments stored there.
    AttachmentFiles files;
    files.scratch = dir / "fj.tmp";
    files.document = doc.path;
    files.recordTable = doc.bases.attachmentRecords;
    files.dataSection = doc.bases.attachmentData;
    writeFile(files.scratch, {});

    CatalogueEntry& entry = doc.entries[1];
    EntryAttachments list = EntryAttachments::load(files, entry);
    ASSERT_EQ(list.size(), 3u);
    // Location 0 marks records whose data lies in the document file.
    for (const auto& r : list.records()) EXPECT_EQ(r.location, 0);
    EXPECT_EQ(list.records()[0].name, gbk("甲.txt"));

    list.remove(0);
    // After one removal only indices 0 and 1 remain, so index 2 throws std::out_of_range.
    EXPECT_THROW(list.remove(2), std::out_of_range);
    // commit writes the list back into the entry, setting attachmentsChanged and the new count of
    // 2.
    list.commit(entry);
    EXPECT_EQ(entry.attachmentsChanged, 1);
    EXPECT_EQ(entry.attachmentCount, 2);

    SeededRandom random(2);
    writeFile(dir / "丁.txt", asBytes("new one"));
    // Loading again from the committed entry shows the two remaining attachments still read their
    // data from the document.
    EntryAttachments again = EntryAttachments::load(files, entry);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.records()[0].name, gbk("乙.doc"));
    EXPECT_EQ(toString(again.read(0)), "data of 乙.doc");
    EXPECT_EQ(toString(again.read(1)), "data of 丙.bin");
    // The imported file is stored under location 1, and the next commit saves it with the others.
    again.import({dir / "丁.txt"}, random);
    again.commit(entry);

    const EntryAttachments last = EntryAttachments::load(files, entry);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last.records()[2].location, 1);
    EXPECT_EQ(last.records()[2].name, gbk("丁.txt"));
    EXPECT_EQ(toString(last.read(2)), "new one");
    EXPECT_EQ(toString(last.read(0)), "data of 乙.doc");
    // extractInto writes the attachment into the given folder under its stored name and returns
    // that path.
    EXPECT_EQ(last.extractInto(2, dir.path()), dir / "丁.txt");

    // Replacing keeps the listed name and points at fresh data.
    writeFile(dir / "edited.txt", asBytes("edited"));
    // Editing a copy leaves last unchanged; replace keeps the record's name but stores the new
    // file's data under location 1.
    EntryAttachments edit = last;
    edit.replace(0, dir / "edited.txt", random);
    EXPECT_EQ(edit.records()[0].name, gbk("乙.doc"));
    EXPECT_EQ(edit.records()[0].location, 1);
    EXPECT_EQ(toString(edit.read(0)), "edited");
}

}  // namespace
}  // namespace tavlo
