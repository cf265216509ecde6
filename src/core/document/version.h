#pragma once
// Version strings of the format ("5.5.1", "5.2.2.4") compare as byte strings:
// bytewise on the common length, a proper prefix being smaller. So "5.10" is
// older than "5.2.0" — that is the format's rule, not numeric order.

#include <string_view>

namespace tavlo {

// The version this program writes into every document it saves.
inline constexpr std::string_view kProgramVersion = "5.5.1";

// Negative, zero or positive as a is smaller, equal or greater than b.
int compareVersions(std::string_view a, std::string_view b);

// v < than
inline bool versionOlder(std::string_view v, std::string_view than) {
    return compareVersions(v, than) < 0;
}
// v <= x
inline bool versionUpTo(std::string_view v, std::string_view x) {
    return compareVersions(v, x) <= 0;
}
// v > x
inline bool versionNewer(std::string_view v, std::string_view x) {
    return compareVersions(v, x) > 0;
}

}  // namespace tavlo
