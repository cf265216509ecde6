#pragma once
// Text arguments that end up stored (entry names, titles, passwords) are GBK
// in the document; a character GBK cannot hold is refused, never stored as '?'.

#include <string>
#include <string_view>

namespace tdk {

// The argument (UTF-8) as GBK; CommandFailed naming the first character GBK
// cannot hold, e.g. "目录名称中的字符“😀”(U+1F600)不能用GBK编码保存，请换用其他字符。"
// for the subject "目录名称".
std::string gbkArgument(const std::string& utf8, std::string_view subject);

}  // namespace tdk
