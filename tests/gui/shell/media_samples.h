#pragma once
// Small media files written by tests: a PCM wave and an MJPEG AVI that the
// real multimedia backend plays.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>
#include <cmath>

namespace tavlo::test {

namespace media_detail {
inline void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
inline void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
// A chunk: four-character code, little-endian size, data, padding to even.
inline QByteArray chunk(const char* fourcc, const QByteArray& data) {
    QByteArray out(fourcc, 4);
    putU32(out, static_cast<quint32>(data.size()));
    out += data;
    if (data.size() % 2) out += '\0';
    return out;
}
inline QByteArray list(const char* type, const QByteArray& body) {
    return chunk("LIST", QByteArray(type, 4) + body);
}
}  // namespace media_detail

// Mono 16-bit PCM at 8 kHz: a 440 Hz tone of ms milliseconds.
inline QByteArray waveFile(int ms) {
    using namespace media_detail;
    const quint32 rate = 8000;
    const int samples = static_cast<int>(rate) * ms / 1000;
    QByteArray pcm;
    for (int i = 0; i < samples; ++i)
        putU16(pcm, static_cast<quint16>(static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    QByteArray fmt;
    putU16(fmt, 1);  // PCM
    putU16(fmt, 1);  // channels
    putU32(fmt, rate);
    putU32(fmt, rate * 2);
    putU16(fmt, 2);
    putU16(fmt, 16);
    return chunk("RIFF", QByteArray("WAVE") + chunk("fmt ", fmt) + chunk("data", pcm));
}

// An MJPEG AVI of frames frames at 10 per second, every frame filled with colour.
inline QByteArray mjpegAvi(int frames, QColor colour, int width = 64, int height = 48) {
    using namespace media_detail;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
    }
    QByteArray avih;
    putU32(avih, 100000);  // microseconds per frame
    putU32(avih, static_cast<quint32>(jpeg.size() * 10));
    putU32(avih, 0);
    putU32(avih, 0x10);  // has index
    putU32(avih, static_cast<quint32>(frames));
    putU32(avih, 0);
    putU32(avih, 1);  // streams
    putU32(avih, static_cast<quint32>(jpeg.size()));
    putU32(avih, static_cast<quint32>(width));
    putU32(avih, static_cast<quint32>(height));
    for (int i = 0; i < 4; ++i) putU32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    putU32(strh, 0);  // flags
    putU16(strh, 0);  // priority
    putU16(strh, 0);  // language
    putU32(strh, 0);  // initial frames
    putU32(strh, 1);  // scale
    putU32(strh, 10);  // rate
    putU32(strh, 0);  // start
    putU32(strh, static_cast<quint32>(frames));
    putU32(strh, static_cast<quint32>(jpeg.size()));
    putU32(strh, 0xFFFFFFFFu);  // quality
    putU32(strh, 0);  // sample size
    putU16(strh, 0);
    putU16(strh, 0);
    putU16(strh, static_cast<quint16>(width));
    putU16(strh, static_cast<quint16>(height));

    QByteArray strf;
    putU32(strf, 40);
    putU32(strf, static_cast<quint32>(width));
    putU32(strf, static_cast<quint32>(height));
    putU16(strf, 1);
    putU16(strf, 24);
    strf += QByteArray("MJPG", 4);
    putU32(strf, static_cast<quint32>(width * height * 3));
    for (int i = 0; i < 4; ++i) putU32(strf, 0);

    QByteArray movi;
    QByteArray index;
    for (int i = 0; i < frames; ++i) {
        index += QByteArray("00dc", 4);
        putU32(index, 0x10);  // key frame
        putU32(index, static_cast<quint32>(4 + movi.size()));  // from the "movi" code
        putU32(index, static_cast<quint32>(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    const QByteArray header = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    return chunk("RIFF", QByteArray("AVI ") + header + list("movi", movi) + chunk("idx1", index));
}

}  // namespace tavlo::test
