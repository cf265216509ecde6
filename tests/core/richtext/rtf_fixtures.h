#pragma once
// Shared access to the RTF fixtures of tests/data/rtf.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tavlo::test {

inline std::string readRtfFixture(const std::string& name) {
    std::ifstream in(testDataDir() / "rtf" / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lines of a text, split on LF with a CR before it dropped; a final line end
// does not make an extra empty line.
inline std::vector<std::string> textLines(const std::string& s) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t nl = s.find('\n', pos);
        std::string line = s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// Every RTF fixture: hand-written in rich-edit style and written by LibreOffice.
inline const std::vector<std::string>& rtfFixtureNames() {
    static const std::vector<std::string> names = {"richedit_sample.rtf", "pictures.rtf", "lo_mixed.rtf",
                                                   "lo_table.rtf",        "lo_plain.rtf", "lo_fonts.rtf"};
    return names;
}

}  // namespace tavlo::test
