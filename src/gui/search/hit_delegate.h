#pragma once
// Draws a search result as two lines: the entry's path, and the text around
// the hit with the keywords emphasised (rich text kept under kHitHtmlRole).

#include <QString>
#include <QStyledItemDelegate>
#include <string_view>

namespace tavlo {

inline constexpr int kHitHtmlRole = Qt::UserRole + 1;

// The two lines of a hit as HTML: every occurrence of a keyword of the typed
// text (split at "+", ASCII case ignored) in the snippet is emphasised.
QString hitHtml(const QString& path, const QString& snippet, std::string_view typedUtf8);

class HitDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tavlo
