#include "catalogue_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace tavlo {

namespace {
// Enough for every row on a tall screen many times over.
constexpr int kKeptNames = 4096;
// The tree images in their modes and states, several times over.
constexpr size_t kKeptIcons = 128;
}  // namespace

CatalogueDelegate::CatalogueDelegate(QObject* parent) : QStyledItemDelegate(parent), m_texts(kKeptNames) {}

const QStaticText& CatalogueDelegate::laidOut(const QString& text, const QFont& font) const {
    if (font != m_font) {
        m_texts.clear();
        m_font = font;
    }
    if (QStaticText* kept = m_texts.object(text)) return *kept;
    auto* made = new QStaticText(text);
    made->setTextFormat(Qt::PlainText);
    made->setPerformanceHint(QStaticText::AggressiveCaching);
    made->prepare(QTransform(), font);
    m_texts.insert(text, made);
    return *m_texts.object(text);
}

const QPixmap& CatalogueDelegate::iconPixmap(const QIcon& icon, QSize size, qreal ratio, QIcon::Mode mode,
                                             QIcon::State state) const {
    // QIcon builds a string key and looks in the global pixmap cache on
    // every paint; a row needs the same few pictures again and again.
    const IconKey key{icon.cacheKey(), size, ratio, mode, state};
    for (const auto& [kept, pixmap] : m_icons)
        if (kept == key) return pixmap;
    if (m_icons.size() >= kKeptIcons) m_icons.erase(m_icons.begin());
    m_icons.emplace_back(key, icon.pixmap(size, ratio, mode, state));
    return m_icons.back().second;
}

void CatalogueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The common style's item layout (icon box with a margin each side, the
    // text after it), without the text layout it runs to size the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const bool hasIcon = opt.features & QStyleOptionViewItem::HasDecoration;
    const QRect iconBox(opt.rect.left(), opt.rect.top(), hasIcon ? opt.decorationSize.width() + 2 * margin : 0,
                        opt.rect.height());
    const QRect iconRect = QStyle::alignedRect(opt.direction, Qt::AlignCenter, opt.decorationSize, iconBox);
    const QRect textRect(iconBox.right() + 1, opt.rect.top(), opt.rect.width() - iconBox.width(), opt.rect.height());
    const QStaticText& text = laidOut(opt.text, opt.font);
    const QSizeF textSize = text.size();
    // The style's painter elides a name too wide for its row; and a right-to-left
    // row is rare enough to leave to it as well.
    if (textSize.width() > textRect.width() - 2 * margin || opt.direction == Qt::RightToLeft) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    painter->save();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QIcon::Mode mode = !(opt.state & QStyle::State_Enabled) ? QIcon::Disabled
                             : (opt.state & QStyle::State_Selected) ? QIcon::Selected
                                                                    : QIcon::Normal;
    const QIcon::State state = (opt.state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
    painter->drawPixmap(iconRect.topLeft(), iconPixmap(opt.icon, iconRect.size(),
                                                       painter->device()->devicePixelRatioF(), mode, state));

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : !(opt.state & QStyle::State_Active) ? QPalette::Inactive
                                                                             : QPalette::Normal;
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
    painter->setFont(opt.font);
    const qreal y = textRect.top() + (textRect.height() - textSize.height()) / 2.0;
    painter->drawStaticText(QPointF(textRect.left() + margin, y), text);

    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = textRect;
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight
                                                                                               : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

}  // namespace tavlo
