#include "tidy_job.h"

#include "common/gbk.h"
#include "richtext/page_text.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"
#include "richtext/text_tidy.h"

namespace tavlo {

namespace {

// The page text comes with LF line ends; the tidy rule reads CR LF.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// Text alone holds everything of the page: no pictures, no tables.
bool onlyText(const RichDocument& rich) {
    for (const Paragraph& p : rich.paragraphs) {
        if (p.format.inTable || p.end == ParaEnd::Cell || p.rowEnd) return false;
        for (const Inline& i : p.inlines)
            if (i.kind == Inline::Kind::Picture) return false;
    }
    return true;
}

}  // namespace

TidyJobResult runPlainTextJob(const std::vector<size_t>& entries,
                              const std::function<std::pair<Bytes, bool>(size_t)>& read,
                              const std::atomic<bool>& cancel,
                              const std::function<void(size_t)>& beforePage) {
    TidyJobResult result;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (beforePage) beforePage(k);
        if (cancel.load()) {
            result.cancelled = true;
            break;
        }
        const size_t entry = entries[k];
        std::string gbk;
        try {
            const auto [bytes, storedPlain] = read(entry);
            if (storedPlain) continue;
            const std::string_view page(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            std::string utf8;
            if (looksLikeRtf(page)) {
                const RichDocument rich = parseRtf(page);
                if (!onlyText(rich)) {
                    result.untouched.push_back(entry);
                    continue;
                }
                utf8 = rich.plainText();
            } else {
                utf8 = pageTextUtf8(page, false);
            }
            gbk = utf8ToGbkChecked(withCrLf(utf8));
        } catch (const std::exception&) {
            result.untouched.push_back(entry);
            continue;
        }
        TidiedPage out;
        out.entry = entry;
        out.page.plainText = true;
        out.page.rtf.assign(gbk.begin(), gbk.end());
        result.pages.push_back(std::move(out));
    }
    return result;
}

TidyJobResult runTidyJob(const std::vector<size_t>& entries,
                         const std::function<std::pair<Bytes, bool>(size_t)>& read,
                         const DefaultPageFormat& format, const std::atomic<bool>& cancel,
                         const std::function<void(size_t)>& beforePage) {
    TidyJobResult result;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (beforePage) beforePage(k);
        if (cancel.load()) {
            result.cancelled = true;
            break;
        }
        const size_t entry = entries[k];
        std::string gbk;
        bool plain = false;
        try {
            const auto [bytes, storedPlain] = read(entry);
            plain = storedPlain;
            const std::string_view page(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Tidying works on GBK text: a page it cannot hold whole is left alone.
            gbk = utf8ToGbkChecked(pageTextUtf8(page, storedPlain));
        } catch (const std::exception&) {
            result.untouched.push_back(entry);
            continue;
        }
        const std::string tidy = datazl(withCrLf(gbk));
        TidiedPage out;
        out.entry = entry;
        out.page.plainText = plain;
        out.page.searchText = tidy;
        if (plain) {
            out.page.rtf.assign(tidy.begin(), tidy.end());
        } else {
            const std::string rtf = writeRtf(plainTextPage(tidy, format));
            out.page.rtf.assign(rtf.begin(), rtf.end());
        }
        result.pages.push_back(std::move(out));
    }
    return result;
}

}  // namespace tavlo
