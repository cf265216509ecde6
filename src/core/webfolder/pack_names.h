#pragma once
// Names read from packs come from documents: they are checked before any of
// them reaches the file system.

#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

// Splits a pack path (GBK, '\' or '/' separators, aware of double-byte
// characters whose second byte is '\') into UTF-8 components. Empty and "."
// components are dropped. FormatError for an absolute path, "..", a drive
// letter or any ':', a NUL byte, or a component that is not a plain name.
std::vector<std::string> splitPackPath(std::string_view gbk);

// A file record's name: exactly one plain component, as UTF-8.
std::string packFileName(std::string_view gbk);

}  // namespace tavlo
