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

namespace {

// What a job made of one page.
enum class PageOutcome { Changed, Unchanged, LeftAlone };

// The loop every job shares: progress and cancel before each page, and a page
// that cannot be read or converted is left alone, not a failed job.
TidyJobResult runOverPages(const std::vector<size_t>& entries, const std::atomic<bool>& cancel,
                           const std::function<void(size_t)>& beforePage,
                           const std::function<PageOutcome(size_t, TidiedPage&)>& step) {
    TidyJobResult result;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (beforePage) beforePage(k);
        if (cancel.load()) {
            result.cancelled = true;
            break;
        }
        TidiedPage out;
        out.entry = entries[k];
        PageOutcome outcome = PageOutcome::LeftAlone;
        try {
            outcome = step(entries[k], out);
        } catch (const std::exception&) {
        }
        if (outcome == PageOutcome::Changed)
            result.pages.push_back(std::move(out));
        else if (outcome == PageOutcome::LeftAlone)
            result.untouched.push_back(entries[k]);
    }
    return result;
}

std::string_view asText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

TidyJobResult runPlainTextJob(const std::vector<size_t>& entries,
                              const std::function<std::pair<Bytes, bool>(size_t)>& read,
                              const std::atomic<bool>& cancel,
                              const std::function<void(size_t)>& beforePage) {
    return runOverPages(entries, cancel, beforePage, [&read](size_t entry, TidiedPage& out) {
        const auto [bytes, storedPlain] = read(entry);
        if (storedPlain) return PageOutcome::Unchanged;
        const std::string_view page = asText(bytes);
        std::string utf8;
        if (looksLikeRtf(page)) {
            const RichDocument rich = parseRtf(page);
            if (!onlyText(rich)) return PageOutcome::LeftAlone;
            utf8 = rich.plainText();
        } else {
            utf8 = pageTextUtf8(page, false);
        }
        const std::string gbk = utf8ToGbkChecked(withCrLf(utf8));
        out.page.plainText = true;
        out.page.rtf.assign(gbk.begin(), gbk.end());
        return PageOutcome::Changed;
    });
}

TidyJobResult runTidyJob(const std::vector<size_t>& entries,
                         const std::function<std::pair<Bytes, bool>(size_t)>& read,
                         const DefaultPageFormat& format, const std::atomic<bool>& cancel,
                         const std::function<void(size_t)>& beforePage) {
    return runOverPages(entries, cancel, beforePage, [&read, &format](size_t entry, TidiedPage& out) {
        const auto [bytes, storedPlain] = read(entry);
        // Tidying works on GBK text: a page it cannot hold whole is left alone.
        const std::string gbk = utf8ToGbkChecked(pageTextUtf8(asText(bytes), storedPlain));
        const std::string tidy = datazl(withCrLf(gbk));
        out.page.plainText = storedPlain;
        out.page.searchText = tidy;
        if (storedPlain) {
            out.page.rtf.assign(tidy.begin(), tidy.end());
        } else {
            const std::string rtf = writeRtf(plainTextPage(tidy, format));
            out.page.rtf.assign(rtf.begin(), rtf.end());
        }
        return PageOutcome::Changed;
    });
}

}  // namespace tavlo
