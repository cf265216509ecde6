/*
 * Exercises saving through DocumentSession: SaveAs and in-place round trips, the offsets and
 * section sizes the writer lays down, save modes, failures partway through a save, range saves,
 * password changes and bookmark-only rewrites. itemsOf flattens every entry into EntryItems
 * through an ItemReader, so a reopened file and a live session can be compared with a single
 * equality. Each session gets its own scratch files from RunDir. The usual sequence is: open or
 * create a session, edit through it, save, then reopen the output with openDocument and compare it
 * with what the session showed before the save.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "document/checksum.h"
#include "store/document_reader.h"
#include "store/document_session.h"
#include "store/item_reader.h"
#include "store_fixtures.h"
#include "support/test_support.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

// Everything a reader can take out of one entry.
struct EntryItems {
    std::string name;
    int depth = 0;
    uint8_t pageKind = 0, storage = 0, musicKind = 0, iconIndex = 0, bookmarked = 0, noCopy = 0;
    bool plainText = false;
    Bytes page, searchText, links, music;
    std::string fileName;
    std::vector<std::pair<std::string, Bytes>> attachments;
    // Defaulted equality compares every field, so one differing byte in any item, name, flag or
    // attachment fails the comparison.
    bool operator==(const EntryItems&) const = default;
};

// Reads entries by index, taking name and depth from tree, flags from each record and data through
// reader. The tree and entries are passed separately from the reader, so a session's live
// catalogue can be used in place of a document's stored one.
std::vector<EntryItems> itemsOf(const Document& doc, const ItemReader& reader, const CatalogueTree& tree,
                                const std::vector<CatalogueEntry>& entries) {
    std::vector<EntryItems> out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const CatalogueEntry& e = entries[i];
        EntryItems it;
        it.name = tree.name(i);
        it.depth = tree.depth(i);
        it.pageKind = e.pageKind;
        it.storage = e.storage;
        it.musicKind = e.musicKind;
        it.iconIndex = e.iconIndex;
        it.bookmarked = e.bookmarked;
        it.noCopy = e.noCopy;
        it.plainText = e.hasPlainTextPage();
        it.page = reader.readPage(i);
        it.searchText = reader.readSearchText(i);
        it.links = reader.readLinks(i);
        it.music = reader.readMusic(i);
        it.fileName = reader.pageFileName(i);
        // Attachments are collected in record order, pairing each record's name with its data read
        // by index.
        const auto records = reader.attachments(i);
        for (size_t n = 0; n < records.size(); ++n)
            it.attachments.emplace_back(records[n].name, reader.readAttachment(i, n));
        out.push_back(std::move(it));
    }
    (void)doc;
    return out;
}

std::vector<EntryItems> itemsOfFile(const fs::path& path, const OpenOptions& options = {}) {
    const Document doc = openDocument(path, options);
    ItemReader reader(doc);
    return itemsOf(doc, reader, doc.catalogue, doc.entries);
}

// Reads through the session's reader and current catalogue, so edits not yet saved are included.
std::vector<EntryItems> itemsOfSession(const DocumentSession& s) {
    const ItemReader& reader = s.reader();
    return itemsOf(reader.document(), reader, s.catalogue().tree(), s.catalogue().entries());
}

// Creates dir/run and names four scratch files after tag: tag.tmp, "lk" + tag + ".tmp", "mu" + tag
// + ".tmp" and "fj" + tag + ".tmp". Sessions in one TempDir are given different tags so that they
// get separate files.
struct RunDir {
    explicit RunDir(const TempDir& dir, const std::string& tag = "12345") {
        fs::create_directories(dir / "run");
        scratch = {dir / "run" / (tag + ".tmp"), dir / "run" / ("lk" + tag + ".tmp"),
                   dir / "run" / ("mu" + tag + ".tmp"), dir / "run" / ("fj" + tag + ".tmp")};
    }
    ScratchFiles scratch;
};

fs::path writeRich(const TempDir& dir, const std::string& name = "doc.tdk") {
    const auto path = dir / name;
    writeFile(path, buildDocument(richSpec()));
    return path;
}

SaveOptions withMode(SaveMode mode) {
    SaveOptions o;
    o.mode = mode;
    return o;
}

// Returns only regular file names, sorted. It is used to check that a failed save leaves no
// ".saving" file behind.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(DocumentWriter, SaveAsRoundTripKeepsEveryItemAndSection) {
    TempDir dir;
    const auto original = writeRich(dir);
    const auto before = itemsOfFile(original);
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(original, run.scratch);
    // A freshly opened file starts as NamedUnchanged, and the session must show exactly what the
    // file holds.
    EXPECT_EQ(s.changeState(), ChangeState::NamedUnchanged);
    EXPECT_EQ(itemsOfSession(s), before);

    const auto copy = dir / "copy.tdk";
    // After SaveAs the session points at the copy and is still unchanged. Its header check and its
    // checksum with argument 0 must both pass.
    s.save(copy, withMode(SaveMode::SaveAs));
    EXPECT_EQ(s.changeState(), ChangeState::NamedUnchanged);
    EXPECT_EQ(s.document().path, copy);
    EXPECT_EQ(checkDocument(copy), HeaderCheck::Ok);
    EXPECT_EQ(verifyDocumentChecksum(copy, 0), ChecksumResult::Valid);
    EXPECT_EQ(itemsOfFile(copy), before);
    // The session now reads everything from its scratch files.
    EXPECT_EQ(itemsOfSession(s), before);

    // Sections outside the entries are compared field by field between the original and the copy.
    // The web folder is compared by its raw bytes at each file's own position.
    const Document a = openDocument(original);
    const Document b = openDocument(copy);
    EXPECT_EQ(b.title(), a.title());
    EXPECT_EQ(b.description, a.description);
    EXPECT_EQ(b.notesText, a.notesText);
    EXPECT_EQ(b.linkAddressList, a.linkAddressList);
    EXPECT_EQ(b.defaultFormatting, a.defaultFormatting);
    EXPECT_EQ(b.hiddenMenus, a.hiddenMenus);
    EXPECT_EQ(b.identity, a.identity);
    EXPECT_EQ(b.extension.customCaption(), a.extension.customCaption());
    EXPECT_EQ(b.titleBarPicture.bytes, a.titleBarPicture.bytes);
    EXPECT_EQ(b.backgroundPicture.bytes, a.backgroundPicture.bytes);
    EXPECT_EQ(readFileRange(copy, b.webFolder.position, b.webFolder.length),
              readFileRange(original, a.webFolder.position, a.webFolder.length));
    // The cover belongs to executable payloads only.
    EXPECT_FALSE(b.cover.bytes.empty() == false);
    EXPECT_EQ(b.version, "5.5.1");
    EXPECT_EQ(b.header.author(), a.header.author());
}

TEST(DocumentWriter, EditedPagesMusicAndFilesSurviveSaveInPlace) {
    TempDir dir;
    const auto path = writeRich(dir);
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(path, run.scratch);

    // The page is rich text followed by 70000 pattern bytes. The inline comment ties that size to
    // the search part, which searchTextLength > 0 then confirms.
    RichTextPage page;
    page.rtf = toBytes(richEditRtf(gbk("新的正文")));
    appendBytes(page.rtf, patternBytes(70000, 5));  // over 64 KiB stored: gets a search part
    page.links = toBytes("NEWLINKS");
    page.searchText = gbk("新的正文");
    // savedata alone moves the session to NamedChanged.
    s.savedata(0, page);
    EXPECT_EQ(s.changeState(), ChangeState::NamedChanged);
    EXPECT_GT(s.catalogue().entry(0).searchTextLength, 0);

    writeFile(dir / "song.mp3", patternBytes(9000, 9));
    // Music and files are taken from files on disk. A PDF is expected to become pageKind 4 with a
    // 15-character stored file name, and a .txt file to become a plain-text page.
    s.setMusic(4, dir / "song.mp3");
    writeFile(dir / "manual.pdf", toBytes("%PDF new"));
    s.savehtmdata(1, dir / "manual.pdf");
    writeFile(dir / "notes.txt", toBytes(gbk("纯文本")));
    s.savehtmdata(3, dir / "notes.txt");

    auto expected = itemsOfSession(s);
    EXPECT_EQ(expected[0].page, page.rtf);
    // When searchText is empty, an empty Bytes is expected instead.
    EXPECT_EQ(expected[0].searchText, page.searchText.size() ? toBytes(page.searchText) : Bytes{});
    EXPECT_EQ(expected[1].pageKind, 4);
    EXPECT_EQ(expected[1].fileName.size(), 15u);
    EXPECT_TRUE(expected[3].plainText);
    EXPECT_EQ(expected[4].musicKind, 2);

    // saveInPlace reports Saved and returns the session to NamedUnchanged. The reopened file must
    // equal what the session showed before the save.
    EXPECT_EQ(s.saveInPlace(), SaveOutcome::Saved);
    EXPECT_EQ(s.changeState(), ChangeState::NamedUnchanged);
    EXPECT_EQ(itemsOfFile(path), expected);
    // The saved-to-scratch state stays readable and saves again identically.
    EXPECT_EQ(itemsOfSession(s), expected);
    // The session, now reading from scratch, is marked changed and saved again under a new name.
    // The result must be identical.
    s.markChanged();
    s.save(dir / "again.tdk", withMode(SaveMode::SaveAs));
    EXPECT_EQ(itemsOfFile(dir / "again.tdk"), expected);
}

TEST(DocumentWriter, OffsetsFollowEntryOrderAndSectionSizesAdd) {
    TempDir dir;
    const auto path = writeRich(dir);
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(path, run.scratch);
    s.save(dir / "out.tdk", withMode(SaveMode::SaveAs));
    const Document d = openDocument(dir / "out.tdk");
    // P, L and M are running ends of the page, link and music sections, and A is the running end
    // of the attachment records. Page, link and music offsets are 1-based, and attachment offsets
    // are 0-based.
    int64_t P = 0, L = 0, M = 0, A = 0;
    for (const CatalogueEntry& e : d.entries) {
        if (e.pageLength > 0) {
            // Each page takes its length plus 4 bytes plus any name block stored outside the page.
            // For example, a first page of length 100 with no such block is at offset 1, and the
            // next page starts at 105.
            EXPECT_EQ(e.pageOffset, P + 1);
            P += e.pageLength + 4 + static_cast<int64_t>(nameBlockOutsidePageLength(e));
        } else {
            EXPECT_EQ(e.pageOffset, 0);
        }
        // Link data is only laid out for entries with pageKind 0.
        if (e.pageKind == 0 && e.linkLength > 0) {
            EXPECT_EQ(e.linkOffset, L + 1);
            L += e.linkLength + 4;
        }
        if (e.musicLength > 0) {
            EXPECT_EQ(e.musicOffset, M + 1);
            M += e.musicLength;
        }
        if (e.attachmentCount > 0) {
            EXPECT_EQ(e.attachmentOffset, A);
            // Each attachment record takes 120 bytes in the record table.
            A += 120 * e.attachmentCount;
        }
    }
    // Section sizes in the header and extension must equal the sums built up in the loop. Five
    // entries give 5 * 56 bytes of records.
    EXPECT_EQ(d.header.pageSectionSize(), P);
    EXPECT_EQ(d.header.linkSectionSize(), L);
    EXPECT_EQ(d.extension.musicSectionSize(), M);
    EXPECT_EQ(d.header.entryCount(), 5);
    EXPECT_EQ(d.header.entryRecordsSize(), 5 * 56);
    EXPECT_EQ(d.bases.attachmentData - d.bases.attachmentRecords, static_cast<uint64_t>(A));
    // The music section starts after the cover, the notes text and the title bar picture.
    EXPECT_EQ(d.extension.bytesBeforeMusic(),
              d.extension.coverSize() + d.extension.notesTextSize() + d.extension.titleBarPictureSize());
    // Records after the last: the section ends where the file ends.
    EXPECT_EQ(
        fileSize(dir / "out.tdk"), d.bases.attachmentData + [&] {
            uint64_t total = 0;
            ItemReader r(d);
            for (size_t i = 0; i < d.entryCount(); ++i)
                for (const auto& rec : r.attachments(i))
                    total += 30 + static_cast<uint64_t>(rec.compressedLength);
            return total;
        }());
}

TEST(DocumentWriter, ModesDecideMarkerOpeningModeAndPictures) {
    TempDir dir;
    DocumentSpec spec = richSpec();
    // Opening mode 2 makes the session read-only, and SaveAs is refused with SaveRefused until
    // setReadOnly(false).
    spec.openingMode = 2;
    writeFile(dir / "doc.tdk", buildDocument(spec));
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(dir / "doc.tdk", run.scratch);
    EXPECT_TRUE(s.readOnly());
    EXPECT_THROW(s.save(dir / "x.tdk", withMode(SaveMode::SaveAs)), SaveRefused);
    s.setReadOnly(false);

    // An upgrade file has 15 at offset 238 followed by the 15-character marker. detectDocument
    // must report it as an upgrade file, and checkDocument must pass it with those options.
    s.save(dir / "upgrade.wsj", withMode(SaveMode::UpgradeFile));
    const Bytes head = readFileRange(dir / "upgrade.wsj", 238, 16);
    EXPECT_EQ(head[0], 15);
    EXPECT_EQ(toString(ByteView(head).subspan(1, 15)), "!!!tdkchina!!!!");
    const OpenOptions upgrade = detectDocument(dir / "upgrade.wsj");
    EXPECT_EQ(upgrade.origin, DocumentOrigin::UpgradeFile);
    EXPECT_EQ(checkDocument(dir / "upgrade.wsj", upgrade), HeaderCheck::Ok);
    // The ordinary checksum rule holds for upgrade files too (H+228 was 1 when stamped).
    EXPECT_EQ(verifyDocumentChecksum(dir / "upgrade.wsj", 0), ChecksumResult::Valid);
    const Document u = openDocument(dir / "upgrade.wsj", upgrade);
    // The upgrade file opens in Browse mode without the background picture.
    EXPECT_EQ(u.openingMode, OpeningMode::Browse);
    EXPECT_FALSE(u.backgroundPicture.present());
    // Writing an upgrade file leaves the session on its own document.
    EXPECT_EQ(s.document().path, dir / "doc.tdk");

    // An executable payload opens as ReadOnly and keeps the cover and the title bar picture.
    s.save(dir / "payload.tmp", withMode(SaveMode::ExecutablePayload));
    const Document p = openDocument(dir / "payload.tmp");
    EXPECT_EQ(p.openingMode, OpeningMode::ReadOnly);
    EXPECT_EQ(toString(p.cover.bytes), "JPEGCOVER");
    EXPECT_EQ(p.titleBarPicture.bytes, toBytes("TITLEBAR"));

    // An in-place save writes OpeningMode::Normal and keeps 2 as lastOpeningMode. It drops the
    // title bar picture and the cover.
    s.save(dir / "inplace.tdk", withMode(SaveMode::InPlace));
    const Document n = openDocument(dir / "inplace.tdk");
    EXPECT_EQ(n.openingMode, OpeningMode::Normal);
    EXPECT_EQ(n.extension.lastOpeningMode(), 2);
    EXPECT_FALSE(n.titleBarPicture.present());
    EXPECT_FALSE(n.cover.bytes.empty() == false);
}

TEST(DocumentWriter, SaveInPlaceRules) {
    TempDir dir;
    const auto path = writeRich(dir);
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(path, run.scratch);
    const Bytes original = readFile(path);

    // Unchanged: nothing written, no backup.
    EXPECT_EQ(s.saveInPlace(true), SaveOutcome::Unchanged);
    EXPECT_EQ(readFile(path), original);
    EXPECT_FALSE(fs::exists(dir / "doc#.bak"));

    // Changed with the backup setting: the previous file goes to "doc#.bak".
    s.catalogue().rename(1, gbk("   "));
    s.markChanged();
    EXPECT_EQ(s.saveInPlace(true), SaveOutcome::Saved);
    EXPECT_EQ(readFile(dir / "doc#.bak"), original);
    const Document d = openDocument(path);
    EXPECT_EQ(gbkToUtf8(d.entryName(1)), "未命名");
    EXPECT_EQ(d.catalogue.depth(1), 1);

    // A file with the read-only attribute is refused and left alone.
    s.markChanged();
    const Bytes saved = readFile(path);
    ::chmod(path.c_str(), 0444);
    try {
        s.saveInPlace();
        FAIL() << "a read-only target must be refused";
    } catch (const SaveRefused& e) {
        EXPECT_EQ(std::string(e.what()), "该文件的属性是只读或不可写！请另存一文件!");
    }
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(readFile(path), saved);

    // An untitled document needs a name.
    RunDir run2(dir, "777");
    // A new session starts as UntitledChanged.
    DocumentSession fresh = DocumentSession::createNew(run2.scratch);
    EXPECT_EQ(fresh.changeState(), ChangeState::UntitledChanged);
    EXPECT_THROW(fresh.saveInPlace(), SaveRefused);  // empty tree
}

TEST(DocumentWriter, AFailureAtAnyStepLeavesThePreviousFileAndScratchUsable) {
    TempDir dir;
    const auto path = writeRich(dir);
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(path, run.scratch);
    RichTextPage page;
    page.rtf = toBytes(richEditRtf(gbk("改过")));
    s.savedata(2, page);
    const auto expected = itemsOfSession(s);
    const Bytes original = readFile(path);
    // Each pass makes faultHook throw IoError at one step from 20 to 38. The save must report that
    // step in SaveFailed, leave the file as it was, set dataError and keep the session's items
    // readable.
    for (int failAt = 20; failAt <= 38; ++failAt) {
        SCOPED_TRACE(failAt);
        SaveOptions options;
        options.faultHook = [failAt](int step) {
            if (step == failAt) throw IoError("disk full (simulated)");
        };
        try {
            s.save(path, options);
            FAIL() << "the simulated failure did not stop the save";
        } catch (const SaveFailed& e) {
            EXPECT_EQ(e.step(), failAt);
        }
        EXPECT_EQ(readFile(path), original);
        EXPECT_TRUE(s.dataError());
        EXPECT_EQ(itemsOfSession(s), expected);
        // Nothing but the document is left in its folder.
        for (const auto& f : filesIn(dir.path()))
            EXPECT_EQ(f.string().find(".saving"), std::string::npos) << f;
    }
    // "保存" refuses after a data error; "另存为" clears it.
    EXPECT_THROW(s.saveInPlace(), SaveRefused);
    s.save(path, withMode(SaveMode::SaveAs));
    EXPECT_FALSE(s.dataError());
    EXPECT_EQ(itemsOfFile(path), expected);
}

TEST(DocumentWriter, NewDocumentBuiltInASession) {
    TempDir dir;
    RunDir run(dir);
    DocumentSession s = DocumentSession::createNew(run.scratch);
    s.document().extension.setTitle(gbk("新文书"));
    Catalogue& c = s.catalogue();
    // a is the first top-level entry, b is its child and the third entry is a's next sibling. In
    // entry order b comes second, which is why entries[1] is checked below.
    const size_t a = c.myaddml(std::nullopt, AddMode::Sibling, gbk("甲"), newEntryRecord({}));
    const size_t b = c.myaddml(a, AddMode::Child, gbk("乙"), newEntryRecord({}));
    c.myaddml(a, AddMode::Sibling, gbk("丙"), newEntryRecord({}));
    RichTextPage p;
    p.rtf = toBytes(richEditRtf(gbk("甲的内容")));
    s.savedata(a, p);
    p.rtf = toBytes(gbk("纯文本页"));
    p.plainText = true;
    s.savedata(b, p);
    // Music can also be set from bytes with an explicit kind. Kind 11 must come back as musicKind.
    s.setMusic(b, toBytes("MUSIC"), 11);
    const auto expected = itemsOfSession(s);
    s.save(dir / "new.tdk", withMode(SaveMode::SaveAs));
    EXPECT_EQ(itemsOfFile(dir / "new.tdk"), expected);
    const Document d = openDocument(dir / "new.tdk");
    EXPECT_EQ(gbkToUtf8(d.title()), "新文书");
    EXPECT_TRUE(d.entries[1].hasPlainTextPage());
    EXPECT_EQ(d.entries[1].musicKind, 11);
}

TEST(DocumentWriter, EmptyDocumentOnlyWhenAsked) {
    TempDir dir;
    RunDir run(dir);
    DocumentSession s = DocumentSession::createNew(run.scratch);
    // A session with no entries is refused and no file is created. With allowEmpty, an entry count
    // of 0 and 0 record bytes are written.
    EXPECT_THROW(s.save(dir / "e.tdk", withMode(SaveMode::SaveAs)), SaveRefused);
    EXPECT_FALSE(fs::exists(dir / "e.tdk"));
    SaveOptions options = withMode(SaveMode::SaveAs);
    options.allowEmpty = true;
    s.save(dir / "e.tdk", options);
    const Document d = openDocument(dir / "e.tdk");
    EXPECT_EQ(d.entryCount(), 0u);
    EXPECT_EQ(d.header.entryCount(), 0);
    EXPECT_EQ(d.header.entryRecordsSize(), 0);
}

TEST(DocumentWriter, RangeSaveWritesOneSubtreeWithOrWithoutPasswords) {
    TempDir dir;
    DocumentSpec spec = richSpec();
    spec.openPassword = "open";
    spec.modifyPassword = "mod";
    writeFile(dir / "doc.tdk", buildDocument(spec));
    RunDir run(dir);
    OpenOptions open;
    open.password = "open";
    DocumentSession s = DocumentSession::open(dir / "doc.tdk", run.scratch, open);
    const auto all = itemsOfSession(s);

    RangeSaveOptions range;
    // Entries 0 through 2 form one whole sub-tree. By default the copy is written without the open
    // and modify passwords.
    range.first = 0;
    range.last = 2;
    s.Savemltofile(dir / "copytvfile.da", range);
    const Document d = openDocument(dir / "copytvfile.da");
    EXPECT_TRUE(d.passwords.open.empty());
    EXPECT_TRUE(d.passwords.modify.empty());
    auto part = itemsOfFile(dir / "copytvfile.da");
    ASSERT_EQ(part.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(part[i], all[i]) << i;

    // With keepPasswords the copy needs the open password, and it keeps the modify password.
    range.keepPasswords = true;
    s.Savemltofile(dir / "kept.tdk", range);
    EXPECT_EQ(itemsOfFile(dir / "kept.tdk", open), part);
    EXPECT_EQ(openDocument(dir / "kept.tdk", open).passwords.modify, "mod");

    range.last = 1;  // not a whole sub-tree
    // A range that splits a sub-tree throws std::invalid_argument. Neither call changes the
    // session's path or change state.
    EXPECT_THROW(s.Savemltofile(dir / "bad.tdk", range), std::invalid_argument);
    // The session itself is unaffected.
    EXPECT_EQ(s.document().path, dir / "doc.tdk");
    EXPECT_EQ(s.changeState(), ChangeState::NamedUnchanged);
}

TEST(DocumentWriter, PasswordChangeRewritesTheHeaderInPlace) {
    TempDir dir;
    const auto path = writeRich(dir);
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(path, run.scratch);
    const Bytes before = readFile(path);
    try {
        // A wrong old password throws with WrongOldPassword.
        s.changePassword(1, "wrong", "x");
        FAIL();
    } catch (const TavloError& e) {
        EXPECT_EQ(e.code(), MessageCode::WrongOldPassword);
    }
    // Kind 1 sets the open password and kind 2 the modify password. Both calls leave the session
    // NamedUnchanged.
    s.changePassword(1, "", gbk("密码"));
    s.changePassword(2, "", "m2");
    EXPECT_EQ(s.changeState(), ChangeState::NamedUnchanged);
    const Bytes after = readFile(path);
    ASSERT_EQ(after.size(), before.size());
    // Only the 256-byte header is rewritten: the size and every later byte stay the same, and the
    // header still checks. Opening without the new password is then refused.
    EXPECT_TRUE(std::equal(before.begin() + 256, before.end(), after.begin() + 256));
    EXPECT_EQ(checkDocument(path), HeaderCheck::Ok);
    EXPECT_THROW(openDocument(path), OpenRefused);
    OpenOptions open;
    open.password = gbk("密码");
    const Document d = openDocument(path, open);
    EXPECT_EQ(d.passwords.modify, "m2");

    // An untitled document only changes in memory.
    RunDir run2(dir, "888");
    DocumentSession fresh = DocumentSession::createNew(run2.scratch);
    // For an untitled session the change stays in memory and moves the state from
    // UntitledUnchanged to UntitledChanged.
    fresh.setChangeState(ChangeState::UntitledUnchanged);
    fresh.changePassword(1, "", "abc");
    EXPECT_EQ(fresh.changeState(), ChangeState::UntitledChanged);
}

TEST(DocumentWriter, Savefile3RewritesOnlyTheBookmarks) {
    TempDir dir;
    const auto path = writeRich(dir);
    RunDir run(dir);
    DocumentSession s = DocumentSession::open(path, run.scratch);
    RichTextPage p;
    p.rtf = toBytes("{\\rtf1 x}");
    // The page is saved in place first, so that the file on disk matches the live catalogue before
    // Savefile3 runs.
    s.savedata(0, p);  // the live record now points into the scratch file
    s.save(path, withMode(SaveMode::InPlace));
    const auto saved = itemsOfFile(path);
    s.catalogue().setBookmarked(3, true);
    // Savefile3 writes the bookmark flag, the header still checks, and every other item stays as
    // saved.
    s.Savefile3();
    EXPECT_EQ(checkDocument(path), HeaderCheck::Ok);
    const Document d = openDocument(path);
    EXPECT_EQ(d.entries[3].bookmarked, 1);
    auto expected = saved;
    expected[3].bookmarked = 1;
    EXPECT_EQ(itemsOfFile(path), expected);

    // Once an entry is added, the catalogue no longer matches the file, and Savefile3 is refused
    // with SaveRefused.
    s.catalogue().myaddml(0, AddMode::Child, "n", newEntryRecord({}));
    EXPECT_THROW(s.Savefile3(), SaveRefused);
}
