#include "import/name_marks.h"

#include <algorithm>

#include "common/gbk.h"

namespace tavlo {

namespace {

constexpr unsigned char kFirstLead = 0x81;
constexpr unsigned char kLastLead = 0xFE;
constexpr unsigned char kMarkTrail = 0x7F;
constexpr size_t kMarkCount = kLastLead - kFirstLead + 1;

}  // namespace

std::string UnrepresentableMarks::toGbk(std::string_view utf8) {
    return utf8ToGbkReplacing(utf8, [this](char32_t cp) {
        auto it = std::find(m_characters.begin(), m_characters.end(), cp);
        // Past the last mark every further character shares it: a name
        // holding it is refused for the first of them.
        if (it == m_characters.end() && m_characters.size() < kMarkCount)
            it = m_characters.insert(m_characters.end(), cp);
        const size_t index = std::min<size_t>(it - m_characters.begin(), kMarkCount - 1);
        return std::string{static_cast<char>(kFirstLead + index), static_cast<char>(kMarkTrail)};
    });
}

void UnrepresentableMarks::check(std::string_view gbkName) const {
    for (size_t i = 0; i + 1 < gbkName.size(); ++i) {
        const auto lead = static_cast<unsigned char>(gbkName[i]);
        if (lead < kFirstLead || lead > kLastLead) continue;
        const size_t index = lead - kFirstLead;
        if (static_cast<unsigned char>(gbkName[i + 1]) == kMarkTrail && index < m_characters.size())
            throw GbkUnrepresentable(m_characters[index], i);
        ++i;  // the trail byte of a character
    }
}

}  // namespace tavlo
