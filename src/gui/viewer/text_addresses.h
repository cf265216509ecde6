#pragma once
// Web addresses written as plain text in a text page ("http://...",
// "https://...", "www..."): the text control shows them as links and a click
// opens them, without any link formatting stored in the page.

#include <QString>
#include <QTextDocument>
#include <vector>

namespace tavlo {

struct TextAddress {
    int start = 0;  // in the text given
    int length = 0;
    QString address;
};

// The addresses in one paragraph's text, in order. Punctuation that ends a
// sentence is not part of an address.
std::vector<TextAddress> webAddressesIn(const QString& text);

// The address that covers a document position, or an empty string.
QString webAddressAt(const QTextDocument* document, int position);

}  // namespace tavlo
