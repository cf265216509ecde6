/*
 * Orders version strings bytewise as unsigned bytes, then by length, returning -1, 0 or 1.
 */
#include "document/version.h"

#include <algorithm>
#include <cstring>

namespace tavlo {

int compareVersions(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    // An empty side skips memcmp and falls through to the length test.
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);  // unsigned bytes
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace tavlo
