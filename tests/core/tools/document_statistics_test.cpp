// "统计": characters of the text pages as the editor counts them.
#include "tools/document_statistics.h"

#include <gtest/gtest.h>

#include <map>

#include "common/error.h"
#include "common/gbk.h"
#include "support/document_builder.h"

namespace tavlo {
namespace {

// A page source over a map from entry index to page bytes. An index with no map entry throws
// FormatError, which is how these tests make a page unreadable.
class MapPages : public search::PageSource {
public:
    std::map<size_t, std::string> pages;
    Bytes readPage(size_t entry) const override {
        const auto it = pages.find(entry);
        if (it == pages.end()) throw FormatError("damaged page");
        return Bytes(it->second.begin(), it->second.end());
    }
    // countDocument is only checked on page text here, so search text comes back empty.
    Bytes readSearchText(size_t) const override { return {}; }
};

// Builds a text catalogue entry (page kind 0). Plain pages get linkOffset -1 and rich ones 0, in
// step with the plain flag that pageCharacterCount takes.
CatalogueEntry textEntry(bool plain, int32_t length = 10) {
    CatalogueEntry e;
    e.pageKind = 0;
    e.linkOffset = plain ? -1 : 0;
    e.pageLength = length;
    return e;
}

TEST(DocumentStatistics, CharactersCountAsTheEditorCountsThem) {
    struct Case {
        const char* what;
        std::string page;
        bool plain;
        size_t count;
    } cases[] = {
        {"two Chinese characters", utf8ToGbk("中文"), true, 2},
        {"three letters", "abc", true, 3},
        {"a CR LF pair is one", "a\r\nb", true, 3},
        {"rich text: its shown text", test::richEditRtf(utf8ToGbk("中文ab")), false, 4},
        {"an empty page", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pageCharacterCount(c.page, c.plain), c.count);
    }
}

TEST(DocumentStatistics, CountsTextPagesOnlyAndSaysWhatItCouldNotRead) {
    MapPages pages;
    pages.pages[0] = utf8ToGbk("中文");
    pages.pages[1] = "web page text is not counted";
    pages.pages[3] = "abc";
    CatalogueEntry web;
    web.pageKind = 10;
    web.pageLength = 20;
    // Entry 2 is a text page whose data is damaged; entry 4 an empty one.
    const std::vector<CatalogueEntry> entries = {textEntry(true), web, textEntry(true), textEntry(true),
                                                 textEntry(false, 0)};
    // Worked totals: entry 0 gives 2 characters and entry 3 gives 3, so 5. The web entry (kind 10)
    // is not a text page. Entry 2 has no map entry, so it throws and becomes the one unreadable
    // page. Entry 4 has length 0 and counts as a text page without being read.
    const DocumentStatistics s = countDocument(pages, entries);
    EXPECT_EQ(s.entries, 5u);
    EXPECT_EQ(s.textPages, 4u);
    EXPECT_EQ(s.characters, 5u);
    EXPECT_EQ(s.unreadablePages, 1u);
    EXPECT_FALSE(s.stopped);

    EXPECT_EQ(countDocument(pages, {}).characters, 0u);
    int asked = 0;
    // The callback returns false on its first call and true after that. The expected 2 characters
    // are entry 0's alone.
    const DocumentStatistics stopped = countDocument(pages, entries, [&] { return ++asked > 1; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.characters, 2u);
}

}  // namespace
}  // namespace tavlo
