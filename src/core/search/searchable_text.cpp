/*
 * Decides from an entry's record where its searchable text comes from, then reads that text
 * through the page source and converts it to UTF-8 in the way that origin needs.
 */
#include "search/searchable_text.h"

#include "common/gbk.h"
#include "richtext/page_text.h"
#include "search/web_page_text.h"

namespace tavlo::search {
namespace {

std::string_view chars(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

}  // namespace

TextOrigin textOrigin(const CatalogueEntry& entry) {
    // An entry without page data is never read, whatever its kind; kinds not listed below also
    // give None.
    if (entry.pageLength < 1) return TextOrigin::None;
    switch (static_cast<PageKind>(entry.pageKind)) {
        case PageKind::RichText:
            return TextOrigin::PageText;
        case PageKind::SingleFileWeb:
            return entry.searchTextLength > 0 ? TextOrigin::SearchText : TextOrigin::WebBody;
        case PageKind::Word:
        case PageKind::WebWithFolder:
            return entry.searchTextLength > 0 ? TextOrigin::SearchText : TextOrigin::None;
        default:
            return TextOrigin::None;
    }
}

std::string readSearchableText(const PageSource& pages, size_t index, const CatalogueEntry& entry) {
    switch (textOrigin(entry)) {
        case TextOrigin::None:
            return {};
        case TextOrigin::PageText:
            return pageTextUtf8(chars(pages.readPage(index)), entry.hasPlainTextPage());
        case TextOrigin::SearchText:
            // Stored search text is GBK and may carry CRLF line ends; converting it first and then
            // erasing every '\r' leaves LF line ends.
            return withoutCarriageReturns(gbkToUtf8(chars(pages.readSearchText(index))));
        case TextOrigin::WebBody:
            return webPageBodyText(chars(pages.readPage(index)));
    }
    return {};
}

}  // namespace tavlo::search
