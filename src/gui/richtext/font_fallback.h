#pragma once
// Pages name Windows fonts ("宋体", "楷体_GB2312", "Arial"). Linux has other
// fonts, so a page font is shown through a list of families: the stored name
// first (so it is what saving writes back), then fonts here that draw the
// same kind of text, with a Chinese font last so Chinese never falls back to
// a Japanese or Korean glyph set.

#include <QString>
#include <QStringList>

namespace tavlo {

QStringList fontFamiliesFor(const QString& windowsName, int charset);

}  // namespace tavlo
