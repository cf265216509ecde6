#include "upgrade/upgrade_files.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_reader.h"
#include "support/document_builder.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::DocumentSpec;
using test::EntrySpec;
using test::TempDir;

EntrySpec page(const std::string& name, const std::string& text, uint8_t displayFlags = 0, int depth = 0) {
    EntrySpec e;
    e.name = name;
    e.depth = depth;
    e.page = toBytes(text);
    e.displayFlags = displayFlags;
    return e;
}

DocumentSpec mainSpec(int openingMode = 3, const std::string& upgradePassword = "up123") {
    DocumentSpec spec;
    spec.openingMode = openingMode;
    spec.upgradePassword = upgradePassword;
    spec.identity = "13091522.bj";
    spec.entries = {page("第一章", "main one"), page("第二章", "main two")};
    return spec;
}

Bytes upgradeFile(const std::vector<EntrySpec>& entries, const std::string& password = "up123",
                  const std::string& marker = "!!!tdkchina!!!!") {
    DocumentSpec spec;
    spec.marker = marker;
    spec.openingMode = 3;
    spec.upgradePassword = password;
    spec.entries = entries;
    return test::buildDocument(spec);
}

Document openMain(const fs::path& path) { return openDocument(path); }

TEST(UpgradeMerge, FilesAfterAGapAreNotMergedAndEntriesReadFromTheirFile) {
    TempDir dir;
    writeFile(dir / "book.tdk", test::buildDocument(mainSpec()));
    writeFile(dir / "13091522-1.wsj", upgradeFile({page("补充一", "upgrade one", 12), page("小节", "nested", 3, 1)}));
    writeFile(dir / "13091522-3.wsj", upgradeFile({page("补充三", "upgrade three")}));

    Document doc = openMain(dir / "book.tdk");
    const auto sources = getsjdata(doc, dir.path());
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_EQ(doc.entryCount(), 4u);
    EXPECT_EQ(gbkToUtf8(doc.entryName(2)), "补充一");
    EXPECT_EQ(gbkToUtf8(doc.entryName(3)), "小节");
    EXPECT_EQ(doc.catalogue.toTreeText(), utf8ToGbk("第一章\r\n第二章\r\n补充一\r\n\t小节\r\n"));
    EXPECT_EQ(doc.entries[2].source, 2);
    EXPECT_EQ(doc.entries[2].displayFlags, 10);  // 12: word wrap kept, the rest dropped
    EXPECT_EQ(doc.entries[3].displayFlags, 0);
    EXPECT_EQ(doc.entries[0].source, 0);

    DataSources data;
    data.upgrades = sources;
    const ItemReader reader(doc, data);
    EXPECT_EQ(toString(reader.readPage(2)), "upgrade one");
    EXPECT_EQ(toString(reader.readPage(3)), "nested");
    EXPECT_EQ(toString(reader.readPage(1)), "main two");
}

TEST(UpgradeMerge, WrongPasswordsAndMarkersAreSkippedSilently) {
    TempDir dir;
    writeFile(dir / "book.tdk", test::buildDocument(mainSpec()));
    writeFile(dir / "13091522-1.wsj", upgradeFile({page("错密码", "x")}, "other"));
    writeFile(dir / "13091522-2.wsj", upgradeFile({page("普通文书", "x")}, "up123", "!!!tdkchina!!!"));
    writeFile(dir / "13091522-3.wsj", Bytes(100, 7));  // too short to be anything
    writeFile(dir / "13091522-4.wsj", upgradeFile({page("第四", "four")}));

    Document doc = openMain(dir / "book.tdk");
    const auto sources = getsjdata(doc, dir.path());
    ASSERT_EQ(doc.entryCount(), 3u);
    EXPECT_EQ(gbkToUtf8(doc.entryName(2)), "第四");
    EXPECT_EQ(doc.entries[2].source, 5);
    ASSERT_EQ(sources.size(), 4u);  // source 5 finds upgrade file 4
    DataSources data;
    data.upgrades = sources;
    EXPECT_EQ(toString(ItemReader(doc, data).readPage(2)), "four");
}

TEST(UpgradeMerge, OnlyReadOnlyOrBrowseDocumentsWithAPasswordTakeUpgrades) {
    struct Case {
        const char* name;
        int mode;
        std::string password;
        bool merges;
    };
    const Case cases[] = {
        {"browse", 3, "up123", true},
        {"read-only", 2, "up123", true},
        {"normal mode", 1, "up123", false},
        {"no upgrade password", 3, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "book.tdk", test::buildDocument(mainSpec(c.mode, c.password)));
        writeFile(dir / "13091522-1.wsj", upgradeFile({page("补充", "x")}, c.password.empty() ? "up123" : c.password));
        Document doc = openMain(dir / "book.tdk");
        getsjdata(doc, dir.path());
        EXPECT_EQ(doc.entryCount(), c.merges ? 3u : 2u);
    }
}

TEST(UpgradeChoice, RefusalsAndTheNextFreeNumber) {
    TempDir dir;
    const auto ebook = [&](const DocumentSpec& spec, const std::string& name) {
        writeFile(dir / name, test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
        return dir / name;
    };
    auto codeOf = [](const fs::path& path) {
        try {
            chooseUpgradeMain(path);
        } catch (const TavloError& e) {
            return e.code();
        }
        return MessageCode::None;
    };
    EXPECT_EQ(codeOf(ebook(mainSpec(1), "normal.exe")), MessageCode::MainFileModeWrong);
    EXPECT_EQ(codeOf(ebook(mainSpec(3, ""), "nopass.exe")), MessageCode::UpgradePasswordEmpty);
    DocumentSpec alien = mainSpec();
    alien.marker = "!!!kmrchina!!!";
    EXPECT_EQ(codeOf(ebook(alien, "alien.exe")), MessageCode::BadFormat);
    // A program without a document: a silent stop.
    writeFile(dir / "bare.exe", test::fakeElfProgram());
    EXPECT_FALSE(chooseUpgradeMain(dir / "bare.exe"));

    const fs::path book = ebook(mainSpec(), "book.exe");
    auto target = chooseUpgradeMain(book);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->password, "up123");
    EXPECT_EQ(target->nextPath, dir / "13091522-1.wsj");
    writeFile(dir / "13091522-1.wsj", Bytes{1});
    writeFile(dir / "13091522-2.wsj", Bytes{1});
    EXPECT_EQ(chooseUpgradeMain(book)->nextPath, dir / "13091522-3.wsj");
    for (int n = 3; n <= kMaxUpgradeFiles; ++n) writeFile(upgradeFilePath(dir.path(), "13091522", n), Bytes{1});
    EXPECT_EQ(codeOf(book), MessageCode::TooManyUpgradeFiles);

    auto passCode = [](const std::optional<UpgradeTarget>& t, const std::string& typed) {
        try {
            checkUpgradePassword(t, typed);
        } catch (const TavloError& e) {
            return e.code();
        }
        return MessageCode::None;
    };
    EXPECT_EQ(passCode(target, "up123"), MessageCode::None);
    EXPECT_EQ(passCode(target, "wrong"), MessageCode::UpgradePasswordMismatch);
    EXPECT_EQ(passCode(std::nullopt, ""), MessageCode::ChooseMainFileFirst);
}

}  // namespace
}  // namespace tavlo
