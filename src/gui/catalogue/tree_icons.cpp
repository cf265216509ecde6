/*
 * Draws every catalogue tree image as vector shapes on a 16-unit square and hands them out as
 * cached icons. paintTreeImage scales a painter to the pixel size asked for and calls draw, which
 * picks a shape by image number: the folder, the author-chosen shapes through chosen, the page
 * kinds as a folded sheet with a lettered badge, and the framed pictures. treeImageIcon builds one
 * QIcon per number from five painted sizes and keeps it in a process-long hash, so each number is
 * painted only once.
 */
#include "tree_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tavlo {

namespace {

// A sheet of paper with a folded corner, the base of the page-kind icons.
void paper(QPainter& p, const QColor& edge, const QColor& fill) {
    // The outline runs from the top left and cuts the top right corner diagonally from (10.5, 1)
    // to (14, 4.5); the two lines drawn after it mark the fold inside that cut.
    QPainterPath path;
    path.moveTo(3, 1);
    path.lineTo(10.5, 1);
    path.lineTo(14, 4.5);
    path.lineTo(14, 15);
    path.lineTo(3, 15);
    path.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(10.5, 1), QPointF(10.5, 4.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(14, 4.5));
}

// Fills a rounded box over the lower left of the sheet and centres a bold 7-pixel white letter in
// it; it is drawn after paper, so it covers the sheet's left edge there.
void badge(QPainter& p, const QColor& colour, const QString& letter) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1, 7, 10, 8), 1.5, 1.5);
    QFont f = p.font();
    f.setPixelSize(7);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 7, 10, 8), Qt::AlignCenter, letter);
}

// Three rules at heights 6.5, 9 and 11.5, from x 5 to 12, stand for lines of text on the plain
// page.
void textLines(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    for (double y : {6.5, 9.0, 11.5}) p.drawLine(QPointF(5, y), QPointF(12, y));
}

// The ten icons an author can choose, one shape each in its own colour.
void chosen(QPainter& p, int n) {
    // The colour follows n through (n - 1) % 10: n = 1 takes the first entry and n = 10 the last.
    static const QColor colours[] = {QColor(0xd3, 0x2f, 0x2f), QColor(0xf5, 0x7c, 0x00), QColor(0xfb, 0xc0, 0x2d),
                                     QColor(0x38, 0x8e, 0x3c), QColor(0x00, 0x89, 0x7b), QColor(0x19, 0x76, 0xd2),
                                     QColor(0x30, 0x3f, 0x9f), QColor(0x7b, 0x1f, 0xa2), QColor(0xc2, 0x18, 0x5b),
                                     QColor(0x5d, 0x40, 0x37)};
    const QColor c = colours[(n - 1) % 10];
    // The outline is the fill colour darkened by a factor of 140, so each shape keeps a slightly
    // darker edge.
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    switch (n) {
    case 1: p.drawEllipse(QRectF(2.5, 2.5, 11, 11)); break;                    // dot
    case 2: p.drawRect(QRectF(2.5, 2.5, 11, 11)); break;                       // square
    case 3: {                                                                  // triangle
        QPolygonF t{{8, 2}, {14, 14}, {2, 14}};
        p.drawPolygon(t);
        break;
    }
    case 4: {                                                                  // diamond
        QPolygonF d{{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}};
        p.drawPolygon(d);
        break;
    }
    case 5: {                                                                  // star
        QPolygonF s;
        for (int i = 0; i < 10; ++i) {
            // Ten points alternate between outer radius 6.5 and inner radius 2.8, stepping 36
            // degrees from straight up, so i = 0 is the top tip at (8, 1.8) and the even points
            // form the five tips.
            const double r = i % 2 ? 2.8 : 6.5;
            const double a = -M_PI / 2 + i * M_PI / 5;
            s << QPointF(8 + r * std::cos(a), 8.3 + r * std::sin(a));
        }
        p.drawPolygon(s);
        break;
    }
    case 6: {                                                                  // heart
        QPainterPath h;
        h.moveTo(8, 14);
        h.cubicTo(1, 9, 1, 3, 5, 3);
        h.cubicTo(7, 3, 8, 5, 8, 5);
        h.cubicTo(8, 5, 9, 3, 11, 3);
        h.cubicTo(15, 3, 15, 9, 8, 14);
        p.drawPath(h);
        break;
    }
    case 7: {                                                                  // flag
        p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 14.5));
        QPolygonF f{{4, 2}, {14, 5}, {4, 8.5}};
        p.drawPolygon(f);
        break;
    }
    case 8: {                                                                  // bookmark ribbon
        QPolygonF b{{4, 1.5}, {12, 1.5}, {12, 14.5}, {8, 11}, {4, 14.5}};
        p.drawPolygon(b);
        break;
    }
    case 9: {                                                                  // check mark
        // The check mark is a stroke only: the brush is cleared and the pen is widened to 2.4 with
        // round ends in the full colour.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}});
        break;
    }
    // Reached by n = 10, that is image 12.
    default: {                                                                 // question mark in a circle
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
}

void folder(QPainter& p) {
    p.setPen(QPen(QColor(0xb0, 0x7c, 0x12), 1));
    p.setBrush(QColor(0xf4, 0xc4, 0x4e));
    QPainterPath back;
    back.moveTo(1.5, 3);
    back.lineTo(6, 3);
    back.lineTo(7.5, 4.5);
    back.lineTo(14.5, 4.5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xfb, 0xd8, 0x73));
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void draw(QPainter& p, int image) {
    const QColor edge(0x70, 0x78, 0x80);
    const QColor white(0xfd, 0xfd, 0xfd);
    // Images 13 to 17 share the sheet and differ only in badge colour and letter; 3 to 12 are
    // shifted down by two into chosen's 1 to 10; every other number, 0 and 2 among them, gives the
    // lined page.
    switch (image) {
    case 1: folder(p); return;
    case 13: paper(p, edge, white); badge(p, QColor(0x1e, 0x7b, 0x45), QStringLiteral("X")); return;
    case 14: paper(p, edge, white); badge(p, QColor(0x2b, 0x57, 0x9a), QStringLiteral("W")); return;
    case 15: paper(p, edge, white); badge(p, QColor(0xc4, 0x3e, 0x1c), QStringLiteral("P")); return;
    case 16: paper(p, edge, white); badge(p, QColor(0xd3, 0x2f, 0x2f), QStringLiteral("A")); return;
    case 17: paper(p, edge, white); badge(p, QColor(0x6a, 0x1b, 0x9a), QStringLiteral("?")); return;
    case 18: {  // program: a window frame
        p.setPen(QPen(QColor(0x37, 0x47, 0x4f), 1));
        p.setBrush(white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(QColor(0x19, 0x76, 0xd2));
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        return;
    }
    case 19:
    case 20:
    case 21: {  // pictures: a landscape in a frame, the frame colour by format
        // The three picture kinds differ only in the frame colour; the sky, hill and sun are the
        // same.
        const QColor frame = image == 19 ? QColor(0x00, 0x79, 0x6b) : image == 20 ? QColor(0x8e, 0x24, 0xaa)
                                                                              : QColor(0x45, 0x5a, 0x64);
        p.setPen(QPen(frame, 1));
        p.setBrush(QColor(0xe3, 0xf2, 0xfd));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x43, 0xa0, 0x47));
        p.drawPolygon(QPolygonF{{2, 13}, {6.5, 7}, {9.5, 10.5}, {11, 9}, {14, 13}});
        p.setBrush(QColor(0xff, 0xb3, 0x00));
        p.drawEllipse(QRectF(10, 4, 3, 3));
        return;
    }
    default:
        if (image >= 3 && image <= 12) {
            chosen(p, image - 2);
            return;
        }
        paper(p, edge, white);
        textLines(p, QColor(0x90, 0xa4, 0xae));
        return;
    }
}

}  // namespace

QPixmap paintTreeImage(int image, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The painter works in a 16 by 16 space: for size 24 the scale is 1.5, so the sheet's corner
    // point (14, 15) lands at (21, 22.5).
    p.scale(size / 16.0, size / 16.0);
    draw(p, image);
    return pixmap;
}

QIcon treeImageIcon(int image) {
    // Kept for the life of the process: pixmaps must not be freed after the
    // application object is gone.
    static auto* cache = new QHash<int, QIcon>;
    // Numbers below 0 or from kTreeImageCount up become 2 before the lookup, so they share the
    // page icon's cache entry.
    if (image < 0 || image >= kTreeImageCount) image = 2;
    auto it = cache->find(image);
    if (it != cache->end()) return *it;
    QIcon icon;
    // Painting each size lets QIcon hand out a pixmap drawn for the size asked for instead of
    // scaling one.
    for (int size : {16, 20, 24, 32, 48}) icon.addPixmap(paintTreeImage(image, size));
    cache->insert(image, icon);
    return icon;
}

}  // namespace tavlo
