#pragma once
// Paints catalogue rows. A tree of thousands of entries repaints its visible
// rows after every edit, scroll and selection; the style's item painter lays
// the text out anew each time, which made painting most of the cost of an
// edit. Here each name's laid-out text is kept (QStaticText) until the name or
// the font changes, and background, icon and focus are drawn as the style
// draws them. A name wider than its row falls back to the style's painter,
// which elides it.

#include <QCache>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <utility>
#include <vector>

namespace tavlo {

class CatalogueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CatalogueDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QStaticText& laidOut(const QString& text, const QFont& font) const;
    const QPixmap& iconPixmap(const QIcon& icon, QSize size, qreal ratio, QIcon::Mode mode,
                              QIcon::State state) const;

    struct IconKey {
        qint64 icon;
        QSize size;
        qreal ratio;
        QIcon::Mode mode;
        QIcon::State state;
        bool operator==(const IconKey&) const = default;
    };
    mutable std::vector<std::pair<IconKey, QPixmap>> m_icons;

    mutable QCache<QString, QStaticText> m_texts;
    // The font the kept texts were laid out in (compared as a font: building
    // its key for every row cost more than drawing the row's text).
    mutable QFont m_font;
};

}  // namespace tavlo
