/*
 * Finds web addresses in plain paragraph text with one regular expression, and maps a document
 * position to the address under it by searching only the paragraph that holds that position.
 */
#include "text_addresses.h"

#include <QRegularExpression>
#include <QTextBlock>

namespace tavlo {

std::vector<TextAddress> webAddressesIn(const QString& text) {
    // An address runs up to a blank, a quote, an angle bracket or a
    // full-width punctuation mark (Chinese text often follows it directly).
    static const QRegularExpression pattern(
        QStringLiteral(
            "(?:https?://|www\\.)[^\\s<>\"'\\x{2028}\\x{2029}\\x{fffc}\\x{3000}-\\x{303f}\\x{ff01}-"
            "\\x{ff0f}\\x{ff1a}-\\x{ff20}\\x{201c}\\x{201d}\\x{2018}\\x{2019}]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString trailing = QStringLiteral(".,;:!?)]}");
    std::vector<TextAddress> found;
    // A cheap substring test skips the regular expression for paragraphs that cannot hold an
    // address.
    if (!text.contains(QLatin1String("http"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString address = m.captured(0);
        while (!address.isEmpty() && trailing.contains(address.back())) address.chop(1);
        // "http://" or "www." alone is no address.
        const QString lower = address.toLower();
        if (lower == QLatin1String("www.") || lower.endsWith(QLatin1String("://"))) continue;
        found.push_back({static_cast<int>(m.capturedStart(0)), static_cast<int>(address.size()), address});
    }
    return found;
}

QString webAddressAt(const QTextDocument* document, int position) {
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid()) return {};
    // Addresses are found per block, so the position is made relative to the block's start before
    // it is compared with each address's start and length.
    const int inBlock = position - block.position();
    for (const TextAddress& a : webAddressesIn(block.text()))
        if (inBlock >= a.start && inBlock < a.start + a.length) return a.address;
    return {};
}

}  // namespace tavlo
