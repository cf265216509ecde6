#pragma once
// Small files for picture and PDF pages, made by Qt in memory.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include "common/bytes.h"

namespace tavlo::test {

inline Bytes toBytes(const QByteArray& a) {
    return Bytes(a.begin(), a.end());
}

inline QByteArray jpegPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

// A one-page PDF showing text.
inline QByteArray pdfFile(const QString& text) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(QRect(0, 0, 4000, 400), text);
    painter.end();
    return out;
}

}  // namespace tavlo::test
