/*
 * Maps a path's extension to how a batch import treats the file and the page kind it becomes. The
 * extension is lowered, then looked up in a fixed table of seventeen entries by a linear search. A
 * path with no extension, or one missing from the table, gives no kind.
 */
#include "import/import_kinds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "common/file_io.h"

namespace tavlo {

// Each byte goes through std::tolower as an unsigned char, so bytes above 0x7F never reach it as a
// negative value; "Page.HTML" gives ".html".
std::string lowerCaseExtension(const fs::path& path) {
    std::string ext = pathToUtf8(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::optional<ImportFileKind> importFileKind(const fs::path& path) {
    using H = ImportHandling;
    static constexpr std::array<std::pair<std::string_view, ImportFileKind>, 17> kKinds = {{
        {".rtf", {H::RichText, PageKind::RichText}},
        {".txt", {H::PlainText, PageKind::RichText}},
        {".htm", {H::WebPage, PageKind::WebWithFolder}},
        {".html", {H::WebPage, PageKind::WebWithFolder}},
        {".mht", {H::Embedded, PageKind::SingleFileWeb}},
        {".doc", {H::Embedded, PageKind::Word}},
        {".xls", {H::Embedded, PageKind::Excel}},
        {".ppt", {H::Embedded, PageKind::PowerPoint}},
        {".pdf", {H::Embedded, PageKind::Pdf}},
        {".chm", {H::Embedded, PageKind::Chm}},
        {".exe", {H::Embedded, PageKind::Program}},
        {".jpg", {H::Embedded, PageKind::Jpeg}},
        {".gif", {H::Embedded, PageKind::Gif}},
        {".ico", {H::Embedded, PageKind::Icon}},
        {".swf", {H::Embedded, PageKind::Flash}},
        {".tif", {H::Embedded, PageKind::Tiff}},
        {".bmp", {H::Embedded, PageKind::Bitmap}},
    }};
    // The whole last extension is compared: "a.html.bak" gives ".bak" and so no kind, while
    // "a.HTM" matches ".htm".
    const std::string ext = lowerCaseExtension(path);
    for (const auto& [e, kind] : kKinds)
        if (e == ext) return kind;
    return std::nullopt;
}

}  // namespace tavlo
