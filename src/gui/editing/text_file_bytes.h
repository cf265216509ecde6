#pragma once
// A page's text written out as a text file: GBK, as text files of the
// program have always been, unless the text holds a character GBK cannot
// hold; then UTF-8 with a byte order mark, so nothing becomes "?" and the
// file still reads back (decodeText honours the mark).

#include <QString>
#include <string>

#include "common/gbk.h"

namespace tavlo {

inline std::string textFileBytes(const QString& text) {
    const std::string utf8 = text.toStdString();
    try {
        return utf8ToGbkChecked(utf8);
    } catch (const GbkUnrepresentable&) {
        return "\xEF\xBB\xBF" + utf8;
    }
}

}  // namespace tavlo
