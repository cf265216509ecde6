/*
 * Renders a search hit as HTML, with the path above a snippet in which the typed keywords show in
 * dark red bold, and paints it in an item view. hitHtml builds the markup. The delegate reads it
 * back from kHitHtmlRole, lays it out in a QTextDocument for both paint and sizeHint, and falls
 * back to the plain styled delegate when the role is empty.
 */
#include "hit_delegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>
#include <vector>

#include "search/keywords.h"

namespace tavlo {

// Marks every case-insensitive occurrence of each keyword in a per-character flag array, so hits
// of different keywords that overlap merge into one bold run; matches of one keyword never
// overlap, because each search resumes after the last match.
QString hitHtml(const QString& path, const QString& snippet, std::string_view typedUtf8) {
    std::vector<bool> marked(static_cast<size_t>(snippet.size()), false);
    for (const std::string& keyword : search::splitKeywords(typedUtf8)) {
        const QString key = QString::fromStdString(keyword).trimmed();
        if (key.isEmpty()) continue;
        for (qsizetype at = snippet.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
             at = snippet.indexOf(key, at + key.size(), Qt::CaseInsensitive)) {
            for (qsizetype i = at; i < at + key.size(); ++i) marked[static_cast<size_t>(i)] = true;
        }
    }
    QString body;
    bool open = false;
    // Opens or closes the bold tag only where the flag changes, escaping each character: snippet
    // "a<b" with "b" typed gives "a&lt;" followed by the opening tag, "b" and "</b>".
    for (qsizetype i = 0; i < snippet.size(); ++i) {
        const bool mark = marked[static_cast<size_t>(i)];
        if (mark != open) {
            body += mark ? QStringLiteral("<b style=\"color:#c00000\">") : QStringLiteral("</b>");
            open = mark;
        }
        body += snippet.mid(i, 1).toHtmlEscaped();
    }
    if (open) body += QStringLiteral("</b>");
    return QStringLiteral("<div>%1</div><div style=\"color:#505050\">%2</div>")
        .arg(path.toHtmlEscaped(), body);
}

namespace {

void layOut(QTextDocument& doc, const QStyleOptionViewItem& option, const QModelIndex& index) {
    doc.setDefaultFont(option.font);
    doc.setDocumentMargin(2);
    doc.setHtml(index.data(kHitHtmlRole).toString());
    // Before the item has a width, 240 px is used so the text still wraps.
    doc.setTextWidth(option.rect.width() > 0 ? option.rect.width() : 240);
}

}  // namespace

void HitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    if (index.data(kHitHtmlRole).isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Draws the item's background and selection without its text, then paints the HTML over it,
    // clipped to the item rectangle.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    QTextDocument doc;
    layOut(doc, opt, index);
    painter->save();
    painter->translate(opt.rect.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), opt.rect.size()));
    QAbstractTextDocumentLayout::PaintContext context;
    // Selected rows draw text in the highlighted-text colour; spans with their own colour keep it.
    if (opt.state & QStyle::State_Selected)
        context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize HitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(kHitHtmlRole).isNull()) return QStyledItemDelegate::sizeHint(option, index);
    QTextDocument doc;
    layOut(doc, option, index);
    // The width is the layout's ideal width, and the height is the laid-out height at the item's
    // width.
    return QSize(static_cast<int>(doc.idealWidth()), static_cast<int>(doc.size().height()));
}

}  // namespace tavlo
