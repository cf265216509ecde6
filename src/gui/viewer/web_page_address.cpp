#include "web_page_address.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavlo {

namespace {

const QString kHttp = QStringLiteral("http:");
const QString kEntryPrefix = QStringLiteral("ml-");
const QString kNotePrefix = QStringLiteral("zs-");

QString percentDecoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Each xn-- label in its Unicode form; a label that does not decode stays.
QString decodedHost(const QString& host) {
    QStringList labels = host.split(QLatin1Char('.'));
    for (QString& label : labels)
        if (label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive)) {
            const QString decoded = QUrl::fromAce(label.toLatin1(), QUrl::IgnoreIDNWhitelist);
            if (!decoded.isEmpty()) label = decoded;
        }
    return labels.join(QLatin1Char('.'));
}

}  // namespace

QString navigationAddress(const QUrl& url) {
    if (url.isValid()) return url.toString(QUrl::FullyEncoded);
    // Qt keeps the text it refused in its error message only.
    static const QRegularExpression source(
        QStringLiteral("source was \"(.*)\";"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::InvertedGreedinessOption);
    const QRegularExpressionMatch m = source.match(url.errorString());
    if (!m.hasMatch()) return {};
    const QString text = m.captured(1);
    // For a bad host the source may be the host alone.
    return text.contains(QLatin1Char(':')) ? text : QStringLiteral("http://") + text;
}

PageAddress classifyPageAddress(const QString& address) {
    const QString trimmed = address.trimmed();
    if (!trimmed.startsWith(kHttp, Qt::CaseInsensitive)) return {};
    QString rest = trimmed.mid(kHttp.size());
    while (rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('\\'))) rest.remove(0, 1);
    qsizetype hostEnd = rest.size();
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < hostEnd) hostEnd = at;
    }
    const QString host = decodedHost(percentDecoded(rest.left(hostEnd)));
    QString tail = percentDecoded(rest.mid(hostEnd));
    // The engine adds "/" when nothing follows the host.
    if (tail == QLatin1String("/")) tail.clear();

    const bool entry = host.startsWith(kEntryPrefix, Qt::CaseInsensitive);
    const bool note = host.startsWith(kNotePrefix, Qt::CaseInsensitive);
    if (entry || note) {
        const QString name = (host.mid(kEntryPrefix.size()) + tail).trimmed();
        if (name.isEmpty()) return {PageAddressKind::Incomplete, {}};
        return {entry ? PageAddressKind::EntryJump : PageAddressKind::Note, name};
    }
    // "http:word": one label, no port, no user, nothing after it.
    static const QRegularExpression notAWord(QStringLiteral("[.:@\\s]"));
    if (!host.isEmpty() && tail.isEmpty() && !host.contains(notAWord) &&
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {PageAddressKind::KeywordSearch, host};
    return {};
}

QString linkNameKey(const QString& name) {
    QString key = name.normalized(QString::NormalizationForm_KC).toCaseFolded();
    // Ideographic and full-width full stops separate host labels like '.'.
    for (QChar stop : {QChar(0x3002), QChar(0xFF0E), QChar(0xFF61)}) key.replace(stop, QLatin1Char('.'));
    return key.trimmed();
}

}  // namespace tavlo
