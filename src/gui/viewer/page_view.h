#pragma once
// One view per kind of page. The window hands the fetched page to the view
// that accepts its kind; the view writes what it needs into the run folder
// and shows it in one of the shared page widgets.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "richtext/page_format.h"

namespace tavlo {

// A page as the document store hands it over.
struct PageData {
    int index = 0;
    uint8_t kind = 0;
    QByteArray bytes;      // the page's main part, expanded
    QString fileName;      // kinds 4 to 6: the stored file name without extension
    bool plainText = false;  // a rich-text entry stored as plain text
    DefaultPageFormat textFormat;  // the document's format for plain text
    bool wordWrapOff = false;
    bool noCopy = false;
};

// What the views share about the open document and the run.
struct PageContext {
    QString runFolder;               // the run directory, with a trailing '/'
    QString workspaceRoot;           // the temporary workspace the run folder lies in
    QString backgroundExtension;     // ".jpg" ... when the document has a page background
    bool readingMode = false;        // the page is read-only
    bool autoScroll = true;
    int scrollSpeed = 25;
    bool copyForbidden = false;
    QString versionText;             // for the higher-version notice
    // Unpacks a packed page with its folder into folder; returns the page file.
    std::function<QString(const QByteArray& packed, const QString& folder)> unpackFolder;
};

class PageView {
public:
    virtual ~PageView() = default;
    virtual bool accepts(uint8_t kind) const = 0;
    // Shows the page. Returns false when nothing could be shown (the view
    // has then posted or shown its own notice).
    virtual bool show(const PageData& page, const PageContext& context) = 0;
};

}  // namespace tavlo
