#pragma once
// The small HTML pages the viewer writes itself. All texts are GBK bytes as
// the pages are stored beside the document's own pages (charset gb2312).

#include <string>
#include <string_view>

namespace tavlo {

// The generated blank page; backgroundExtension (".jpg" ...) non-empty when
// the document has a page background picture.
std::string blankPageHtml(std::string_view backgroundExtension);

// The picture extension of a picture page kind, "" for other kinds.
std::string_view pictureExtension(int pageKind);

// Makes an HTML page use the document's page background picture
// "tvbkimage" + extension. folderHasFile answers whether the page's folder
// holds a file of a given name (a page's own background is kept then).
// Returns the page unchanged when it has no <body.
template <typename FolderHasFile>
std::string applyBackgroundPicture(std::string_view html, std::string_view extension,
                                   FolderHasFile folderHasFile);

// The script added to .htm pages in reading mode (scroll on double click,
// copy blocking). scrollSpeed 0 or above 200 gives 25.
std::string readingModeScript(bool autoScroll, int scrollSpeed, bool copyForbidden);

// ---- implementation of the template ----
std::string applyBackgroundPictureImpl(std::string_view html, std::string_view extension,
                                       bool (*has)(void*, const std::string&), void* ctx);

template <typename FolderHasFile>
std::string applyBackgroundPicture(std::string_view html, std::string_view extension,
                                   FolderHasFile folderHasFile) {
    return applyBackgroundPictureImpl(
        html, extension,
        [](void* ctx, const std::string& name) { return (*static_cast<FolderHasFile*>(ctx))(name); },
        &folderHasFile);
}

}  // namespace tavlo
