#pragma once
// What an address a web page navigates to means to the document. A page
// links to an entry with href="http:ml-" + entry name and to a note with
// "http:zs-" + note key; the browser engine hands such an address over as
// http://ml-name/ with the host lower-cased and, for other than plain ASCII,
// IDN-encoded (xn--...). Names Qt refuses as host names ("ml---webbot-prev--",
// labels over 63 characters) arrive as an invalid QUrl whose text is only
// in its error string. A single word after "http:" is a keyword to search
// the document for.

#include <QString>
#include <QUrl>

namespace tavlo {

enum class PageAddressKind {
    Other,          // not the document's: the browser's rules apply
    EntryJump,      // name: the entry name as written (ASCII letters lower-cased)
    Note,           // name: the note key
    KeywordSearch,  // name: the search word
    Incomplete,     // "http:ml-" or "http:zs-" with nothing after it
};

struct PageAddress {
    PageAddressKind kind = PageAddressKind::Other;
    QString name;
};

// The address text of a navigation, also when Qt found the URL invalid.
QString navigationAddress(const QUrl& url);

PageAddress classifyPageAddress(const QString& address);
inline PageAddress classifyPageAddress(const QUrl& url) {
    return classifyPageAddress(navigationAddress(url));
}

// Entry names as a link written in a page can still name them: the engine
// lower-cases and maps full-width forms, so those differences do not count.
QString linkNameKey(const QString& name);

}  // namespace tavlo
