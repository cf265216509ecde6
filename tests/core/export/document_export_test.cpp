/*
 * Tests exporting a document session: the text of every page that has text, a tab-indented tree
 * outline, and saving one entry with its descendants as a new document. It also covers copying a
 * subtree to a buffer file and pasting it back before another entry. The fixture's five entries
 * mix rich text, plain text, a JPEG and an entry with no stored page. Paste shifts the entries
 * after the insertion point and moves their pages with them.
 */
#include "export/document_export.h"

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_session.h"
#include "support/catalogue_outline.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::emptyScratchFiles;
using test::TempDir;

// 0 第一章 (RTF) | 1 .第一节 (plain text) | 2 ..图 (JPEG) | 3 ..最后 (RTF) | 4 附录 (empty page)
struct Fixture {
    TempDir dir;
    // Each session gets its own scratch folder under the temporary directory.
    DocumentSession session = DocumentSession::createNew(emptyScratchFiles(dir / "run"));
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936 \\'d5\\'fd\\'ce\\'c4\\par \\'b5\\'da\\'b6\\'fe\\'d0\\'d0\\par}";

    Fixture() {
        test::addOutline(session.catalogue(), {{"第一章", 0}, {"第一节", 1}, {"图", 2}, {"最后", 2}, {"附录", 0}});
        // Entries 0 and 3 are stored through savedata as rich text, entry 1 as a plain text page
        // of kind 0 and entry 2 as a JPEG. Entry 4 is given no page.
        session.savedata(0, {.rtf = toBytes(rtf)});
        session.storePage(1, 0, asBytes(gbk("纯文本\r\n第二行")));
        session.storePage(2, static_cast<uint8_t>(PageKind::Jpeg), asBytes("JPEG"));
        session.savedata(3, {.rtf = toBytes("{\\rtf1 last\\par}")});
    }
};

TEST(DocumentExport, TextHoldsEveryRichTextPageUnderItsName) {
    Fixture f;
    const fs::path out = f.dir / "out.txt";
    exportText(f.session, out);
    // The JPEG entry 图 is left out entirely, while 附录 with no page still adds its name line. Every
    // line ends in CRLF.
    EXPECT_EQ(toString(readFile(out)),
              gbk("第一章\r\n正文\r\n第二行\r\n第一节\r\n纯文本\r\n第二行\r\n最后\r\nlast\r\n附录\r\n"));
    // No working file with the .tvpart suffix may remain after a successful export.
    EXPECT_FALSE(fs::exists(f.dir / "out.txt.tvpart"));
}

TEST(DocumentExport, TextRefusals) {
    Fixture f;
    // A read-only session is refused first; the empty session below is refused for having no data.
    f.session.setReadOnly(true);
    const fs::path out = f.dir / "out.txt";
    writeFile(out, asBytes("keep"));
    try {
        exportText(f.session, out);
        FAIL();
    } catch (const ExportRefused& e) {
        EXPECT_STREQ(e.what(), "当前文件要处于可修改模式下才可导出文件!");
    }
    TempDir other;
    DocumentSession empty = DocumentSession::createNew(emptyScratchFiles(other / "run"));
    try {
        exportText(empty, out);
        FAIL();
    } catch (const ExportRefused& e) {
        EXPECT_STREQ(e.what(), "没数据可导出!");
    }
    // Neither refusal touched the existing output file.
    EXPECT_EQ(toString(readFile(out)), "keep");
}

TEST(DocumentExport, TreeTextHasOneTabPerLevel) {
    Fixture f;
    exportTree(f.session.catalogue(), f.dir / "tree.txt");
    EXPECT_EQ(toString(readFile(f.dir / "tree.txt")),
              gbk("第一章\r\n\t第一节\r\n\t\t图\r\n\t\t最后\r\n附录\r\n"));
}

TEST(DocumentExport, SubtreeOfTheLastNestedChildIsThatEntryAlone) {
    Fixture f;
    const fs::path out = f.dir / "sub.tdk";
    saveSubtree(f.session, 3, out);
    DocumentSession sub = DocumentSession::open(out, emptyScratchFiles(f.dir / "run2"));
    // A leaf saved alone becomes a one-entry document whose page is renumbered to 0.
    EXPECT_EQ(sub.catalogue().tree().toTreeText(), gbk("最后\r\n"));
    EXPECT_EQ(toString(sub.readPage(0)), "{\\rtf1 last\\par}");

    saveSubtree(f.session, 1, out);
    DocumentSession sub2 = DocumentSession::open(out, emptyScratchFiles(f.dir / "run3"));
    EXPECT_EQ(sub2.catalogue().tree().toTreeText(), gbk("第一节\r\n\t图\r\n\t最后\r\n"));
    // Saving entry 1 keeps its two children, and the JPEG from old entry 2 becomes page 1.
    EXPECT_EQ(toString(sub2.readPage(1)), "JPEG");
}

TEST(DocumentExport, CopyThenPasteBeforeAnEntryOnce) {
    Fixture f;
    const fs::path buffer = f.dir / kPasteBufferName;
    copySubtree(f.session, 1, buffer);  // 第一节 with its two children
    // Pasting before entry 0 returns 0, the index of the first pasted entry, which also becomes
    // the current entry. The three pasted entries take indices 0 to 2 and the old entries move up
    // by three.
    EXPECT_EQ(pasteSubtree(f.session, 0, buffer), 0u);
    const Catalogue& cat = f.session.catalogue();
    EXPECT_EQ(cat.tree().toTreeText(),
              gbk("第一节\r\n\t图\r\n\t最后\r\n第一章\r\n\t第一节\r\n\t\t图\r\n\t\t最后\r\n附录\r\n"));
    EXPECT_EQ(f.session.currentEntry(), 0u);
    EXPECT_EQ(toString(f.session.readPage(0)), gbk("纯文本\r\n第二行"));
    EXPECT_EQ(toString(f.session.readPage(1)), "JPEG");
    EXPECT_EQ(toString(f.session.readPage(2)), "{\\rtf1 last\\par}");
    // Old page 0 now sits at index 3 after the shift.
    EXPECT_EQ(toString(f.session.readPage(3)), f.rtf);

    // Pasting the last nested child into a child position.
    copySubtree(f.session, 6, buffer);
    // Entry 6 is now the nested 最后, which was copied above. Pasting it before entry 5, the nested
    // 图, places it at the same depth and returns 5.
    EXPECT_EQ(pasteSubtree(f.session, 5, buffer), 5u);
    EXPECT_EQ(
        f.session.catalogue().tree().toTreeText(),
        gbk("第一节\r\n\t图\r\n\t最后\r\n第一章\r\n\t第一节\r\n\t\t最后\r\n\t\t图\r\n\t\t最后\r\n附录\r\n"));
    fs::remove(buffer);
    // With the buffer file removed, paste throws TavloError.
    EXPECT_THROW(pasteSubtree(f.session, 0, buffer), TavloError);
}

}  // namespace
}  // namespace tavlo
