/*
 * Collects one \pict group's settings and data into a Picture. start resets it before each
 * picture, word records the format and size control words, and hex and binary append the picture's
 * bytes. take hands the result over after readPictureSize and leaves an empty picture behind.
 * m_hexHigh holds a waiting half byte between hex calls, so a byte whose two digits arrive in
 * separate text tokens still comes out whole.
 */
#include "richtext/rtf_picture_reader.h"

#include <array>
#include <cstdint>

#include "richtext/rtf_reader.h"

namespace tavlo::rtf {

void PictureReader::start() {
    m_picture = Picture{};
    m_picture.format = PictureFormat::Other;
    // -1 means no high digit is waiting. Without this reset, a stray digit left from the previous
    // picture would be paired with the first digit of this one.
    m_hexHigh = -1;
}

// Returns false for any word that is not a picture word, so the caller can decide whether to skip
// the group. Only \wmetafile, \dibitmap and \wbitmap keep their parameter. The other format words
// zero formatParam so that it does not carry over from an earlier format word.
bool PictureReader::word(Kw kw, int param) {
    Picture& p = m_picture;
    switch (kw) {
        case Kw::Pngblip:
            p.format = PictureFormat::Png;
            p.formatParam = 0;
            return true;
        case Kw::Jpegblip:
            p.format = PictureFormat::Jpeg;
            p.formatParam = 0;
            return true;
        case Kw::Emfblip:
            p.format = PictureFormat::Emf;
            p.formatParam = 0;
            return true;
        case Kw::Wmetafile:
            p.format = PictureFormat::Wmf;
            p.formatParam = param;
            return true;
        case Kw::Dibitmap:
            p.format = PictureFormat::Dib;
            p.formatParam = param;
            return true;
        case Kw::Wbitmap:
            p.format = PictureFormat::Wbitmap;
            p.formatParam = param;
            return true;
        case Kw::OtherPictureFormat:
            p.format = PictureFormat::Other;
            p.formatParam = 0;
            return true;
        case Kw::Picw:
            p.picW = param;
            return true;
        case Kw::Pich:
            p.picH = param;
            return true;
        case Kw::Picwgoal:
            p.goalW = param;
            return true;
        case Kw::Pichgoal:
            p.goalH = param;
            return true;
        case Kw::Picscalex:
            p.scaleX = param;
            return true;
        case Kw::Picscaley:
            p.scaleY = param;
            return true;
        case Kw::WbmBitsPixel:
            p.bitsPixel = param;
            return true;
        case Kw::WbmPlanes:
            p.planes = param;
            return true;
        case Kw::WbmWidthBytes:
            p.widthBytes = param;
            return true;
        default:
            return false;
    }
}

void PictureReader::hex(std::string_view text) {
    // Built once: digits and both cases of a to f map to 0 to 15, and every other byte maps to -1.
    // That way spaces and line ends inside the hex are passed over.
    static constexpr auto table = [] {
        std::array<int8_t, 256> a{};
        for (auto& v : a) v = -1;
        for (int i = 0; i < 10; ++i) a['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) a['a' + i] = a['A' + i] = static_cast<int8_t>(10 + i);
        return a;
    }();
    // The hex text can never give more bytes than half its length.
    if (m_picture.data.size() + text.size() / 2 + 1 > m_inputSize) return;
    for (char ch : text) {
        const int v = table[static_cast<uint8_t>(ch)];
        if (v < 0) continue;
        // Example: the digits "8" then "9" give 8 * 16 + 9 = 137.
        if (m_hexHigh < 0) {
            m_hexHigh = v;
        } else {
            m_picture.data.push_back(static_cast<uint8_t>(m_hexHigh * 16 + v));
            m_hexHigh = -1;
        }
    }
}

void PictureReader::binary(std::string_view data) {
    m_picture.data.insert(m_picture.data.end(), data.begin(), data.end());
}

Picture PictureReader::take() {
    // The data is moved out first, and the reader is then reset so the next start or take begins
    // empty.
    Picture p = std::move(m_picture);
    m_picture = Picture{};
    readPictureSize(p);
    return p;
}

}  // namespace tavlo::rtf
