#pragma once
// The worker half of "整理全部文档(&Q)", "整理当前目录下文档(&P)" and
// "当前目录下文档->纯文本(&T)": the text of each rich-text page is tidied
// (`datazl`) and given the standard page formatting, or turned into plain
// text; the pages are stored afterwards on the GUI thread.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "richtext/page_format.h"
#include "store/document_session.h"

namespace tavlo {

struct TidiedPage {
    size_t entry = 0;
    RichTextPage page;
};

struct TidyJobResult {
    std::vector<TidiedPage> pages;
    // Pages left as they were: their text holds characters GBK cannot, or
    // they could not be read.
    std::vector<size_t> untouched;
    bool cancelled = false;
};

// Reads the pages through `read` (entry -> page bytes and whether stored as
// plain text); runs on any thread while the session takes no edits.
// beforePage is called with each position in `entries` (progress).
TidyJobResult runTidyJob(const std::vector<size_t>& entries,
                         const std::function<std::pair<Bytes, bool>(size_t)>& read,
                         const DefaultPageFormat& format, const std::atomic<bool>& cancel,
                         const std::function<void(size_t)>& beforePage = {});

// "当前目录下文档->纯文本(&T)": each page's text, stored as plain GBK text
// with CR LF line ends. A page with pictures or tables, or with characters
// GBK cannot hold, is left as it was (untouched): plain text would lose them.
TidyJobResult runPlainTextJob(const std::vector<size_t>& entries,
                              const std::function<std::pair<Bytes, bool>(size_t)>& read,
                              const std::atomic<bool>& cancel,
                              const std::function<void(size_t)>& beforePage = {});

}  // namespace tavlo
