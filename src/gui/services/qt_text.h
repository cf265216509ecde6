#pragma once
// Text and paths between Qt and the core: the core keeps texts as GBK bytes
// and names files in UTF-8.

#include <QString>
#include <string_view>

#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

inline QString fromGbk(std::string_view gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }
inline QString qpath(const fs::path& p) { return QString::fromStdString(pathToUtf8(p)); }
inline fs::path fspath(const QString& p) { return pathFromUtf8(p.toStdString()); }

}  // namespace tavlo
