#pragma once
// Colours as the documents and settings keep them (Windows values,
// 0x00BBGGRR) and as Qt paints them.

#include <QColor>
#include <cstdint>
#include <optional>

namespace tavlo {

// The colour bytes of a value; the flag byte of a system colour code is
// ignored.
inline QColor colourOfValue(uint32_t value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// A value's colour; nothing for a system colour code.
inline std::optional<QColor> windowsColour(uint32_t value) {
    if (value & 0xFF000000u) return std::nullopt;
    return colourOfValue(value);
}

// The Windows value of a colour.
inline int32_t windowsColourValue(const QColor& colour) {
    return static_cast<int32_t>(uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) |
                                (uint32_t(colour.blue()) << 16));
}

}  // namespace tavlo
