/*
 * Tests merging another document file into an open DocumentSession through opentdkfile11. A
 * Fixture builds a session holding entry A, its child A1 and a page on A1, and otherSpec describes
 * the document to merge, which test::buildDocument turns into bytes. The tests check that merged
 * entries follow the existing ones with their pages, links, music and attachments, and that they
 * survive save and reopen. They also check that every refusal leaves the tree and the scratch
 * lengths unchanged, and that read-only sessions and merges that would reach the entry limit are
 * refused.
 */
#include "import/merge_document.h"

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_session.h"
#include "support/document_builder.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::DocumentSpec;
using test::emptyScratchFiles;
using test::EntrySpec;
using test::TempDir;

// The other document: a rich-text page with links, music and attachments, a
// child with a plain-text page, a stored page, a second top-level entry.
DocumentSpec otherSpec() {
    // Entry a uses storage 4, and entry c uses storage 0 with prefixKey 10, so the merge handles
    // pages kept under different settings.
    DocumentSpec s;
    EntrySpec a;
    a.name = "其他一";
    a.page = toBytes(test::richEditRtf(gbk("合并的正文")));
    a.links = toBytes("LINKDATA");
    a.music = toBytes("MThd-music-bytes");
    a.musicKind = 1;
    a.storage = 4;
    a.attachments = {{"附件.txt", toBytes("attached one")}, {"b.bin", toBytes(std::string(3000, 'b'))}};
    EntrySpec b;
    b.name = "其他二";
    // Depth 1 makes b a child of a, and the merged tree keeps that nesting.
    b.depth = 1;
    b.page = toBytes(gbk("纯文本页"));
    b.plainText = true;
    EntrySpec c;
    c.name = "其他三";
    c.page = toBytes("STORED PAGE BYTES");
    c.storage = 0;
    c.prefixKey = 10;
    s.entries = {a, b, c};
    return s;
}

struct Fixture {
    TempDir dir;
    // makeSession reads dir, which works because dir is declared, and so constructed, before
    // session.
    DocumentSession session = makeSession();

    DocumentSession makeSession() {
        // This creates A at index 0 and its child A1 at index 1, and stores a GBK page on A1 so
        // the merge can be shown not to disturb it.
        DocumentSession s = DocumentSession::createNew(emptyScratchFiles(dir / "run"));
        CatalogueEntry e = newEntryRecord({});
        s.catalogue().myaddml(std::nullopt, AddMode::Sibling, "A", e);
        s.catalogue().myaddml(0, AddMode::Child, "A1", e);
        s.storePage(1, 0, asBytes(gbk("原有的页")));
        return s;
    }
    fs::path write(const DocumentSpec& spec, const std::string& name = "other.tdk") {
        const fs::path p = dir / name;
        writeFile(p, test::buildDocument(spec));
        return p;
    }
};

TEST(MergeDocument, AppendsEveryEntryWithItsPagesLinksMusicAndAttachments) {
    Fixture f;
    const DocumentSpec spec = otherSpec();
    const fs::path other = f.write(spec);
    // The return value is the index of the first merged entry. The session already holds A and A1,
    // so the merged entries start at 2.
    EXPECT_EQ(opentdkfile11(f.session, other), 2u);
    const Catalogue& cat = f.session.catalogue();
    // Merged entries follow the existing top-level entries and keep their own depths.
    EXPECT_EQ(cat.tree().toTreeText(), gbk("A\r\n\tA1\r\n其他一\r\n\t其他二\r\n其他三\r\n"));
    // Every merged entry reports source 1, whatever storage it had in the other file.
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(cat.entry(i).source, 1);
    EXPECT_EQ(f.session.readPage(1), toBytes(gbk("原有的页")));
    EXPECT_EQ(f.session.readPage(2), spec.entries[0].page);
    EXPECT_EQ(f.session.readLinks(2), *spec.entries[0].links);
    EXPECT_EQ(f.session.readMusic(2), spec.entries[0].music);
    EXPECT_EQ(cat.entry(2).musicKind, 1);
    ASSERT_EQ(f.session.attachments(2).size(), 2u);
    EXPECT_EQ(f.session.readAttachment(2, 0), toBytes("attached one"));
    EXPECT_EQ(f.session.readAttachment(2, 1), toBytes(std::string(3000, 'b')));
    EXPECT_EQ(f.session.readPage(3), spec.entries[1].page);
    EXPECT_TRUE(cat.entry(3).hasPlainTextPage());
    EXPECT_EQ(f.session.readPage(4), spec.entries[2].page);
    // A merge marks the session as changed.
    EXPECT_TRUE(f.session.isChanged());

    // Saved and reopened, the merged entries keep their data.
    const fs::path saved = f.dir / "saved.tdk";
    f.session.save(saved, {.mode = SaveMode::SaveAs});
    // The document is reopened with a separate scratch folder, run2, so its pages come from the
    // saved file.
    DocumentSession reopened = DocumentSession::open(saved, emptyScratchFiles(f.dir / "run2"));
    EXPECT_EQ(reopened.readPage(2), spec.entries[0].page);
    EXPECT_EQ(reopened.readMusic(2), spec.entries[0].music);
    EXPECT_EQ(reopened.readAttachment(2, 1), toBytes(std::string(3000, 'b')));
    EXPECT_EQ(reopened.readPage(4), spec.entries[2].page);
}

TEST(MergeDocument, RefusalsComeBeforeAnythingIsAppended) {
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        const char* message;
        bool pasteAccepts;
    };
    // Format and damage refusals all share this message.
    const std::string bad = "被添加文件的格式不对或被修改过!";
    // pasteAccepts marks the cases a paste lets through: a password blocks a normal merge but not
    // a paste, while the opening mode and file damage block both.
    const Case cases[] = {
        {"open password",
         [] {
             auto s = otherSpec();
             s.openPassword = "pw";
             return test::buildDocument(s);
         },
         "被添加的文件打开密码和修改密码必须为空!", true},
        {"modify password",
         [] {
             auto s = otherSpec();
             s.modifyPassword = "pw";
             return test::buildDocument(s);
         },
         "被添加的文件打开密码和修改密码必须为空!", true},
        {"browse mode",
         [] {
             auto s = otherSpec();
             s.openingMode = 3;
             return test::buildDocument(s);
         },
         "被添加的文件必须是普通打开模式", false},
        {"tampered",
         [] {
             Bytes b = test::buildDocument(otherSpec());
             b[300] ^= 0x55;
             return b;
         },
         bad.c_str(), false},  // the flipped byte also damages what follows the header
        {"not a document", [] { return toBytes("plain text, not a document"); }, bad.c_str(), false},
        {"sections past the end",
         [] {
             Bytes b = test::buildDocument(otherSpec());
             b.resize(b.size() - 200);
             // The checksum is restamped after cutting 200 bytes, so the refusal must come from
             // sections reaching past the end rather than from the checksum.
             test::stampChecksum(b);
             return b;
         },
         bad.c_str(), false},
        {"an item past its section",
         [] {
             auto s = otherSpec();
             Bytes b = test::buildDocument(s);
             // Entry 0's pageLength (record at 256 + description, offset 16) made huge.
             const size_t records = 256 + static_cast<size_t>(readI32(b.data() + 208));
             // 0x100000 is far beyond entry 0's section, and the header is resealed afterwards, so
             // the refusal rests on the item running past its section.
             writeI32(b.data() + records + 16, 0x100000);
             test::resealHeader(b);
             return b;
         },
         bad.c_str(), false},
    };
    for (const auto& c : cases) {
        for (bool paste : {false, true}) {
            Fixture f;
            const fs::path other = f.dir / "other.tdk";
            writeFile(other, c.file());
            // The scratch lengths and tree text are recorded before the merge and compared after
            // it, so a refusal that appended anything is caught.
            const auto lengths = f.session.scratchLengths();
            const std::string tree = f.session.catalogue().tree().toTreeText();
            // In the password cases a paste must succeed; any exception is recorded as a failure
            // without ending the loop.
            if (paste && c.pasteAccepts) {
                try {
                    opentdkfile11(f.session, other, true);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << c.what << ": " << e.what();
                }
                continue;
            }
            try {
                opentdkfile11(f.session, other, paste);
                ADD_FAILURE() << c.what << " was merged";
            } catch (const MergeRefused& e) {
                EXPECT_EQ(std::string(e.what()), c.message) << c.what;
            }
            EXPECT_EQ(f.session.catalogue().tree().toTreeText(), tree) << c.what;
            const auto after = f.session.scratchLengths();
            EXPECT_EQ(after.page, lengths.page) << c.what;
            EXPECT_EQ(after.link, lengths.link) << c.what;
            EXPECT_EQ(after.music, lengths.music) << c.what;
        }
    }
}

TEST(MergeDocument, ReadOnlySessionAndCountLimit) {
    Fixture f;
    const fs::path other = f.write(otherSpec());
    // A read-only session refuses the merge with its own message.
    f.session.setReadOnly(true);
    try {
        opentdkfile11(f.session, other);
        FAIL() << "merged into a read-only document";
    } catch (const MergeRefused& e) {
        EXPECT_STREQ(e.what(), "当前文件要处于可修改模式下才可添加另一文件!");
    }
    f.session.setReadOnly(false);
    // 9999 + 3 entries reach the maximum: refused; 9998 + 3 is accepted.
    std::vector<CatalogueNode> nodes(9999, CatalogueNode{0, "x"});
    // This replaces the catalogue with 9999 plain top-level entries, which the three merged
    // entries would bring to 10002.
    f.session.catalogue() = Catalogue(CatalogueTree(nodes), std::vector<CatalogueEntry>(nodes.size()));
    try {
        // Unlike the batch import, which accepts a file that brings the count to the maximum, a
        // merge that reaches 10002 is refused.
        opentdkfile11(f.session, other);
        FAIL() << "the merge reaching 10002 entries was accepted";
    } catch (const CatalogueLimitError& e) {
        EXPECT_STREQ(e.what(), "目录数相加超过最大目录数10002,添加失败！");
    }
    // The refused merge added no entry.
    EXPECT_EQ(f.session.catalogue().size(), 9999u);
    f.session.catalogue().deleteml(0);
    // After deleting one entry, 9998 remain, so the merge is accepted and returns 9998, the index
    // of its first appended entry.
    EXPECT_EQ(opentdkfile11(f.session, other), 9998u);
}

}  // namespace
}  // namespace tavlo
